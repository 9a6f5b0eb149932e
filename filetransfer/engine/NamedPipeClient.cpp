#include "filetransfer/engine/NamedPipeClient.h"

#include <cerrno>

#include "common/core/Log.h"
#include "common/text/CodePage.h"
#include "platform/ipc/IpcError.h"

namespace rurovaz::tobrel {

NamedPipeClient::NamedPipeClient(std::string pipeName, std::string codePage)
    : pipeName_(std::move(pipeName)), codePage_(std::move(codePage)) {}

NamedPipeClient::~NamedPipeClient() {
    disconnect();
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

std::string NamedPipeClient::block(const std::string& legacyText) {
    std::string bytes = legacyText.substr(0, kBlockSize - 1);
    bytes.resize(kBlockSize, '\0');
    return bytes;
}

bool NamedPipeClient::connect(const std::string& clientMessage) {
    if (connected_) {
        return false;
    }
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
        const std::string bytes = block(codepage::toLegacy(message, codePage_));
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
    std::string bytes(kBlockSize, '\0');
    for (;;) {
        size_t filled = 0;
        int errorCode = 0;
        try {
            while (filled < kBlockSize) {
                const size_t got = pipe_->read(bytes.data() + filled, kBlockSize - filled);
                if (got == 0) {
                    errorCode = EPIPE;
                    break;
                }
                filled += got;
            }
        } catch (const platform::IpcError& error) {
            errorCode = error.errorNumber();
        }
        if (errorCode != 0) {
            if (connected_.exchange(false) && onError) {
                onError(errorCode, "Connection closed!");
            }
            return;
        }
        std::string text = bytes.substr(0, bytes.find('\0'));
        try {
            text = codepage::fromLegacy(text, codePage_);
        } catch (const Exception& error) {
            Log::write("pipe block is not in %s: %s", codePage_.c_str(), error.what());
        }
        if (onReadFromServer) {
            onReadFromServer(text);
        }
        if (!connected_) {
            return;
        }
    }
}

void NamedPipeClient::disconnect() {
    if (!connected_.exchange(false)) {
        return;
    }
    if (onDisconnected) {
        onDisconnected();
    }
    pipe_->stop();
    if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) {
        reader_.join();
        pipe_.reset();  // closing our end is what tells the server
    }
}

}  // namespace rurovaz::tobrel
