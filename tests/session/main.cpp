#include <QCoreApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // No test may ring on a developer's speakers, and every machine should see the bell as a build machine does,
    // without an audio output: point Qt's sound server connection at a socket that does not exist.
    qputenv("PULSE_SERVER", "unix:/nonexistent/morlindo-tests");
    // Qt writes its messages to the journal when it finds one; the tests read them from standard error.
    qputenv("QT_FORCE_STDERR_LOGGING", "1");

    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
