#pragma once

#include <string>

#include "common/core/Exception.h"

struct _XDisplay;

// The X11 facilities the agent stand-in uses to serve a real desktop: one
// connection to a display, grabbing its screen and playing input on it.
namespace rurovaz::platform {

// The display could not be opened or lacks what is needed; the message names
// the display and what failed.
class DisplayError : public Exception {
public:
    using Exception::Exception;
};

// One connection to an X display (":1", "host:0.0"). Used from one thread.
class XDisplay {
public:
    // Throws DisplayError when the display cannot be opened.
    explicit XDisplay(const std::string& name);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    const std::string& name() const { return name_; }
    _XDisplay* handle() const { return display_; }

    // Width and height of the default screen.
    int width() const;
    int height() const;

private:
    std::string name_;
    _XDisplay* display_ = nullptr;
};

}  // namespace rurovaz::platform
