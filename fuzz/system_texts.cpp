// Command-line texts, the user-directories file and the route table come from
// outside the program; their parsers must take any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/system/CommandLine.h"
#include "platform/system/Folders.h"
#include "platform/system/LocalAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace rurovaz::platform;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    for (const std::string& argument : splitCommandLine(text)) {
        if (argument.find('"') != std::string::npos) {
            __builtin_trap();  // quotes only group, they never reach an argument
        }
    }

    FolderEnvironment environment;
    environment.home = "/home/fuzz";
    const UserDirs dirs = UserDirs::parse(text, environment);
    for (const UserFolder folder :
         {UserFolder::Desktop, UserFolder::Documents, UserFolder::Pictures, UserFolder::Videos}) {
        if (!dirs.folder(folder).is_absolute()) {
            __builtin_trap();  // only home-relative or absolute folders are taken
        }
    }

    parseDefaultGateways(text);
    return 0;
}
