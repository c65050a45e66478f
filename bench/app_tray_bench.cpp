// What one change of the engine costs the program with the tray's menu open, on a real tray, on a private Xvfb and
// (for the StatusNotifierItem tray) a private session bus:
//   app_tray_bench             a StatusNotifierItem tray (gtk-sni-tray-standalone with its own watcher), as on
//                              KDE Plasma, GNOME with the AppIndicator extension, XFCE, LXQt: the desktop draws the
//                              menu; Qt sends it each changed item, the new icon and tooltip over D-Bus and answers
//                              its calls back
//   app_tray_bench --xembed    an XEmbed tray (trayer): Qt draws the menu and the icon on the X server
// The engine counts a key, the tray rebuilds what changed, and the program gets 50 ms, the time to the next key
// at 20 keys a second, to finish what follows. The figure that counts is the CPU time of the whole process (all
// its threads) per key; on the StatusNotifierItem tray "host_us" is the tray's CPU time per key as well, for what
// the program sends it. BM_keyWithDesktopMenuClosed is the usual case: typing while nobody looks at the menu, after
// the session was started from it; BM_keyWithDesktopMenuNeverOpened the same before the tray ever opened the menu,
// when the program cannot yet know that the tray says when it does. Waking up costs CPU time of its own, far more in
// some virtual machines than on a plain computer: BM_idle is the same wait without a key; "wakeups" counts the times
// the program's threads slept and woke again, "user_us" and "system_us" split the CPU time between the program with its
// libraries and the kernel.
#include "ChildProcess.h"
#include "RunBenchmarks.h"
#include "SessionBus.h"
#include "StatusNotifierHost.h"
#include "TrayOverEngine.h"
#include "X11Desktop.h"
#include "support/EventLoop.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr auto betweenKeys = 50ms;
constexpr int keys = 200;

enum class Tray { statusNotifier, xembed };
Tray trayKind = Tray::statusNotifier;
std::string displayName;

// What the process has cost so far: CPU time in its own code and the libraries', CPU time in the kernel on its
// behalf (system calls, going to sleep and waking up), and the voluntary context switches of all its threads.
struct Usage {
    double userMicroseconds = 0;
    double systemMicroseconds = 0;
    long wakeups = 0;
    double hostMicroseconds = 0;
};

// The StatusNotifierItem tray's process, whose CPU time is measured too; 0 for none.
qint64 hostProcess = 0;

// CPU time of process pid (user and system, its finished children left out), from /proc.
double processMicroseconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid == 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the command's name, which is in parentheses and may hold blanks: utime and stime are the
    // 12th and 13th of them.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    return ticks * 1e6 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long wakeups()
{
    long total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
    }
    return total;
}

Usage usage()
{
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    const auto microseconds = [](const timeval& time) { return time.tv_sec * 1e6 + static_cast<double>(time.tv_usec); };
    return {microseconds(self.ru_utime), microseconds(self.ru_stime), wakeups(), processMicroseconds(hostProcess)};
}

void report(benchmark::State& state, const Usage& before)
{
    const Usage after = usage();
    const auto perKey = [](double total) { return benchmark::Counter(total, benchmark::Counter::kAvgIterations); };
    state.counters["user_us"] = perKey(after.userMicroseconds - before.userMicroseconds);
    state.counters["system_us"] = perKey(after.systemMicroseconds - before.systemMicroseconds);
    state.counters["wakeups"] = perKey(static_cast<double>(after.wakeups - before.wakeups));
    if (hostProcess != 0)
        state.counters["host_us"] = perKey(after.hostMicroseconds - before.hostMicroseconds);
}

// What the tray's StatusNotifierWatcher lists, on the application's session bus.
QStringList statusNotifierItems()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant().toStringList();
}

void waitForNextKey()
{
    processEventsUntil([] { return false; }, betweenKeys);
}

// The tray over an engine recording, shown in the tray.
struct RecordingInTray : TrayOverEngine {
    X11Desktop desktop{displayName};
    // Whether the menu that was opened is still open.
    std::function<bool()> menuIsOpen = [] { return false; };

    RecordingInTray()
    {
        tray.show();
        engine.startSession(std::nullopt);
    }

    // Right clicks on the icon until the menu it opens is there; false when none opens.
    bool openMenuWithRightClick(const std::function<std::optional<QPoint>()>& icon, std::function<bool()> isOpen)
    {
        menuIsOpen = std::move(isOpen);
        return processEventsUntil(
            [&] {
                // Asked again once it holds: a second click would close the menu.
                if (menuIsOpen())
                    return true;
                if (const std::optional<QPoint> at = icon())
                    desktop.click(*at, X11Desktop::Button::right);
                return processEventsUntil(menuIsOpen, 1s);
            },
            30s);
    }

    // The icon in the StatusNotifierItem tray, its menu closed: once the tray lists the item, and a little longer
    // for the tray to fetch what it shows.
    bool shownInStatusNotifierTray()
    {
        menuIsOpen = [] { return true; };
        const bool listed = processEventsUntil([] { return !statusNotifierItems().isEmpty(); }, 30s);
        waitForNextKey();
        return listed;
    }

