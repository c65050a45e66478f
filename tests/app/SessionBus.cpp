/*
 * Runs a dbus-daemon of its own for one test. The constructor writes a configuration that listens
 * on a socket inside a temporary folder, starts the daemon with it, and reads back the address the
 * daemon prints as its first line. hasOwner then asks that daemon, each time over a connection of
 * its own, whether a name is taken.
 */
#include "SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QUuid>

#include <stdexcept>

namespace {

constexpr int startTimeoutMs = 10000;

// A session bus that lets every client talk to every other and finds no service files.
constexpr const char* busConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@DIR@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

SessionBus::SessionBus()
{
    const QString dir = QString::fromStdString(m_dir.path().string());
    QFile config(dir + QStringLiteral("/bus.conf"));
    if (!config.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the bus configuration");
    // @DIR@ becomes the temporary folder's encoded path, so the socket is made in the test's
    // folder and goes away with it.
    config.write(QByteArray(busConfig).replace("@DIR@", QFile::encodeName(dir)));
    config.close();

    // --nofork keeps the daemon itself as the tracked child, so ending m_daemon ends the bus;
    // --print-address=1 writes the address to standard output.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(startTimeoutMs))
        throw std::runtime_error("dbus-daemon did not start: " + m_daemon.errorString().toStdString());
    // The address can arrive over several reads, so this waits until a whole line is buffered,
    // each wait up to ten seconds.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(startTimeoutMs))
            throw std::runtime_error("dbus-daemon gave no address: "
                                     + QString::fromUtf8(m_daemon.readAllStandardError()).toStdString());
    }
    // trimmed drops the newline that ends the printed address.
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

bool SessionBus::hasOwner(const QString& name) const
{
    // A connection of its own each time, so that a test's checks never share state with the program's.
    const QString connectionName = QStringLiteral("morlindo-test-") + QUuid::createUuid().toString();
    bool owned = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, connectionName);
        // A failed connection reads as no owner rather than throwing; value() waits for the
        // daemon's answer.
        owned = bus.isConnected() && bus.interface()->isServiceRegistered(name).value();
    }
    // Called after the connection object has gone out of scope, so the uniquely named connection
    // is released instead of piling up one per call.
    QDBusConnection::disconnectFromBus(connectionName);
    return owned;
}
