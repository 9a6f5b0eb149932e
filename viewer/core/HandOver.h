#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/settings/ServiceSettings.h"

namespace rurovaz::viewer {

// Where the launcher leaves the argument text, in this machine's common
// application-data folder.
std::filesystem::path handOverPath();

// Reads the argument text and deletes the file. Nothing when the file is
// missing ("BIn 파일이 없다.") or bad ("잘못된 세팅 파일이다.", the file stays).
// A record that does not unseal gives an empty text, as an all-zero buffer would.
std::optional<std::string> takeHandOverText(const std::filesystem::path& path, const CipherConstants& constants);

}  // namespace rurovaz::viewer
