/*
 * Asks the file manager on the session bus, through FileManager1's ShowItems, to select a file,
 * and opens the file's folder with the default application when the bus is not connected or the
 * call fails. revealed reports which way was taken; when the call is made, it fires only after the
 * reply arrives. open hands a URL to QDesktopServices.
 */
#include "app/DesktopServices.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QString>

namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString fileManagerInterface = QStringLiteral("org.freedesktop.FileManager1");
const QString showItems = QStringLiteral("ShowItems");

QUrl fileUrl(const std::filesystem::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

} // namespace

DesktopServices::DesktopServices(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

void DesktopServices::reveal(const std::filesystem::path& file)
{
    // The folder's URL is computed before the call so that the reply handler can capture it by
    // value for the fallback.
    const QUrl folder = fileUrl(file.parent_path());
    if (!m_bus.isConnected()) {
        open(folder);
        emit revealed(false);
        return;
    }
    QDBusMessage call
        = QDBusMessage::createMethodCall(fileManagerService, fileManagerPath, fileManagerInterface, showItems);
    // The URIs to show, and a startup notification id, which we do not have.
    call << QStringList{fileUrl(file).toString(QUrl::FullyEncoded)} << QString();
    // The watcher is a child of this object and deletes itself later in its own handler, so
    // destroying this object first also takes the pending handler away.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, folder] {
        watcher->deleteLater();
        if (watcher->isError()) {
            open(folder);
            emit revealed(false);
            return;
        }
        emit revealed(true);
    });
}

void DesktopServices::open(const QUrl& address)
{
    QDesktopServices::openUrl(address);
}
