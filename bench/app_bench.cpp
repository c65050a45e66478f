// What one change of the engine costs the tray while its menu is open: the engine counts a key, the tray rebuilds
// the menu's items and updates the open QMenu in place, and the tray image is drawn again at tray size.
#include "app/TrayIcon.h"
#include "session/Preferences.h"
#include "session/SessionManager.h"
#include "support/FakeKeyTapBackend.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr std::int64_t letterKey = 0;
constexpr int traySize = 22;

// The tray over an engine recording on a fresh data file, its menu open.
struct OpenMenu {
    TempDir folder;
    FakeKeyboard keyboard;
    Database db{folder / "morlindo.sqlite"};
    Preferences preferences{QString::fromStdString((folder / "morlindo.conf").string())};
    SessionManager engine{db, preferences, std::make_unique<FakeKeyTapBackend>(keyboard), [] {}};
    TrayIcon tray{engine, preferences, QStringLiteral("v1.0.0")};
    QImage trayImage{traySize, traySize, QImage::Format_ARGB32_Premultiplied};

    OpenMenu()
    {
        engine.startSession(std::nullopt);
        tray.menu().popup(QPoint(0, 0));
        QApplication::processEvents();
        if (!tray.menu().isVisible())
            std::abort();
    }
    // What the tray's own widget does when the icon changed.
    void drawTrayImage()
    {
        trayImage.fill(Qt::transparent);
        QPainter painter(&trayImage);
        tray.systemTrayIcon().icon().paint(&painter, trayImage.rect());
    }
};

// A key that changes the counts, the streak and the accuracy text: the item list is built again, three lines of
// the open menu change, and the tray image with its text is drawn again.
void BM_keyWithMenuOpen(benchmark::State& state)
{
    OpenMenu fixture;
    for (auto _ : state) {
        fixture.keyboard.press(letterKey);
        fixture.tray.refresh();
        fixture.drawTrayImage();
    }
}
BENCHMARK(BM_keyWithMenuOpen)->Unit(benchmark::kMicrosecond);

// The same, with the event loop's pass that follows: the coalesced refresh and the open menu painting its
// changed lines into its backing store.
void BM_keyWithMenuOpenAndRepaint(benchmark::State& state)
{
    OpenMenu fixture;
    for (auto _ : state) {
        fixture.keyboard.press(letterKey);
        QApplication::processEvents();
        fixture.drawTrayImage();
    }
}
BENCHMARK(BM_keyWithMenuOpenAndRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
