#include "app/QtX11Display.h"

#include "capture/x11/X11Server.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

std::string qtX11DisplayName()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->display() == nullptr)
        return {};
    return x11DisplayName(x11->display());
}
