#pragma once

#include <QAbstractButton>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class StatsView;

// The row of cards above the accuracy card. They show what the view loaded and keep nothing of their own.

// The chrome of the two streak cards: 200 x 150, a margin of 16, lines 8 apart, the last line at the bottom,
// the 1-pixel rounded border and no fill.
class StatCard : public QWidget {
    Q_OBJECT
public:
    explicit StatCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

    // A big bold number of the card, at `pixelSize` unless it must shrink to fit.
    struct Figure {
        QLabel* line;
        int pixelSize;
    };

    // A line of the card in the default font.
    QLabel* addLine(const QString& objectName, const QString& text = {});
    Figure addFigure(const QString& objectName, int pixelSize);
    void addSpacer();
    // Show the whole text on one line, in a smaller size when it is wider than the card's inside.
    void setLineText(QLabel* line, const QString& text) const;
    void setFigureText(const Figure& figure, const QString& text) const;

private:
    QVBoxLayout* m_lines;
};

// "practice streak": the run of consecutive practice days.
class StreakBox : public StatCard {
    Q_OBJECT
public:
    explicit StreakBox(const StatsView& view, QWidget* parent = nullptr);

private:
    void follow(const StatsView& view);

    Figure m_count;
    QLabel* m_unit;
};

// "best typing streak": the longest streak ever stored and the day its session started.
class BestStreakBox : public StatCard {
    Q_OBJECT
public:
    explicit BestStreakBox(const StatsView& view, QWidget* parent = nullptr);

private:
    void follow(const StatsView& view);

    Figure m_count;
    QLabel* m_date;
};

// The feedback card: one link to the feedback mail address, drawn as a dark card with white text. It never takes
// keyboard focus. Assistive technology sees a link named by its two texts.
class RequestBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit RequestBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
