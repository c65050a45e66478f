#include "StatusNotifierHost.h"

#include "StatusNotifierWatcher.h"
#include "Wait.h"

#include <QProcessEnvironment>

#include <stdexcept>

namespace {

constexpr int startAttempts = 3;

} // namespace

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
    for (int attempt = 1;; ++attempt) {
        m_tray.start(QStringLiteral("gtk-sni-tray-standalone"),
                     {QStringLiteral("--watcher"), QStringLiteral("--top"), QStringLiteral("--beginning")});
        if (!m_tray.waitForStarted())
            throw std::runtime_error("gtk-sni-tray-standalone did not start: " + m_tray.errorString().toStdString());
        // Up once its own host is registered with its own watcher.
        if (!pollUntil([&] { return m_tray.state() == QProcess::NotRunning || statusNotifierHostIsRegistered(bus); },
                       timeout))
            throw std::runtime_error("gtk-sni-tray-standalone did not come up: "
                                     + m_tray.readAllStandardError().toStdString());
        if (m_tray.state() != QProcess::NotRunning)
            break;
        // WORKAROUND: gtk-sni-tray-standalone 0.1.8 registers its host with its own watcher before the watcher
        // answers, now and then under load; it gets UnknownObject and exits ("Pattern match failure in do
        // expression at app/Main.hs:177"). As a person would, start it again.
        if (attempt == startAttempts)
            throw std::runtime_error("gtk-sni-tray-standalone ended as it started: "
                                     + m_tray.readAllStandardError().toStdString());
    }
}
