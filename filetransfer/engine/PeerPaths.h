#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The local file system as the file protocol sees it. Paths a peer writes keep
// the peer's form; when one names a file of ours, a backslash counts as a
// separator like the slash, since the peer may write our paths in Windows form.
namespace rurovaz::tobrel {

// A 32-bit DOS date-time in local time: date in the high 16 bits, time (two-second
// resolution) in the low 16; times before 1980 give 1980-01-01 00:00:00.
uint32_t dosDateTime(std::time_t when);

// The peer's text of one of our paths, with backslashes turned into slashes; an
// empty path (naming nothing) when the text is not a full path.
std::filesystem::path localPath(std::string_view peerText);

// The text without trailing separators (slash or backslash), keeping a lone root.
std::string withoutTrailingSeparator(std::string_view path);

// Every entry of a folder (no "." and ".."), each followed by "*": a folder as
// "name|dir|0|time", a file as "name|file|size|time". Nothing when the folder
// cannot be listed; an empty text for an empty folder.
std::optional<std::string> folderListing(const std::filesystem::path& folder);

// Deletes a file, or a folder with everything inside; false on the first failure.
// A path that names nothing counts as done.
bool deletePath(const std::filesystem::path& path);

// The roots a user browses, as the drive-list text: desktop and documents, then
// "/" as the system drive, the home folder and mounted media.
std::string driveListText();

// Where a received item goes, or nothing when the peer's path would leave the
// folder chosen for it.
//   download: `remotePath` must lie under `remoteBase`; the rest, with either
//   separator, is put under `localBase`.
std::optional<std::filesystem::path> downloadTarget(const std::filesystem::path& localBase, std::string_view remoteBase,
                                                    std::string_view remotePath);
//   upload (serving side): the peer names our path in full; a path without a
//   folder part, or a relative one, goes under `defaultFolder`.
std::optional<std::filesystem::path> uploadTarget(std::string_view peerPath,
                                                  const std::filesystem::path& defaultFolder);

}  // namespace rurovaz::tobrel
