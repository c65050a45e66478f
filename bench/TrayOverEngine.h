#pragma once

#include "app/TrayIcon.h"
#include "session/Preferences.h"
#include "session/SessionManager.h"
#include "support/FakeKeyTapBackend.h"
#include "support/TempDir.h"

#include <memory>

// The tray over an engine on a fresh data file of its own, with a keyboard the benchmark presses.
struct TrayOverEngine {
    static constexpr std::int64_t letterKey = 0;

    TempDir folder;
    FakeKeyboard keyboard;
    Database db{folder / "morlindo.sqlite"};
    Preferences preferences{QString::fromStdString((folder / "morlindo.conf").string())};
    SessionManager engine{db, preferences, std::make_unique<FakeKeyTapBackend>(keyboard), [] {}};
    TrayIcon tray{engine, preferences, QStringLiteral("v1.0.0")};
};
