#pragma once

#include "capture/KeyTapBackend.h"

#include <memory>
#include <string>
#include <string_view>

// The key source for the session the application runs in. platformName is QGuiApplication::platformName():
// "xcb" gives the X11 backend on x11DisplayName (empty: $DISPLAY); anything else (wayland, eglfs...) reads the
// keyboards under /dev/input.
std::unique_ptr<KeyTapBackend> makeKeyTapBackend(std::string_view platformName, std::string x11DisplayName = {});
