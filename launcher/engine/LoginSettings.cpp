/*
 * Moves the log-in window's remembered state between memory and one section of an ini file.
 * Reading replaces the IDs, the last ID and the driver flag together. Saving loads the file afresh
 * and lays its own keys over it, so what else the file holds at that moment survives.
 */
#include "launcher/engine/LoginSettings.h"

#include <algorithm>

#include "common/core/Log.h"
#include "common/text/IniFile.h"

namespace rurovaz::launcher {
namespace {

constexpr const char* kSection = "option";
// Beyond this an "IDCount" is taken as damaged, not as a list to walk.
constexpr int64_t kMaxIds = 1000;

constexpr const char* kIdPrefix = "ID";

std::string idKey(size_t index) { return kIdPrefix + std::to_string(index); }

}  // namespace

void LoginSettings::load() {
    IniFile ini;
    try {
        ini = IniFile::load(file_);
    } catch (const Exception& e) {
        // Leaving before read() keeps the members as they were, so a failed load does not empty
        // the list.
        Log::write("%s", e.what());
        return;
    }
    read(ini);
}

void LoginSettings::read(const IniFile& ini) {
    const IniSection option = ini.section(kSection);
    ids_.clear();
    // The clamp turns -3 into 0 and 5000 into 1000, so the cast to size_t below cannot wrap.
    const int64_t count = std::clamp<int64_t>(option.readInt("IDCount", 0), 0, kMaxIds);
    for (auto& [number, id] : option.numbered(kIdPrefix, static_cast<size_t>(count))) {
        // Skipped blanks close up the list: "a", "", "c" becomes two IDs, which the next save
        // numbers 0 and 1.
        if (!id.empty()) {
            ids_.push_back(std::move(id));
        }
    }
    last_ = option.read("last", "");
    useDriver_ = option.readInt("usedriver", 1) == 1;
}

void LoginSettings::rememberLogin(const std::string& id) {
    remember(id);
    save();
}

void LoginSettings::remember(const std::string& id) {
    if (std::find(ids_.begin(), ids_.end(), id) == ids_.end()) {
        ids_.push_back(id);
    }
    last_ = id;
}

void LoginSettings::storeUseDriver(bool on) {
    useDriver_ = on;
    save();
}

void LoginSettings::writeTo(IniFile& ini) const {
    ini.write(kSection, "IDCount", std::to_string(ids_.size()));
    for (size_t i = 0; i < ids_.size(); ++i) {
        ini.write(kSection, idKey(i), ids_[i]);
    }
    ini.write(kSection, "last", last_);
    ini.write(kSection, "usedriver", useDriver_ ? "1" : "0");
}

bool LoginSettings::save() const {
    try {
        IniFile ini = IniFile::load(file_);
        writeTo(ini);
        ini.save(file_);
        return true;
    } catch (const Exception& e) {
        Log::write("%s not written: %s", file_.c_str(), e.what());
        return false;
    }
}

}  // namespace rurovaz::launcher
