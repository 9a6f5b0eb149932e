#pragma once

#include <string>

#include "viewer/core/SessionError.h"

namespace rurovaz::viewer {

// What the operator is told when a standard session ends: the failure's text, then the server's own reason when it
// gave one, or the error's technical text where that says more than the failure's text does.
std::string sessionFailureText(const SessionFailureRecord& record);

}  // namespace rurovaz::viewer
