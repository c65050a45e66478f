#pragma once

#include <QDBusConnection>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class SessionBus;

// What a screen reader reads of the desktop, over AT-SPI: the programs that publish their user interface there
// (GTK programs do when an AT-SPI bus runs, StatusNotifierHost's tray among them), their menus and where things
// are on screen. Knows nothing of morlindo.
class AccessibleDesktop {
public:
    struct MenuEntry {
        // AT-SPI's role name: "menu item", "check menu item", "separator".
        std::string role;
        std::string name;
        bool enabled = false;
        bool checked = false;
        // On screen.
        QRect area;
    };

    // Throws std::runtime_error when the session bus has no AT-SPI bus.
    explicit AccessibleDesktop(const SessionBus& bus);
    ~AccessibleDesktop();

    AccessibleDesktop(const AccessibleDesktop&) = delete;
    AccessibleDesktop& operator=(const AccessibleDesktop&) = delete;

    // The entries of the menu that the program named application shows, top to bottom, as they are shown now;
    // empty when it shows none. Programs differ in whether the name follows a label that changes: GTK menus
    // built by libdbusmenu keep the label the item had when it was made.
    std::vector<MenuEntry> openMenu(const std::string& application) const;
    // Where the program shows its first object of the role on screen, with a name: its first of that name (a
    // tray's button for one item, say); nothing when it shows none.
    std::optional<QRect> whereIs(const std::string& application, const std::string& role,
                                 const std::optional<std::string>& name = {}) const;

    // Qt programs do not list their popup menus among their windows, but say when one is shown: from now on,
    // follow what every program shows, so that shownPopupMenu() finds such menus.
    void followPopupMenus();
    // The entries of the popup menu that a program showed last since followPopupMenus(), while it still shows;
    // empty when none shows.
    std::vector<MenuEntry> shownPopupMenu() const;

private:
    struct Node {
        QString service;
        QString path;
    };
    std::vector<Node> children(const Node& node) const;
    QString roleName(const Node& node) const;
    QString name(const Node& node) const;
    std::vector<unsigned> states(const Node& node) const;
    bool isShowing(const Node& node) const;
    QRect extents(const Node& node) const;
    std::optional<Node> application(const std::string& name) const;
    // The first showing node of the role under node, depth first; with a name, the first of that name.
    std::optional<Node> find(const Node& node, const QString& role, const std::optional<QString>& name = {}) const;
    // The showing entries of a menu.
    std::vector<MenuEntry> entriesOf(const Node& menu) const;

    class ShownObjects;

    QString m_connectionName;
    QDBusConnection m_bus;
    std::unique_ptr<ShownObjects> m_shown;
};
