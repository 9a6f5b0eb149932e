// The other process of the inter-process tests. Its first argument says what to
// be; it reports what it sees as lines on stdout, which the tests read.
//   pipe-server NAME           answers every message "M" with "answer:M"
//   pipe-client NAME MSG...    sends each message, prints each reply
//   mailslot-reader NAME       prints each record's size and what it is made of
//   window CLASS TITLE         prints each request; stdin: "release", "title T"
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "common/core/Clock.h"
#include "common/core/StringStorage.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/Mailslot.h"
#include "platform/ipc/NamedPipe.h"
#include "platform/ipc/WindowEndpoint.h"

namespace rurovaz::platform {
namespace {

// A command that the window handler holds until "release" arrives on stdin.
constexpr uint32_t kHeldCommand = 7777;

// One whole line per write, so that lines from several threads never mix.
void say(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
}

std::string textOf(const char* buffer, size_t size) { return std::string(buffer, strnlen(buffer, size)); }

int pipeServer(const std::string& name) {
    PipeServer server(name);
    say("ready");
    while (server.waitForClient()) {
        say("client");
        char buffer[512];
        while (const size_t size = server.read(buffer, sizeof(buffer))) {
            const std::string message = textOf(buffer, size);
            say("got " + message);
            const std::string answer = "answer:" + message;
            server.write(answer.c_str(), answer.size() + 1);
        }
        say("client ended");
    }
    return 0;
}

int pipeClient(const std::string& name, const std::vector<std::string>& messages) {
    try {
        PipeClient client(name);
        for (const std::string& message : messages) {
            client.write(message.c_str(), message.size() + 1);
            char buffer[512];
            const size_t size = client.read(buffer, sizeof(buffer));
            say("reply " + textOf(buffer, size));
        }
    } catch (const IpcError& e) {
        say(StringStorage::format("failed %d", e.errorNumber()).str());
        return 1;
    }
    say("done");
    return 0;
}

int mailslotReader(const std::string& name) {
    MailslotReader reader(name);
    say("ready");
    std::vector<char> buffer(64 * 1024);
    while (const std::optional<size_t> size = reader.read(buffer.data(), buffer.size())) {
        bool uniform = true;
        for (size_t i = 1; i < *size; ++i) {
            uniform = uniform && buffer[i] == buffer[0];
        }
        say(StringStorage::format("record %zu %c %s", *size, *size > 0 ? buffer[0] : '-', uniform ? "uniform" : "mixed")
                .str());
    }
    return 0;
}

class RecordingHandler : public WindowHandler {
public:
    void release() { held_.set(); }

    void onCommand(uint32_t id) override {
        say("command " + std::to_string(id));
        if (id == kHeldCommand) {
            held_.wait();
            say("released");
        }
    }
    void onUserMessage(uint32_t message, int64_t parameter) override {
        say("user " + std::to_string(message) + " " + std::to_string(parameter));
    }
    // Answers with the number that the data holds as text.
    int64_t onCopyData(uint32_t tag, std::span<const uint8_t> data) override {
        const std::string text(data.begin(), data.end());
        say("copydata " + std::to_string(tag) + " " + text);
        return std::strtoll(text.c_str(), nullptr, 10);
    }
    void onBringToFront() override { say("front"); }
    void onClose() override { say("close"); }

private:
    Event held_;
};

int window(const std::string& className, const std::string& title) {
    RecordingHandler handler;
    WindowEndpoint endpoint(className, title, handler);
    say("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "release") {
            handler.release();
        } else if (line.starts_with("title ")) {
            endpoint.setTitle(line.substr(6));
            say("title set");
        }
    }
    return 0;
}

int run(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "pipe-server") {
        return pipeServer(args[1]);
    }
    if (args.size() >= 2 && args[0] == "pipe-client") {
        return pipeClient(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    }
    if (args.size() == 2 && args[0] == "mailslot-reader") {
        return mailslotReader(args[1]);
    }
    if (args.size() == 3 && args[0] == "window") {
        return window(args[1], args[2]);
    }
    std::fprintf(stderr, "usage: ipc_peer pipe-server|pipe-client|mailslot-reader|window ...\n");
    return 2;
}

}  // namespace
}  // namespace rurovaz::platform

int main(int argc, char** argv) {
    try {
        return rurovaz::platform::run(argc, argv);
    } catch (const std::exception& e) {
        rurovaz::platform::say(std::string("error ") + e.what());
        return 1;
    }
}
