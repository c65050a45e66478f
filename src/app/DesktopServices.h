#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QUrl>

#include <filesystem>

// What the menu hands to the desktop: a file to show in the file manager, an address to open. Neither reports
// back: when nothing on the desktop can do it, nothing happens. Main thread only.
class DesktopServices : public QObject {
    Q_OBJECT

public:
    explicit DesktopServices(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Asks the file manager (org.freedesktop.FileManager1 on the session bus) to show file selected in its folder;
    // when no file manager answers, or it answers with an error, opens the folder itself. Does not wait for the
    // answer.
    void reveal(const std::filesystem::path& file);

    // Hands address to the user's default application for it (mail, browser).
    static void open(const QUrl& address);

signals:
    // After reveal() has made its choice: through the file manager, or by opening the folder.
    void revealed(bool throughFileManager);

private:
    QDBusConnection m_bus;
};
