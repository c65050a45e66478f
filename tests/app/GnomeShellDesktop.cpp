/*
 * Starts a GNOME Shell for tests, either as an X11 session on a given display or headless under
 * Wayland with one virtual monitor, in a private home whose keyfile settings enable the
 * AppIndicator extension and a test extension copied in from MORLINDO_GNOME_SHELL_TEST_EXTENSION.
 * The constructor returns only once the test extension reports ready and a StatusNotifier host is
 * registered on the test bus. After that it either opens an X11Desktop or asks the extension for
 * the Wayland and Xwayland displays. Most queries go through eval, which runs JavaScript in the
 * shell over its Eval method on a private bus connection and parses the JSON reply; panel items,
 * the bar, the clock and menu rows are all read this way. Clicks and grabs go to X11Desktop when
 * there is one, and otherwise to the extension and to the shell's Screenshot service.
 */
#include "GnomeShellDesktop.h"

#include "StatusNotifierWatcher.h"
#include "Wait.h"
#include "support/FileText.h"

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <fstream>
#include <stdexcept>

namespace {

// Both identifiers are listed in enabled-extensions, and the test extension's folder under
// data/gnome-shell/extensions is named by the second.
const QString appIndicatorExtension = QStringLiteral("ubuntu-appindicators@ubuntu.com");
const QString testExtension = QStringLiteral("morlindo-tests@morlindo.example");
// Bounds each blocking D-Bus call and the wait for the gnome-shell process to start.
constexpr int callTimeoutMs = 30000;
// The last part of the shell's log that an error carries.
constexpr std::size_t logTail = 4000;

// GSettings' keyfile backend reads this file, so the shell needs no dconf service on the test's bus. Animations
// off: menus are drawn whole the moment they open. The welcome tour would cover the bar of a user who never
// saw it.
constexpr const char* settings = R"([org/gnome/shell]
enabled-extensions=['@APPINDICATOR@', '@TESTS@']
welcome-dialog-last-shown-version='999'

[org/gnome/desktop/interface]
enable-animations=false
)";

// A value that is not an object, or a missing key, yields 0 for that side, so a failed query gives
// an empty rectangle at the origin.
QRect areaFrom(const QJsonValue& value)
{
    const QJsonObject area = value.toObject();
    return {area.value(QStringLiteral("x")).toInt(), area.value(QStringLiteral("y")).toInt(),
            area.value(QStringLiteral("width")).toInt(), area.value(QStringLiteral("height")).toInt()};
}

// Copies only the files directly in the folder, not its subfolders, and throws at the first copy
// that fails; QFile::copy also fails when the target file already exists.
void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name))
            throw std::runtime_error("cannot copy " + name.toStdString());
    }
}

} // namespace

