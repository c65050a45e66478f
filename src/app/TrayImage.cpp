#include "app/TrayImage.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <vector>

namespace {

constexpr std::size_t maxRasters = 16;

QString elementId(TrayKeyboardGrid grid)
{
    return grid == TrayKeyboardGrid::large ? QStringLiteral("large") : QStringLiteral("small");
}

} // namespace

TrayArtwork::TrayArtwork()
    : m_outline(std::make_unique<QSvgRenderer>(QStringLiteral(":/morlindo/keyboard.svg")))
    , m_filled(std::make_unique<QSvgRenderer>(QStringLiteral(":/morlindo/keyboard.fill.svg")))
{
}

TrayArtwork::~TrayArtwork() = default;

const QImage& TrayArtwork::keyboard(TrayIconImage image, TrayKeyboardGrid grid, QSize size, const QColor& colour)
{
    const QRgb rgba = colour.rgba();
    for (const Raster& raster : m_rasters) {
        if (raster.image == image && raster.grid == grid && raster.size == size && raster.colour == rgba)
            return raster.pixels;
    }
    if (m_rasters.size() >= maxRasters)
        m_rasters.clear();

    QImage pixels(size, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    {
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::Antialiasing);
        (image == TrayIconImage::keyboard ? m_outline : m_filled)->render(&painter, elementId(grid), pixels.rect());
        // The drawings are black: keep their coverage, take the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixels.rect(), colour);
    }
    m_rasters.push_back({image, grid, size, rgba, std::move(pixels)});
    return m_rasters.back().pixels;
}

void TrayArtwork::paint(QPainter& painter, const QRect& rect, const TrayLabel& label, const TrayColours& colours)
{
    if (rect.isEmpty())
        return;
    // Drawn in the device's pixels, so that every bar of the text falls on whole pixels at any scale.
    const qreal devicePixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize size(std::max(1, qRound(rect.width() * devicePixelRatio)),
                     std::max(1, qRound(rect.height() * devicePixelRatio)));

    const TrayLabelLayout layout = trayLabelLayout(size, label.text);
    QImage glyph(size, QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    {
        QPainter glyphPainter(&glyph);
        drawGlyph(glyphPainter, layout, label, colours.foreground);
    }
    const QRect plate
        = layout.text.isEmpty() ? QRect() : layout.text.adjusted(-trayRim, -trayRim, trayRim, trayRim) & glyph.rect();
    QImage drawn = withHalo(glyph, colours.halo, layout.keyboard, plate);
    drawn.setDevicePixelRatio(devicePixelRatio);
    painter.drawImage(rect.topLeft(), drawn);
}

QImage TrayArtwork::withHalo(const QImage& glyph, const QColor& haloColour, const QRect& keyboard, const QRect& plate)
{
    // Under the glyph lies a halo that keeps it readable on a panel of any shade: a rim of one device pixel, as
    // opaque as the most opaque glyph pixel next to it; what the keyboard encloses; and the plate, a rectangle under
    // the text. On a light panel the keyboard is then a dark body with white lines and keys, and the text white on
    // a dark label, rather than each in a dark fringe of its own shape with the panel showing through.
    const int width = glyph.width();
    const int height = glyph.height();
    const auto index = [width](int x, int y) { return static_cast<std::size_t>(y * width + x); };
    std::vector<unsigned char> alpha(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(glyph.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[index(x, y)] = static_cast<unsigned char>(qAlpha(row[x]));
    }

    // The rim: the most opaque glyph pixel of the nine around, along the rows, then down the columns.
    std::vector<unsigned char> across = alpha;
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = &alpha[index(0, y)];
        unsigned char* out = &across[index(0, y)];
        for (int x = 1; x < width; ++x)
            out[x] = std::max(out[x], in[x - 1]);
        for (int x = 0; x + 1 < width; ++x)
            out[x] = std::max(out[x], in[x + 1]);
    }
    std::vector<unsigned char> cover = across;
    for (int y = 0; y < height; ++y) {
        unsigned char* out = &cover[index(0, y)];
        for (const int next : {y - 1, y + 1}) {
            if (next < 0 || next >= height)
                continue;
            const unsigned char* in = &across[index(0, next)];
            for (int x = 0; x < width; ++x)
                out[x] = std::max(out[x], in[x]);
        }
    }

    // What the keyboard encloses: what cannot be reached from the edge of its box without crossing it (a diagonal
    // step between two glyph pixels does not get through). The text's counters lie on the plate.
    constexpr unsigned char halfCovered = 128;
    constexpr unsigned char opaque = 255;
    const QRect box = keyboard.adjusted(-1, -1, 1, 1) & glyph.rect();
    std::vector<unsigned char> reached(alpha.size(), 0);
    std::vector<QPoint> toVisit;
    const auto visit = [&](int x, int y) {
        if (!box.contains(x, y) || reached[index(x, y)] || alpha[index(x, y)] >= halfCovered)
            return;
        reached[index(x, y)] = 1;
        toVisit.emplace_back(x, y);
    };
    for (int x = box.left(); x <= box.right(); ++x) {
        visit(x, box.top());
        visit(x, box.bottom());
    }
    for (int y = box.top(); y <= box.bottom(); ++y) {
        visit(box.left(), y);
        visit(box.right(), y);
    }
    while (!toVisit.empty()) {
        const QPoint p = toVisit.back();
        toVisit.pop_back();
        visit(p.x() - 1, p.y());
        visit(p.x() + 1, p.y());
        visit(p.x(), p.y() - 1);
        visit(p.x(), p.y() + 1);
    }
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (!reached[index(x, y)])
                cover[index(x, y)] = opaque;
        }
    }
    for (int y = plate.top(); y <= plate.bottom(); ++y)
        std::fill_n(&cover[index(plate.left(), y)], plate.width(), opaque);

    QImage result(glyph.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb halo = haloColour.rgba();
    const QRgb fullHalo = qPremultiply(halo);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(glyph.constScanLine(y));
        const unsigned char* rim = &cover[index(0, y)];
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb over = row[x];
            if (qAlpha(over) == opaque || rim[x] == 0) {
                out[x] = over;
                continue;
            }
            const QRgb under = rim[x] == opaque
                ? fullHalo
                : qPremultiply(qRgba(qRed(halo), qGreen(halo), qBlue(halo), rim[x] * qAlpha(halo) / 255));
            // The glyph over its halo ("source over", both premultiplied).
            const int keep = 255 - qAlpha(over);
            out[x] = qRgba(qRed(over) + qRed(under) * keep / 255, qGreen(over) + qGreen(under) * keep / 255,
                           qBlue(over) + qBlue(under) * keep / 255, qAlpha(over) + qAlpha(under) * keep / 255);
        }
    }
    return result;
}

