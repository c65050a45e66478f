/*
 * Draws status lines as disabled menu items inside TrayMenu, using one QAction per line so that
 * the menu's own style option and measurements apply. setLines updates the texts, grows the
 * remembered width and line height, and either repaints the changed lines or asks for new geometry
 * when more room is needed. paintEvent draws only the lines that cross the exposed area.
 */
#include "app/MenuStatusLines.h"

#include <QAction>
#include <QPaintEvent>
#include <QStyleOptionMenuItem>
#include <QStylePainter>

#include <algorithm>

MenuStatusLines::MenuStatusLines(TrayMenu& menu)
    : m_menu(menu)
{
}

QStyleOptionMenuItem MenuStatusLines::lineOption(int index) const
{
    QStyleOptionMenuItem option;
    m_menu.initStyleOption(&option, m_lineActions[static_cast<std::size_t>(index)]);
    return option;
}

QSize MenuStatusLines::lineSize(int index) const
{
    // As the menu measures a line of its own.
    const QStyleOptionMenuItem option = lineOption(index);
    const QSize text(option.fontMetrics.boundingRect(QRect(), Qt::TextSingleLine, option.text).width(),
                     std::max(option.fontMetrics.height(), m_menu.fontMetrics().height()));
    return m_menu.style()->sizeFromContents(QStyle::CT_MenuItem, &option, text, &m_menu);
}

QRect MenuStatusLines::lineRect(int index) const
{
    return {0, index * m_lineHeight, width(), m_lineHeight};
}

bool MenuStatusLines::setLines(const QStringList& lines)
{
    const bool rowsChanged = lines.size() != m_lines.size();
    // Actions are only ever added, so a shorter list leaves spare actions unused. Each is disabled
    // so that it is styled as a disabled item.
    while (m_lineActions.size() < static_cast<std::size_t>(lines.size())) {
        auto* action = new QAction(this);
        action->setEnabled(false);
        m_lineActions.push_back(action);
    }

    bool needsRoom = rowsChanged;
    for (int i = 0; i < lines.size(); ++i) {
        // When the number of lines changes, every line is measured again and the whole widget is
        // repainted below, rather than line by line.
        if (!rowsChanged && lines[i] == m_lines[i])
            continue;
        m_lineActions[static_cast<std::size_t>(i)]->setText(lines[i]);
        const QSize size = lineSize(i);
        // The line height is the tallest line measured so far; the width likewise only grows.
        m_lineHeight = std::max(m_lineHeight, size.height());
        if (size.width() > m_width) {
            m_width = size.width();
            needsRoom = true;
        }
        if (!rowsChanged)
            update(lineRect(i));
    }
    m_lines = lines;
    if (needsRoom) {
        updateGeometry();
        update();
    }
    // Tells the caller whether the widget's size hint changed, either because it grew wider or
    // because the number of lines changed.
    return needsRoom;
}

QSize MenuStatusLines::sizeHint() const
{
    // The widest line seen so far: the menu does not shrink and grow while a number loses and gains a digit.
    return {m_width, m_lineHeight * static_cast<int>(m_lines.size())};
}

void MenuStatusLines::paintEvent(QPaintEvent* event)
{
    QStylePainter painter(this);
    for (int i = 0; i < m_lines.size(); ++i) {
        const QRect rect = lineRect(i);
        // Lines outside the exposed area are skipped, so a single-line update paints just that
        // row.
        if (!event->rect().intersects(rect))
            continue;
        QStyleOptionMenuItem option = lineOption(i);
        option.rect = rect;
        painter.drawControl(QStyle::CE_MenuItem, option);
    }
}
