#pragma once

#include <string>

#include "viewer/features/CaptureSaving.h"
#include "viewer/features/RemoteSettings.h"

namespace rurovaz::viewer {

// A last-folder option kept in the session's settings file. The file's folder was settled before the session was
// composed, so the settings are always ready here.
class SettingsFolderOption final : public FolderOption {
public:
    SettingsFolderOption(RemoteSettings& settings, option::Text key) : settings_(settings), key_(key) {}

    bool settingsReady() const override { return true; }
    std::string value() const override { return settings_.get(key_); }
    void store(const std::string& folder) override { settings_.set(key_, folder); }

private:
    RemoteSettings& settings_;
    const option::Text key_;
};

}  // namespace rurovaz::viewer
