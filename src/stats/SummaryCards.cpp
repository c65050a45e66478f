/*
 * Builds the cards of the summary row. StatCard gives each streak card a fixed size, a vertical
 * layout of labels whose margin and spacing come from StatsView::grid, and a painted border. Each
 * subclass adds its lines in order (title, a big figure, a stretch, a bottom line), then fills the
 * texts from the view in follow(), once when it is built and again on every loaded() signal. A
 * text wider than the card's inside is drawn in a smaller font from fittedFont. RequestBox is a
 * self-painted button that opens the feedback address on click, and an accessibility factory
 * installed once per process exposes it as a link.
 */
#include "stats/SummaryCards.h"

#include "BuildConfig.h"
#include "stats/StatsStyle.h"
#include "stats/StatsTexts.h"
#include "stats/StatsView.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

constexpr int streakCardWidth = 200;
constexpr int dayCountPixelSize = 56;
constexpr int bestCountPixelSize = 40;
constexpr int requestPixelSize = 28;
constexpr int requestBorderWidth = 2;

int margin()
{
    return static_cast<int>(StatsView::grid);
}

int lineSpacing()
{
    return static_cast<int>(StatsView::grid / 2);
}

// The width of a streak card's lines.
int insideWidth()
{
    // 200 - 2 × 16 = 168 pixels: every line and figure of a streak card must fit in this width or
    // shrink.
    return streakCardWidth - 2 * margin();
}

QColor requestFill()
{
    return QColor::fromRgb(0x3e, 0x3e, 0x3e);
}

QString featureMissingText()
{
    return QCoreApplication::translate("StatsView", "feature missing?");
}

QString requestItText()
{
    return QCoreApplication::translate("StatsView", "request it");
}

// The feedback card as a link: its press action opens the address, as a click does.
class RequestBoxAccessible : public QAccessibleWidget {
public:
    explicit RequestBoxAccessible(RequestBox* box)
        : QAccessibleWidget(box, QAccessible::Link)
    {
    }

    // Press is the only action offered, matching a click.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        // click() emits clicked(), so assistive technology runs the same handler that opens the
        // address.
        if (action == pressAction())
            static_cast<RequestBox*>(widget())->click();
    }
};

QAccessibleInterface* requestBoxAccessible(const QString& className, QObject* object)
{
    // Returning null for any other class leaves the object to Qt's other factories and its default
    // interfaces.
    if (className == QLatin1String(RequestBox::staticMetaObject.className()) && object)
        return new RequestBoxAccessible(static_cast<RequestBox*>(object));
    return nullptr;
}

} // namespace

StatCard::StatCard(QWidget* parent)
    : QWidget(parent)
    , m_lines(new QVBoxLayout(this))
{
    // 200 × 150; with the margin of 16 on each side, the lines share 168 × 118 pixels.
    setFixedSize(streakCardWidth, static_cast<int>(StatsView::statCardHeight));
    m_lines->setContentsMargins(margin(), margin(), margin(), margin());
    m_lines->setSpacing(lineSpacing());
}

void StatCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawCardBorder(painter, rect(), palette());
}

QLabel* StatCard::addLine(const QString& objectName, const QString& text)
{
    auto* line = new QLabel(this);
    line->setObjectName(objectName);
    // The card's width is fixed: a long text must not widen it.
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setLineText(line, text);
    m_lines->addWidget(line);
    return line;
}

StatCard::Figure StatCard::addFigure(const QString& objectName, int pixelSize)
{
    // The figure starts as an empty line and gets its bold font right after.
    const Figure figure{addLine(objectName), pixelSize};
    const QFont font = boldFont(pixelSize);
    figure.line->setFont(font);
    // A number that had to shrink keeps the line's height, so that the lines below stay where they were.
    figure.line->setFixedHeight(QFontMetrics(font).height());
    return figure;
}

void StatCard::addSpacer()
{
    m_lines->addStretch(1);
}

void StatCard::setLineText(QLabel* line, const QString& text) const
{
    // Fitted from the card's own font; an unchanged result means the text fit at full size.
    const QFont fitted = fittedFont(font(), text, insideWidth());
    // A line that fits keeps following the card's font.
    line->setFont(fitted == font() ? QFont() : fitted);
    line->setText(text);
}

