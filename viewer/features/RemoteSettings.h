#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/text/IniFile.h"
#include "viewer/features/OptionSaver.h"

namespace rurovaz::viewer {

// The options of "RemoteSetting.ini", section "option", each with the value a missing key reads as.
namespace option {

struct Integer {
    const char* key;
    int64_t fallback;
};
struct Text {
    const char* key;  // a missing key reads as "none"
};

inline constexpr Integer kQuality{"Quality", 40021};  // the screen-transfer choice's command number
inline constexpr Integer kAlwaysTop{"AlwaysTop", 1};
inline constexpr Integer kAutoScroll{"AutoScroll", 1};  // 0: wheel-button scroll instead
inline constexpr Integer kCursor{"Cursor", 1};          // 1: the viewer draws the cursor into the picture
inline constexpr Integer kCursorInvert{"CursorInvert", 0};
inline constexpr Integer kViewInputChar{"ViewInputChar", 0};
inline constexpr Integer kUseHotKey{"UseHotKey", 1};
inline constexpr Integer kSendAltTab{"SendAltTab", 0};
inline constexpr Integer kSound{"Sound", 0};
inline constexpr Integer kSaveScreenSize{"SaveScreenSize", 0};
inline constexpr Integer kScaleNumerator{"num", 1};
inline constexpr Integer kScaleDenominator{"den", 1};
inline constexpr Text kRecordFolder{"record"};
inline constexpr Text kShotFolder{"shot"};

}  // namespace option

// The viewer's options that outlive the session. Read once when made; every change is kept in memory and
// written at once. A file that cannot be read or written is logged and otherwise ignored: the session goes on
// with the values in memory. Used on the window thread.
class RemoteSettings final : public OptionSaver {
public:
    static constexpr const char* kFolderName = "QORA";
    static constexpr const char* kFileName = "RemoteSetting.ini";
    static constexpr const char* kSection = "option";

    explicit RemoteSettings(std::filesystem::path file);

    int64_t get(option::Integer option) const;
    bool isOn(option::Integer option) const { return get(option) != 0; }
    std::string get(option::Text option) const;

    void set(option::Integer option, int64_t value);
    void set(option::Text option, std::string_view value);
    // OptionSaver: an integer option by its key.
    void saveOption(std::string_view key, int value) override;

    const std::filesystem::path& file() const { return file_; }

private:
    void save() const;

    std::filesystem::path file_;
    IniFile ini_;
};

}  // namespace rurovaz::viewer
