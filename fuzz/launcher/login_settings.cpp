// "qora.ini" beside the launcher, which the operator or another program may
// have written: read as the log-in window reads it, a log-in remembered in it,
// and read again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/ScratchFolder.h"
#include "launcher/engine/LoginSettings.h"

using rurovaz::launcher::LoginSettings;

namespace {

constexpr size_t kMaxIds = 1000;

// What the INI writer refuses in a value; a stored ID holding one cannot be written back.
bool writable(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const rurovaz::fuzz::ScratchFolder folder("fuzz_login_settings");
    const auto file = folder.write(LoginSettings::kFileName, data, size);

    LoginSettings first(file);
    first.load();
    if (first.ids().size() > kMaxIds ||
        std::any_of(first.ids().begin(), first.ids().end(), [](const std::string& id) { return id.empty(); })) {
        __builtin_trap();
    }
    const bool roomForOneMore = first.ids().size() < kMaxIds;
    const bool allWritable = std::all_of(first.ids().begin(), first.ids().end(), writable);
    first.rememberLogin("fuzz");

    // A new log-in is kept, unless the list is full or the file holds an ID that cannot be written.
    LoginSettings again(file);
    again.load();
    if (roomForOneMore && allWritable) {
        if (again.last() != "fuzz" || std::find(again.ids().begin(), again.ids().end(), "fuzz") == again.ids().end()) {
            __builtin_trap();
        }
    }
    return 0;
}
