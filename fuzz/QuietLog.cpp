// Linked into every fuzz target: log lines about refused input would only slow the fuzzer down.
#include "common/core/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rurovaz::Log::setConsoleOutput(false);
    return 0;
}
