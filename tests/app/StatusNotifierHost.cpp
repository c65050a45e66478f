#include "StatusNotifierHost.h"

#include "Wait.h"

#include <QProcessEnvironment>

#include <stdexcept>

StatusNotifierHost::StatusNotifierHost(const std::string& displayName, const SessionBus& bus, bool readable,
                                       std::chrono::milliseconds timeout)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(displayName));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(m_runtimeDir.path().string()));
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GTK_MODULES", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));

    if (readable) {
        m_accessibilityBus.emplace(environment, bus, timeout);
    } else {
        // GTK would look for an AT-SPI bus that is not there, and complain.
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    }

    m_tray.setProcessEnvironment(environment);
    // It reports every signal it gets on its standard output.
    m_tray.setStandardOutputFile(QProcess::nullDevice());
    m_tray.start(QStringLiteral("gtk-sni-tray-standalone"),
                 {QStringLiteral("--watcher"), QStringLiteral("--top"), QStringLiteral("--beginning")});
    if (!pollUntil([&] { return bus.hasOwner(QStringLiteral("org.kde.StatusNotifierWatcher")); }, timeout))
        throw std::runtime_error("gtk-sni-tray-standalone did not come up: "
                                 + m_tray.readAllStandardError().toStdString());
}
