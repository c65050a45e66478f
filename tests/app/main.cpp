// The main of the application's tests: widgets on Qt's offscreen platform, so that no test needs a display of
// its own unless it starts one.
#include <QApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test may ring on a developer's speakers.
    qputenv("PULSE_SERVER", "unix:/nonexistent/morlindo-tests");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