    // The desktop's menu opened and closed again, as when the session was started from it.
    bool desktopMenuOpenedAndClosed()
    {
        if (!shownInStatusNotifierTray() || !openDesktopMenu())
            return false;
        const std::function<bool()> open = menuIsOpen;
        desktop.click(QPoint(600, 400));
        menuIsOpen = [] { return true; };
        return processEventsUntil([&] { return !open(); }, 5s);
    }

    // The StatusNotifierItem tray's own menu: its bar is across the top, the icon at its start.
    bool openDesktopMenu()
    {
        const auto trayWindows = [this] { return desktop.viewableWindowsOf("gtk-sni-tray-standalone"); };
        return openMenuWithRightClick(
            [=]() -> std::optional<QPoint> {
                for (const X11Desktop::Window& window : trayWindows()) {
                    if (window.topLevel && window.geometry.top() == 0 && window.geometry.height() < 100)
                        return window.geometry.topLeft() + QPoint(1, 1) * (window.geometry.height() / 2);
                }
                return std::nullopt;
            },
            [=] {
                for (const X11Desktop::Window& window : trayWindows()) {
                    if (window.topLevel && window.geometry.height() >= 100)
                        return true;
                }
                return false;
            });
    }

    // The menu that the program draws, opened from an XEmbed tray as a person does, or on a StatusNotifierItem
    // tray as a left click does.
    bool openDrawnMenu()
    {
        if (trayKind == Tray::statusNotifier) {
            menuIsOpen = [this] { return tray.menu().isVisible(); };
            tray.menu().popup(QPoint(0, 40));
            return processEventsUntil(menuIsOpen, 5s);
        }
        return openMenuWithRightClick(
            [this]() -> std::optional<QPoint> {
                const QRect icon = tray.systemTrayIcon() ? tray.systemTrayIcon()->geometry() : QRect();
                return icon.isEmpty() ? std::nullopt : std::optional<QPoint>(icon.center());
            },
            [this] { return tray.menu().isVisible(); });
    }
};

void measure(benchmark::State& state, bool (RecordingInTray::*openMenu)(), bool typing)
{
    RecordingInTray fixture;
    if (!(fixture.*openMenu)()) {
        state.SkipWithError("the menu did not open");
        return;
    }
    const Usage before = usage();
    for (auto _ : state) {
        if (typing)
            fixture.keyboard.press(TrayOverEngine::letterKey);
        waitForNextKey();
    }
    report(state, before);
    if (!fixture.menuIsOpen())
        state.SkipWithError("the menu closed while keys came");
}

void registerBenchmarks()
{
    const auto add = [](const char* name, bool (RecordingInTray::*openMenu)(), bool typing) {
        benchmark::RegisterBenchmark(name, measure, openMenu, typing)
            ->MeasureProcessCPUTime()
            ->Iterations(keys)
            ->Unit(benchmark::kMicrosecond);
    };
    if (trayKind == Tray::statusNotifier) {
        add("BM_idleWithDesktopMenuOpen", &RecordingInTray::openDesktopMenu, false);
        add("BM_keyWithDesktopMenuOpen", &RecordingInTray::openDesktopMenu, true);
        add("BM_keyWithOwnMenuOpenOnStatusNotifierTray", &RecordingInTray::openDrawnMenu, true);
        add("BM_keyWithDesktopMenuClosed", &RecordingInTray::desktopMenuOpenedAndClosed, true);
        add("BM_keyWithDesktopMenuNeverOpened", &RecordingInTray::shownInStatusNotifierTray, true);
    } else {
        add("BM_idleWithMenuOpenOnXEmbedTray", &RecordingInTray::openDrawnMenu, false);
        add("BM_keyWithMenuOpenOnXEmbedTray", &RecordingInTray::openDrawnMenu, true);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Our own option, taken out before Google Benchmark reads the others.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--xembed") == 0)
            trayKind = Tray::xembed;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    XvfbServer display;
    displayName = display.displayName();
    SessionBus bus;
    std::unique_ptr<StatusNotifierHost> statusNotifierTray;
    ChildProcess xembedTray;
    if (trayKind == Tray::statusNotifier) {
        statusNotifierTray = std::make_unique<StatusNotifierHost>(displayName, bus, false);
        hostProcess = statusNotifierTray->trayProcessId();
    } else {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(displayName));
        xembedTray.setProcessEnvironment(environment);
        xembedTray.start(QStringLiteral("trayer"),
                         {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                          QStringLiteral("left"), QStringLiteral("--height"), QStringLiteral("24")});
    }
    qputenv("DISPLAY", displayName.c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    qputenv("PULSE_SERVER", "unix:/nonexistent/morlindo-bench");
    QApplication app(argc, argv);
    registerBenchmarks();
    return runBenchmarks(argc, argv);
}
