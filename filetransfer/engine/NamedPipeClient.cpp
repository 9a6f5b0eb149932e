/*
 * Keeps one pipe connection to a server: connect() opens it, sends a first message and starts a
 * thread that splits what arrives into texts and hands them to onReadFromServer. Callbacks
 * therefore run on that thread too and should be set before connect(). Whoever switches connected_
 * from true to false reports the end, so a connection closes with either onDisconnected or the
 * reader's onError, not both.
 */
#include "filetransfer/engine/NamedPipeClient.h"

#include <cerrno>

#include "common/contracts/ViewerPipe.h"
#include "common/core/Log.h"
#include "common/text/CodePage.h"
#include "platform/ipc/IpcError.h"

namespace rurovaz::tobrel {

NamedPipeClient::NamedPipeClient(std::string pipeName, std::string codePage)
    : pipeName_(std::move(pipeName)), codePage_(std::move(codePage)) {}

NamedPipeClient::~NamedPipeClient() {
    disconnect();
    // When the server closed first, disconnect() returns early and the finished thread is still
    // joinable; destroying it like that would end the program. A thread cannot join itself, hence
    // the detach.
    if (reader_.joinable()) {
        if (reader_.get_id() == std::this_thread::get_id()) {
            reader_.detach();
        } else {
            reader_.join();
        }
    }
}

void NamedPipeClient::setPipeName(const std::string& name) {
    if (name != pipeName_) {
        disconnect();
        pipeName_ = name;
    }
}

bool NamedPipeClient::connect(const std::string& clientMessage) {
    if (connected_) {
        return false;
    }
    // A reader that ended by itself still has to be joined, as assigning to a joinable std::thread
    // terminates the program.
    if (reader_.joinable()) {
        reader_.join();
    }
    try {
        pipe_ = std::make_unique<platform::PipeClient>(pipeName_);
    } catch (const platform::IpcError& error) {
        if (onError) {
            onError(error.errorNumber(), localPipeName() + " can not found! 1");
        }
        return false;
    }
    // Set before the first message because sendToServer() refuses while it is false. The reader
    // starts afterwards, so no answer is delivered before that message was tried.
    connected_ = true;
    sendToServer(clientMessage);
    reader_ = std::thread([this] { readLoop(); });
    if (onConnected) {
        onConnected();
    }
    return true;
}

bool NamedPipeClient::sendToServer(const std::string& message) {
    if (!connected_) {
        return false;
    }
    try {
        const std::string bytes = viewer_pipe::moduleBlock(codepage::toLegacy(message, codePage_));
        // Keeps blocks sent from different threads from mixing in the pipe.
        std::lock_guard guard(writeMutex_);
        pipe_->write(bytes.data(), bytes.size());
        return true;
    } catch (const Exception& error) {
        if (onError) {
            onError(EIO, error.what());
        }
        return false;
    }
}

void NamedPipeClient::readLoop() {
    std::string bytes(viewer_pipe::kBlockSize, '\0');
    viewer_pipe::TextSplitter texts;
    for (;;) {
        size_t got = 0;
        int errorCode = 0;
        try {
            got = pipe_->read(bytes.data(), bytes.size());
            // A read of 0 bytes is the server's end closing; giving it an error number lets it
            // share the path below.
            errorCode = got == 0 ? EPIPE : 0;
        } catch (const platform::IpcError& error) {
            errorCode = error.errorNumber();
        }
        if (errorCode != 0) {
            if (connected_.exchange(false) && onError) {
                onError(errorCode, "Connection closed!");
            }
            return;
        }
        for (const std::string& legacyText : texts.feed(std::string_view(bytes.data(), got))) {
            deliver(legacyText);
            // The callback may have disconnected; the remaining texts of this block are then
            // dropped.
            if (!connected_) {
                return;
            }
        }
    }
}

void NamedPipeClient::deliver(const std::string& legacyText) {
    // Text that does not convert is passed on with its bytes unchanged.
    std::string text = legacyText;
    try {
        text = codepage::fromLegacy(legacyText, codePage_);
    } catch (const Exception& error) {
        Log::write("pipe block is not in %s: %s", codePage_.c_str(), error.what());
    }
    if (onReadFromServer) {
        onReadFromServer(text);
    }
}

void NamedPipeClient::disconnect() {
    if (!connected_.exchange(false)) {
        return;
    }
    if (onDisconnected) {
        onDisconnected();
    }
    // The flag is already false here, so the reader this wakes ends without reporting an error.
    pipe_->stop();
    // Called from a callback on the reader's own thread, this leaves the join to the next
    // connect() or the destructor, and the pipe object stays until then.
    if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) {
        reader_.join();
        pipe_.reset();  // closing our end is what tells the server
    }
}

}  // namespace rurovaz::tobrel
