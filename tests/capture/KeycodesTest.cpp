#include "capture/Keycodes.h"

#include <gtest/gtest.h>

#include <string>

TEST(KeyKind, StringsAreTheStoredValues)
{
    EXPECT_EQ(keyKindString(KeyKind::backspace), "backspace");
    EXPECT_EQ(keyKindString(KeyKind::other), "other");
}

TEST(KeyKind, OnlyTheExactStringsMakeAKind)
{
    const struct {
        std::string text;
        std::optional<KeyKind> kind;
    } cases[] = {
        {"backspace", KeyKind::backspace}, {"other", KeyKind::other}, {"Backspace", std::nullopt},
        {"Other", std::nullopt},           {"other ", std::nullopt},  {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyKindFromString(c.text), c.kind) << '"' << c.text << '"';
}

TEST(KeyCounts, StartsEmptyAndAddsPerKind)
{
    KeyCounts counts;
    EXPECT_TRUE(counts.empty());

    counts[KeyKind::other] += 3;
    EXPECT_FALSE(counts.empty());

    KeyCounts more;
    more[KeyKind::backspace] = 1;
    more[KeyKind::other] = 2;
    counts += more;
    EXPECT_EQ(counts[KeyKind::backspace], 1);
    EXPECT_EQ(counts[KeyKind::other], 5);
}
