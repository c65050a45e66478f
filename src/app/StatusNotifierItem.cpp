#include "app/StatusNotifierItem.h"

#include <QDBusError>

StatusNotifierItem::StatusNotifierItem(const QString& menuPath, QObject* parent)
    : QObject(parent)
    , m_menuPath(menuPath)
{
    registerStatusNotifierTypes();
}

void StatusNotifierItem::setIcon(const StatusNotifierPixmaps& icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    emit NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& title)
{
    if (title == m_toolTip)
        return;
    m_toolTip = title;
    emit NewToolTip();
}

void StatusNotifierItem::setLabel(const QString& label, const QString& guide)
{
    if (label == m_label && guide == m_labelGuide)
        return;
    m_label = label;
    m_labelGuide = guide;
    emit XAyatanaNewLabel(m_label, m_labelGuide);
}

void StatusNotifierItem::ContextMenu(int x, int y)
{
    emit contextMenuRequested(QPoint(x, y));
}

void StatusNotifierItem::Activate(int, int)
{
    if (calledFromDBus())
        sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("morlindo is a menu: open it"));
}

void StatusNotifierItem::SecondaryActivate(int, int)
{
    // A middle click: the program has nothing for it.
}

void StatusNotifierItem::Scroll(int, const QString&)
{
}
