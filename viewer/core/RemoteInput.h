#pragma once

#include <cstdint>

#include "viewer/core/KeySyms.h"

namespace rurovaz::viewer {

// Where the operator's input goes: the session object sends each key symbol
// as a KeyEvent and each extension message as it is; tests record them.
class RemoteInput {
public:
    virtual ~RemoteInput() = default;
    virtual void sendKeySymbol(uint32_t symbol, bool down) = 0;
    virtual void sendExtension(uint8_t subtype) = 0;
};

}  // namespace rurovaz::viewer
