// INI files are edited by hand and by other programs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/IniFile.h"

namespace {

// find() walks the lines, so looking up every listed name of a file of thousands
// would make the harness, not the parser, quadratic: the first few and the last
// are looked up, which is where a listing and a lookup could disagree.
constexpr size_t kCheckedFirst = 3;

template <typename Check>
void forSampleOf(const std::vector<std::string>& names, Check check) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (i < kCheckedFirst || i + 1 == names.size()) {
            check(names[i]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using rurovaz::IniFile;
    IniFile ini = IniFile::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    forSampleOf(ini.sections(), [&ini](const std::string& section) {
        forSampleOf(ini.keys(section), [&](const std::string& key) {
            if (!ini.find(section, key)) {
                __builtin_trap();  // a listed key must be found
            }
            ini.readInt(section, key, 0);
        });
    });
    // A written value reads back, also after a trip through the text.
    ini.write("Fuzz", "Key", "value=1");
    const IniFile reread = IniFile::parse(ini.toText());
    if (ini.find("fuzz", "key") != "value=1" || reread.find("FUZZ", "KEY") != "value=1") {
        __builtin_trap();
    }
    return 0;
}
