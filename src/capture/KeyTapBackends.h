#pragma once

#include "capture/KeyTapBackend.h"

#include <memory>
#include <string>
#include <string_view>

// The key source for the session the application runs in (KeySource.h), chosen from the environment, Qt's
// platform (QGuiApplication::platformName()) and, when Qt shows on X11, the X server on x11DisplayName: the
// display Qt uses, which `-display` may have chosen over $DISPLAY (empty: $DISPLAY). The X11 tap listens to that
// display.
std::unique_ptr<KeyTapBackend> chooseKeyTapBackend(std::string_view qtPlatform, std::string x11DisplayName = {});

// The same choice, made when the tap is first used (at the first start of a session), so that making the tap
// asks the system nothing.
std::unique_ptr<KeyTapBackend> makeKeyTapBackend(std::string_view qtPlatform, std::string x11DisplayName = {});
