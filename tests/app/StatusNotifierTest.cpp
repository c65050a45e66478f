// What the program tells a StatusNotifierItem tray, computed without a bus: the menu's items and their changes as
// com.canonical.dbusmenu carries them, the icon's pixels, and which tray shows the icon.
#include "app/DBusMenu.h"
#include "app/StatusNotifierTypes.h"
#include "app/TrayProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A session being recorded with 8 keystrokes, one of them a backspace, which the key-count row
// shows as "1 backspace / 7 others".
MenuFigures recording()
{
    MenuFigures figures;
    figures.isRecording = true;
    figures.backspaceCount = 1;
    figures.totalKeystrokes = 8;
    return figures;
}

const QVariantMap& row(const DBusMenuRows& rows, MenuRow row)
{
    // MenuRow values index rows directly, in enum order.
    return rows[static_cast<std::size_t>(row)];
}

// "id:name=value ..." of the changed properties, "id:-name ..." of those gone back to their defaults.
std::string describe(const DBusMenuChanges& changes)
{
    // Updated properties come before removed ones. Within an item they follow QVariantMap's key
    // order. Each entry ends in a space, which is why the expected strings end in one.
    std::string text;
    for (const DBusMenuItemProperties& item : changes.updated) {
        for (auto property = item.properties.constBegin(); property != item.properties.constEnd(); ++property)
            text += std::to_string(item.id) + ":" + property.key().toStdString() + "="
                + property.value().toString().toStdString() + " ";
    }
    for (const DBusMenuItemPropertyNames& item : changes.removed) {
        for (const QString& name : item.names)
            text += std::to_string(item.id) + ":-" + name.toStdString() + " ";
    }
    return text;
}

} // namespace

// The hidden startTimedSession row carries only visible=false, while the hidden permissionDivider
// still carries type=separator.
TEST(DBusMenuRows, EachKindOfItemHasItsPropertiesAndAHiddenRowKeepsItsType)
{
    const DBusMenuRows rows = dbusMenuRows(menuItems(recording(), true, false, QStringLiteral("v1.0")));
    const struct {
        MenuRow row;
        QVariantMap properties;
    } cases[] = {
        {MenuRow::keyCounts,
         {{"visible", true}, {"label", QStringLiteral("1 backspace / 7 others")}, {"enabled", false}}},
        {MenuRow::endSession, {{"visible", true}, {"label", QStringLiteral("End session")}, {"enabled", true}}},
        {MenuRow::showAccuracy,
         {{"visible", true},
          {"label", QStringLiteral("Show accuracy in menu bar")},
          {"enabled", true},
          {"toggle-type", QStringLiteral("checkmark")},
          {"toggle-state", 1}}},
        {MenuRow::playSessionBell,
         {{"visible", true},
          {"label", QStringLiteral("Play session bells")},
          {"enabled", true},
          {"toggle-type", QStringLiteral("checkmark")},
          {"toggle-state", 0}}},
        {MenuRow::preferencesDivider, {{"visible", true}, {"type", QStringLiteral("separator")}}},
        {MenuRow::startTimedSession, {{"visible", false}}},
        {MenuRow::permissionDivider, {{"visible", false}, {"type", QStringLiteral("separator")}}},
    };
    for (const auto& c : cases) {
        // Tags each failure with the row's number, since the loop gives every row the same line.
        SCOPED_TRACE(static_cast<int>(c.row));
        EXPECT_EQ(row(rows, c.row), c.properties);
    }
    // Ids are rows shifted up by one, so they cannot collide with the root.
    EXPECT_EQ(dbusMenuId(MenuRow::recording), 1) << "0 is the menu itself";
    EXPECT_EQ(menuRowOfDBusMenuId(dbusMenuId(MenuRow::quit)), MenuRow::quit);
    // The root id 0, a negative id and one past the rows all map to no row.
    for (int id : {0, -1, menuRowCount + 1})
        EXPECT_FALSE(menuRowOfDBusMenuId(id)) << id;
}

TEST(DBusMenuRows, AnUnderscoreInALabelIsNoAccessKey)
{
    // A single underscore would mark an access key in dbusmenu, so it is doubled: "v1.0_beta" is
    // shown as "morlindo v1.0__beta".
    const DBusMenuRows rows = dbusMenuRows(menuItems({}, true, true, QStringLiteral("v1.0_beta")));
    EXPECT_EQ(row(rows, MenuRow::version).value(QStringLiteral("label")).toString().toStdString(),
              "morlindo v1.0__beta");
}

