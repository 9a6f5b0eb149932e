// tobrel-cli: the file module's engine without its window, for scripted
// transfers and for tests. See usage() for the commands.
#include <signal.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/core/Log.h"
#include "common/settings/ServiceSettings.h"
#include "common/text/PaddedId.h"
#include "filetransfer/engine/TcpClient.h"
#include "filetransfer/engine/TcpServer.h"
#include "filetransfer/engine/TextList.h"
#include "filetransfer/engine/WindowMessages.h"
#include "platform/files/FileSystem.h"
#include "platform/system/EndSignals.h"
#include "platform/system/Folders.h"
#include "platform/system/ProgramFolder.h"
#include "tools/tobrel-cli/CliWindow.h"

namespace rurovaz::tobrel::cli {
namespace {

namespace fs = std::filesystem;

// Answers come within the engine's own read time-out or not at all.
constexpr std::chrono::seconds kAnswerLimit{240};
// A transfer may take as long as it takes; the peer going ends the wait.
constexpr std::chrono::seconds kTransferLimit{24 * 3600};

// The numbers are the ones the usage text promises, so scripts can depend on them. kIncomplete
// comes only from get and put; kUsage is also returned for paths a command cannot take, such as
// get paths from different folders.
enum Exit { kOk = 0, kFailed = 1, kIncomplete = 2, kUsage = 64 };

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: tobrel-cli [options] serve\n"
                 "       tobrel-cli [options] drives | ls PATH | get REMOTE... LOCALDIR | put LOCAL... REMOTEDIR\n"
                 "                            | rm PATH... | mv OLD NEW | mkdir PATH\n"
                 "serve answers every request of the peer on the WHOLE file system of this machine, with the\n"
                 "rights of the user who runs it: the peer may list, read, write, rename and delete anything\n"
                 "that user may. Serve only a peer you trust.\n"
                 "where to go:   --connect HOST:PORT   connect to the peer\n"
                 "               --relay ID HOST:PORT  connect through a relay server\n"
                 "               --listen PORT         (serve only) wait for the peer; --once ends after one peer\n"
                 "               --bind ADDRESS        where --listen listens (default 127.0.0.1, this machine\n"
                 "                                     only; 0.0.0.0 opens it to every network)\n"
                 "options:       --append (get/put: continue partial files)  --v1 (ask in version 1)\n"
                 "               --speed-limit  --appliance  --quiet  --verbose  --help\n"
                 "exit codes:    0 done, 1 failed (the reason is printed), 2 some items did not go through,\n"
                 "               64 wrong usage\n");
}

// Runs before parseOptions, which would refuse "--help" as an unknown option and take "-h" for a
// command word. It looks at every argument, so help wins even when the rest of the line is wrong.
bool asksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return true;
        }
    }
    return false;
}

// The parsed command line. `connect` holds the address for both --connect and --relay; a non-empty
// `relayId` is what marks the connection as one through a relay. Once parseOptions has returned
// it, `words` has at least one element, and later code takes front() without checking.
struct Options {
    std::string connect;
    std::string relayId;
    std::optional<uint16_t> listen;
    std::string bind = "127.0.0.1";
    bool once = false;
    bool append = false;
    bool v1 = false;
    bool speedLimit = false;
    bool appliance = false;
    bool quiet = false;
    bool verbose = false;
    std::vector<std::string> words;  // the command and its arguments
};

