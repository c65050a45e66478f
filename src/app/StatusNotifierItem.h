#pragma once

#include "app/StatusNotifierTypes.h"

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QPoint>
#include <QString>

// The program's icon on a StatusNotifierItem tray (KDE Plasma, GNOME's AppIndicator extension, XFCE, LXQt,
// waybar): the object that the desktop reads over D-Bus. It is a menu and nothing else: it says so (ItemIsMenu),
// and it refuses Activate as every AppIndicator program does, so that a desktop shows its menu on a left click as
// on a right one (Plasma calls Activate on a left click whatever ItemIsMenu says, and shows the menu when it is
// refused; GNOME calls it on a double click only, and waits for a double click no longer once it is refused). A
// desktop that asks the program to show its menu itself (ContextMenu) gets contextMenuRequested(), with the
// position it gave. The label ("XAyatanaLabel") is a text that some desktops show beside the icon.
// The members in upper camel case are the D-Bus interface's own. Main thread only.
class StatusNotifierItem : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ noName)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QString IconName READ noName)
    Q_PROPERTY(StatusNotifierPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ noName)
    Q_PROPERTY(StatusNotifierPixmaps OverlayIconPixmap READ noPixmap)
    Q_PROPERTY(QString AttentionIconName READ noName)
    Q_PROPERTY(StatusNotifierPixmaps AttentionIconPixmap READ noPixmap)
    Q_PROPERTY(QString AttentionMovieName READ noName)
    Q_PROPERTY(StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)

public:
    static constexpr const char* objectPath = "/StatusNotifierItem";

    // menuPath: where the item's com.canonical.dbusmenu menu is.
    explicit StatusNotifierItem(const QString& menuPath, QObject* parent = nullptr);

    void setIcon(const StatusNotifierPixmaps& icon);
    void setToolTip(const QString& title);
    // guide: the widest text the label takes, so that a desktop can keep the room for it steady.
    void setLabel(const QString& label, const QString& guide);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("morlindo"); }
    QString title() const { return QStringLiteral("morlindo"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QDBusObjectPath menu() const { return m_menuPath; }
    bool itemIsMenu() const { return true; }
    StatusNotifierPixmaps iconPixmap() const { return m_icon; }
    StatusNotifierToolTip toolTip() const { return {{}, {}, m_toolTip, {}}; }
    QString label() const { return m_label; }
    QString labelGuide() const { return m_labelGuide; }
    QString noName() const { return {}; }
    StatusNotifierPixmaps noPixmap() const { return {}; }

public slots:
    Q_SCRIPTABLE void ContextMenu(int x, int y);
    Q_SCRIPTABLE void Activate(int x, int y);
    Q_SCRIPTABLE void SecondaryActivate(int x, int y);
    Q_SCRIPTABLE void Scroll(int delta, const QString& orientation);

signals:
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewToolTip();
    Q_SCRIPTABLE void XAyatanaNewLabel(const QString& label, const QString& guide);

    // The desktop wants the program to show its menu at position, on the screen.
    void contextMenuRequested(QPoint position);

private:
    QDBusObjectPath m_menuPath;
    StatusNotifierPixmaps m_icon;
    QString m_toolTip;
    QString m_label;
    QString m_labelGuide;
};
