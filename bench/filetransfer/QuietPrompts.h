#pragma once

#include "filetransfer/ui/WindowPrompts.h"

namespace rurovaz::tobrel {

// The window's questions answered without a box: no to every confirmation, `answer` to every conflict.
class QuietPrompts final : public WindowPrompts {
public:
    explicit QuietPrompts(FileExistsResult answer) : answer_(answer) {}

    void warning(const QString&, const QString&) override {}
    void information(const QString&, const QString&) override {}
    void error(const QString&, const QString&) override {}
    bool confirm(const QString&, const QString&, bool) override { return false; }
    FileExistsResult fileExists(const FileExistsQuestion&) override { return answer_; }

private:
    const FileExistsResult answer_;
};

}  // namespace rurovaz::tobrel
