#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

// Keeps the program's StatusNotifierItem known to the desktop's StatusNotifierWatcher: follows the watcher's name
// on the bus, however often the tray comes, goes or restarts, and registers the item once the watcher has a host,
// again and again until the watcher lists it (a new watcher may own its name a moment before it answers). Says
// whether a tray host is there to show the item. Asks the bus nothing while all is settled.
// Every call to the watcher is asynchronous: a tray that hangs does not hang the program. Main thread only.
class StatusNotifierRegistration : public QObject {
    Q_OBJECT

public:
    // service: the bus name the item is on.
    StatusNotifierRegistration(QDBusConnection bus, QString service, QObject* parent = nullptr);
    ~StatusNotifierRegistration() override;

    // Whether a watcher runs, whatever its hosts.
    bool watcherPresent() const { return !m_watcherOwner.isEmpty(); }
    // Whether a watcher runs and says that a host, something that shows the items, is registered with it.
    bool hostAvailable() const { return m_hostAvailable; }
    // The name of the watcher's process ("gnome-shell", "kded5"...); empty while there is none or it is unknown.
    const QString& watcherProgram() const { return m_watcherProgram; }

signals:
    // hostAvailable() or watcherProgram() changed.
    void hostChanged();
    // The item was registered with a watcher that had not listed it: a new tray is about to read it.
    void registered();

private slots:
    void onHostRegistrationChanged();
    void onItemUnregistered(const QString& item);

private:
    void watcherOwnerChanged(const QString& owner);
    void askWhetherHostRegistered();
    // Makes sure the watcher lists the item: registers it where it is missing, and tries again later while the
    // watcher does not take it.
    void attempt();
    void retry();
    void checkListed(bool registerIfMissing);
    void registerItem();
    void retryLater();
    void setHost(bool available, const QString& program);
    // A call to whoever owns the watcher's name when it is made; its answer counts only if that is still so.
    QDBusPendingCallWatcher* call(const QString& interface, const QString& method, const QVariantList& arguments);
    QDBusPendingCallWatcher* readProperty(const QString& name);
    // Whether an entry of the watcher's list of items is this program's.
    bool isOurs(const QString& item) const;

    QDBusConnection m_bus;
    const QString m_service;
    QDBusServiceWatcher* m_nameWatcher = nullptr;
    QString m_watcherOwner;
    QString m_watcherProgram;
    bool m_hostAvailable = false;
    bool m_listed = false;
    bool m_attempting = false;
    QTimer m_retry;
    QTimer m_hostSettling;
    std::chrono::milliseconds m_retryDelay;
};
