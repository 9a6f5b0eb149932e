#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rurovaz::agentsim {

// The agent's answer to the viewer's extension message `subtype` when its sound and file modules start at once:
// remote sound (6 direct, 29 relay or listening) is answered by 29, voice chat (9, 30) by 30, and file transfer
// (47 direct, 49 relay) by 48; each a bare two-byte extension message. Nothing for any other message.
std::optional<std::vector<uint8_t>> moduleAnswer(uint8_t subtype);

// The lines written to a growing file (or a FIFO) by another program, each taken once it is whole.
class OrderFeed {
public:
    // Throws Exception when the file cannot be opened.
    explicit OrderFeed(const std::string& path);
    ~OrderFeed();
    OrderFeed(const OrderFeed&) = delete;
    OrderFeed& operator=(const OrderFeed&) = delete;

    // The whole lines that came since the last call, each with its line feed; a line still being written waits.
    std::string takeLines();

private:
    int fd_ = -1;
    std::string partial_;
};

}  // namespace rurovaz::agentsim
