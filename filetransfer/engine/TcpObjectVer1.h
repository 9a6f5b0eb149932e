#pragma once

#include "filetransfer/engine/TcpCommonObject.h"

namespace rurovaz::tobrel {

// Version 1: texts as UTF-16LE lines ending in CR LF, numbers as lines of
// digits, lists and listings as zlib-compressed UTF-16LE. Does not serve 100 and 115.
class TcpObjectVer1 final : public TcpCommonObject {
public:
    using TcpCommonObject::TcpCommonObject;
    uint16_t version() const override { return 1; }

protected:
    void writeText(Connection& connection, std::string_view text) override;
    std::string readText(Connection& connection) override;
    void writeNumber(Connection& connection, int64_t value) override;
    int64_t readNumber(Connection& connection) override;
    void writePackedText(Connection& connection, std::string_view text) override;
    std::string readPackedText(Connection& connection) override;
    void serveGetCurrent(Connection& connection, PacketHeader& answer, const std::string& path) override;
    void serveGetDrives(Connection& connection, PacketHeader& answer) override;
    void takeGetCurrent(Connection& connection, const PacketHeader& packet) override;
    void takeGetDrives(Connection& connection, const PacketHeader& packet) override;
    bool servesFileCommands() const override { return false; }

private:
    std::string readRaw(Connection& connection, int64_t size);
};

}  // namespace rurovaz::tobrel
