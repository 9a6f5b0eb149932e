// "qora.ini" beside the launcher, which the operator or another program may
// have written: read as the log-in window reads it, a log-in remembered in it,
// and read again. In memory: the file is only the carrier of the text, and
// load() and save() are read() and writeTo() around it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text/IniFile.h"
#include "launcher/engine/LoginSettings.h"

using rurovaz::IniError;
using rurovaz::IniFile;
using rurovaz::launcher::LoginSettings;

namespace {

constexpr size_t kMaxIds = 1000;

// What the INI writer refuses in a value; a stored ID holding one cannot be written back.
bool writable(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IniFile ini = IniFile::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    LoginSettings first(LoginSettings::kFileName);
    first.read(ini);
    if (first.ids().size() > kMaxIds ||
        std::any_of(first.ids().begin(), first.ids().end(), [](const std::string& id) { return id.empty(); })) {
        __builtin_trap();
    }
    const bool roomForOneMore = first.ids().size() < kMaxIds;
    const bool allWritable = std::all_of(first.ids().begin(), first.ids().end(), writable);
    first.remember("fuzz");
    try {
        first.writeTo(ini);
    } catch (const IniError&) {
        if (allWritable) {
            __builtin_trap();  // only an ID holding a line break cannot be written
        }
        return 0;  // save() logs this and leaves the file as it was
    }

    // A new log-in is kept, unless the list is full or the file holds an ID that cannot be written.
    LoginSettings again(LoginSettings::kFileName);
    again.read(IniFile::parse(ini.toText()));
    if (roomForOneMore && allWritable) {
        if (again.last() != "fuzz" || std::find(again.ids().begin(), again.ids().end(), "fuzz") == again.ids().end()) {
            __builtin_trap();
        }
    }
    return 0;
}
