#pragma once

#include <QWidget>

class AccuracyChart;
class QLabel;
class QVBoxLayout;
class StatsView;

// The large lower card of the statistics window: the title "accuracy vs words per minute" above either the line
// "No sessions recorded yet." (while the view holds no sessions) or the chart, inside the cards' border.
class AccuracyCard : public QWidget {
    Q_OBJECT
public:
    AccuracyCard(StatsView& view, QWidget* parent);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void applyPalette();

    StatsView& m_view;
    QVBoxLayout* m_lines;
    QLabel* m_emptyState;
    AccuracyChart* m_chart = nullptr;
};
