// The desktops that the program is tried on, proved with a StatusNotifierItem that is not morlindo's: GNOME Shell
// with its AppIndicator extension on X11 and in a Wayland session, KDE Plasma, and gtk-sni-tray. Each shows the
// item's icon where the harness says, opens the item's menu on the clicks that the desktop opens it on, reads it
// as drawn, and hands the choice back to the item. The item's calls also pin down what each desktop does on a
// click, which the program's own item is written for. Screenshots go to $MORLINDO_TEST_GRABS when it is set.
#include "AccessibleDesktop.h"
#include "GnomeShellDesktop.h"
#include "MenuRows.h"
#include "PlasmaDesktop.h"
#include "SessionBus.h"
#include "StatusNotifierHost.h"
#include "StatusNotifierItemStandIn.h"
#include "TextRecognition.h"
#include "Wait.h"
#include "X11Desktop.h"
#include "support/TempDir.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Names the session in the tests' names.
void PrintTo(GnomeShellDesktop::Session session, std::ostream* out)
{
    *out << (session == GnomeShellDesktop::Session::x11 ? "X11" : "Wayland");
}

namespace {

// Generous: a desktop starts beside many other tests, some under sanitizers. Only a failure waits this long.
constexpr std::chrono::seconds patience{90};

const std::string itemId = "stand-in";
// The stand-in's menu as the desktops draw it: none of them marks a toggle that is off.
const std::vector<std::string> drawnMenu{"Greet", "---", "(Unavailable)", "[x] Loud", "Slow"};
constexpr std::size_t greetRow = 0;

bool waitFor(const std::function<bool()>& done)
{
    return pollUntil(done, patience);
}

// Whether at least half of the image is the stand-in's orange: its icon is drawn there. Trays draw icons a
// little faded (GNOME's bar at 94 % opacity) or lighter under the pointer, which keeps the hue.
bool showsStandInIcon(const QImage& image)
{
    const QColor standIn = QColor::fromRgb(statusNotifierItemStandIn::iconColour);
    constexpr int hueTolerance = 15;
    constexpr int leastSaturation = 200;
    constexpr int leastValue = 150;
    qsizetype orange = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            orange += std::abs(pixel.hsvHue() - standIn.hsvHue()) <= hueTolerance
                && pixel.hsvSaturation() >= leastSaturation && pixel.value() >= leastValue;
        }
    }
    return !image.isNull() && 2 * orange >= qsizetype(image.width()) * image.height();
}

// Whether the tray has read the item's menu, which it does once it takes the item in: a click before that may
// find no menu to show.
bool hasReadMenu(StatusNotifierItemStandIn& item)
{
    return item.hasCall("GetLayout 0");
}

bool hasCallMatching(StatusNotifierItemStandIn& item, const std::string& pattern)
{
    const QRegularExpression expression(QRegularExpression::anchoredPattern(QString::fromStdString(pattern)));
    const std::vector<std::string>& calls = item.calls();
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& call) {
        return expression.match(QString::fromStdString(call)).hasMatch();
    });
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

class Grabs {
public:
    Grabs()
    {
        const QByteArray folder = qgetenv("MORLINDO_TEST_GRABS");
        m_folder = folder.isEmpty() ? m_fallback.path() : std::filesystem::path(folder.toStdString());
        std::filesystem::create_directories(m_folder);
    }
    std::string save(const QImage& image, const std::string& name) const
    {
        const std::filesystem::path path = m_folder / name;
        image.save(QString::fromStdString(path.string()));
        return "screenshot: " + path.string();
    }

private:
    TempDir m_fallback;
    std::filesystem::path m_folder;
};

// The clock as a person reads it: GNOME writes its colon as a ratio sign, with marks of writing direction, and
// pads with thin spaces.
std::string readable(const std::string& text)
{
    QString clock;
    for (const QChar character : QString::fromStdString(text)) {
        if (character == QChar(0x2236))
            clock += QLatin1Char(':');
        else if (character.category() != QChar::Other_Format)
            clock += character;
    }
    return clock.simplified().toStdString();
}

// ---------------------------------------------------------------------------------------------------------------

class GnomeShellHarness : public ::testing::TestWithParam<GnomeShellDesktop::Session> {
protected:
    bool onX11() const { return GetParam() == GnomeShellDesktop::Session::x11; }
    std::string grabName(const std::string& what) const { return (onX11() ? "gnome-x11-" : "gnome-wayland-") + what; }

    std::unique_ptr<XvfbServer> display = onX11() ? std::make_unique<XvfbServer>() : nullptr;
    SessionBus bus;
    GnomeShellDesktop desktop{GetParam(), bus, display ? display->displayName() : std::string()};
    Grabs grabs;
};

