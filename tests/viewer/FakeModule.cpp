// Stands in for the viewer's modules in a test program folder, copied there as "Tobrel" or "Ambrix". It writes
// "<its name>.record" beside itself: one "arg <word>" line per argument and, when it is the file module, the
// "reply <text>" that the viewer's pipe gave to "checkFileTransfer" before it answered "successFileTransfer".
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/contracts/ViewerPipe.h"
#include "platform/ipc/NamedPipe.h"
#include "platform/system/ProgramFolder.h"

namespace {

std::string fetchArguments(const std::string& pipeName) {
    rurovaz::platform::PipeClient pipe("\\\\.\\pipe\\" + pipeName);
    const std::string ask = rurovaz::viewer_pipe::moduleBlock(rurovaz::viewer_pipe::kAskArguments);
    pipe.write(ask.data(), ask.size());
    rurovaz::viewer_pipe::TextSplitter texts;
    char buffer[256];
    for (;;) {
        const size_t got = pipe.read(buffer, sizeof buffer);
        if (got == 0) {
            return "(pipe closed)";
        }
        const std::vector<std::string> done = texts.feed(std::string_view(buffer, got));
        if (!done.empty()) {
            const std::string taken = rurovaz::viewer_pipe::moduleBlock(rurovaz::viewer_pipe::kArgumentsTaken);
            pipe.write(taken.data(), taken.size());
            return done.front();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::string record;
    for (int i = 1; i < argc; ++i) {
        record += "arg " + std::string(argv[i]) + "\n";
    }
    if (self.filename() == "Tobrel" && argc == 2) {
        try {
            record += "reply " + fetchArguments(argv[1]) + "\n";
        } catch (const std::exception& e) {
            record += "error " + std::string(e.what()) + "\n";
        }
    }
    // Written whole under another name first, so a reader never sees half of it.
    const std::filesystem::path folder = rurovaz::platform::programFolder();
    const std::filesystem::path partial = folder / (self.filename().string() + ".partial");
    std::ofstream(partial) << record;
    std::error_code failed;  // a test that has ended already took the folder away: nobody is left to read it
    std::filesystem::rename(partial, folder / (self.filename().string() + ".record"), failed);
    return failed ? 1 : 0;
}
