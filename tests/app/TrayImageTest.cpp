#include "app/TrayImage.h"
#include "app/TrayGeometry.h"

#include <QImage>
#include <QPainter>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

const TrayLabel idle{TrayIconImage::keyboard, QString()};
const TrayLabel recording{TrayIconImage::keyboardFill, QString()};
TrayLabel showing(const char* accuracy)
{
    return {TrayIconImage::keyboardFill, QString::fromLatin1(accuracy)};
}

// The icon as a tray gets it: `size` in the tray's pixels, drawn at `scale` device pixels each.
QImage drawn(TrayArtwork& artwork, QSize size, const TrayLabel& label, qreal scale = 1.0)
{
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    artwork.paint(painter, QRect(QPoint(0, 0), size), label);
    painter.end();
    image.setDevicePixelRatio(1);
    return image;
}

std::string named(QSize size, const TrayLabel& label)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height()) + " "
        + (label.image == TrayIconImage::keyboard ? "idle" : "recording") + " " + label.text.toStdString();
}

// The relative luminance and the contrast ratio of the web's accessibility guidelines.
double luminance(QRgb rgb)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QRgb over(QRgb premultiplied, QRgb panel)
{
    const int keep = 255 - qAlpha(premultiplied);
    return qRgb(qRed(premultiplied) + qRed(panel) * keep / 255, qGreen(premultiplied) + qGreen(panel) * keep / 255,
                qBlue(premultiplied) + qBlue(panel) * keep / 255);
}

// The panels the icon sits on: GNOME's bar, black, Breeze dark, Breeze light, white.
const struct Panel {
    const char* name;
    QRgb shade;
    bool dark;
} panels[] = {
    {"GNOME's bar", qRgb(0x1d, 0x1d, 0x1d), true}, {"black", qRgb(0, 0, 0), true},
    {"Breeze dark", qRgb(0x31, 0x36, 0x3b), true}, {"Breeze light", qRgb(0xef, 0xf0, 0xf1), false},
    {"white", qRgb(0xff, 0xff, 0xff), false},
};

// What trays give: GNOME's 16 pixels, trayer's 22 wide and its height less 2 (trayer 20 to 32), KDE Plasma's 22,
// the sizes a StatusNotifierItem offers.
const QSize traySizes[]
    = {{16, 16}, {22, 18}, {22, 20}, {22, 22}, {22, 24}, {22, 26}, {22, 28}, {22, 30}, {24, 24}, {32, 32}, {48, 48}};

// To look at: every label at tray sizes (and KDE Plasma's 22 at a scale of 2) on each panel, enlarged, one sheet
// per panel; and at their own size, all panels on one sheet. Written to $MORLINDO_TEST_GRABS when it is set.
void writeSheets()
{
    const QByteArray folder = qgetenv("MORLINDO_TEST_GRABS");
    if (folder.isEmpty())
        return;
    constexpr int zoom = 4;
    constexpr int cell = 48;
    const struct {
        QSize size;
        qreal scale;
    } icons[] = {{{16, 16}, 1}, {{20, 22}, 1}, {{22, 18}, 1}, {{22, 20}, 1}, {{22, 22}, 1},
                 {{24, 24}, 1}, {{22, 30}, 1}, {{32, 32}, 1}, {{22, 22}, 2}};
    const TrayLabel labels[] = {idle, recording, showing("0.0%"), showing("97.5%"), showing("100.0%")};
    constexpr int columns = static_cast<int>(std::size(icons));
    constexpr int rows = static_cast<int>(std::size(labels));
    TrayArtwork artwork;

    QImage actual(columns * cell, static_cast<int>(std::size(panels)) * rows * cell, QImage::Format_RGB32);
    QPainter actualPainter(&actual);
    for (std::size_t p = 0; p < std::size(panels); ++p) {
        const Panel& panel = panels[p];
        QImage sheet(columns * cell * zoom, rows * cell * zoom, QImage::Format_RGB32);
        sheet.fill(panel.shade);
        QPainter painter(&sheet);
        actualPainter.fillRect(QRect(0, static_cast<int>(p) * rows * cell, actual.width(), rows * cell), panel.shade);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const QImage image = drawn(artwork, icons[column].size, labels[row], icons[column].scale);
                const QRect area(QPoint(column * cell * zoom, row * cell * zoom), image.size() * zoom);
                painter.drawImage(area, image);
                // A faint frame where the icon's area ends.
                painter.setPen(QColor(255, 0, 255, 90));
                painter.drawRect(area.adjusted(-1, -1, 0, 0));
                actualPainter.drawImage(QPoint(column * cell, (static_cast<int>(p) * rows + row) * cell), image);
            }
        }
        painter.end();
        QString name = QString::fromLatin1(panel.name).toLower();
        name.replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char('\''));
        sheet.save(QString::fromLocal8Bit(folder) + QStringLiteral("/tray-labels-on-%1.png").arg(name));
    }
    actualPainter.end();
    actual.save(QString::fromLocal8Bit(folder) + QStringLiteral("/tray-labels-actual-size.png"));
}

} // namespace

