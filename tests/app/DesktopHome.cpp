/*
 * Makes a desktop user's folders inside a temporary folder and builds an environment that points a
 * desktop program at them and at the test's bus.
 */
#include "DesktopHome.h"

#include "SessionBus.h"

DesktopHome::DesktopHome()
{
    for (const char* folder : {"home", "config", "data", "cache", "state", "logs"})
        std::filesystem::create_directories(m_dir / folder);
    // The runtime folder is made on its own so that its permissions can then be cut to the owner's
    // read, write and search alone, mode 0700.
    std::filesystem::create_directory(runtime());
    std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
}

QProcessEnvironment DesktopHome::environment(const SessionBus& bus) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The test session's display, desktop name, accessibility modules, system bus and Qt platform
    // are dropped, so a desktop started here cannot reach them.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
                             "XDG_SESSION_TYPE", "DESKTOP_SESSION", "GTK_MODULES", "SESSION_MANAGER",
                             "DBUS_SYSTEM_BUS_ADDRESS", "XDG_CONFIG_DIRS", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    const auto path = [this](const char* folder) { return QString::fromStdString((m_dir / folder).string()); };
    environment.insert(QStringLiteral("HOME"), path("home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), path("state"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    return environment;
}
