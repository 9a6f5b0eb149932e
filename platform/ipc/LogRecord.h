#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The debug log records that the file and sound modules send to a mailslot:
// one write of 20,480 bytes, a zero-filled buffer of 10,240 UTF-16LE characters
// holding "<date and time>:<message>" and a terminating NUL.
namespace rurovaz::platform {

inline constexpr size_t kLogRecordSize = 20480;
inline constexpr const char* kLogSlotName = "Quorbel_Log";

// The text of a record as UTF-8: up to its first NUL character, without the line
// breaks at its end. Throws CodePageError for bytes that are not UTF-16LE.
std::string decodeLogRecord(std::span<const uint8_t> record);

}  // namespace rurovaz::platform
