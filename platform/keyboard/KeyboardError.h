#pragma once

#include <string>

#include "common/core/Exception.h"

namespace rurovaz::platform {

// A keyboard layout could not be loaded: no X display, no XKB extension, or no layout of that name.
class KeyboardError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace rurovaz::platform