// Options and command words may be mixed in any order, and a repeated option overwrites the
// earlier value. Nothing is printed here: the caller answers an empty result with the usage text.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        auto next = [&]() -> std::optional<std::string> {
            // Moves `i` on to the value, so the loop does not read that word again as an option or
            // a command. At the end of the line `i` stays put and the result is empty.
            return i + 1 < argc ? std::optional<std::string>(argv[++i]) : std::nullopt;
        };
        if (word == "--connect" || word == "--bind") {
            const auto value = next();
            if (!value) {
                return std::nullopt;
            }
            (word == "--connect" ? options.connect : options.bind) = *value;
        } else if (word == "--relay") {
            // Two separate statements keep the order fixed: the first word after --relay is the
            // ID, the second the address. With only one word left, `address` is empty and the line
            // is refused.
            const auto id = next();
            const auto address = next();
            if (!id || !address) {
                return std::nullopt;
            }
            options.relayId = *id;
            options.connect = *address;
        } else if (word == "--listen") {
            const auto value = next();
            // The digits are checked first because std::stoul alone is more lenient: it would read
            // "80x" as 80, and it throws when there is no number at all.
            if (!value || value->empty() || value->find_first_not_of("0123456789") != std::string::npos) {
                return std::nullopt;
            }
            options.listen = static_cast<uint16_t>(std::stoul(*value));
        } else if (word == "--once") {
            options.once = true;
        } else if (word == "--append") {
            options.append = true;
        } else if (word == "--v1") {
            options.v1 = true;
        } else if (word == "--speed-limit") {
            options.speedLimit = true;
        } else if (word == "--appliance") {
            options.appliance = true;
        } else if (word == "--quiet") {
            options.quiet = true;
        } else if (word == "--verbose") {
            options.verbose = true;
        } else if (word.starts_with("--")) {
            // Only words with two dashes are refused as unknown options. A word with a single
            // dash, such as "-x", goes into `words` and can be a path.
            return std::nullopt;
        } else {
            options.words.push_back(word);
        }
    }
    // Three rules: there must be a command, there must be a peer to connect to or wait for, and
    // --listen goes only with serve. So "--connect host:5000 ls /" passes, while "--listen 5000 ls
    // /" is refused.
    if (options.words.empty() || (options.connect.empty() && !options.listen) ||
        (options.listen && options.words.front() != "serve")) {
        return std::nullopt;
    }
    return options;
}

// Splits at the last colon, so a host may hold colons itself: "::1:5000" gives "::1" and 5000. A
// missing port, or one with anything but digits, gives nothing. The host is not checked and may
// come out empty, as for ":5000".
std::optional<std::pair<std::string, uint16_t>> splitAddress(const std::string& text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size() ||
        text.find_first_not_of("0123456789", colon + 1) != std::string::npos) {
        return std::nullopt;
    }
    return std::make_pair(text.substr(0, colon), static_cast<uint16_t>(std::stoul(text.substr(colon + 1))));
}

// The service settings are optional here: without them the code page keeps the default that
// EngineSettings gives it. The other fields depend on the options and the platform's data folder
// alone.
EngineSettings engineSettings(const Options& options, const std::optional<ServiceSettings>& service) {
    EngineSettings settings;
    settings.appType = options.appliance ? AppType::LunaroAppliance : AppType::Lunaro;
    settings.receiveFolder = platform::commonAppDataFolder() / "TobrelFile";
    if (service) {
        settings.codePage = service->codePage;
    }
    settings.askVersion = options.v1 ? 1 : 2;
    settings.forceSpeedLimit = options.speedLimit;
    return settings;
}

// A failed load is reported only when `needed` is set, which main does for relay connections,
// since openClient takes the relay markers from these settings. For other connections the failure
// is silent and the tool goes on without them.
std::optional<ServiceSettings> loadServiceSettings(bool needed) {
    try {
        return ServiceSettings::load(ServiceSettings::locate(platform::programFolder()));
    } catch (const Exception& error) {
        if (needed) {
            std::fprintf(stderr, "tobrel-cli: %s\n", error.what());
        }
        return std::nullopt;
    }
}

// ---- the asking side ----

bool isMessage(const WindowMessage& message, uint32_t id) { return message.id == id; }

// A remote child path, written with the separator its parent uses.
std::string remoteChild(const std::string& parent, const std::string& name) {
    // A backslash is chosen only when the parent has one and has no slash: "C:\a" and "b" give
    // "C:\a\b", while "/a", a plain "a" and a mixed "C:\a/b" all continue with a slash.
    const char separator = parent.find('\\') != std::string::npos && parent.find('/') == std::string::npos ? '\\' : '/';
    std::string path = parent;
    // A parent that already ends in a separator gets no second one, so "/" and "a" give "/a". An
    // empty parent does get one, which makes the name a path from the root.
    if (path.empty() || (path.back() != '/' && path.back() != '\\')) {
        path += separator;
    }
    return path + name;
}

