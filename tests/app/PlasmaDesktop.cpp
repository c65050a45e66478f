#include "PlasmaDesktop.h"

#include "SessionBus.h"
#include "StatusNotifierWatcher.h"
#include "Wait.h"
#include "support/FileText.h"

#include <stdexcept>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const std::string shellName = "plasmashell";
const char* const logNames[] = {"kactivitymanagerd", "kglobalaccel5", "kded5", "plasmashell"};
// The last part of each log that an error carries.
constexpr std::size_t logTail = 2000;

// What a Plasma session sets for its programs, and what lets Plasma draw without a GPU.
const std::pair<const char*, const char*> plasmaVariables[] = {
    {"XDG_CURRENT_DESKTOP", "KDE"}, {"XDG_SESSION_DESKTOP", "KDE"}, {"DESKTOP_SESSION", "plasma"},
    {"XDG_SESSION_TYPE", "x11"},    {"KDE_FULL_SESSION", "true"},   {"KDE_SESSION_VERSION", "5"},
};
const std::pair<const char*, const char*> softwareDrawing[] = {
    {"QT_QUICK_BACKEND", "software"},
    {"LIBGL_ALWAYS_SOFTWARE", "1"},
    {"QT_XCB_GL_INTEGRATION", "none"},
    // Qt publishes its interface on AT-SPI only when a screen reader asks for it, or with this.
    {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
};

} // namespace

PlasmaDesktop::PlasmaDesktop(const std::string& displayName, const SessionBus& bus, std::chrono::milliseconds timeout)
    : m_bus(bus)
    , m_timeout(timeout)
    , m_environment(m_home.environment(bus))
    , m_displayName(displayName)
    , m_x11(displayName)
{
    m_environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(displayName));
    for (const auto& [name, value] : plasmaVariables)
        m_environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    for (const auto& [name, value] : softwareDrawing)
        m_environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));

    m_accessibilityBus.emplace(m_environment, bus, timeout);
    m_accessible = std::make_unique<AccessibleDesktop>(bus);
    m_accessible->followPopupMenus();

    // A session bus would start these two when plasmashell first calls them; the test's bus starts nothing, and
    // plasmashell gives up without the activity manager.
    start(m_activityManager, QStringLiteral("/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd"), {},
          "kactivitymanagerd");
    start(m_globalShortcuts, QStringLiteral("kglobalaccel5"), {}, "kglobalaccel5");
    startWatcher();
    startShell();
    waitForHost("Plasma");
}

PlasmaDesktop::~PlasmaDesktop()
{
    // The shell first, so that it does not see the daemons go.
    m_shell.stop();
    m_watcher.stop();
    m_globalShortcuts.stop();
    m_activityManager.stop();
    m_accessible.reset();
}

void PlasmaDesktop::start(ProcessGroup& process, const QString& program, const QStringList& arguments,
                          const char* logName)
{
    process.setProcessEnvironment(m_environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QString::fromStdString((m_home.logs() / (std::string(logName) + ".log")).string()),
                                  QIODevice::Append);
    process.start(program, arguments);
    if (!process.waitForStarted())
        throw std::runtime_error(std::string(logName) + " did not start: " + process.errorString().toStdString());
}

void PlasmaDesktop::startShell()
{
    // Without --no-respawn it would start itself again after a crash, out of the test's hands.
    start(m_shell, QStringLiteral("plasmashell"), {QStringLiteral("--no-respawn")}, "plasmashell");
}

void PlasmaDesktop::startWatcher()
{
    start(m_watcher, QStringLiteral("kded5"), {}, "kded5");
}

void PlasmaDesktop::waitForHost(const char* what)
{
    if (!pollUntil([this] { return m_shell.state() != QProcess::Running || statusNotifierHostIsUp(); }, m_timeout)
        || m_shell.state() != QProcess::Running)
        throw std::runtime_error(std::string(what) + ": the tray's host did not come up. " + logs());
}

bool PlasmaDesktop::statusNotifierHostIsUp() const
{
    // plasmashell's host takes a name of its own, by its process id, once its tray is up.
    return m_shell.state() == QProcess::Running && m_bus.hasOwner(watcherService)
        && m_bus.hasOwner(QStringLiteral("org.kde.StatusNotifierHost-%1").arg(m_shell.processId()))
        && statusNotifierHostIsRegistered(m_bus);
}

void PlasmaDesktop::restartShell()
{
    m_shell.stop();
    startShell();
    waitForHost("plasmashell restarted");
}

void PlasmaDesktop::restartWatcher()
{
    m_watcher.stop();
    if (!pollUntil([this] { return !m_bus.hasOwner(watcherService); }, m_timeout))
        throw std::runtime_error("the StatusNotifierWatcher stayed after kded5 ended");
    startWatcher();
    waitForHost("kded5 restarted");
}

std::vector<std::pair<QString, QString>> PlasmaDesktop::sessionVariables() const
{
    std::vector<std::pair<QString, QString>> variables{
        {QStringLiteral("DISPLAY"), QString::fromStdString(m_displayName)}};
    for (const auto& [name, value] : plasmaVariables)
        variables.emplace_back(QString::fromLatin1(name), QString::fromLatin1(value));
    return variables;
}

std::optional<QRect> PlasmaDesktop::trayIcon(const std::string& title) const
{
    const std::optional<QRect> area = m_accessible->whereIs(shellName, "push button", title);
    return area && !area->isEmpty() ? area : std::nullopt;
}

std::vector<MenuRow> PlasmaDesktop::openMenu() const
{
    return menuRowsOf(m_accessible->shownPopupMenu());
}

void PlasmaDesktop::click(QPoint position, X11Desktop::Button button)
{
    m_x11.click(position, button);
}

QImage PlasmaDesktop::grab(const QRect& area) const
{
    return m_x11.grab(area);
}

QImage PlasmaDesktop::grabScreen() const
{
    return m_x11.grabScreen();
}

std::string PlasmaDesktop::logs() const
{
    std::string all;
    for (const char* name : logNames) {
        const std::string text = fileText(m_home.logs() / (std::string(name) + ".log"));
        all += std::string("\n--- ") + name + ":\n"
            + (text.size() > logTail ? text.substr(text.size() - logTail) : text);
    }
    return all;
}
