#pragma once

class SessionBus;

// Whether a StatusNotifierWatcher is on bus and answers that a host (a tray that shows the items) is registered
// with it: the tray is up, and an item registered now is shown.
bool statusNotifierHostIsRegistered(const SessionBus& bus);