TEST(TrayImage, EveryLabelIsCrispInEveryRectangleATrayGivesAndTheTextIsItsBars)
{
    TrayArtwork artwork;
    const TrayColours colours;
    const QRgb glyph = colours.foreground.rgba();
    const QRgb rim = qPremultiply(colours.halo.rgba());
    struct Case {
        QSize size;
        qreal scale;
    };
    std::vector<Case> cases;
    for (QSize size : traySizes)
        cases.push_back({size, 1.0});
    // KDE Plasma and trayer at a scale of 2.
    cases.push_back({{22, 22}, 2.0});
    cases.push_back({{22, 20}, 2.0});
    for (const Case& c : cases) {
        for (const TrayLabel& label : {idle, recording, showing("0.0%"), showing("97.5%"), showing("100.0%")}) {
            // GNOME shows the accuracy beside its 16-pixel icon, never in it.
            if (c.size.width() < 22 && !label.text.isEmpty())
                continue;
            SCOPED_TRACE(named(c.size, label) + " at " + std::to_string(c.scale));
            const QImage image = drawn(artwork, c.size, label, c.scale);
            // Nothing is smeared: every pixel is the glyph, its rim or untouched.
            int smeared = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    smeared += pixel != glyph && pixel != rim && pixel != 0;
                }
            }
            EXPECT_EQ(smeared, 0);

            const TrayLabelLayout layout = trayLabelLayout(image.size(), label.text);
            EXPECT_EQ(layout.bars.empty(), label.text.isEmpty()) << "the text is drawn in bars";
            // In the text's box the glyph is the bars exactly: no blur between the glyphs, the point clear of its
            // neighbours.
            int wrong = 0;
            for (int y = layout.text.top(); y <= layout.text.bottom(); ++y) {
                for (int x = layout.text.left(); x <= layout.text.right(); ++x) {
                    const bool inBar = std::any_of(layout.bars.begin(), layout.bars.end(),
                                                   [&](const QRect& bar) { return bar.contains(x, y); });
                    wrong += (image.pixel(x, y) == glyph) != inBar;
                }
            }
            EXPECT_EQ(wrong, 0);
            // The keyboard is there: its border and keys in the glyph's colour.
            int keyboardInk = 0;
            for (int y = layout.keyboard.top(); y <= layout.keyboard.bottom(); ++y) {
                for (int x = layout.keyboard.left(); x <= layout.keyboard.right(); ++x)
                    keyboardInk += image.pixel(x, y) == glyph;
            }
            EXPECT_GT(keyboardInk, layout.keyboard.width() * layout.keyboard.height() / 4);
        }
    }
}

TEST(TrayImage, TheGlyphStandsOutOnDarkAndLightPanels)
{
    // The glyph's every edge contrasts with what lies next to it by at least 4.5 to 1, the guidelines' ratio for
    // text: the rim over the panel, or the bare panel beyond the icon's edge. On a dark panel the glyph contrasts
    // as much with the bare panel and the rim is never lighter than the panel (no light halo: the icon is a light
    // symbol like the panel's own); on a light panel the rim contrasts with the panel by at least 3 to 1, the
    // guidelines' ratio for the outline of a graphic.
    constexpr double textRatio = 4.5;
    constexpr double outlineRatio = 3.0;
    TrayArtwork artwork;
    const QRgb glyph = TrayColours().foreground.rgba();
    for (QSize size : {QSize(16, 16), QSize(22, 20), QSize(22, 22), QSize(32, 32)}) {
        for (const TrayLabel& label : {idle, recording, showing("97.5%"), showing("100.0%")}) {
            if (size.width() < 22 && !label.text.isEmpty())
                continue;
            const QImage image = drawn(artwork, size, label);
            const QRect icon = image.rect();
            for (const Panel& panel : panels) {
                SCOPED_TRACE(named(size, label) + " on " + panel.name);
                const auto seen = [&](int x, int y) {
                    return icon.contains(x, y) ? over(image.pixel(x, y), panel.shade) : panel.shade;
                };
                int weakEdges = 0;
                int weakOutline = 0;
                int halo = 0;
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x) {
                        const QRgb pixel = image.pixel(x, y);
                        if (pixel == glyph) {
                            for (const QPoint& next :
                                 {QPoint(x - 1, y), QPoint(x + 1, y), QPoint(x, y - 1), QPoint(x, y + 1)}) {
                                const bool nextIsGlyph = icon.contains(next) && image.pixel(next) == glyph;
                                weakEdges += !nextIsGlyph && contrast(glyph, seen(next.x(), next.y())) < textRatio;
                            }
                        } else if (qAlpha(pixel) > 0) {
                            if (panel.dark)
                                halo += luminance(seen(x, y)) > luminance(panel.shade);
                            else
                                weakOutline += contrast(seen(x, y), panel.shade) < outlineRatio;
                        }
                    }
                }
                EXPECT_EQ(weakEdges, 0);
                EXPECT_EQ(weakOutline, 0);
                EXPECT_EQ(halo, 0);
                if (panel.dark) {
                    EXPECT_GE(contrast(glyph, panel.shade), textRatio);
                }
            }
        }
    }
    writeSheets();
}