TEST_P(GnomeShellHarness, ShowsAnItemWithItsLabelOnTheBarAndItsMenuOnEitherClick)
{
    EXPECT_TRUE(desktop.statusNotifierHostIsUp());
    StatusNotifierItemStandIn item(bus, {itemId, false, "97.5%"});

    std::optional<GnomeShellDesktop::PanelItem> shown;
    ASSERT_TRUE(waitFor([&] {
        shown = desktop.panelItem(itemId);
        return shown && !shown->labelArea.isEmpty() && showsStandInIcon(desktop.grab(shown->icon)) && hasReadMenu(item);
    })) << "the icon is not on the bar; "
        << joined(item.calls()) << grabs.save(desktop.grabScreen(), grabName("no-icon.png")) << "\n"
        << desktop.log();
    EXPECT_EQ(shown->label, "97.5%");
    EXPECT_TRUE(shown->button.contains(shown->icon) && shown->button.contains(shown->labelArea));
    EXPECT_GT(shown->labelArea.left(), shown->icon.right()) << "the label is not beside the icon";
    EXPECT_TRUE(desktop.bar().contains(shown->button));
    grabs.save(desktop.grab(desktop.bar()), grabName("bar.png"));

    // OCR reads the label as it reads the bar's own clock.
    EXPECT_EQ(recognizedText(desktop.grab(shown->labelArea)), "97.5%")
        << grabs.save(desktop.grab(shown->labelArea), grabName("label.png"));
    std::string clockRead;
    std::string clockShown;
    EXPECT_TRUE(waitFor([&] {
        const auto [text, area] = desktop.clock();
        clockShown = readable(text);
        clockRead = recognizedText(desktop.grab(area));
        return !clockShown.empty() && clockRead == clockShown;
    })) << "OCR read \""
        << clockRead << "\" off a clock that shows \"" << clockShown << "\"";

    // Both buttons open the item's menu, drawn by the shell: a left click does not activate the item.
    for (const X11Desktop::Button button : {X11Desktop::Button::left, X11Desktop::Button::right}) {
        const std::string side = button == X11Desktop::Button::left ? "left" : "right";
        item.forgetCalls();
        desktop.click(shown->icon.center(), button);
        std::vector<MenuRow> rows;
        ASSERT_TRUE(waitFor([&] { return (rows = desktop.openMenu()).size() == drawnMenu.size(); }))
            << side << " click: " << joined(menuLines(rows))
            << grabs.save(desktop.grabScreen(), grabName("no-menu.png"));
        EXPECT_EQ(menuLines(rows), drawnMenu) << side << " click";
        EXPECT_GT(rows.front().area.top(), shown->button.bottom()) << "the menu covers the bar";
        grabs.save(desktop.grabScreen(), grabName(side + "-click-menu.png"));
        EXPECT_TRUE(waitFor([&] { return item.hasCall("Event 0 opened") && item.hasCall("AboutToShow 0"); }))
            << joined(item.calls());

        desktop.click(rows[greetRow].area.center(), X11Desktop::Button::left);
        EXPECT_TRUE(waitFor([&] { return item.hasCall("chosen Greet") && item.hasCall("Event 0 closed"); }))
            << joined(item.calls());
        EXPECT_TRUE(waitFor([&] { return desktop.openMenu().empty(); })) << "the menu stayed open";
        EXPECT_FALSE(hasCallMatching(item, "Activate .*")) << joined(item.calls());
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, GnomeShellHarness,
                         ::testing::Values(GnomeShellDesktop::Session::x11, GnomeShellDesktop::Session::wayland),
                         [](const ::testing::TestParamInfo<GnomeShellDesktop::Session>& info) {
                             return info.param == GnomeShellDesktop::Session::x11 ? "X11" : "Wayland";
                         });

TEST(GnomeShellWaylandSession, GivesProgramsItsWaylandSocketAndXwaylandWithItsCookie)
{
    SessionBus bus;
    GnomeShellDesktop desktop(GnomeShellDesktop::Session::wayland, bus);
    std::map<QString, QString> variables;
    for (const auto& [name, value] : desktop.sessionVariables())
        variables[name] = value;
    EXPECT_EQ(variables[QStringLiteral("XDG_SESSION_TYPE")], QStringLiteral("wayland"));
    EXPECT_TRUE(QFileInfo(variables[QStringLiteral("WAYLAND_DISPLAY")]).isAbsolute());
    EXPECT_TRUE(QFileInfo::exists(variables[QStringLiteral("WAYLAND_DISPLAY")]));
    EXPECT_TRUE(QFileInfo::exists(variables[QStringLiteral("XAUTHORITY")]));
    // Xwayland lets an X client in with the cookie.
    qputenv("XAUTHORITY", variables[QStringLiteral("XAUTHORITY")].toLocal8Bit());
    EXPECT_NO_THROW(X11Desktop(variables[QStringLiteral("DISPLAY")].toStdString()));
    qunsetenv("XAUTHORITY");
}

// ---------------------------------------------------------------------------------------------------------------

class PlasmaHarness : public ::testing::Test {
protected:
    // Where the tray shows the item, once it shows it and has read its menu.
    QRect waitForIcon(StatusNotifierItemStandIn& item, const std::string& id)
    {
        std::optional<QRect> area;
        return waitFor([&] {
            return (area = desktop.trayIcon(id)) && showsStandInIcon(desktop.grab(iconOf(*area))) && hasReadMenu(item);
        })
            ? *area
            : QRect();
    }
    // The tray's button is higher than the icon drawn square in its middle.
    static QRect iconOf(const QRect& button)
    {
        const int side = std::min(button.width(), button.height());
        return QRect(button.center() - QPoint(side / 2 - 1, side / 2 - 1), QSize(side, side)).adjusted(2, 2, -2, -2);
    }

    XvfbServer display;
    SessionBus bus;
    PlasmaDesktop desktop{display.displayName(), bus};
    Grabs grabs;
};

TEST_F(PlasmaHarness, ShowsAnItemInTheTrayWithItsMenuAndKeepsItThroughRestarts)
{
    StatusNotifierItemStandIn item(bus, {itemId, false, "97.5%"});
    const QRect icon = waitForIcon(item, itemId);
    ASSERT_TRUE(icon.isValid()) << "the icon is not in the tray; " << joined(item.calls())
                                << grabs.save(desktop.grabScreen(), "plasma-no-icon.png");
    grabs.save(desktop.grabScreen(), "plasma-tray.png");

    // A right click shows Plasma's own menu above the icon; the item's own context menu is not asked for.
    item.forgetCalls();
    desktop.click(icon.center(), X11Desktop::Button::right);
    std::vector<MenuRow> rows;
    ASSERT_TRUE(waitFor([&] { return (rows = desktop.openMenu()).size() == drawnMenu.size(); }))
        << joined(menuLines(rows)) << grabs.save(desktop.grabScreen(), "plasma-no-menu.png");
    EXPECT_EQ(menuLines(rows), drawnMenu);
    EXPECT_LT(rows.back().area.bottom(), icon.top()) << "the menu covers the icon";
    grabs.save(desktop.grabScreen(), "plasma-right-click-menu.png");
    EXPECT_TRUE(waitFor([&] { return item.hasCall("AboutToShow 0") && item.hasCall("Event 0 opened"); }))
        << joined(item.calls());
    EXPECT_FALSE(hasCallMatching(item, "ContextMenu .*")) << joined(item.calls());
    desktop.click(rows[greetRow].area.center(), X11Desktop::Button::left);
    EXPECT_TRUE(waitFor([&] { return item.hasCall("chosen Greet") && item.hasCall("Event 0 closed"); }))
        << joined(item.calls());
    EXPECT_TRUE(waitFor([&] { return desktop.openMenu().empty(); })) << "the menu stayed open";

    // The tray comes back from a crash of either half with the item in it: the item registers again.
    item.forgetCalls();
    desktop.restartShell();
    EXPECT_TRUE(waitForIcon(item, itemId).isValid())
        << grabs.save(desktop.grabScreen(), "plasma-no-icon-after-shell.png");
    item.forgetCalls();
    desktop.restartWatcher();
    EXPECT_TRUE(waitFor([&] { return item.hasCall("registered"); })) << joined(item.calls());
    EXPECT_TRUE(waitForIcon(item, itemId).isValid())
        << grabs.save(desktop.grabScreen(), "plasma-no-icon-after-kded.png");
}

TEST_F(PlasmaHarness, ALeftClickActivatesTheItemAtThePointerWhateverItsItemIsMenuAndShowsTheMenuWhenActivateFails)
{
    struct Case {
        std::string id;
        bool itemIsMenu;
        bool refuseActivate;
        bool showsMenu;
    };
    const Case cases[] = {
        {"plain", false, false, false},
        {"item-is-menu", true, false, false},
        {"refuses-activate", false, true, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.id);
        StatusNotifierItemStandIn item(bus, {test.id, test.itemIsMenu, {}, test.refuseActivate});
        const QRect icon = waitForIcon(item, test.id);
        ASSERT_TRUE(icon.isValid()) << joined(item.calls()) << grabs.save(desktop.grabScreen(), "plasma-no-icon.png");
        item.forgetCalls();
        const QPoint pointer = icon.center();
        desktop.click(pointer, X11Desktop::Button::left);
        // Activate carries where the pointer is on the screen.
        EXPECT_TRUE(waitFor([&] {
            return item.hasCall("Activate " + std::to_string(pointer.x()) + " " + std::to_string(pointer.y()));
        })) << joined(item.calls());
        if (test.showsMenu) {
            std::vector<MenuRow> rows;
            EXPECT_TRUE(waitFor([&] { return menuLines(rows = desktop.openMenu()) == drawnMenu; }))
                << joined(menuLines(rows));
            grabs.save(desktop.grabScreen(), "plasma-left-click-menu-after-refused-activate.png");
            // A second click on the icon closes it without activating anything.
            item.forgetCalls();
            desktop.click(pointer, X11Desktop::Button::left);
            EXPECT_TRUE(waitFor([&] { return desktop.openMenu().empty() && item.hasCall("Event 0 closed"); }))
                << joined(item.calls());
            EXPECT_FALSE(hasCallMatching(item, "Activate .*")) << joined(item.calls());
        } else {
            EXPECT_FALSE(hasCallMatching(item, "AboutToShow.*")) << joined(item.calls());
            EXPECT_TRUE(desktop.openMenu().empty());
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------

const std::string statusNotifierTray = "gtk-sni-tray-standalone";

// Where gtk-sni-tray shows the item, once it shows it and has read its menu; nothing when it does not.
std::optional<QRect> waitForTrayIcon(const AccessibleDesktop& accessible, const X11Desktop& screen,
                                     StatusNotifierItemStandIn& item)
{
    std::optional<QRect> icon;
    const bool shown = waitFor([&] {
        icon = accessible.whereIs(statusNotifierTray, "icon");
        return icon && showsStandInIcon(screen.grab(*icon)) && hasReadMenu(item);
    });
    return shown ? icon : std::nullopt;
}

TEST(StatusNotifierHostHarness, ATrayStartedAfterTheItemAndRestartedShowsItAndItsMenuEachTime)
{
    XvfbServer display;
    SessionBus bus;
    X11Desktop screen(display.displayName());
    Grabs grabs;
    // ItemIsMenu: a left click shows the menu; without it the item is activated.
    StatusNotifierItemStandIn menuItem(bus, {itemId, true, "97.5%"});
    constexpr int starts = 3;
    for (int start = 1; start <= starts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        menuItem.forgetCalls();
        const auto host = std::make_unique<StatusNotifierHost>(display.displayName(), bus, true);
        const AccessibleDesktop accessible(bus);
        const std::optional<QRect> icon = waitForTrayIcon(accessible, screen, menuItem);
        ASSERT_TRUE(icon) << joined(menuItem.calls()) << grabs.save(screen.grabScreen(), "sni-no-icon.png");

        menuItem.forgetCalls();
        screen.click(icon->center(), X11Desktop::Button::left);
        std::vector<MenuRow> rows;
        EXPECT_TRUE(waitFor([&] {
            return (rows = menuRowsOf(accessible.openMenu(statusNotifierTray))).size() == drawnMenu.size();
        })) << grabs.save(screen.grabScreen(), "sni-no-menu.png");
        EXPECT_EQ(menuLines(rows), drawnMenu);
        EXPECT_TRUE(waitFor([&] { return menuItem.hasCall("AboutToShowGroup 0"); })) << joined(menuItem.calls());
        EXPECT_FALSE(hasCallMatching(menuItem, "Activate .*")) << joined(menuItem.calls());
        if (start == 1)
            grabs.save(screen.grabScreen(), "sni-left-click-menu.png");
        if (!rows.empty()) {
            screen.click(rows[greetRow].area.center(), X11Desktop::Button::left);
            EXPECT_TRUE(waitFor([&] { return menuItem.hasCall("chosen Greet"); })) << joined(menuItem.calls());
        }
    }
}

TEST(StatusNotifierHostHarness, ALeftClickActivatesAnItemThatIsNotAMenuAtThePointer)
{
    Grabs grabs;
    XvfbServer display;
    SessionBus bus;
    X11Desktop screen(display.displayName());
    const StatusNotifierHost host(display.displayName(), bus, true);
    const AccessibleDesktop accessible(bus);
    StatusNotifierItemStandIn item(bus, {itemId, false, {}});
    const std::optional<QRect> icon = waitForTrayIcon(accessible, screen, item);
    ASSERT_TRUE(icon) << joined(item.calls()) << grabs.save(screen.grabScreen(), "sni-no-icon.png");
    const QPoint pointer = icon->center();
    screen.click(pointer, X11Desktop::Button::left);
    EXPECT_TRUE(waitFor([&] {
        return item.hasCall("Activate " + std::to_string(pointer.x()) + " " + std::to_string(pointer.y()));
    })) << joined(item.calls());
    EXPECT_FALSE(hasCallMatching(item, "AboutToShow.*")) << joined(item.calls());
}

} // namespace
