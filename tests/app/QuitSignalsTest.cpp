/*
 * Checks that QuitSignals turns SIGTERM, SIGHUP and SIGINT into its received signal, emitted later
 * from the event loop in the order they were raised, and that once it is destroyed all three are
 * ignored instead of ending the process.
 */
#include "app/QuitSignals.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

void (*currentHandler(int signalNumber))(int)
{
    // Passing null as the new action makes sigaction only report the disposition now installed, so
    // the check changes nothing.
    struct sigaction action = {};
    ::sigaction(signalNumber, nullptr, &action);
    return action.sa_handler;
}

} // namespace

TEST(QuitSignals, EachSignalReachesTheEventLoopInTurnAndNoneEndsTheProcess)
{
    std::vector<int> received;
    {
        QuitSignals quitSignals;
        QObject::connect(&quitSignals, &QuitSignals::received, [&](int signalNumber) {
            received.push_back(signalNumber);
            // A second signal while the first is being handled, as when the user presses Ctrl+C twice.
            if (received.size() == 1)
                ::raise(SIGTERM);
        });
        ::raise(SIGTERM);
        ::raise(SIGHUP);
        ::raise(SIGINT);
        // raise runs the handler before it returns, so an empty list here shows that the handler
        // did not emit received itself.
        EXPECT_TRUE(received.empty()) << "the handler must only write";
        ASSERT_TRUE(processEventsUntil([&] { return received.size() == 4; }));
    }
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGHUP, SIGINT, SIGTERM}));

    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_EQ(currentHandler(signalNumber), SIG_IGN) << signalNumber;
        ::raise(signalNumber);
    }
}
