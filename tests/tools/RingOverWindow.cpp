/*
 * Puts two plain windows on an X display and keeps the connection open as long as the object
 * lives. The server paints both from their background pixels, so no event loop is needed.
 */
#include "tests/tools/RingOverWindow.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <stdexcept>

namespace rurovaz::test {

struct RingOverWindow::Connection {
    Display* display = nullptr;

    ~Connection() {
        if (display != nullptr) {
            XCloseDisplay(display);  // its windows and colormaps go with it
        }
    }
};

RingOverWindow::RingOverWindow(const std::string& display) : connection_(std::make_unique<Connection>()) {
    connection_->display = XOpenDisplay(display.c_str());
    Display* x = connection_->display;
    // `connection_` is already built, so the throw still destroys it; the null display is why its
    // destructor checks before closing.
    if (x == nullptr) {
        throw std::runtime_error("cannot open display " + display);
    }
    const int screen = DefaultScreen(x);
    const Window root = RootWindow(x, screen);
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(x, root, DefaultVisual(x, screen), AllocNone);
    attributes.background_pixel = kInnerColour;
    const Window inner = XCreateWindow(x, root, 40, 30, 100, 60, 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWBackPixel | CWColormap, &attributes);
    attributes.background_pixel = kRingColour;
    attributes.override_redirect = True;
    // Four pixels more on each side: 40 - 4 = 36, and 100 + 2 * 4 = 108. Created last, it is
    // stacked above `inner`.
    const Window ring = XCreateWindow(x, root, 36, 26, 108, 68, 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWBackPixel | CWColormap | CWOverrideRedirect, &attributes);
    XRectangle bands[] = {{0, 0, 108, 4}, {0, 64, 108, 4}, {0, 0, 4, 68}, {104, 0, 4, 68}};
    XShapeCombineRectangles(x, ring, ShapeBounding, 0, 0, bands, 4, ShapeSet, Unsorted);
    XMapWindow(x, inner);
    XMapWindow(x, ring);
    // Waits until the server has handled the requests, which could otherwise stay in the client's
    // buffer.
    XSync(x, False);
}

RingOverWindow::~RingOverWindow() = default;

}  // namespace rurovaz::test
