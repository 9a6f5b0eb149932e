#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/core/WindowSink.h"

// The file module's window messages: their fixed numbers and the records they carry.
namespace rurovaz::tobrel {

inline constexpr uint32_t WM_REMOTE_LIST = 0x07E8;
inline constexpr uint32_t WM_REMOTE_DRIVES = 0x07E9;
inline constexpr uint32_t WM_REMOTE_DONE = 0x084D;
inline constexpr uint32_t WM_DOWNLOAD_DONE = 0x084F;
inline constexpr uint32_t WM_TRANSFER_PROGRESS = 0x08B0;
inline constexpr uint32_t WM_STATUS_TEXT = 0x0BD0;
inline constexpr uint32_t WM_PEER_SELECTION = 0x13A1;
inline constexpr uint32_t WM_PEER_GONE = 0x155C;
inline constexpr uint32_t WM_PEER_CONNECTED = 0x155D;
inline constexpr uint32_t WM_LIST_SERVED = 0x155E;
inline constexpr uint32_t WM_DRIVES_SERVED = 0x0467;

// Progress kinds of WM_TRANSFER_PROGRESS (wParam).
enum ProgressKind : int64_t { kProgressName = 0, kProgressNewFile = 1, kProgressFileSize = 2, kProgressBytes = 3 };

// A text handed to the window (UTF-8 inside the programs).
struct TextRecord {
    std::string text;
};

// The 32-byte progress record of kinds 1 to 3.
struct ProgressRecord {
    int64_t total = 0;
    int64_t size = 0;
    int32_t fileCount = 0;
    int32_t fileNumber = 0;
    double averageSpeed = 0;  // KB/s
};

inline WindowMessage textMessage(uint32_t id, int64_t wParam, std::string text, int64_t lParam = 0) {
    return WindowMessage{id, wParam, lParam, std::make_shared<TextRecord>(TextRecord{std::move(text)})};
}

inline WindowMessage progressMessage(int64_t kind, const ProgressRecord& record) {
    return WindowMessage{WM_TRANSFER_PROGRESS, kind, 0, std::make_shared<ProgressRecord>(record)};
}

}  // namespace rurovaz::tobrel
