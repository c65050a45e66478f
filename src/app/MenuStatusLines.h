#pragma once

#include <QMenu>
#include <QStringList>
#include <QWidget>

#include <vector>

class QAction;
class QStyleOptionMenuItem;

// The tray's menu. It only opens up how QMenu describes an item to the style, so that the live status lines can
// be drawn exactly as the menu draws its own lines.
class TrayMenu : public QMenu {
    Q_OBJECT

public:
    using QMenu::initStyleOption;
};

// The status lines of a recording session ("Recording", the counts, the streaks, the speed), drawn as the menu
// draws its lines that cannot be chosen. They change at every key and every tick: here a change repaints only
// the lines that changed. A QAction's new text would make the open menu measure all its items again, which costs
// more than everything else a key does.
class MenuStatusLines : public QWidget {
    Q_OBJECT

public:
    // Made without a parent: the QWidgetAction that shows it in menu takes it.
    explicit MenuStatusLines(TrayMenu& menu);

    // Returns true when the lines need more room than they have, or a different number of rows: the menu has to
    // lay itself out again. Otherwise the changed lines are repainted where they are.
    bool setLines(const QStringList& lines);
    const QStringList& lines() const { return m_lines; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStyleOptionMenuItem lineOption(int index) const;
    QSize lineSize(int index) const;
    QRect lineRect(int index) const;

    TrayMenu& m_menu;
    QStringList m_lines;
    // One disabled action per line, never added to the menu: what the menu's style is asked to draw.
    std::vector<QAction*> m_lineActions;
    int m_lineHeight = 0;
    int m_width = 0;
};
