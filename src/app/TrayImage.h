#pragma once

#include "app/TrayLabel.h"

#include <QColor>
#include <QIconEngine>
#include <QImage>

#include <memory>
#include <vector>

class QPainter;
class QSvgRenderer;

// Draws a TrayLabel into a square: the keyboard alone, centred, or a smaller keyboard above the accuracy text,
// which takes the lower half so that it can be read in a tray 22 to 24 pixels high. Keeps the two keyboard
// drawings, and their rasters at the sizes asked for, for the life of the program. Main thread only.
class TrayArtwork {
public:
    TrayArtwork();
    ~TrayArtwork();

    TrayArtwork(const TrayArtwork&) = delete;
    TrayArtwork& operator=(const TrayArtwork&) = delete;

    // Paints into the largest square centred in rect, in colour.
    void paint(QPainter& painter, const QRect& rect, const TrayLabel& label, const QColor& colour);

    // The colour the tray's text and icons are drawn in: the application palette's window text.
    static QColor defaultColour();

private:
    const QImage& keyboard(TrayIconImage image, QSize size, qreal devicePixelRatio, const QColor& colour);

    struct Raster {
        TrayIconImage image;
        QSize size;
        qreal devicePixelRatio;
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
    TrayIconEngine(std::shared_ptr<TrayArtwork> artwork, TrayLabel label, QColor colour);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;

private:
    std::shared_ptr<TrayArtwork> m_artwork;
    TrayLabel m_label;
    QColor m_colour;
};
