#include "app/TrayProtocol.h"

TrayProtocol trayProtocol(bool statusNotifierHost, bool onX11)
{
    if (statusNotifierHost)
        return TrayProtocol::statusNotifierItem;
    return onX11 ? TrayProtocol::xembed : TrayProtocol::none;
}

bool hostShowsItemLabel(std::string_view program)
{
    // The extension runs inside the shell and hosts the watcher there.
    return program == "gnome-shell";
}
