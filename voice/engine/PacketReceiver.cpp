#include "voice/engine/PacketReceiver.h"

#include "common/core/Log.h"

namespace rurovaz::ambrix {

const PacketReceiver::Texts PacketReceiver::kClientTexts{"FIndyTCPClient.ReadBytes 1 : ",
                                                         nullptr,
                                                         "Ping Receive",
                                                         "Unknown Junk Packet : ",
                                                         "FIndyTCPClient.ReadBytes 2 : ",
                                                         "FSoundPlayer not Assigned",
                                                         "FSoundPlayer Error 1 : "};

const PacketReceiver::Texts PacketReceiver::kServerTexts{
    "Server : FSocket.ReadBytes 1 : ", "Server : Packet Receive",         "Server : Ping Receive",
    "Server : Unknown Junk Packet : ", "Server : FSocket.ReadBytes 2 : ", "Server : FSoundPlayer not Assigned",
    "Server : FSoundPlayer Error 1 : "};

std::optional<StreamFault> PacketReceiver::receiveOne() {
    std::array<uint8_t, kLengthSize> header{};
    try {
        stream_.readExact(header.data(), header.size());
    } catch (const StreamError& e) {
        Log::write("%s%s", texts_.lengthFailure, e.what());
        return e.fault();
    }
    if (texts_.lengthRead != nullptr) {
        Log::write("%s", texts_.lengthRead);
    }
    const int32_t length = decodeLength(header);
    if (length == 0) {
        Log::write("%s", texts_.keepAlive);
        return std::nullopt;
    }
    if (!isPacketLength(length)) {
        Log::write("%s%d", texts_.junk, length);
        return std::nullopt;
    }
    try {
        stream_.readExact(body_.data(), static_cast<size_t>(length));
    } catch (const StreamError& e) {
        Log::write("%s%s", texts_.bodyFailure, e.what());
        return e.fault();
    }
    if (player_ == nullptr) {
        Log::write("%s", texts_.noPlayer);
        return std::nullopt;
    }
    try {
        player_->writeBuffer(body_.data(), static_cast<size_t>(length));
    } catch (const Exception& e) {
        Log::write("%s%s", texts_.playerFailure, e.what());
    }
    return std::nullopt;
}

}  // namespace rurovaz::ambrix
