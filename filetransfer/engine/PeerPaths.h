#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// How a peer's path texts map onto our file system. Paths a peer writes keep
// the peer's form; when one names a file of ours, a backslash counts as a
// separator like the slash, since the peer may write our paths in Windows form.
namespace rurovaz::tobrel {

// The peer's text of one of our paths, with backslashes turned into slashes; an
// empty path (naming nothing) when the text is not a full path or holds a NUL
// (the system would read such a name only up to the NUL, and act on another file).
std::filesystem::path localPath(std::string_view peerText);

// Whether a peer's name holds a NUL character; such names are refused in both versions.
bool holdsNul(std::string_view peerText);

// The text without trailing separators (slash or backslash), keeping a lone root.
std::string withoutTrailingSeparator(std::string_view path);

// The last part of a path written with either separator.
std::string fileName(const std::string& path);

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
