// What one change of the engine costs the tray while its menu is open: the engine counts a key, the tray rebuilds
// the menu's items and updates the open QMenu in place, and the tray image is drawn again at tray size.
#include "TrayOverEngine.h"
#include "app/StatusNotifierTypes.h"
#include "app/TrayImage.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int traySize = 22;

// The tray over an engine recording, its menu open.
struct OpenMenu : TrayOverEngine {
    QImage trayImage{traySize, traySize, QImage::Format_ARGB32_Premultiplied};
    TrayArtwork artwork;

    OpenMenu()
    {
        engine.startSession(std::nullopt);
        tray.menu().popup(QPoint(0, 0));
        QApplication::processEvents();
        if (!tray.menu().isVisible())
            std::abort();
    }
    // What an XEmbed tray's icon does when the label changed.
    void drawTrayImage()
    {
        trayImage.fill(Qt::transparent);
        QPainter painter(&trayImage);
        artwork.paint(painter, trayImage.rect(), tray.label(), TrayColours());
    }
};

// A key that changes the counts, the streak and the accuracy text: the item list is built again, three lines of
// the open menu change, and the tray image with its text is drawn again.
void BM_keyWithMenuOpen(benchmark::State& state)
{
    OpenMenu fixture;
    for (auto _ : state) {
        fixture.keyboard.press(TrayOverEngine::letterKey);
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
        fixture.keyboard.press(TrayOverEngine::letterKey);
        QApplication::processEvents();
        fixture.drawTrayImage();
    }
}
BENCHMARK(BM_keyWithMenuOpenAndRepaint)->Unit(benchmark::kMicrosecond);

// What a new label costs on a StatusNotifierItem tray that draws it into the icon (Plasma): the label drawn at
// every size the item offers, each image converted for D-Bus.
void BM_iconPixelsForStatusNotifierTray(benchmark::State& state)
{
    TrayArtwork artwork;
    int percent = 0;
    for (auto _ : state) {
        const TrayLabel label{TrayIconImage::keyboardFill, QString::asprintf("%d.5%%", percent++ % 100)};
        const StatusNotifierPixmaps icon = statusNotifierIcon(artwork, label);
        benchmark::DoNotOptimize(icon.constData());
    }
}
BENCHMARK(BM_iconPixelsForStatusNotifierTray)->Unit(benchmark::kMicrosecond);

} // namespace