void StatCard::setFigureText(const Figure& figure, const QString& text) const
{
    // A figure always gets an explicit bold font, fitted anew from its full pixel size each time,
    // so a shorter text can grow back to full size.
    figure.line->setFont(fittedFont(boldFont(figure.pixelSize), text, insideWidth()));
    figure.line->setText(text);
}

StreakBox::StreakBox(const StatsView& view, QWidget* parent)
    : StatCard(parent)
{
    addLine(QStringLiteral("title"), QCoreApplication::translate("StatsView", "practice streak"));
    m_count = addFigure(QStringLiteral("dayCount"), dayCountPixelSize);
    addSpacer();
    m_unit = addLine(QStringLiteral("dayUnit"));
    // Until the first load the card shows the view's initial values: a streak of 0, with "days".
    follow(view);
    connect(&view, &StatsView::loaded, this, [this, &view] { follow(view); });
}

void StreakBox::follow(const StatsView& view)
{
    setFigureText(m_count, dayCountText(view.dayStreak()));
    setLineText(m_unit, dayUnitText(view.dayStreak()));
}

BestStreakBox::BestStreakBox(const StatsView& view, QWidget* parent)
    : StatCard(parent)
{
    addLine(QStringLiteral("title"), QCoreApplication::translate("StatsView", "best typing streak"));
    m_count = addFigure(QStringLiteral("bestCount"), bestCountPixelSize);
    addLine(QStringLiteral("unit"), QCoreApplication::translate("StatsView", "characters"));
    addSpacer();
    m_date = addLine(QStringLiteral("bestDate"));
    follow(view);
    connect(&view, &StatsView::loaded, this, [this, &view] { follow(view); });
}

void BestStreakBox::follow(const StatsView& view)
{
    // The ICU default zone is read at each refresh, so a change to it shows after the next load;
    // the pointer owns the zone.
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    // The count follows the number locale and the date the date locale; the two may differ.
    setFigureText(m_count, bestCountText(view.bestStreak(), view.formats().numbers));
    setLineText(m_date, bestDateText(view.bestStreak(), view.formats().dates, *zone));
}

RequestBox::RequestBox(QWidget* parent)
    : QAbstractButton(parent)
{
    // Only the height is fixed. Expanding width takes what the row leaves: 640 - 2 × 16 margin - 2
    // × 200 cards - 2 × 16 spacing = 176 pixels.
    setFixedHeight(static_cast<int>(StatsView::statCardHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // The comma expression installs the factory, then yields true; a function-local static is
    // initialized once, so however many boxes are built, the factory is installed a single time.
    static const bool accessibleAsLink = (QAccessible::installFactory(requestBoxAccessible), true);
    Q_UNUSED(accessibleAsLink);
    // The accessible name is both painted texts joined by one blank, as they read on the card.
    setAccessibleName(featureMissingText() + QLatin1Char(' ') + requestItText());
    connect(this, &QAbstractButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromUtf8(buildConfig::feedbackURL))); });
}

void RequestBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(requestFill());
    // The fill is drawn first so that the outline stroked next lies on top of it.
    painter.drawRoundedRect(QRectF(rect()), StatsView::cornerRadius, StatsView::cornerRadius);
    strokeCardOutline(painter, rect(), StatsView::accuracyColor(), requestBorderWidth);

    // The two texts in the top leading corner, each on one line, smaller when the card is too narrow for it.
    QRect inside = rect().adjusted(margin(), margin(), -margin(), -margin());
    painter.setPen(Qt::white);
    const std::pair<QString, QFont> lines[] = {
        {featureMissingText(), font()},
        {requestItText(), boldFont(requestPixelSize)},
    };
    for (const auto& [text, lineFont] : lines) {
        // Each line is fitted to the width on its own, so one can shrink while the other keeps its
        // size.
        painter.setFont(fittedFont(lineFont, text, inside.width()));
        QRect drawn;
        painter.drawText(inside, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text, &drawn);
        // A QRect's bottom is its last row, so + 1 is the row below it; the next line then starts
        // 8 pixels lower.
        inside.setTop(drawn.bottom() + 1 + lineSpacing());
    }
}
