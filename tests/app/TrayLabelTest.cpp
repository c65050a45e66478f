#include "app/TrayLabel.h"

#include <gtest/gtest.h>

#include <optional>

TEST(TrayLabel, TheFilledKeyboardWhileRecordingTheAccuracyOnlyWhenWantedAndKnownAndTheNameWhenIdle)
{
    const struct {
        const char* name;
        bool isRecording;
        bool showAccuracy;
        std::optional<double> accuracy;
        TrayIconImage image;
        const char* text;
        const char* toolTip;
    } cases[] = {
        {"first start, idle", false, true, std::nullopt, TrayIconImage::keyboard, "", "morlindo"},
        {"idle with the preference off", false, false, std::nullopt, TrayIconImage::keyboard, "", "morlindo"},
        {"recording, no key yet", true, true, std::nullopt, TrayIconImage::keyboardFill, "", "morlindo"},
        {"recording, no key yet, preference off", true, false, std::nullopt, TrayIconImage::keyboardFill, "",
         "morlindo"},
        {"rounds to one decimal", true, true, 97.46, TrayIconImage::keyboardFill, "97.5%", "97.5%"},
        {"a whole hundred keeps its decimal", true, true, 100.0, TrayIconImage::keyboardFill, "100.0%", "100.0%"},
        {"only backspaces", true, true, 0.0, TrayIconImage::keyboardFill, "0.0%", "0.0%"},
        {"two keys and a backspace", true, true, 200.0 / 3.0, TrayIconImage::keyboardFill, "66.7%", "66.7%"},
        {"preference turned off while recording", true, false, 97.46, TrayIconImage::keyboardFill, "", "morlindo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TrayLabel label = trayLabel(c.isRecording, c.showAccuracy, c.accuracy);
        EXPECT_EQ(label.image, c.image);
        EXPECT_EQ(label.text.toStdString(), c.text);
        EXPECT_EQ(trayToolTip(label).toStdString(), c.toolTip);
    }
}
