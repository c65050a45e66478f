/*
 * Starts the program's binary as a child, as a desktop would, with an environment built from the
 * test's own. Display, data and config folders and bus come from ProgramSetting, and the runtime
 * folder is a temporary folder the object holds. The developer's desktop variables are removed
 * before setting.variables go on last. waitForExit and sendSignal let a test end it and read how
 * it ended.
 */
#include "RunningProgram.h"

#include <QProcessEnvironment>

#include <csignal>

namespace {

QString qPath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

RunningProgram::RunningProgram(const ProgramSetting& setting, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(setting.displayName));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), qPath(setting.dataHome));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), qPath(setting.configHome));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), qPath(m_runtimeDir.path()));
    // An empty address still replaces the inherited DBUS_SESSION_BUS_ADDRESS, so the program never
    // reaches the developer's session bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       setting.busAddress.isEmpty() ? QStringLiteral("unix:path=/nonexistent/morlindo-tests-bus")
                                                    : setting.busAddress);
    // No sound on the developer's speakers; nothing from the developer's desktop, which may be a Wayland session.
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/morlindo-tests"));
    // Removed before setting.variables are applied, so a test that plays a desktop can still set
    // SESSION_MANAGER or XDG_CURRENT_DESKTOP there.
    for (const char* name : {"BROWSER", "DEFAULT_BROWSER", "SESSION_MANAGER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                             "QT_QPA_PLATFORMTHEME", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_SESSION_DESKTOP"})
        environment.remove(QString::fromLatin1(name));
    if (!setting.programsFolder.empty()) {
        environment.insert(QStringLiteral("PATH"),
                           qPath(setting.programsFolder) + QLatin1Char(':')
                               + environment.value(QStringLiteral("PATH")));
    }
    for (const auto& [name, value] : setting.variables)
        environment.insert(name, value);
    setProcessEnvironment(environment);
    start(QStringLiteral(MORLINDO_BINARY), arguments);
}

int RunningProgram::waitForExit(int timeoutMs)
{
    // A program ended by a signal finishes with CrashExit, so it reads as -1 just like a timeout,
    // never as an exit code.
    if (!waitForFinished(timeoutMs) || exitStatus() != QProcess::NormalExit)
        return -1;
    return exitCode();
}

void RunningProgram::sendSignal(int signalNumber)
{
    ::kill(static_cast<pid_t>(processId()), signalNumber);
}
