#pragma once

#include "common/cipher/SealedCipher.h"
#include "tests/viewer/ScriptedStream.h"
#include "tests/viewer/SessionFixture.h"
#include "viewer/core/Framebuffer.h"
#include "viewer/core/UpdateDecoder.h"

namespace rurovaz::viewer::test {

// An update decoder with what it reads through: the bytes a test gives `stream`, the session's cipher (whose
// rectangle mask the product form's headers carry) and the framebuffer it draws into.
struct DecoderInputs {
    ServiceSettings settings = testSettings();
    SealedCipher cipher{settings.cipher};
    ScriptedStream stream;
    StreamReader reader{stream};
    Framebuffer framebuffer;
    UpdateDecoder decoder{reader, cipher, framebuffer};
};

}  // namespace rurovaz::viewer::test
