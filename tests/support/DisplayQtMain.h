#pragma once

#include "tests/support/VirtualDisplay.h"

namespace rurovaz::test {

// The body of a test executable whose widgets run on an X server of its own: the display outlives every test,
// Qt reaches it through DISPLAY on the xcb platform with no session bus, one application object for the run.
// Listing the tests needs no X server.
int runTestsOnVirtualDisplay(int argc, char** argv, VirtualDisplayOptions options);

}  // namespace rurovaz::test
