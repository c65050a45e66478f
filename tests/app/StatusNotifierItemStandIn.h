#pragma once

#include "ChildProcess.h"

#include <QRgb>

#include <string>
#include <vector>

class SessionBus;

namespace statusNotifierItemStandIn {
// The fill of its icon, a colour no desktop draws its panel in.
inline constexpr QRgb iconColour = 0xffff8000u;
// Its menu, as the tests write menus: "---" a separator, "(text)" a row that cannot be chosen, "[x] " / "[ ] " a
// toggle that is on / off, otherwise a command.
inline const std::vector<std::string> menuLines{"Greet", "---", "(Unavailable)", "[x] Loud", "[ ] Slow"};
} // namespace statusNotifierItemStandIn

// A StatusNotifierItem of a program that is not morlindo (fake_status_notifier_item) on a test's private bus,
// for proving that a desktop's tray shows, clicks and reads items: an orange square and the menu above. It
// needs no display, so it runs the same beside an X11 and a Wayland desktop. Its calls are the lines it writes
// for every call a tray makes ("Activate 10 20", "AboutToShow 0", "Event 1 clicked", "chosen Greet",
// "registered"...). Ends with the object.
class StatusNotifierItemStandIn {
public:
    struct Setting {
        std::string id = "stand-in";
        bool itemIsMenu = false;
        // XAyatanaLabel; empty: none.
        std::string label;
        // Activate answers with an error, as programs built on libappindicator do.
        bool refuseActivate = false;
    };

    // Throws std::runtime_error when it does not start.
    StatusNotifierItemStandIn(const SessionBus& bus, const Setting& setting);

    StatusNotifierItemStandIn(const StatusNotifierItemStandIn&) = delete;
    StatusNotifierItemStandIn& operator=(const StatusNotifierItemStandIn&) = delete;

    // What it wrote since it started or since forgetCalls().
    const std::vector<std::string>& calls();
    bool hasCall(const std::string& line);
    void forgetCalls();

    qint64 processId() const { return m_process.processId(); }

private:
    ChildProcess m_process;
    QByteArray m_partialLine;
    std::vector<std::string> m_calls;
};