// Throws if the shell cannot start, ends early or is not ready within `timeout`. The bus
// connection gets a UUID-suffixed name so that the destructor can close exactly this connection.
GnomeShellDesktop::GnomeShellDesktop(Session session, const SessionBus& bus, const std::string& displayName,
                                     std::chrono::milliseconds timeout)
    : m_session(session)
    , m_testBus(bus)
    , m_connectionName(QStringLiteral("morlindo-test-gnome-shell-") + QUuid::createUuid().toString())
    , m_bus(QDBusConnection::connectToBus(bus.address(), m_connectionName))
    , m_displayName(displayName)
{
    {
        // The keyfile backend selected below through GSETTINGS_BACKEND reads its settings from
        // this path under the private config folder.
        const std::filesystem::path keyfile = m_home.config() / "glib-2.0" / "settings" / "keyfile";
        std::filesystem::create_directories(keyfile.parent_path());
        std::ofstream(keyfile) << QString::fromLatin1(settings)
                                      .replace(QStringLiteral("@APPINDICATOR@"), appIndicatorExtension)
                                      .replace(QStringLiteral("@TESTS@"), testExtension)
                                      .toStdString();
    }
    copyFolder(QStringLiteral(MORLINDO_GNOME_SHELL_TEST_EXTENSION),
               QString::fromStdString((m_home.data() / "gnome-shell" / "extensions").string()) + QLatin1Char('/')
                   + testExtension);

    QProcessEnvironment environment = m_home.environment(bus);
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_systemBus.address());
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    // No AT-SPI bus runs; the shell would look for one and complain.
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    QStringList arguments;
    // Under X11, --replace takes the display over from any window manager already running there;
    // under Wayland no display is given, and the extension reports the displays after startup.
    if (session == Session::x11) {
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(displayName));
        arguments = {QStringLiteral("--x11"), QStringLiteral("--replace")};
    } else {
        arguments = {QStringLiteral("--headless"), QStringLiteral("--wayland"), QStringLiteral("--virtual-monitor"),
                     QStringLiteral("1280x800")};
    }
    m_shell.setProcessEnvironment(environment);
    m_shell.setProcessChannelMode(QProcess::MergedChannels);
    // Standard error is merged into this file, which is what log() later reads.
    m_shell.setStandardOutputFile(QString::fromStdString((m_home.logs() / "gnome-shell.log").string()));
    m_shell.start(QStringLiteral("gnome-shell"), arguments);
    if (!m_shell.waitForStarted(callTimeoutMs))
        throw std::runtime_error("gnome-shell did not start: " + m_shell.errorString().toStdString());

    // The poll also ends when the shell exits, so a crash fails at once instead of after the whole
    // timeout; the second state check separates that case from readiness.
    if (!pollUntil([this] { return m_shell.state() != QProcess::Running || isReady(); }, timeout)
        || m_shell.state() != QProcess::Running)
        throw std::runtime_error("GNOME Shell did not come up with its AppIndicator host"
                                 + (m_shell.state() == QProcess::Running
                                        ? std::string()
                                        : (m_shell.exitStatus() == QProcess::CrashExit
                                               ? " (it crashed)"
                                               : " (it ended with " + std::to_string(m_shell.exitCode()) + ")"))
                                 + ": " + log());

    if (session == Session::x11) {
        m_x11 = std::make_unique<X11Desktop>(displayName);
    } else {
        // Any key the extension leaves out stays an empty string.
        const QJsonObject displays = eval(QStringLiteral("morlindoTests.displays()")).toObject();
        m_waylandDisplay = displays.value(QStringLiteral("wayland")).toString();
        m_xwaylandDisplay = displays.value(QStringLiteral("x11")).toString();
        m_xauthority = displays.value(QStringLiteral("xauthority")).toString();
        // A program may have an XDG_RUNTIME_DIR of its own: the socket by its full path.
        if (!m_waylandDisplay.isEmpty() && !m_waylandDisplay.startsWith(QLatin1Char('/')))
            m_waylandDisplay = QString::fromStdString(m_home.runtime().string()) + QLatin1Char('/') + m_waylandDisplay;
        // When the extension names no Xauthority file, the first Xwayland cookie file found in the
        // runtime folder is used; if there is none, the value stays empty.
        if (m_xauthority.isEmpty()) {
            const QStringList cookies
                = QDir(QString::fromStdString(m_home.runtime().string()))
                      .entryList({QStringLiteral(".mutter-Xwaylandauth.*")}, QDir::Files | QDir::Hidden);
            if (!cookies.isEmpty())
                m_xauthority = QString::fromStdString(m_home.runtime().string()) + QLatin1Char('/') + cookies.first();
        }
    }
}

// The X11 connection is released before the shell is stopped, and the private bus connection is
// closed last.
GnomeShellDesktop::~GnomeShellDesktop()
{
    m_x11.reset();
    m_shell.stop();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

// These are the variables a program needs to see this shell as its GNOME session; under Wayland
// they carry whatever the constructor learned, and those values may be empty.
std::vector<std::pair<QString, QString>> GnomeShellDesktop::sessionVariables() const
{
    std::vector<std::pair<QString, QString>> variables{{QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME")},
                                                       {QStringLiteral("XDG_SESSION_DESKTOP"), QStringLiteral("gnome")},
                                                       {QStringLiteral("DESKTOP_SESSION"), QStringLiteral("gnome")}};
    if (m_session == Session::x11) {
        variables.emplace_back(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        variables.emplace_back(QStringLiteral("DISPLAY"), QString::fromStdString(m_displayName));
    } else {
        variables.emplace_back(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        variables.emplace_back(QStringLiteral("WAYLAND_DISPLAY"), m_waylandDisplay);
        variables.emplace_back(QStringLiteral("DISPLAY"), m_xwaylandDisplay);
        variables.emplace_back(QStringLiteral("XAUTHORITY"), m_xauthority);
    }
    return variables;
}

// Returns Undefined when the call fails or the shell reports failure, and Null when the reply does
// not parse. The reply is wrapped in brackets so that bare values parse: a reply of 42 becomes
// [42], and the method returns 42.
QJsonValue GnomeShellDesktop::eval(const QString& code) const
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                         QStringLiteral("org.gnome.Shell"), QStringLiteral("Eval"));
    call << code;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2
        || !reply.arguments().at(0).toBool())
        return QJsonValue(QJsonValue::Undefined);
    // The shell hands back JSON.stringify() of the value, which may be a bare number or string.
    const QJsonDocument document = QJsonDocument::fromJson('[' + reply.arguments().at(1).toString().toUtf8() + ']');
    return document.isArray() && !document.array().isEmpty() ? document.array().at(0) : QJsonValue(QJsonValue::Null);
}

bool GnomeShellDesktop::statusNotifierHostIsUp() const
{
    return statusNotifierHostIsRegistered(m_testBus);
}

// Ready only when the extension says so and the host is also registered on the test bus.
bool GnomeShellDesktop::isReady() const
{
    return eval(QStringLiteral("morlindoTests.ready()")).toBool() && statusNotifierHostIsUp();
}

// Returns the first shown item with this id. For example, an icon box 40 wide and 32 high at
// (100,0) has side 32 and center (119,15), so the icon rectangle spans (104,0) to (135,31); the -1
// offsets QRect::center rounding down.
std::optional<GnomeShellDesktop::PanelItem> GnomeShellDesktop::panelItem(const std::string& id) const
{
    const QJsonArray items = eval(QStringLiteral("morlindoTests.panelItems()")).toArray();
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        if (item.value(QStringLiteral("id")).toString().toStdString() != id
            || !item.value(QStringLiteral("shown")).toBool())
            continue;
        // The icon's actor is as high as the bar; the icon is drawn square in its middle.
        const QRect iconBox = areaFrom(item.value(QStringLiteral("icon")));
        const int side = std::min(iconBox.width(), iconBox.height());
        return PanelItem{areaFrom(item.value(QStringLiteral("button"))),
                         QRect(iconBox.center() - QPoint(side / 2 - 1, side / 2 - 1), QSize(side, side)),
                         item.value(QStringLiteral("label")).toString().toStdString(),
                         areaFrom(item.value(QStringLiteral("labelArea")))};
    }
    return std::nullopt;
}

