#include "app/MenuChangeBatch.h"

#include "support/EventLoop.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPaintEvent>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Writes down the area of every paint event the menu gets.
class PaintLog : public QObject {
public:
    explicit PaintLog(QMenu& menu) { menu.installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

class MenuChangeBatchTest : public ::testing::Test {
protected:
    MenuChangeBatchTest()
    {
        for (const char* text : {"Recording", "1 backspace / 7 others", "words per minute: 12", "End session"})
            lines.push_back(menu.addAction(QString::fromLatin1(text)));
        hidden = menu.addAction(QStringLiteral("hidden for now"));
        hidden->setVisible(false);
    }
    void open()
    {
        PaintLog firstPaint(menu);
        menu.popup(QPoint(10, 10));
        ASSERT_TRUE(processEventsUntil([&] { return menu.isVisible() && !firstPaint.painted.isEmpty(); }));
    }

    QMenu menu;
    std::vector<QAction*> lines;
    QAction* hidden = nullptr;
};

} // namespace

TEST_F(MenuChangeBatchTest, AnOpenMenuRepaintsOnlyTheRowsWhoseTextChangedWhileItFits)
{
    open();
    const QSize size = menu.size();
    PaintLog log(menu);
    {
        const MenuChangeBatch batch(menu);
        lines[1]->setText(QStringLiteral("2 backspace / 7 others"));
        lines[2]->setText(QStringLiteral("words per minute: 9"));
    }
    ASSERT_TRUE(processEventsUntil([&] { return !log.painted.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(menu.size(), size) << "the menu shrank for a shorter text";
    const QRegion changed = QRegion(menu.actionGeometry(lines[1])) + menu.actionGeometry(lines[2]);
    EXPECT_TRUE(changed.contains(log.painted.boundingRect().center()));
    EXPECT_TRUE((log.painted - changed).isEmpty()) << "rows that did not change were painted again";
    EXPECT_FALSE(log.painted.intersects(menu.actionGeometry(lines[0])));
}

TEST_F(MenuChangeBatchTest, AWiderTextOrAnItemShownOrHiddenLaysTheMenuOutOnce)
{
    open();
    const QSize size = menu.size();
    {
        const MenuChangeBatch batch(menu);
        lines[2]->setText(QStringLiteral("words per minute: 12, and a good deal more than that"));
    }
    EXPECT_GT(menu.width(), size.width());
    EXPECT_TRUE(menu.rect().contains(menu.actionGeometry(lines[2])));
    EXPECT_GE(menu.actionGeometry(lines[2]).width(), menu.fontMetrics().horizontalAdvance(lines[2]->text()));

    const int height = menu.height();
    {
        const MenuChangeBatch batch(menu);
        hidden->setVisible(true);
    }
    EXPECT_GT(menu.height(), height);
    EXPECT_TRUE(menu.rect().contains(menu.actionGeometry(hidden)));
}

TEST_F(MenuChangeBatchTest, AClosedMenuIsLeftAloneAndOpensWithItsNewTexts)
{
    {
        const MenuChangeBatch batch(menu);
        lines[2]->setText(QStringLiteral("words per minute: 12, and a good deal more than that"));
    }
    open();
    EXPECT_GE(menu.actionGeometry(lines[2]).width(), menu.fontMetrics().horizontalAdvance(lines[2]->text()));
}
