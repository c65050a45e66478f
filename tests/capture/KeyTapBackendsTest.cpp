#include "capture/KeyTapBackends.h"

#include "capture/evdev/EvdevKeyTapBackend.h"
#include "capture/x11/X11KeyTapBackend.h"

#include <gtest/gtest.h>

TEST(KeyTapBackends, TheQtPlatformChoosesTheBackend)
{
    EXPECT_NE(dynamic_cast<X11KeyTapBackend*>(makeKeyTapBackend("xcb").get()), nullptr);
    for (const char* platform : {"wayland", "offscreen", "eglfs", ""})
        EXPECT_NE(dynamic_cast<EvdevKeyTapBackend*>(makeKeyTapBackend(platform).get()), nullptr) << platform;
}