QRect GnomeShellDesktop::bar() const
{
    // bar() and clock() each run their own evaluation of the same script, so two calls may see
    // different states.
    return areaFrom(eval(QStringLiteral("morlindoTests.bar()")).toObject().value(QStringLiteral("area")));
}

std::pair<std::string, QRect> GnomeShellDesktop::clock() const
{
    const QJsonObject bar = eval(QStringLiteral("morlindoTests.bar()")).toObject();
    return {bar.value(QStringLiteral("clock")).toString().toStdString(),
            areaFrom(bar.value(QStringLiteral("clockArea")))};
}

// Rows come in the order the extension lists them; when no menu is open or eval fails, toArray
// yields an empty list.
std::vector<MenuRow> GnomeShellDesktop::openMenu() const
{
    std::vector<MenuRow> rows;
    for (const QJsonValue& value : eval(QStringLiteral("morlindoTests.openMenu()")).toArray()) {
        const QJsonObject row = value.toObject();
        rows.push_back({row.value(QStringLiteral("separator")).toBool(),
                        row.value(QStringLiteral("text")).toString().toStdString(),
                        row.value(QStringLiteral("enabled")).toBool(), row.value(QStringLiteral("checked")).toBool(),
                        areaFrom(row.value(QStringLiteral("area")))});
    }
    return rows;
}

// Under Wayland, the button is passed to the extension as its integer value.
void GnomeShellDesktop::click(QPoint position, X11Desktop::Button button)
{
    if (m_x11)
        m_x11->click(position, button);
    else
        eval(QStringLiteral("morlindoTests.click(%1, %2, %3)")
                 .arg(position.x())
                 .arg(position.y())
                 .arg(static_cast<int>(button)));
}

// Under Wayland, the shell writes the area to a PNG in the logs folder, which is read and then
// deleted; on any failure an empty image is returned.
QImage GnomeShellDesktop::grab(const QRect& area) const
{
    if (m_x11)
        return m_x11->grab(area);
    const QString file = QString::fromStdString((m_home.logs() / "screenshot.png").string());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
        QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("ScreenshotArea"));
    call << area.x() << area.y() << area.width() << area.height() << false << file;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
        || !reply.arguments().first().toBool())
        return {};
    QImage image(file);
    QFile::remove(file);
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage GnomeShellDesktop::grabScreen() const
{
    if (m_x11)
        return m_x11->grabScreen();
    // If eval fails, both sizes are 0 and an empty rectangle is grabbed.
    const QJsonObject screen
        = eval(QStringLiteral("({width: global.screen_width, height: global.screen_height})")).toObject();
    return grab(
        QRect(0, 0, screen.value(QStringLiteral("width")).toInt(), screen.value(QStringLiteral("height")).toInt()));
}

// Keeps the last logTail bytes: a 10000-byte log yields bytes 6000 to 9999.
std::string GnomeShellDesktop::log() const
{
    const std::string text = fileText(m_home.logs() / "gnome-shell.log");
    return text.size() > logTail ? text.substr(text.size() - logTail) : text;
}
