#include "app/TrayGeometry.h"
#include "app/TrayImage.h"

#include <QImage>
#include <QPainter>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const QRgb white = qRgba(255, 255, 255, 255);

struct Drawn {
    int side;
    qreal scale;
    QString text;
    QImage pixels;
};

} // namespace

TEST(TrayImage, TheLabelIsDrawnOnWholePixelsAtTraySizesAndScalesWithAHaloAroundIt)
{
    TrayArtwork artwork;
    const TrayColours colours{Qt::white, Qt::black};
    std::vector<Drawn> drawn;
    for (const auto& [side, scale] : {std::pair{22, 1.0}, {24, 1.0}, {32, 1.0}, {22, 2.0}}) {
        for (const char* text : {"", "0.0%", "97.5%", "100.0%"}) {
            SCOPED_TRACE(std::to_string(side) + " at " + std::to_string(scale) + " " + text);
            const TrayLabel label{TrayIconImage::keyboardFill, QString::fromLatin1(text)};
            const int pixels = qRound(side * scale);
            QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                artwork.paint(painter, QRect(0, 0, side, side), label, colours);
            }
            drawn.push_back({side, scale, label.text, image});

            const TrayLabelLayout layout = trayLabelLayout(pixels, label.text);
            // Every bar of the text is solid foreground, and so is nothing else in the text's box: no blur between
            // the glyphs, the point standing clear of its neighbours.
            QImage bars(image.size(), QImage::Format_Mono);
            bars.fill(0);
            for (const QRect& bar : layout.bars) {
                for (int y = bar.top(); y <= bar.bottom(); ++y) {
                    for (int x = bar.left(); x <= bar.right(); ++x)
                        bars.setPixel(x, y, 1);
                }
            }
            int wrong = 0;
            for (int y = layout.text.top(); y <= layout.text.bottom(); ++y) {
                for (int x = layout.text.left(); x <= layout.text.right(); ++x) {
                    if ((image.pixel(x, y) == white) != (bars.pixelIndex(x, y) == 1))
                        ++wrong;
                }
            }
            EXPECT_EQ(wrong, 0);
            // The halo: right below the digits, the icon is dark and opaque.
            if (!layout.bars.empty()) {
                const QRect& first = layout.bars.front();
                EXPECT_EQ(image.pixel(first.left(), layout.text.bottom() + 1), qRgba(0, 0, 0, 255));
            }
            // The keyboard is there, drawn in the foreground.
            int keyboardInk = 0;
            for (int y = layout.keyboard.top(); y <= layout.keyboard.bottom(); ++y) {
                for (int x = layout.keyboard.left(); x <= layout.keyboard.right(); ++x)
                    keyboardInk += qAlpha(image.pixel(x, y)) > 0 && qRed(image.pixel(x, y)) > 128;
            }
            EXPECT_GT(keyboardInk, layout.keyboard.width() * layout.keyboard.height() / 4);
        }
    }

    // To look at: every drawing, eight times enlarged, on a mid grey.
    const QByteArray folder = qgetenv("MORLINDO_TEST_GRABS");
    if (!folder.isEmpty()) {
        constexpr int zoom = 8;
        constexpr int cell = 50 * zoom;
        QImage sheet(4 * cell, 4 * cell, QImage::Format_RGB32);
        sheet.fill(QColor(128, 128, 128));
        QPainter painter(&sheet);
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const Drawn& d = drawn[i];
            QImage plain = d.pixels;
            plain.setDevicePixelRatio(1);
            const QRect target(static_cast<int>(i % 4) * cell, static_cast<int>(i / 4) * cell, plain.width() * zoom,
                               plain.height() * zoom);
            painter.drawImage(target, plain);
        }
        sheet.save(QString::fromLocal8Bit(folder) + QStringLiteral("/tray-labels.png"));
    }
}
