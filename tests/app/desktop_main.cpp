// The main of the tests that hand things to the desktop: Qt's offscreen platform has no desktop services, so
// these run on the X11 platform, on a private Xvfb started for the test process.
#include "support/XvfbServer.h"

#include <QApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    XvfbServer display;
    qputenv("DISPLAY", display.displayName().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Nothing may reach the developer's own session bus; the tests make their own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/morlindo-tests-bus");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
