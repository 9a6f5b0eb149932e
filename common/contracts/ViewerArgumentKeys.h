#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The keys of the argument text that the launcher writes and the viewer reads,
// each with the longest value (in characters) the viewer keeps of it.
namespace rurovaz::argument_key {

struct Key {
    std::string_view name;
    size_t limit;
};

inline constexpr Key kQoraId{"qoraid", 63};
inline constexpr Key kRelay{"relay", 63};
inline constexpr Key kSubMonitor{"submonitor", 127};
inline constexpr Key kPipe{"pipe", 63};
inline constexpr std::array<Key, 5> kSeeds{{{"id1", 127}, {"id2", 127}, {"id3", 127}, {"id4", 127}, {"id5", 127}}};
inline constexpr Key kOuterIp{"outerip", 31};
inline constexpr Key kIp{"ip", 31};
inline constexpr Key kPort{"port", 127};
inline constexpr Key kListen{"listen", 127};
inline constexpr Key kShareViewer{"shareviewer", 127};
inline constexpr Key kRelayIp{"relayip", 63};
inline constexpr Key kUser{"user", 63};
inline constexpr Key kDisableFile{"disable_file", 127};
inline constexpr Key kDisableCapture{"disable_capture", 127};

}  // namespace rurovaz::argument_key
