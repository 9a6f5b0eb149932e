// A stand-in for the viewer in the launcher's tests: it talks on the launcher
// pipe the way a viewer does, line by line as the test tells it on stdin.
//
//   launcher_fake_viewer pipe NAME       opens the pipe "NAME"
//   launcher_fake_viewer handover FILE   reads the hand-over file, prints "args TEXT",
//                                        opens the pipe its "pipe" item names
//   launcher_fake_viewer                 as the launcher starts a viewer: reads and deletes
//                                        the hand-over file of the data folder, checks in
//                                        with its ID and exits 0 when accepted
// Then, for the first two, per stdin line: "send TEXT" writes TEXT and its terminating zero and
// prints "sent"; "read" prints "reply TEXT" for one read or "closed"; "quit" ends.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "common/cipher/HandOverFile.h"
#include "common/contracts/HandOverPlace.h"
#include "common/contracts/LauncherPipe.h"
#include "common/contracts/ViewerArgumentKeys.h"
#include "common/settings/ServiceSettings.h"
#include "common/text/ArgumentText.h"
#include "platform/ipc/NamedPipe.h"
#include "platform/system/Folders.h"
#include "platform/system/ProgramFolder.h"

using namespace rurovaz;

namespace {

void say(const std::string& line) { std::cout << line << std::endl; }

std::string pipeIdOf(const std::string& argumentText) {
    return ArgumentText::find(argumentText, argument_key::kPipe.name).value_or("");
}

}  // namespace

// What a started viewer does first: its arguments from the hand-over file,
// then the check-in on the launcher's pipe.
int checkInAsStarted() {
    const ServiceSettings settings = ServiceSettings::load(ServiceSettings::locate(platform::programFolder()));
    const auto file = hand_over::placeIn(platform::commonAppDataFolder());
    const std::string text = HandOverFile(file, settings.cipher).read();
    std::filesystem::remove(file);
    const std::string id = ArgumentText::find(text, argument_key::kQoraId.name)
                               .value_or(ArgumentText::find(text, argument_key::kRelay.name).value_or(""));
    platform::PipeClient pipe(launcher_pipe::pipeName(pipeIdOf(text)));
    const std::string checkIn = launcher_pipe::checkInMessage(id);
    pipe.write(checkIn.data(), checkIn.size());
    char reply[launcher_pipe::kReplyLimit] = {};
    const size_t got = pipe.read(reply, sizeof reply);
    return got > 0 && !launcher_pipe::isRefusal(std::string_view(reply, got)) ? 0 : 3;
}

int main(int argc, char** argv) {
    if (argc == 1) {
        try {
            return checkInAsStarted();
        } catch (const std::exception& e) {
            std::cerr << "fake viewer: " << e.what() << std::endl;
            return 1;
        }
    }
    if (argc != 3) {
        say("usage: launcher_fake_viewer pipe NAME | handover FILE");
        return 2;
    }
    const std::string mode = argv[1];
    std::string pipeName = argv[2];
    try {
        if (mode == "handover") {
            const ServiceSettings settings = ServiceSettings::load(ServiceSettings::locate(platform::programFolder()));
            const std::string text = HandOverFile(argv[2], settings.cipher).read();
            say("args " + text);
            pipeName = launcher_pipe::pipeName(pipeIdOf(text));
        }
        platform::PipeClient pipe(pipeName);
        say("open");
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.rfind("send ", 0) == 0) {
                const std::string text = line.substr(5);
                pipe.write(text.c_str(), text.size() + 1);
                say("sent");
            } else if (line == "read") {
                char buffer[513] = {};
                const size_t n = pipe.read(buffer, 512);
                say(n == 0 ? std::string("closed") : "reply " + std::string(buffer));
            } else if (line == "quit") {
                return 0;
            }
        }
    } catch (const std::exception& e) {
        say(std::string("error ") + e.what());
        return 1;
    }
    return 0;
}