void TrayArtwork::drawGlyph(QPainter& painter, const TrayLabelLayout& layout, const TrayLabel& label,
                            const QColor& colour)
{
    if (!layout.keyboard.isEmpty()) {
        painter.drawImage(layout.keyboard.topLeft(),
                          keyboard(label.image, layout.grid, layout.keyboard.size(), colour));
    }
    if (label.text.isEmpty())
        return;
    if (!layout.bars.empty()) {
        for (const QRect& bar : layout.bars)
            painter.fillRect(bar, colour);
        return;
    }

    // A text that the bars cannot draw (a translated label) is written with the application's font, bold,
    // narrowed rather than cut where it is wider than the icon.
    QFont font = QGuiApplication::font();
    font.setBold(true);
    font.setStyleStrategy(QFont::PreferNoShaping);
    QFont reference = font;
    reference.setPixelSize(100);
    const qreal digitRatio = QFontMetricsF(reference).tightBoundingRect(QStringLiteral("0")).height() / 100;
    font.setPixelSize(std::max(1, qRound(layout.text.height() / std::max(digitRatio, 0.1))));
    const QFontMetricsF metrics(font);
    const qreal textWidth = metrics.horizontalAdvance(label.text);
    const qreal squeeze = textWidth > layout.text.width() ? layout.text.width() / textWidth : 1.0;
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(colour);
    painter.translate(layout.text.center().x() + 0.5, layout.text.bottom() + 1);
    painter.scale(squeeze, 1.0);
    painter.drawText(QPointF(-textWidth / 2, 0), label.text);
}

TrayIconEngine::TrayIconEngine(std::shared_ptr<TrayArtwork> artwork, TrayLabel label, TrayColours colours)
    : m_artwork(std::move(artwork))
    , m_label(std::move(label))
    , m_colours(colours)
{
}

void TrayIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State)
{
    m_artwork->paint(*painter, rect, m_label, m_colours);
}

QPixmap TrayIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, pixmap.rect(), mode, state);
    return pixmap;
}

QList<QSize> TrayIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    // What trays ask for; the drawing is sharp at any size.
    return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
}

QIconEngine* TrayIconEngine::clone() const
{
    return new TrayIconEngine(m_artwork, m_label, m_colours);
}

QString TrayIconEngine::key() const
{
    return QStringLiteral("morlindo-tray");
}
