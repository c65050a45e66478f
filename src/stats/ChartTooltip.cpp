#include "stats/ChartTooltip.h"

#include "stats/ChartMath.h"
#include "stats/StatsStyle.h"
#include "stats/StatsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// The frame's width: the width in which the chart places the tooltip.
constexpr int frameWidth = static_cast<int>(chartMath::tooltipWidth);
constexpr int lineSpacing = 4;
constexpr int padding = 8;
constexpr int cornerRadius = 6;
constexpr qreal borderOpacity = 0.2;
// Qt has no blur of what lies behind a widget: the window's colour, slightly translucent, stands in for the
// regular material.
constexpr qreal backgroundOpacity = 0.9;
constexpr qreal shadowRadius = 2;
constexpr QPointF shadowOffset{0, 1};
constexpr qreal shadowOpacity = 0.33;
// The blur of a shadow radius is a Gaussian of half its standard deviation, which fades out within three.
constexpr qreal shadowSigma = shadowRadius / 2;
constexpr int shadowReach = 3;
// The shadow patch's corners, in logical pixels from its edge to where its straight middle begins: the blur and
// the rounding.
constexpr int shadowCorner = shadowReach + cornerRadius + shadowReach;
// Room in the frame above and below the box for the shadow.
constexpr int shadowRoom = 4;
constexpr int swatchSize = 7;
constexpr int swatchSpacing = 5;

// The rounded box behind the tooltip's lines, with its border drawn inside the edge.
class TooltipBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor background = palette().color(QPalette::Window);
        background.setAlphaF(backgroundOpacity);
        QColor border = secondaryColor(palette());
        border.setAlphaF(border.alphaF() * borderOpacity);
        painter.setPen(QPen(border, 1));
        painter.setBrush(background);
        const QRectF inside = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(inside, cornerRadius - 0.5, cornerRadius - 0.5);
    }
};

// The shadow of a rounded box, as a nine-patch: a small rounded square blurred once, whose corners are drawn as
// they are and whose straight middle is stretched along the box's sides, which is the same along any length.
// Painted by us rather than by a graphics effect, which would render and blur the box again at every repaint
// around it. `shadowReach` logical pixels of blur lie around the square.
QPixmap shadowPatch(qreal devicePixelRatio)
{
    // The square's straight middle is one pixel; the corners hold the blur and the rounding.
    const int side = 2 * shadowCorner + 1;
    const int deviceSide = static_cast<int>(std::ceil(side * devicePixelRatio));
    const qreal sigma = shadowSigma * devicePixelRatio;
    const int reach = static_cast<int>(std::ceil(shadowReach * devicePixelRatio));

    QImage shape(deviceSide, deviceSide, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const qreal inset = shadowReach * devicePixelRatio;
        const qreal radius = cornerRadius * devicePixelRatio;
        painter.drawRoundedRect(QRectF(inset, inset, deviceSide - 2 * inset, deviceSide - 2 * inset), radius, radius);
    }

    std::vector<float> kernel(static_cast<std::size_t>(2 * reach + 1));
    for (int k = -reach; k <= reach; ++k)
        kernel[static_cast<std::size_t>(k + reach)] = std::exp(-float(k * k) / float(2 * sigma * sigma));
    const float sum = std::accumulate(kernel.begin(), kernel.end(), 0.0f);
    for (auto& weight : kernel)
        weight /= sum;
    const auto blurred = [&](auto&& sample) {
        float value = 0;
        for (int k = -reach; k <= reach; ++k)
            value += kernel[static_cast<std::size_t>(k + reach)] * sample(k);
        return value;
    };

    // Separable: across, then down.
    const auto index = [deviceSide](int x, int y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(deviceSide) + static_cast<std::size_t>(x);
    };
    const auto clampToSide = [deviceSide](int v) { return std::clamp(v, 0, deviceSide - 1); };
    std::vector<float> across(static_cast<std::size_t>(deviceSide) * static_cast<std::size_t>(deviceSide));
    for (int y = 0; y < deviceSide; ++y) {
        const uchar* line = shape.constScanLine(y);
        for (int x = 0; x < deviceSide; ++x)
            across[index(x, y)] = blurred([&](int k) { return float(line[clampToSide(x + k)]); });
    }
    QImage shadow(deviceSide, deviceSide, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < deviceSide; ++y) {
        auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < deviceSide; ++x) {
            const float value = blurred([&](int k) { return across[index(x, clampToSide(y + k))]; });
            // Black, premultiplied: only the alpha is left.
            line[x] = qRgba(0, 0, 0, qRound(value * shadowOpacity));
        }
    }
    QPixmap pixmap = QPixmap::fromImage(shadow);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

// A dot of one series' colour.
class Swatch : public QWidget {
public:
    Swatch(QColor color, QWidget* parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(swatchSize, swatchSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

QLabel* swatchRow(QColor color, const char* name, QWidget* box, QVBoxLayout* lines)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(swatchSpacing);
    row->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(box);
    text->setObjectName(QString::fromLatin1(name));
    text->setFont(captionFont());
    text->setTextFormat(Qt::PlainText);
    row->addWidget(new Swatch(color, box), 0, Qt::AlignVCenter);
    row->addWidget(text, 0, Qt::AlignVCenter);
    row->addStretch();
    lines->addLayout(row);
    return text;
}

} // namespace

ChartTooltip::ChartTooltip(QWidget* parent)
    : QWidget(parent)
    , m_box(new TooltipBox(this))
    , m_date(new QLabel(m_box))
{
    // The pointer goes through to the chart: the frame is wider than the box, and a frame that took the pointer
    // would hold the hover on one session while the pointer moves over the chart beside the box.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, shadowRoom, 0, shadowRoom);
    frame->addWidget(m_box, 0, Qt::AlignHCenter);

    auto* lines = new QVBoxLayout(m_box);
    lines->setContentsMargins(padding, padding, padding, padding);
    lines->setSpacing(lineSpacing);
    QFont dateFont = captionFont();
    dateFont.setWeight(QFont::DemiBold);
    m_date->setObjectName(QStringLiteral("tooltipDate"));
    m_date->setFont(dateFont);
    m_date->setTextFormat(Qt::PlainText);
    lines->addWidget(m_date);
    m_accuracy = swatchRow(StatsView::accuracyColor(), "tooltipAccuracy", m_box, lines);
    m_wpm = swatchRow(StatsView::wpmColor(), "tooltipWpm", m_box, lines);
}

void ChartTooltip::setTexts(const QString& date, const QString& accuracy, const QString& wpm)
{
    m_date->setText(date);
    m_accuracy->setText(accuracy);
    m_wpm->setText(wpm);
    // Lay the lines out at once, so that a wider text is never drawn into its old width.
    m_box->layout()->activate();
    updateGeometry();
}

void ChartTooltip::paintEvent(QPaintEvent*)
{
    // The shadow, under the box (a child, painted after this).
    const qreal ratio = devicePixelRatioF();
    if (m_shadow.isNull() || m_shadow.devicePixelRatio() != ratio)
        m_shadow = shadowPatch(ratio);
    const QRect target = m_box->geometry()
                             .translated(shadowOffset.toPoint())
                             .adjusted(-shadowReach, -shadowReach, shadowReach, shadowReach);
    QPainter painter(this);
    qDrawBorderPixmap(&painter, target, QMargins(shadowCorner, shadowCorner, shadowCorner, shadowCorner), m_shadow);
}

QSize ChartTooltip::sizeHint() const
{
    const QSize box = m_box->sizeHint();
    return {std::max(frameWidth, box.width() + 2 * shadowRoom), box.height() + 2 * shadowRoom};
}
