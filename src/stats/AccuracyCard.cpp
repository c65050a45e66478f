#include "stats/AccuracyCard.h"

#include "stats/AccuracyChart.h"
#include "stats/ChartMath.h"
#include "stats/StatsStyle.h"
#include "stats/StatsView.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidgetItem>

namespace {

// Gives the chart the space below the title as its frame, and chartMath::markReach more on the left and on top,
// over the card's padding and the gap under the title: there the marks on the plot's edges draw whole.
class ChartSlot : public QWidgetItem {
public:
    using QWidgetItem::QWidgetItem;

    void setGeometry(const QRect& frame) override
    {
        QWidgetItem::setGeometry(frame.adjusted(-chartMath::markReach, -chartMath::markReach, 0, 0));
    }
};

} // namespace

AccuracyCard::AccuracyCard(StatsView& view, QWidget* parent)
    : QWidget(parent)
    , m_view(view)
    , m_lines(new QVBoxLayout(this))
    , m_emptyState(new QLabel(QCoreApplication::translate("StatsView", "No sessions recorded yet."), this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const int margin = static_cast<int>(StatsView::grid);
    m_lines->setContentsMargins(margin, margin, margin, margin);
    m_lines->setSpacing(static_cast<int>(StatsView::grid / 2));

    auto* title = new QLabel(QCoreApplication::translate("StatsView", "accuracy vs words per minute"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_lines->addWidget(title, 0, Qt::AlignTop);

    // Centred across and down in the space below the title.
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    m_emptyState->setAlignment(Qt::AlignCenter);
    m_emptyState->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    applyPalette();
    m_lines->addWidget(m_emptyState, 1);

    follow();
    connect(&m_view, &StatsView::loaded, this, &AccuracyCard::follow);
}

void AccuracyCard::applyPalette()
{
    // The empty state's text in the secondary colour of the card's palette, also after the palette changed.
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, secondaryColor(palette()));
    m_emptyState->setPalette(secondary);
}

void AccuracyCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
}

void AccuracyCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawCardBorder(painter, rect(), palette());
}

void AccuracyCard::follow()
{
    // The chart takes the space below the title when there are sessions. It is made from what a load found; the
    // view loads again only after a load that could not read everything, and then the chart is made anew.
    if (m_chart) {
        m_lines->removeWidget(m_chart);
        delete m_chart;
        m_chart = nullptr;
    }
    const bool empty = m_view.points().empty();
    m_emptyState->setVisible(empty);
    if (!empty) {
        m_chart = new AccuracyChart(m_view, this);
        m_lines->addItem(new ChartSlot(m_chart));
        m_lines->setStretch(m_lines->count() - 1, 1);
        // Made while the card is shown: a child made then stays hidden until told.
        m_chart->show();
    }
}
