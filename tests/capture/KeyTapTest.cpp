#include "capture/KeyTap.h"
#include "support/FakeKeyTapBackend.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

TEST(KeyTap, StartingTwiceOpensOneSource)
{
    FakeKeyboard keyboard;
    KeyTap tap([](std::int64_t, std::uint64_t) {}, std::make_unique<FakeKeyTapBackend>(keyboard));
    EXPECT_EQ(keyboard.starts, 0) << "creating the tap must not touch the source";

    EXPECT_TRUE(tap.start());
    EXPECT_TRUE(tap.start());
    EXPECT_EQ(keyboard.starts, 1);
}

TEST(KeyTap, StopWithoutStartTouchesNothing)
{
    FakeKeyboard keyboard;
    KeyTap tap([](std::int64_t, std::uint64_t) {}, std::make_unique<FakeKeyTapBackend>(keyboard));
    tap.stop();
    EXPECT_EQ(keyboard.stops, 0);
    EXPECT_FALSE(tap.isStarted());
}

TEST(KeyTap, StartAfterStopOpensTheSourceAgainAndKeysFlow)
{
    FakeKeyboard keyboard;
    std::vector<std::pair<std::int64_t, std::uint64_t>> keys;
    KeyTap tap([&](std::int64_t code, std::uint64_t flags) { keys.emplace_back(code, flags); },
               std::make_unique<FakeKeyTapBackend>(keyboard));

    ASSERT_TRUE(tap.start());
    tap.stop();
    ASSERT_TRUE(tap.start());
    keyboard.press(51, 0x80000);

    EXPECT_EQ(keyboard.starts, 2);
    EXPECT_EQ(keyboard.stops, 1);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], std::make_pair(std::int64_t{51}, std::uint64_t{0x80000}));
}

TEST(KeyTap, RefusedStartLeavesTheTapStopped)
{
    FakeKeyboard keyboard;
    keyboard.refuseStart = true;
    keyboard.permission = false;
    KeyTap tap([](std::int64_t, std::uint64_t) {}, std::make_unique<FakeKeyTapBackend>(keyboard));

    EXPECT_FALSE(tap.hasPermission());
    EXPECT_FALSE(tap.start());
    EXPECT_FALSE(tap.isStarted());
    tap.stop();
    EXPECT_EQ(keyboard.stops, 0);
}

TEST(KeyTap, DestroyingAStartedTapStopsIt)
{
    FakeKeyboard keyboard;
    {
        KeyTap tap([](std::int64_t, std::uint64_t) {}, std::make_unique<FakeKeyTapBackend>(keyboard));
        ASSERT_TRUE(tap.start());
    }
    EXPECT_EQ(keyboard.stops, 1);
}
