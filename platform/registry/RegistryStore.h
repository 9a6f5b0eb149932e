#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rurovaz::platform {

// The machine-wide settings store that stands in for the local-machine
// registry: an INI file where a key path such as "Software\Brindlecom\RUROVaz"
// is a section and a value name is a key (both without regard to ASCII case).
//
// Several processes may use the store at once. Writers serialise their
// read-modify-write on an advisory lock (flock) of a lock file beside the
// store, and the store is replaced by a rename, so readers need no lock and
// always see a whole file.
class RegistryStore {
public:
    explicit RegistryStore(std::filesystem::path file);

    // "registry.ini" in the common application-data folder.
    static RegistryStore localMachine();

    // The value, or nothing when the file, the key or the value is absent.
    // Throws SystemError when the file exists but cannot be read.
    std::optional<std::string> readString(std::string_view keyPath, std::string_view valueName) const;

    // Creates the folders and the file as needed. Throws SystemError, or
    // IniError for a key path or value that cannot be stored (line breaks, ']').
    void writeString(std::string_view keyPath, std::string_view valueName, std::string_view value);

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace rurovaz::platform
