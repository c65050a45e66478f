#pragma once

#include <QString>

#include <optional>

// What the tray icon shows: the keyboard, filled while a session records, and the live accuracy after it when
// the user wants it and there is one. Computed without any display; TrayImage draws it.

enum class TrayIconImage {
    keyboard,
    keyboardFill,
};

struct TrayLabel {
    TrayIconImage image = TrayIconImage::keyboard;
    // "97.5%"; empty when the label is the image alone.
    QString text;

    bool operator==(const TrayLabel&) const = default;
};

// accuracy: the engine's, in percent; absent unless a session records and a key was counted.
TrayLabel trayLabel(bool isRecording, bool showAccuracy, std::optional<double> accuracy);
// What hovering the icon says: the label's text, or the program's name while the label has none.
QString trayToolTip(const TrayLabel& label);
