#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/core/WindowSink.h"

// The control window's messages; their numbers are fixed.
namespace rurovaz::ambrix {

// A log text for the window's log (record: std::string, UTF-8).
inline constexpr uint32_t kLogMessage = 0x07F2;
inline constexpr uint32_t kSocketClosedMessage = 0x07F3;
inline constexpr uint32_t kConnectionAbortMessage = 0x07F4;

inline WindowMessage logMessage(std::string text) {
    return WindowMessage{kLogMessage, 0, 0, std::make_shared<const std::string>(std::move(text))};
}

inline WindowMessage plainMessage(uint32_t id) { return WindowMessage{id, 0, 0, nullptr}; }

}  // namespace rurovaz::ambrix
