#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

// What a person sees of an X display and does on it, for tests of the real program: the windows on screen, the
// pixels, pointer clicks through XTest, and the close request a window manager sends. Knows nothing of the
// program's insides.
class X11Desktop {
public:
    struct Window {
        unsigned long id = 0;
        unsigned long parent = 0;
        bool topLevel = false; // a child of the root window
        std::string name; // _NET_WM_NAME, else WM_NAME
        std::string instanceName; // WM_CLASS
        QRect geometry; // on the screen
        bool viewable = false;
        bool overrideRedirect = false;
    };

    // Throws std::runtime_error when the display cannot be opened.
    explicit X11Desktop(const std::string& displayName);
    ~X11Desktop();

    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // Every window below the root, parents before their children.
    std::vector<Window> windows() const;
    // The viewable windows of the program whose WM_CLASS instance is instanceName.
    std::vector<Window> viewableWindowsOf(const std::string& instanceName) const;

    QImage grab(const QRect& area) const;
    QImage grabScreen() const;

    enum class Button { left = 1, right = 3 };
    void click(QPoint position, Button button = Button::left);

    // WM_DELETE_WINDOW, as a window manager sends it when the user closes a window.
    void requestClose(unsigned long window);

    // Acts as the system tray: takes the tray selection of screen 0 and counts the docking requests that reach
    // it, without embedding anything.
    void ownTraySelection();
    int dockRequests();

private:
    struct DisplayCloser {
        void operator()(_XDisplay* display) const;
    };
    std::unique_ptr<_XDisplay, DisplayCloser> m_display;
    unsigned long m_trayOwner = 0;
    int m_dockRequests = 0;
};
