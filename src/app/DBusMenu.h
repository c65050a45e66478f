#pragma once

#include "app/MenuView.h"
#include "app/StatusNotifierTypes.h"

#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <bitset>
#include <optional>
#include <vector>

// The menu as com.canonical.dbusmenu describes it to a desktop that draws it (KDE Plasma, GNOME's AppIndicator
// extension, XFCE, waybar...): one flat list, one item per MenuRow, an item that is not shown hidden rather than
// taken out, so that the layout never changes and an open menu is updated in place by property changes alone.

// An item's id in the menu; 0 is the menu itself.
inline int dbusMenuId(MenuRow row)
{
    return static_cast<int>(row) + 1;
}
std::optional<MenuRow> menuRowOfDBusMenuId(int id);

// Every row's properties ("type", "label", "enabled", "visible", "toggle-type", "toggle-state"), by row.
using DBusMenuRows = std::array<QVariantMap, menuRowCount>;
DBusMenuRows dbusMenuRows(const std::vector<MenuItem>& items);

// What ItemsPropertiesUpdated tells a desktop that has `before` when the menu is `after`.
struct DBusMenuChanges {
    DBusMenuItemPropertiesList updated;
    DBusMenuItemPropertyNamesList removed;

    bool isEmpty() const { return updated.isEmpty() && removed.isEmpty(); }
};
DBusMenuChanges dbusMenuChanges(const DBusMenuRows& before, const DBusMenuRows& after);

// The menu on the session bus, for a StatusNotifierItem whose "Menu" it is. Keeps the rows it was last given and
// tells the desktop what changed, but only while someone may be looking: a desktop that says when it opens and
// closes the menu (the "opened" and "closed" events, sent by Plasma, GNOME's extension and libdbusmenu alike) is
// told nothing while the menu is closed, and everything that changed meanwhile when it opens it again. A typing
// session changes a line at every key; a desktop has no use for that while the menu is closed.
// The members in upper camel case are the D-Bus interface's own. Main thread only.
class DBusMenu : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    static constexpr const char* objectPath = "/MenuBar";

    explicit DBusMenu(QObject* parent = nullptr);

    void setItems(const std::vector<MenuItem>& items);
    // A new desktop is about to read the menu (the tray restarted): until it says that it announces openings, it
    // is told every change.
    void forgetHost();
    // Whether the desktop has the menu open, as far as it said.
    bool isOpen() const { return m_open; }

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    Q_SCRIPTABLE uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                DBusMenuLayoutItem& layout);
    Q_SCRIPTABLE DBusMenuItemPropertiesList GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    Q_SCRIPTABLE QDBusVariant GetProperty(int id, const QString& name);
    Q_SCRIPTABLE void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    Q_SCRIPTABLE QList<int> EventGroup(const DBusMenuEventList& events);
    Q_SCRIPTABLE bool AboutToShow(int id);
    Q_SCRIPTABLE QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    Q_SCRIPTABLE void ItemsPropertiesUpdated(const DBusMenuItemPropertiesList& updatedProps,
                                             const DBusMenuItemPropertyNamesList& removedProps);

    // A shown, enabled item was clicked.
    void activated(MenuRow row);
    // The desktop is about to show the menu: whatever is still to be brought up to date must be, now.
    void aboutToShow();

private:
    bool handleEvent(int id, const QString& eventId);
    void tellChanges();
    QVariantMap propertiesOf(int id, const QStringList& names) const;

    // What each row shows; nothing for a hidden row.
    std::array<std::optional<MenuItem>, menuRowCount> m_items{};
    DBusMenuRows m_current;
    // What the desktops were last told or read, and the rows that have changed since.
    DBusMenuRows m_told;
    std::bitset<menuRowCount> m_untold;
    bool m_hostAnnouncesOpening = false;
    bool m_open = false;
};
