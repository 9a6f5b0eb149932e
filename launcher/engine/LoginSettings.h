#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace rurovaz {
class IniFile;
}

namespace rurovaz::launcher {

// The log-in window's remembered state, "qora.ini" in the launcher's folder,
// section "option": the remembered IDs in combo-box order, the ID of the last
// successful log-in and the use-driver box. A file that cannot be read or
// written is logged; the program goes on with what it holds in memory.
class LoginSettings {
public:
    static constexpr const char* kFileName = "qora.ini";

    explicit LoginSettings(std::filesystem::path file) : file_(std::move(file)) {}

    // A missing file leaves no IDs and the box checked.
    void load();
    // What load() takes from the file's text, from a text already read.
    void read(const IniFile& ini);

    const std::vector<std::string>& ids() const { return ids_; }
    const std::string& last() const { return last_; }
    bool useDriver() const { return useDriver_; }

    // Adds the ID when it is new, makes it "last" and writes the file.
    void rememberLogin(const std::string& id);
    // rememberLogin() without writing the file.
    void remember(const std::string& id);
    // Every key save() writes, into `ini`, keeping what else it holds; throws
    // IniError for an ID that cannot be written as one line.
    void writeTo(IniFile& ini) const;
    // Writes "usedriver" as "1" or "0".
    void storeUseDriver(bool on);

private:
    // Writes every key; false (logged) when the file cannot be written.
    bool save() const;

    std::filesystem::path file_;
    std::vector<std::string> ids_;
    std::string last_;
    bool useDriver_ = true;
};

}  // namespace rurovaz::launcher
