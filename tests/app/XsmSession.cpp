#include "XsmSession.h"

#include "Wait.h"
#include "support/FileText.h"

#include <QProcessEnvironment>

#include <X11/keysym.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

constexpr auto patience = 30s;

QString qPath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

std::optional<X11Desktop::Window> topLevelNamed(const X11Desktop& desktop, const std::string& prefix)
{
    for (const X11Desktop::Window& window : desktop.windows()) {
        if (window.topLevel && window.viewable && window.name.starts_with(prefix))
            return window;
    }
    return std::nullopt;
}

// The widgets of an Xt dialog are windows of their own, two levels below its top-level window (under its form).
std::vector<QRect> widgetsOf(const X11Desktop& desktop, const X11Desktop::Window& topLevel)
{
    const std::vector<X11Desktop::Window> all = desktop.windows();
    std::vector<unsigned long> forms;
    for (const X11Desktop::Window& window : all) {
        if (window.parent == topLevel.id)
            forms.push_back(window.id);
    }
    std::vector<QRect> widgets;
    for (const X11Desktop::Window& window : all) {
        if (window.viewable && std::ranges::find(forms, window.parent) != forms.end())
            widgets.push_back(window.geometry);
    }
    return widgets;
}

// The widget in the bottom row that stands leftmost.
std::optional<QRect> bottomLeft(std::vector<QRect> widgets)
{
    if (widgets.empty())
        return std::nullopt;
    std::ranges::sort(widgets, [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() > b.top() : a.left() < b.left();
    });
    return widgets.front();
}

// The widget in the top row that stands rightmost.
std::optional<QRect> topRight(std::vector<QRect> widgets)
{
    if (widgets.empty())
        return std::nullopt;
    std::ranges::sort(widgets, [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() > b.left();
    });
    return widgets.front();
}

} // namespace

XsmSession::XsmSession(const std::string& displayName)
{
    // The one program of the session's start: it writes down the address of the session manager.
    const std::filesystem::path addressFile = m_home / "session-manager";
    std::ofstream(m_home / ".xsmstartup") << "sh -c 'echo \"$SESSION_MANAGER\" > " << addressFile.string() << "'\n";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(displayName));
    environment.insert(QStringLiteral("HOME"), qPath(m_home.path()));
    environment.insert(QStringLiteral("ICEAUTHORITY"), qPath(m_home / ".ICEauthority"));
    environment.insert(QStringLiteral("PATH"),
                       QStringLiteral(MORLINDO_STAND_INS ":") + environment.value(QStringLiteral("PATH")));
    environment.remove(QStringLiteral("SESSION_MANAGER"));
    m_xsm.setProcessEnvironment(environment);
    m_xsm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_xsm.start(QStringLiteral("xsm"), {QStringLiteral("-session"), QStringLiteral("morlindo-test")});
    if (!m_xsm.waitForStarted())
        throw std::runtime_error("xsm: " + m_xsm.errorString().toStdString());
    if (!pollUntil([&] { return fileText(addressFile).find('/') != std::string::npos; }, patience))
        throw std::runtime_error("xsm started no session");
    m_address = QString::fromStdString(fileText(addressFile)).trimmed();
}

std::vector<std::pair<QString, QString>> XsmSession::variables() const
{
    return {{QStringLiteral("SESSION_MANAGER"), m_address},
            {QStringLiteral("ICEAUTHORITY"), qPath(m_home / ".ICEauthority")}};
}

bool XsmSession::checkpoint(X11Desktop& desktop, const std::string& name, const std::function<bool()>& typeName)
{
    // xsm's own window: "Client List", "Session Log" above, "Checkpoint", "Shutdown" below.
    std::optional<X11Desktop::Window> main;
    if (!pollUntil([&] { return (main = topLevelNamed(desktop, "xsm:")).has_value(); }, patience))
        return false;
    const std::optional<QRect> checkpointButton = bottomLeft(widgetsOf(desktop, *main));
    if (!checkpointButton)
        return false;
    desktop.click(checkpointButton->center());

    // Its dialog: the session's name at the top right, "Checkpoint", "Help", "Cancel" at the bottom.
    std::optional<X11Desktop::Window> dialog;
    if (!pollUntil([&] { return (dialog = topLevelNamed(desktop, "Checkpoint")).has_value(); }, patience))
        return false;
    const std::vector<QRect> widgets = widgetsOf(desktop, *dialog);
    const std::optional<QRect> nameField = topRight(widgets);
    const std::optional<QRect> saveButton = bottomLeft(widgets);
    if (!nameField || !saveButton)
        return false;
    // The field takes the keys while the pointer is over it.
    desktop.click(nameField->center());
    if (!typeName())
        return false;
    desktop.click(saveButton->center());
    return pollUntil([&] { return std::filesystem::exists(m_home / (".XSM-" + name)); }, patience);
}
