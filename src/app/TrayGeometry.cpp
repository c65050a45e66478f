#include "app/TrayGeometry.h"

#include <algorithm>

std::optional<QPoint> trayMenuPosition(const QRect& icon, const QSize& menu, const QRect& screen)
{
    if (icon.isEmpty())
        return std::nullopt;

    // The half the icon is in has the less room: the menu goes to the other side.
    const bool upperHalf = icon.center().y() < screen.center().y();
    int y = upperHalf ? icon.bottom() + 1 : icon.top() - menu.height();
    // Taller than the room there: on the screen at least, even if over the icon.
    y = std::max(std::min(y, screen.bottom() + 1 - menu.height()), screen.top());

    int x = icon.left();
    if (x + menu.width() > screen.right() + 1)
        x = icon.right() + 1 - menu.width();
    x = std::max(std::min(x, screen.right() + 1 - menu.width()), screen.left());
    return QPoint(x, y);
}
