#include "X11Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>

namespace {

std::string textProperty(Display* display, ::Window window, Atom property, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format, &count, &after, &data)
            != Success
        || data == nullptr)
        return {};
    std::string text(reinterpret_cast<char*>(data), count);
    XFree(data);
    return text;
}

void collect(Display* display, ::Window window, ::Window parent, std::vector<X11Desktop::Window>& out)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return;
    X11Desktop::Window info;
    info.id = window;
    info.parent = parent;
    info.topLevel = parent == DefaultRootWindow(display);
    info.name = textProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                             XInternAtom(display, "UTF8_STRING", False));
    if (info.name.empty())
        info.name = textProperty(display, window, XA_WM_NAME, XA_STRING);
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
        info.instanceName = hint.res_name ? hint.res_name : "";
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    int x = 0;
    int y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    info.geometry = QRect(x, y, attributes.width, attributes.height);
    info.viewable = attributes.map_state == IsViewable;
    info.overrideRedirect = attributes.override_redirect;
    out.push_back(info);

    ::Window root = 0;
    ::Window ignoredParent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &ignoredParent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i)
        collect(display, children[i], window, out);
    if (children)
        XFree(children);
}

// Errors about windows that went away between two requests are expected while the program changes its windows.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

void X11Desktop::DisplayCloser::operator()(_XDisplay* display) const
{
    XCloseDisplay(display);
}

X11Desktop::X11Desktop(const std::string& displayName)
    : m_display(XOpenDisplay(displayName.c_str()))
{
    if (!m_display)
        throw std::runtime_error("cannot open " + displayName);
    XSetErrorHandler(ignoreErrors);
}

X11Desktop::~X11Desktop() = default;

std::vector<X11Desktop::Window> X11Desktop::windows() const
{
    Display* display = m_display.get();
    std::vector<Window> all;
    XGrabServer(display);
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            collect(display, children[i], root, all);
        if (children)
            XFree(children);
    }
    XUngrabServer(display);
    XSync(display, False);
    return all;
}

std::vector<X11Desktop::Window> X11Desktop::viewableWindowsOf(const std::string& instanceName) const
{
    std::vector<Window> found;
    for (const Window& window : windows()) {
        if (window.viewable && window.instanceName == instanceName)
            found.push_back(window);
    }
    return found;
}

QImage X11Desktop::grab(const QRect& area) const
{
    Display* display = m_display.get();
    XImage* image
        = XGetImage(display, DefaultRootWindow(display), area.x(), area.y(), static_cast<unsigned>(area.width()),
                    static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    QImage result(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x)
            result.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xff000000u);
    }
    XDestroyImage(image);
    return result;
}

QImage X11Desktop::grabScreen() const
{
    Display* display = m_display.get();
    return grab(
        QRect(0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))));
}

void X11Desktop::click(QPoint position, Button button)
{
    Display* display = m_display.get();
    XTestFakeMotionEvent(display, DefaultScreen(display), position.x(), position.y(), CurrentTime);
    XTestFakeButtonEvent(display, static_cast<unsigned>(button), True, CurrentTime);
    XTestFakeButtonEvent(display, static_cast<unsigned>(button), False, CurrentTime);
    XSync(display, False);
}

void X11Desktop::requestClose(unsigned long window)
{
    Display* display = m_display.get();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

void X11Desktop::ownTraySelection()
{
    Display* display = m_display.get();
    const ::Window root = DefaultRootWindow(display);
    m_trayOwner = XCreateSimpleWindow(display, root, -1, -1, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
    XSetSelectionOwner(display, selection, m_trayOwner, CurrentTime);

    // Announce the new tray to the clients waiting for one, with the MANAGER message they listen for.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = root;
    event.xclient.message_type = XInternAtom(display, "MANAGER", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = static_cast<long>(selection);
    event.xclient.data.l[2] = static_cast<long>(m_trayOwner);
    XSendEvent(display, root, False, StructureNotifyMask, &event);
    XSync(display, False);
}

int X11Desktop::dockRequests()
{
    Display* display = m_display.get();
    const Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    constexpr long requestDock = 0;
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.window == m_trayOwner && event.xclient.message_type == opcode
            && event.xclient.data.l[1] == requestDock)
            ++m_dockRequests;
    }
    return m_dockRequests;
}
