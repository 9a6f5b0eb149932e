#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace rurovaz::launcher {

// The process names of the remote PC as the main server pushed them
// ("ProcessList" with "count" and "p0", "p1", ...). A new list is appended to
// what is stored; only a refresh clears it. Guarded, because the connection
// thread stores while the window thread reads and clears.
class RemoteProcessList {
public:
    // Names are cut to this many characters.
    static constexpr size_t kMaxNameLength = 127;
    // A "count" beyond this is taken as this: no frame can carry more items.
    static constexpr int kMaxCount = 1024;

    // Appends the names of one "ProcessList" command body; items that are
    // missing from the body are skipped.
    void store(std::string_view body);
    void clear();
    std::vector<std::string> names() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
};

}  // namespace rurovaz::launcher
