#include "capture/KeyTap.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

struct BackendLog {
    int starts = 0;
    int stops = 0;
    bool refuse = false;
    KeyTapBackend::KeyHandler handler;
};

class RecordingBackend : public KeyTapBackend {
public:
    explicit RecordingBackend(BackendLog& log)
        : m_log(log)
    {
    }
    bool start(KeyHandler onKey) override
    {
        ++m_log.starts;
        if (m_log.refuse)
            return false;
        m_log.handler = std::move(onKey);
        return true;
    }
    void stop() override { ++m_log.stops; }
    bool hasPermission() override { return !m_log.refuse; }

private:
    BackendLog& m_log;
};

} // namespace

TEST(KeyTap, StartingTwiceOpensOneSource)
{
    BackendLog log;
    KeyTap tap([](std::int64_t, std::uint64_t) {}, std::make_unique<RecordingBackend>(log));
    EXPECT_EQ(log.starts, 0) << "creating the tap must not touch the source";

    EXPECT_TRUE(tap.start());
    EXPECT_TRUE(tap.start());
    EXPECT_EQ(log.starts, 1);
}

TEST(KeyTap, StopWithoutStartTouchesNothing)
{
    BackendLog log;
    KeyTap tap([](std::int64_t, std::uint64_t) {}, std::make_unique<RecordingBackend>(log));
    tap.stop();
    EXPECT_EQ(log.stops, 0);
    EXPECT_FALSE(tap.isStarted());
}

TEST(KeyTap, StartAfterStopOpensTheSourceAgainAndKeysFlow)
{
    BackendLog log;
    std::vector<std::pair<std::int64_t, std::uint64_t>> keys;
    KeyTap tap([&](std::int64_t code, std::uint64_t flags) { keys.emplace_back(code, flags); },
               std::make_unique<RecordingBackend>(log));

    ASSERT_TRUE(tap.start());
    tap.stop();
    ASSERT_TRUE(tap.start());
    log.handler(51, 0x80000);

    EXPECT_EQ(log.starts, 2);
    EXPECT_EQ(log.stops, 1);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], std::make_pair(std::int64_t{51}, std::uint64_t{0x80000}));
}

TEST(KeyTap, RefusedStartLeavesTheTapStopped)
{
    BackendLog log;
    log.refuse = true;
    KeyTap tap([](std::int64_t, std::uint64_t) {}, std::make_unique<RecordingBackend>(log));

    EXPECT_FALSE(tap.hasPermission());
    EXPECT_FALSE(tap.start());
    EXPECT_FALSE(tap.isStarted());
    tap.stop();
    EXPECT_EQ(log.stops, 0);
}

TEST(KeyTap, DestroyingAStartedTapStopsIt)
{
    BackendLog log;
    {
        KeyTap tap([](std::int64_t, std::uint64_t) {}, std::make_unique<RecordingBackend>(log));
        ASSERT_TRUE(tap.start());
    }
    EXPECT_EQ(log.stops, 1);
}