// Accepts both separators and ignores those at the end: "/a/b/" gives "/a" and "C:\x" gives "C:".
// A path right below the root gives the root, so "/a" gives "/". A path without a separator, such
// as "a" or "C:\", gives an empty string, which remoteKind treats as having no parent to list.
std::string remoteParent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) {
        trimmed.pop_back();
    }
    const size_t cut = trimmed.find_last_of("/\\");
    if (cut == std::string::npos) {
        return "";
    }
    return cut == 0 ? trimmed.substr(0, 1) : trimmed.substr(0, cut);
}

// The counterpart of remoteParent, with the same trimming: "/a/b/" gives "b", and "C:\" gives
// "C:". For "/" the one separator is kept by the loop and the name after it is empty; remoteKind
// relies on that to recognize the root.
std::string baseName(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) {
        trimmed.pop_back();
    }
    const size_t cut = trimmed.find_last_of("/\\");
    return cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
}

// Turns the engine's requests and messages into plain calls: a method sends through client_, then
// blocks in window_ until the matching answer, the peer's going or a time limit. Answers are
// matched by message id, and for done() by command, not by path, so one request has to be answered
// before the next of its kind is sent. Both references must outlive the object.
class Asker {
public:
    Asker(TcpClient& client, CliWindow& window) : client_(client), window_(window) {}

    std::optional<std::string> listing(const std::string& path) {
        client_.remoteGetCurrentFileList(path);
        const auto answer = window_.await([](const auto& m) { return isMessage(m, WM_REMOTE_LIST); }, kAnswerLimit);
        // No answer in time, a peer that went, a non-zero lParam and a message without a record
        // all come out as the same empty result, so callers can only say that the listing failed.
        // An empty folder is different: its text is "0".
        if (!answer || answer->lParam != 0 || !answer->record) {
            return std::nullopt;
        }
        return answer->requireRecord<TextRecord>().text;
    }

    enum class RemoteKind { File, Folder };

    // What the peer holds at `path`, learnt from the listing of its folder;
    // nothing when it holds nothing there (the peer would take such a path for an
    // empty folder or skip it, and report success).
    std::optional<RemoteKind> remoteKind(const std::string& path) {
        const std::string name = baseName(path);
        std::string parent = remoteParent(path);
        // A root has no folder whose listing could name it: "/" has an empty name and "C:\" an
        // empty parent. Such a path is listed itself, and any answer proves that it is a folder. A
        // bare name such as "a" takes the same way.
        if (name.empty() || parent.empty()) {
            return listing(path) ? std::optional(RemoteKind::Folder) : std::nullopt;
        }
        if (parent.size() == 2 && parent[1] == ':') {
            parent += '\\';  // "C:" alone would be the drive's current folder
        }
        const auto text = listing(parent);
        // If the parent cannot be listed the loop runs over an empty vector, and the path counts
        // as not found.
        for (const std::string& entry : text ? splitList(*text, '*') : std::vector<std::string>{}) {
            const std::vector<std::string> parts = splitList(entry, '|');
            // An entry's fields are parted by '|', with the name first and the kind second. The
            // name must match exactly, including case, and every kind other than "dir" counts as a
            // file.
            if (parts.size() >= 2 && parts[0] == name) {
                return parts[1] == "dir" ? RemoteKind::Folder : RemoteKind::File;
            }
        }
        return std::nullopt;
    }

