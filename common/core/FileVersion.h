#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rurovaz {

// Every program the build makes carries its version as this marker followed by
// "a.b.c.d" and a NUL byte (the build's VersionStamp.cpp), in place of the
// version resource a Windows program has.
inline constexpr std::string_view kFileVersionMarker = "RUROVAZ-FILE-VERSION=";

// The version stamped into a program file, written "%d.%d.%d.%d" (each part
// 0 to 65535); nothing when the file cannot be read or carries no valid stamp.
std::optional<std::string> readFileVersion(const std::filesystem::path& file);

// The stamp's version in a file's bytes; the first marker followed by a valid
// version counts.
std::optional<std::string> findFileVersion(std::string_view bytes);

}  // namespace rurovaz
