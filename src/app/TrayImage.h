#pragma once

#include "app/TrayGeometry.h"
#include "app/TrayLabel.h"

#include <QColor>
#include <QIconEngine>
#include <QImage>

#include <memory>
#include <vector>

class QPainter;
class QSvgRenderer;

// What the tray image is drawn in: the glyph, and the halo under it (a rim around the glyph, what the glyph encloses,
// a plate under the text). No program can know the shade of the panel it sits in, and the application's palette
// says nothing about it (GNOME's bar is near black under a light theme), so one pair of colours must read on both:
// a white glyph on black at 80%. On a dark panel the halo sinks into the panel and the glyph stands as the panel's
// own symbols and clock do; on a light one the halo outlines the keyboard and makes a dark label of the text. White
// contrasts with the halo over any panel by at least 12.6 to 1, and the halo with a light panel by 11.6 to 1.
struct TrayColours {
    QColor foreground = QColor(255, 255, 255);
    QColor halo = QColor(0, 0, 0, 204);
};

// Draws a TrayLabel into a rectangle, in the device's pixels, where trayLabelLayout() puts its parts: the keyboard
// alone, or a keyboard above the accuracy text. Keeps the two keyboard drawings, and their rasters at the sizes
// asked for, for the life of the program. Main thread only.
class TrayArtwork {
public:
    TrayArtwork();
    ~TrayArtwork();

    TrayArtwork(const TrayArtwork&) = delete;
    TrayArtwork& operator=(const TrayArtwork&) = delete;

    // Paints over the whole of rect, whatever its shape (trayer's icons are 22 pixels wide and 2 less than the tray
    // tall).
    void paint(QPainter& painter, const QRect& rect, const TrayLabel& label, const TrayColours& colours = {});

private:
    void drawGlyph(QPainter& painter, const TrayLabelLayout& layout, const TrayLabel& label, const QColor& colour);
    static QImage withHalo(const QImage& glyph, const QColor& haloColour, const QRect& keyboard, const QRect& plate);
    const QImage& keyboard(TrayIconImage image, TrayKeyboardGrid grid, QSize size, const QColor& colour);

    struct Raster {
        TrayIconImage image;
        TrayKeyboardGrid grid;
        QSize size;
        QRgb colour;
        QImage pixels;
    };

    std::unique_ptr<QSvgRenderer> m_outline;
    std::unique_ptr<QSvgRenderer> m_filled;
    // By drawing, size and colour. A tray shows one size (a StatusNotifierItem host asks for a few), so this stays
    // short; it is emptied should it ever grow long.
    std::vector<Raster> m_rasters;
};

// The icon that QSystemTrayIcon paints: one label, drawn afresh at whatever size the tray asks for.
class TrayIconEngine : public QIconEngine {
public:
    TrayIconEngine(std::shared_ptr<TrayArtwork> artwork, TrayLabel label, TrayColours colours);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;

private:
    std::shared_ptr<TrayArtwork> m_artwork;
    TrayLabel m_label;
    TrayColours m_colours;
};