TEST(DBusMenuChanges, OnlyWhatChangedIsToldAndWhatWentAwayIsNamed)
{
    const DBusMenuRows idle = dbusMenuRows(menuItems({}, true, true, QStringLiteral("v1.0")));
    MenuFigures started = recording();
    started.backspaceCount = 0;
    started.totalKeystrokes = 0;
    const DBusMenuRows justStarted = dbusMenuRows(menuItems(started, true, true, QStringLiteral("v1.0")));
    const DBusMenuRows oneKeyLater = dbusMenuRows(menuItems(recording(), true, true, QStringLiteral("v1.0")));
    const DBusMenuRows toggledOff = dbusMenuRows(menuItems(recording(), false, true, QStringLiteral("v1.0")));

    EXPECT_TRUE(dbusMenuChanges(idle, idle).isEmpty());
    // Only the key counts differ, going from 0/0 to 1 backspace and 7 others, so only the label of
    // item 3 is sent.
    EXPECT_EQ(describe(dbusMenuChanges(justStarted, oneKeyLater)), "3:label=1 backspace / 7 others ");
    // Only menuItems' second argument differs, and the single change is item 14's toggle-state
    // going to 0.
    EXPECT_EQ(describe(dbusMenuChanges(oneKeyLater, toggledOff)), "14:toggle-state=0 ");

    // Starting a session shows the status lines and "End session" and hides the two start commands.
    const std::string started_ = describe(dbusMenuChanges(idle, justStarted));
    // Each piece is searched for rather than the whole text compared, because many items change at
    // once. "8:-label" shows that a row being hidden drops its properties back to their defaults.
    for (const char* expected : {"1:label=Recording", "1:enabled=false", "1:visible=true", "7:label=End session",
                                 "8:visible=false", "8:-label", "8:-enabled", "9:-label"})
        EXPECT_NE(started_.find(expected), std::string::npos) << expected << " in " << started_;
    // No property of item 2 appears at all, neither set nor removed.
    EXPECT_EQ(started_.find("2:"), std::string::npos) << "an open session has no time remaining: " << started_;
}

TEST(StatusNotifierPixmap, PixelsAreARGBInNetworkByteOrderUnpremultiplied)
{
    // A premultiplied source, so fromImage must undo the premultiplication to give straight ARGB.
    QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qPremultiply(qRgba(0x10, 0x20, 0x30, 0x80)));
    image.setPixel(1, 0, qRgba(0xff, 0x00, 0x7f, 0xff));
    const StatusNotifierPixmap pixmap = StatusNotifierPixmap::fromImage(image);
    EXPECT_EQ(pixmap.width, 2);
    EXPECT_EQ(pixmap.height, 1);
    ASSERT_EQ(pixmap.pixels.size(), 8);
    const auto byte = [&](int i) { return static_cast<unsigned char>(pixmap.pixels.at(i)); };
    EXPECT_EQ(byte(0), 0x80);
    // Premultiplied and back loses a little of a half-transparent colour.
    EXPECT_NEAR(byte(1), 0x10, 1);
    EXPECT_NEAR(byte(2), 0x20, 1);
    EXPECT_NEAR(byte(3), 0x30, 1);
    // The second pixel is opaque, so its bytes survive exactly, in the order alpha, red, green,
    // blue.
    EXPECT_EQ((std::vector<int>{byte(4), byte(5), byte(6), byte(7)}), (std::vector<int>{0xff, 0xff, 0x00, 0x7f}));
}

// A host wins whatever the display. Without one, XEmbed is chosen only on X11.
TEST(TrayProtocol, AStatusNotifierHostWinsAnXEmbedTrayWaitsOnX11AndNothingElseCounts)
{
    const struct {
        bool statusNotifierHost;
        bool onX11;
        TrayProtocol protocol;
    } cases[] = {
        {true, true, TrayProtocol::statusNotifierItem},
        {true, false, TrayProtocol::statusNotifierItem},
        {false, true, TrayProtocol::xembed},
        {false, false, TrayProtocol::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trayProtocol(c.statusNotifierHost, c.onX11), c.protocol) << c.statusNotifierHost << c.onX11;
}

TEST(TrayProtocol, OnlyGnomeShellShowsTheLabelBesideTheIcon)
{
    EXPECT_TRUE(hostShowsItemLabel("gnome-shell"));
    // The match is on the whole name, so the prefix "gnome-she" and the empty name both fail.
    for (const char* program : {"kded5", "plasmashell", "gtk-sni-tray-st", "xfce4-panel", "waybar", "", "gnome-she"})
        EXPECT_FALSE(hostShowsItemLabel(program)) << program;
}
