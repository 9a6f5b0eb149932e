#pragma once

#include "filetransfer/engine/TcpCommonObject.h"

namespace rurovaz::tobrel {

// Version 2: numbers as 9 bytes, texts as zlib-compressed UTF-8 blobs behind a
// 9-byte prefix (length, kind).
class TcpObjectVer2 final : public TcpCommonObject {
public:
    using TcpCommonObject::TcpCommonObject;
    uint16_t version() const override { return 2; }

protected:
    void writeText(Connection& connection, std::string_view text) override;
    std::string readText(Connection& connection) override;
    void writeNumber(Connection& connection, int64_t value) override;
    int64_t readNumber(Connection& connection) override;
    void writePackedText(Connection& connection, std::string_view text) override { writeText(connection, text); }
    std::string readPackedText(Connection& connection) override { return readText(connection); }
    void serveGetCurrent(Connection& connection, PacketHeader& answer, const std::string& path) override;
    void serveGetDrives(Connection& connection, PacketHeader& answer) override;
    void takeGetCurrent(Connection& connection, const PacketHeader& packet) override;
    void takeGetDrives(Connection& connection, const PacketHeader& packet) override;
    bool servesFileCommands() const override { return true; }

private:
    // The blob's bytes and its kind; the length is bounded before anything is allocated.
    std::string readData(Connection& connection, uint8_t& kind);
    void answerWithText(Connection& connection, PacketHeader& answer, std::string_view text);
};

}  // namespace rurovaz::tobrel
