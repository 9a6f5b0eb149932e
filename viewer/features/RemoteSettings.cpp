/*
 * Serves the options from an in-memory copy of the settings file. Reads never touch the disk; a
 * setter changes the copy and then rewrites the file through save().
 */
#include "viewer/features/RemoteSettings.h"

#include "common/core/Log.h"

namespace rurovaz::viewer {
namespace {

constexpr const char* kTextFallback = "none";

}  // namespace

// When loading throws, the copy stays empty and each option reads as its fallback.
RemoteSettings::RemoteSettings(std::filesystem::path file) : file_(std::move(file)) {
    try {
        ini_ = IniFile::load(file_);
    } catch (const Exception& e) {
        Log::write("settings not read, defaults used: %s", e.what());
    }
}

int64_t RemoteSettings::get(option::Integer option) const {
    return ini_.readInt(kSection, option.key, option.fallback);
}

std::string RemoteSettings::get(option::Text option) const { return ini_.read(kSection, option.key, kTextFallback); }

void RemoteSettings::set(option::Integer option, int64_t value) { saveOption(option.key, static_cast<int>(value)); }

void RemoteSettings::saveOption(std::string_view key, int value) {
    ini_.write(kSection, key, std::to_string(value));
    save();
}

void RemoteSettings::set(option::Text option, std::string_view value) {
    try {
        ini_.write(kSection, option.key, value);
    } catch (const IniError& e) {
        Log::write("setting \"%s\" not kept: %s", option.key, e.what());
        // Nothing changed in memory, so the file is not rewritten.
        return;
    }
    save();
}

// A failed write ends here in the log, so setters return normally and the new value still holds
// for this session.
void RemoteSettings::save() const {
    try {
        ini_.save(file_);
    } catch (const Exception& e) {
        Log::write("%s not written: %s", file_.c_str(), e.what());
    }
}

}  // namespace rurovaz::viewer
