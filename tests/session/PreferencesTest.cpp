/*
 * Checks Preferences, a file-backed store of bool settings. A read returns the value the user
 * stored, else a registered default, else the default passed to boolValue, else false. Only
 * setBool writes to the file and emits changed, with the key. Most tests open the same file again
 * with a new object to see what was persisted.
 */
#include "session/Preferences.h"

#include "support/EnvironmentVariable.h"
#include "support/FileText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

QString qPath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

TEST(Preferences, AValueTheUserSetWinsOverTheRegisteredDefaultWhichWinsOverFalse)
{
    const struct {
        const char* name;
        std::optional<bool> registered;
        std::optional<bool> stored;
        bool expected;
    } cases[] = {
        {"neither", std::nullopt, std::nullopt, false},
        {"registered true", true, std::nullopt, true},
        {"registered false", false, std::nullopt, false},
        {"stored true", std::nullopt, true, true},
        {"stored false", std::nullopt, false, false},
        {"stored false over registered true", true, false, false},
        {"stored true over registered false", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString file = qPath(dir / "morlindo.conf");
        // The writer lives in its own block, so it is gone before the reading object opens the
        // same file.
        if (c.stored) {
            Preferences writer(file);
            writer.setBool(PreferenceKey::playSessionBell, *c.stored);
        }

        // A fresh object reads what reached the file, as the next start of the program does.
        Preferences preferences(file);
        if (c.registered)
            preferences.registerDefaults({{PreferenceKey::playSessionBell, *c.registered}});
        EXPECT_EQ(preferences.boolValue(PreferenceKey::playSessionBell), c.expected);
        // No case registers or stores this key, so it must read false every time.
        EXPECT_FALSE(preferences.boolValue(PreferenceKey::showAccuracyInMenuBar)) << "a key nobody touched";
    }
}

TEST(Preferences, ADeclaredDefaultIsReadOnlyWhenTheKeyHasNeitherAValueNorARegisteredDefault)
{
    const struct {
        const char* name;
        std::optional<bool> registered;
        std::optional<bool> stored;
        bool declared;
        bool expected;
    } cases[] = {
        {"declared true alone", std::nullopt, std::nullopt, true, true},
        {"declared false alone", std::nullopt, std::nullopt, false, false},
        {"registered false over declared true", false, std::nullopt, true, false},
        {"stored false over declared true", std::nullopt, false, true, false},
        {"stored true over declared false", std::nullopt, true, false, true},
    };
    // Each case gets a new folder, so no stored value leaks from one case into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Preferences preferences(qPath(dir / "morlindo.conf"));
        if (c.registered)
            preferences.registerDefaults({{PreferenceKey::showAccuracyInMenuBar, *c.registered}});
        if (c.stored)
            preferences.setBool(PreferenceKey::showAccuracyInMenuBar, *c.stored);
        // The declared default is passed only here, as boolValue's second argument.
        EXPECT_EQ(preferences.boolValue(PreferenceKey::showAccuracyInMenuBar, c.declared), c.expected);
    }
}

TEST(Preferences, EverySetIsAnnouncedWithItsKeyOnceTheNewValueReads)
{
    TempDir dir;
    Preferences preferences(qPath(dir / "morlindo.conf"));
    std::vector<std::pair<QString, bool>> announced;
    // The slot reads with a declared default of true. A recorded false therefore proves the new
    // value was readable when the signal arrived, and not merely defaulted.
    QObject::connect(&preferences, &Preferences::changed,
                     [&](const QString& key) { announced.emplace_back(key, preferences.boolValue(key, true)); });

    preferences.setBool(PreferenceKey::showAccuracyInMenuBar, false);
    preferences.setBool(PreferenceKey::playSessionBell, false);
    // Storing the same value again is still announced.
    preferences.setBool(PreferenceKey::playSessionBell, false);
    // Registering a default must not emit changed, so three announcements are expected, not four.
    preferences.registerDefaults({{PreferenceKey::showAccuracyInMenuBar, true}});

    const std::vector<std::pair<QString, bool>> expected{
        {PreferenceKey::showAccuracyInMenuBar, false},
        {PreferenceKey::playSessionBell, false},
        {PreferenceKey::playSessionBell, false},
    };
    EXPECT_EQ(announced, expected) << "registering a default is no change of the user's value";
}

TEST(Preferences, ChangesTakeEffectAtOnceAndDefaultsAreNeverWritten)
{
    TempDir dir;
    const QString file = qPath(dir / "morlindo.conf");
    {
        Preferences preferences(file);
        preferences.registerDefaults({{PreferenceKey::playSessionBell, true}});
        // A second registration adds its key alongside the first one.
        preferences.registerDefaults({{PreferenceKey::showAccuracyInMenuBar, true}});
        EXPECT_TRUE(preferences.boolValue(PreferenceKey::playSessionBell)) << "a later registration drops none";

        preferences.setBool(PreferenceKey::showAccuracyInMenuBar, false);
        EXPECT_FALSE(preferences.boolValue(PreferenceKey::showAccuracyInMenuBar));
        preferences.setBool(PreferenceKey::showAccuracyInMenuBar, true);
        EXPECT_TRUE(preferences.boolValue(PreferenceKey::showAccuracyInMenuBar));
    }

    Preferences later(file);
    // The later object registers nothing. playSessionBell reads false, so the true registered
    // earlier was never written.
    EXPECT_FALSE(later.boolValue(PreferenceKey::playSessionBell)) << "the registered default reached the file";
    EXPECT_TRUE(later.boolValue(PreferenceKey::showAccuracyInMenuBar));
}

TEST(Preferences, TheUsersSettingsLiveInTheMorlindoFileOfTheConfigFolder)
{
    TempDir dir;
    {
        // With XDG_CONFIG_HOME pointed at the temporary folder, the default constructor puts its
        // file in a "morlindo" folder inside it. The expected text holds only the two keys that
        // were set.
        const EnvironmentVariable configHome("XDG_CONFIG_HOME", dir.path().string());
        Preferences preferences;
        preferences.setBool(PreferenceKey::playSessionBell, false);
        preferences.setBool(PreferenceKey::showAccuracyInMenuBar, true);
    }

    EXPECT_EQ(fileText(dir / "morlindo" / "morlindo.conf"),
              "[General]\nplaySessionBell=false\nshowAccuracyInMenuBar=true\n");
}
