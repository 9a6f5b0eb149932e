#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The debug log records that the file and sound modules write into the mailslot
// "Quorbel_Log" and that a log reader shows: one write of 20,480 bytes, a
// zero-filled buffer of 10,240 UTF-16LE characters holding
// "<date and time>:<message>", cut to 10,239 characters and NUL-terminated.
namespace rurovaz::log_record {

inline constexpr const char* kSlotName = "Quorbel_Log";
inline constexpr size_t kCharacters = 10240;
inline constexpr size_t kSize = kCharacters * 2;

// Throws CodePageError for a message that is not UTF-8.
std::string encode(std::string_view timestamp, std::string_view message);

// The text of a record as UTF-8: up to its first NUL character, without the line
// breaks at its end. Throws CodePageError for bytes that are not UTF-16LE.
std::string decode(std::span<const uint8_t> record);

}  // namespace rurovaz::log_record