    // False (after saying so) when one of `paths` names nothing on the peer.
    bool allExist(const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            if (!remoteKind(path)) {
                std::fprintf(stderr, "tobrel-cli: %s: no such file or folder on the peer\n", path.c_str());
                return false;
            }
        }
        return true;
    }

    // Waits for the peer's word on `command` and returns its result code, where callers take 0 as
    // success. A wParam of 0 is accepted for whichever command is waiting. An empty result means
    // no answer came, which is not the same as a refusal.
    std::optional<int64_t> done(int64_t command, std::chrono::seconds limit = kAnswerLimit) {
        const auto answer = window_.await(
            [&](const auto& m) { return isMessage(m, WM_REMOTE_DONE) && (m.wParam == command || m.wParam == 0); },
            limit);
        if (!answer) {
            return std::nullopt;
        }
        return answer->lParam;
    }

    // Entries that continue what LOCALDIR already holds: each remote file "APPEND"
    // from the local size, each empty remote folder as a folder.
    bool appendEntries(const std::string& remote, const fs::path& local, std::vector<std::string>& entries) {
        // A folder that cannot be listed, at whatever depth, stops the whole walk. `entries` may
        // then be partly filled, and get gives up without using it.
        const auto text = listing(remote);
        if (!text) {
            return false;
        }
        bool any = false;
        if (*text != "0") {
            for (const std::string& entry : splitList(*text, '*')) {
                const std::vector<std::string> parts = splitList(entry, '|');
                if (parts.size() < 2) {
                    continue;
                }
                // Set for subfolders as well as files, so a folder is added by itself only when
                // nothing was found in it. With a remote "/r" that holds a.txt, of which 100 bytes
                // are here, and an empty folder sub, the entries are "/r/a.txt*APPEND*100" and
                // "/r/sub*NORMAL".
                any = true;
                const std::string child = remoteChild(remote, parts[0]);
                if (parts[1] == "dir") {
                    if (!appendEntries(child, local / parts[0], entries)) {
                        return false;
                    }
                } else {
                    // The error code form of file_size does not throw when the local file is
                    // absent. That case is expected and selects "*NORMAL" in place of a size to
                    // continue from.
                    std::error_code error;
                    const auto size = fs::file_size(local / parts[0], error);
                    entries.push_back(child + (error ? "*NORMAL" : "*APPEND*" + std::to_string(size)));
                }
            }
        }
        if (!any) {
            entries.push_back(remote + "*NORMAL");
        }
        return true;
    }

    // Works in two stages: each entry goes to the client with `false`, then one last call with
    // `true` names the target and source folders, and only after that does it wait. The return
    // value is the tool's exit code.
    int get(const std::vector<std::string>& remotes, const std::string& localDir, bool append) {
        const std::string base = remoteParent(remotes.front());
        for (const std::string& remote : remotes) {
            // The last call carries a single source folder for all entries, so every path must
            // have the same parent. The comparison is by text: "/a/x" and "/a/y/" agree, "/a/x"
            // and "\a\y" do not.
            if (remoteParent(remote) != base) {
                std::fprintf(stderr, "tobrel-cli: get takes paths of one remote folder\n");
                return kUsage;
            }
            const auto kind = remoteKind(remote);
            if (!kind) {
                std::fprintf(stderr, "tobrel-cli: %s: no such file or folder on the peer\n", remote.c_str());
                return kFailed;
            }
            std::vector<std::string> entries;
            if (!append) {
                entries.push_back(remote + "*NORMAL");
            } else {
                // The name the item has or will get below LOCALDIR; its size there decides where
                // the transfer continues. For "/r/a.txt" and "/home/u" that is "/home/u/a.txt".
                const fs::path local = fs::path(localDir) / baseName(remote);
                if (kind == RemoteKind::Folder) {
                    if (!appendEntries(remote, local, entries)) {
                        std::fprintf(stderr, "tobrel-cli: cannot list %s\n", remote.c_str());
                        return kFailed;
                    }
                } else {
                    std::error_code error;
                    const auto size = fs::file_size(local, error);
                    entries.push_back(remote + (error ? "*NORMAL" : "*APPEND*" + std::to_string(size)));
                }
            }
            for (const std::string& entry : entries) {
                client_.remoteGetFiles(entry, "", false);
            }
        }
        fs::create_directories(localDir);
        client_.remoteGetFiles(localDir, base, true);
        const auto finished =
            window_.await([](const auto& m) { return isMessage(m, WM_DOWNLOAD_DONE); }, kTransferLimit);
        if (!finished) {
            std::fprintf(stderr, "tobrel-cli: the connection ended before the download did\n");
            return kFailed;
        }
        // Here lParam is a count of items, not an error code, and the transfer as a whole has
        // ended. Hence the separate exit code for an incomplete result.
        if (finished->lParam != 0) {
            std::fprintf(stderr,
                         "tobrel-cli: %" PRId64
                         " item(s) did not arrive (refused, stopped or not stored; "
                         "--verbose tells which)\n",
                         finished->lParam);
            return kIncomplete;
        }
        return kOk;
    }

    int put(const std::vector<std::string>& locals, const std::string& remoteDir, bool append) {
        // The paths arrive absolute and without a slash at the end, as runCommand prepares them.
        // With a trailing slash parent_path() would return the folder itself, "/a/b" for "/a/b/",
        // and the comparison below would go wrong.
        const std::string base = fs::path(locals.front()).lexically_normal().parent_path().string();
        // All paths are checked before the first one is handed to the client, so a missing file or
        // a stray folder ends the command with nothing queued.
        for (const std::string& local : locals) {
            const fs::path path = fs::path(local).lexically_normal();
            if (path.parent_path().string() != base) {
                std::fprintf(stderr, "tobrel-cli: put takes paths of one local folder\n");
                return kUsage;
            }
            if (!platform::fileStatus(path)) {
                std::fprintf(stderr, "tobrel-cli: %s: no such file or folder\n", path.c_str());
                return kFailed;
            }
        }
        for (const std::string& local : locals) {
            addPutEntries(fs::path(local).lexically_normal(), append);
        }
        // The closing call, as in get: the entries went in with `false` and empty folders, and
        // this one with `true` gives the common local folder and the remote target.
        client_.remoteSendFiles(base, remoteDir, true);
        const auto result = done(kSendFilesList, kTransferLimit);
        if (!result) {
            std::fprintf(stderr, "tobrel-cli: the connection ended before the upload did\n");
            return kFailed;
        }
        if (*result != 0) {
            std::fprintf(stderr, "tobrel-cli: the upload stopped before every file went through\n");
            return kIncomplete;
        }
        return kOk;
    }

    // Without --append a folder is one entry, given whole. With it the folder is walked, so that
    // each file can carry its own size: a 10-byte /a/f becomes "/a/f*APPEND*10". If the size
    // cannot be read, the entry falls back to "*NORMAL".
    void addPutEntries(const fs::path& path, bool append) {
        std::error_code error;
        if (!append || !fs::is_directory(path, error)) {
            const auto size = fs::file_size(path, error);
            client_.remoteSendFiles(path.string() + (append && !error ? "*APPEND*" + std::to_string(size) : "*NORMAL"),
                                    "", false);
            return;
        }
        bool any = false;
        for (const auto& entry : fs::directory_iterator(path, error)) {
            any = true;
            addPutEntries(entry.path(), append);
        }
        // An empty folder has no file to stand for it, so it is added by itself. A folder that
        // cannot be opened ends up here too, because the iterator is then at its end from the
        // start.
        if (!any) {
            client_.remoteSendFiles(path.string() + "*NORMAL", "", false);
        }
    }

