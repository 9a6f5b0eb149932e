#pragma once

#include "common/core/Exception.h"

namespace rurovaz::viewer {

// Ends the session; the message is the session-ending text that is logged as
// the socket error.
class SessionError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace rurovaz::viewer
