#include "platform/display/XDisplay.h"

#include <X11/Xlib.h>

namespace rurovaz::platform {

XDisplay::XDisplay(const std::string& name) : name_(name), display_(XOpenDisplay(name.c_str())) {
    if (display_ == nullptr) {
        throw DisplayError("cannot open the X display \"" + name + "\"");
    }
}

XDisplay::~XDisplay() { XCloseDisplay(display_); }

int XDisplay::width() const { return DisplayWidth(display_, DefaultScreen(display_)); }

int XDisplay::height() const { return DisplayHeight(display_, DefaultScreen(display_)); }

}  // namespace rurovaz::platform
