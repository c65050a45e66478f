#pragma once

#include "app/TrayLabel.h"

#include <QColor>
#include <QIconEngine>
#include <QImage>

#include <memory>
#include <vector>

class QPainter;
class QSvgRenderer;
struct TrayLabelLayout;

// What the tray image is drawn in: the glyph, and a rim around it that keeps it readable on light and dark trays
// alike (no program can know the shade of the tray it sits in).
struct TrayColours {
    QColor foreground;
    QColor halo;

    // The application palette's window text, rimmed in its window colour.
    static TrayColours fromPalette();
};

// Draws a TrayLabel into a square, in the device's pixels, where trayLabelLayout() puts its parts: the keyboard
// alone, or a smaller keyboard above the accuracy text. Keeps the two keyboard drawings, and their rasters at the
// sizes asked for, for the life of the program. Main thread only.
class TrayArtwork {
public:
    TrayArtwork();
    ~TrayArtwork();

    TrayArtwork(const TrayArtwork&) = delete;
    TrayArtwork& operator=(const TrayArtwork&) = delete;

    // Paints into the largest square centred in rect.
    void paint(QPainter& painter, const QRect& rect, const TrayLabel& label, const TrayColours& colours);

private:
    void drawGlyph(QPainter& painter, const TrayLabelLayout& layout, const TrayLabel& label, const QColor& colour);
    static QImage withHalo(const QImage& glyph, const QColor& haloColour);
    const QImage& keyboard(TrayIconImage image, QSize size, const QColor& colour);

    struct Raster {
        TrayIconImage image;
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
