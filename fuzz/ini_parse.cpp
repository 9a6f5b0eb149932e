// INI files are edited by hand and by other programs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/text/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using rurovaz::IniFile;
    IniFile ini = IniFile::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string& section : ini.sections()) {
        for (const std::string& key : ini.keys(section)) {
            if (!ini.find(section, key)) {
                __builtin_trap();  // a listed key must be found
            }
            ini.readInt(section, key, 0);
        }
    }
    // A written value reads back, also after a trip through the text.
    ini.write("Fuzz", "Key", "value=1");
    const IniFile reread = IniFile::parse(ini.toText());
    if (ini.find("fuzz", "key") != "value=1" || reread.find("FUZZ", "KEY") != "value=1") {
        __builtin_trap();
    }
    return 0;
}
