#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;

// The tooltip of the hovered session: its start date and time, then its accuracy and its words per minute,
// each after a dot of its series' colour, in a box of the window's colour with a thin border and a small shadow.
// The widget is the 160 pixels wide frame in which the box stands centred; its parent places it. It never takes the
// pointer.
class ChartTooltip : public QWidget {
public:
    explicit ChartTooltip(QWidget* parent);

    void setTexts(const QString& date, const QString& accuracy, const QString& wpm);

    // The box itself, inside the frame.
    QWidget* box() const { return m_box; }
    // The frame's size: 160 wide (more only for a box wider than that), as high as the box and its shadow.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_box;
    QLabel* m_date;
    QLabel* m_accuracy;
    QLabel* m_wpm;
    QPixmap m_shadow; // a nine-patch
};