private:
    TcpClient& client_;
    CliWindow& window_;
};

// "/..." on a POSIX peer, "C:\..." on a Windows one.
bool isFullRemotePath(const std::string& path) {
    // A drive needs its separator: "C:\" and "C:/x" pass, while "C:" and "C:x" do not, since
    // Windows reads those relative to the drive's current folder.
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
           (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'));
}

int printDrives(const WindowMessage& answer) {
    if (answer.lParam != 0 || !answer.record) {
        std::fprintf(stderr, "tobrel-cli: the peer has no drives to show\n");
        return kFailed;
    }
    for (const std::string& entry : splitList(answer.requireRecord<TextRecord>().text, '*')) {
        std::printf("%s\n", entry.c_str());
    }
    return kOk;
}

// Each branch tests the command together with its number of arguments, so "ls" with two paths
// matches nothing and falls through to the usage text at the end. `drives` is the answer ask has
// already received; the drives command prints it and sends no request of its own.
int runCommand(const Options& options, TcpClient& client, CliWindow& window, const WindowMessage& drives) {
    const std::string& command = options.words.front();
    const std::vector<std::string> args(options.words.begin() + 1, options.words.end());
    Asker asker(client, window);
    // The peer's Result: 0 done, else refused (for mkdir the peer's system error code).
    auto finish = [&](std::optional<int64_t> result, const std::string& refused) {
        if (!result) {
            std::fprintf(stderr, "tobrel-cli: no answer from the peer\n");
            return static_cast<int>(kFailed);
        }
        if (*result != 0) {
            std::fprintf(stderr, "tobrel-cli: %s (result %" PRId64 ")\n", refused.c_str(), *result);
            return static_cast<int>(kFailed);
        }
        return static_cast<int>(kOk);
    };
    if (command == "drives" && args.empty()) {
        return printDrives(drives);
    }
    if (command == "ls" && args.size() == 1) {
        const auto text = asker.listing(args[0]);
        if (!text) {
            std::fprintf(stderr, "tobrel-cli: cannot list %s\n", args[0].c_str());
            return kFailed;
        }
        // "0" is how an empty folder is listed. It prints nothing and still counts as success.
        if (*text != "0") {
            for (const std::string& entry : splitList(*text, '*')) {
                std::printf("%s\n", entry.c_str());
            }
        }
        return kOk;
    }
    // The engine takes local paths in full.
    auto absolute = [](const std::string& path) {
        // lexically_normal() keeps a slash at the end, so it is taken off here: "dir/../b/" in
        // /home/u becomes "/home/u/b". A lone "/" stays as it is.
        std::string text = fs::absolute(path).lexically_normal().string();
        while (text.size() > 1 && text.back() == '/') {
            text.pop_back();
        }
        return text;
    };
    if (command == "get" && args.size() >= 2) {
        return asker.get({args.begin(), args.end() - 1}, absolute(args.back()), options.append);
    }
    // Has to come before the general put branch, which does not look at the remote path again.
    if (command == "put" && args.size() >= 2 && !isFullRemotePath(args.back())) {
        std::fprintf(stderr, "tobrel-cli: the peer takes files only into a full path, not %s\n", args.back().c_str());
        return kUsage;
    }
    if (command == "put" && args.size() >= 2) {
        std::vector<std::string> locals;
        std::transform(args.begin(), args.end() - 1, std::back_inserter(locals), absolute);
        return asker.put(locals, args.back(), options.append);
    }
    if (command == "rm" && !args.empty()) {
        // Every path is looked up before the first delete request, so one mistyped name means that
        // nothing is deleted.
        if (!asker.allExist(args)) {
            return kFailed;
        }
        for (const std::string& path : args) {
            client.remoteDelete(path);
        }
        // The empty path closes the list. There is one wait for the whole list, so a refusal does
        // not tell which path it was about.
        client.remoteDelete("");
        return finish(asker.done(kDelete), "the peer could not delete every path");
    }
    if (command == "mv" && args.size() == 2) {
        if (!asker.allExist({args[0]})) {
            return kFailed;
        }
        client.remoteRename(args[0], args[1]);
        return finish(asker.done(kRename), "the peer could not rename " + args[0] + " to " + args[1]);
    }
    // protocol() is tested before it is followed. The version is known by now, because ask has
    // waited for the first answer before it calls this.
    if (command == "mkdir" && args.size() == 1 && client.protocol() && client.protocol()->version() == 1) {
        std::fprintf(stderr, "tobrel-cli: a peer speaking version 1 makes no folders\n");
        return kFailed;
    }
    if (command == "mkdir" && args.size() == 1) {
        client.remoteMakeFolder(args[0]);
        return finish(asker.done(kMakeFolder), "the peer could not make the folder " + args[0]);
    }
    usage(stderr);
    return kUsage;
}

// Returns a connected client, or null after printing the reason, so callers only choose the exit
// code. The client keeps reporting to `window`, which must therefore outlive it. For a relay
// `service` must hold a value: it is used unchecked, and main has made sure of it.
std::unique_ptr<TcpClient> openClient(const Options& options, const EngineSettings& settings,
                                      const std::optional<ServiceSettings>& service, CliWindow& window) {
    const auto address = splitAddress(options.connect);
    if (!address) {
        std::fprintf(stderr, "tobrel-cli: HOST:PORT expected, not %s\n", options.connect.c_str());
        return nullptr;
    }
    const bool relay = !options.relayId.empty();
    auto client = std::make_unique<TcpClient>(window, relay ? ClientRole::Relay : ClientRole::Direct, address->first,
                                              address->second, settings);
    if (!client->isConnected()) {
        std::fprintf(stderr, "tobrel-cli: cannot connect to %s\n", options.connect.c_str());
        return nullptr;
    }
    if (relay) {
        client->relayServerConnect(service->markers, paddedId(options.relayId));
    }
    return client;
}

// The default action of SIGUSR1 ends the process, so endSignals is set up before anything that can
// raise it. The window is declared before the server or client, which are thus destroyed first and
// never left with a dead window.
int serve(const Options& options, const EngineSettings& settings, const std::optional<ServiceSettings>& service) {
    // SIGUSR1: the peer went (see onPeerGone).
    const platform::EndSignals endSignals({SIGUSR1});
    CliWindow window(options.quiet, options.verbose);
    // With --listen and no --once the handler stays unset, so one peer's going does not end the
    // wait and the server remains up. It has to be set before the engine starts, since take()
    // reads it on an engine thread.
    if (options.once || !options.listen) {
        window.onPeerGone = [] { ::kill(::getpid(), SIGUSR1); };
    }
    if (options.listen) {
        TcpServer server(
            window, *options.listen, settings,
            [](const std::string& reason) { Log::write("connection ended: %s", reason.c_str()); }, options.bind);
        std::printf("listening %u\n", server.port());
        // Output to a pipe is buffered, so without the flush a script that waits for this line
        // would not see it while the tool runs.
        std::fflush(stdout);
        endSignals.wait();
        return kOk;
    }
    const auto client = openClient(options, settings, service, window);
    if (!client) {
        return kFailed;
    }
    if (!options.relayId.empty()) {
        client->remoteGetDrives();
    }
    std::printf("connected\n");
    std::fflush(stdout);
    endSignals.wait();
    return kOk;
}

// Runs one command over one connection. The window is declared before the client for the same
// reason as in serve: the client refers to it until it is destroyed.
int ask(const Options& options, const EngineSettings& settings, const std::optional<ServiceSettings>& service) {
    CliWindow window(options.quiet, options.verbose);
    const auto client = openClient(options, settings, service, window);
    if (!client) {
        return kFailed;
    }
    if (!options.relayId.empty()) {
        client->remoteGetDrives();
    }
    // The first answer (to the drive request every connection starts with) tells the version.
    const auto drives = window.await([](const auto& m) { return isMessage(m, WM_REMOTE_DRIVES); }, kAnswerLimit);
    if (!drives) {
        std::fprintf(stderr, "tobrel-cli: the peer did not answer\n");
        return kFailed;
    }
    const int result = runCommand(options, *client, window, *drives);
    // A success is turned into a failure if the peer has gone by now, even when the command got
    // its answer. Other results keep their code, so an incomplete transfer still returns 2.
    if (window.peerGone() && result == kOk) {
        std::fprintf(stderr, "tobrel-cli: the peer went away\n");
        return kFailed;
    }
    return result;
}

}  // namespace
}  // namespace rurovaz::tobrel::cli

int main(int argc, char** argv) {
    using namespace rurovaz::tobrel::cli;
    rurovaz::Log::setPrefix("tobrel-cli : ");
    if (asksForHelp(argc, argv)) {
        usage(stdout);
        return kOk;
    }
    const auto options = parseOptions(argc, argv);
    if (!options) {
        usage(stderr);
        return kUsage;
    }
    rurovaz::Log::setConsoleOutput(options->verbose);
    const auto service = loadServiceSettings(!options->relayId.empty());
    // The reason has already been printed by loadServiceSettings. Stopping here is what allows
    // openClient to use the settings unchecked for a relay.
    if (!options->relayId.empty() && !service) {
        return kFailed;
    }
    const auto settings = engineSettings(*options, service);
    // Engine failures that arrive as exceptions, whether from connecting or from a command, end as
    // one line on standard error and exit code 1.
    try {
        return options->words.front() == "serve" ? serve(*options, settings, service)
                                                 : ask(*options, settings, service);
    } catch (const rurovaz::Exception& error) {
        std::fprintf(stderr, "tobrel-cli: %s\n", error.what());
        return kFailed;
    }
}
