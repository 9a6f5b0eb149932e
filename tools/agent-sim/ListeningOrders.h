#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ipc/UnixSocket.h"

namespace rurovaz::agentsim {

// One order of the main server, as service-sim's agent link sends it:
// "test HOST PORT" (answer the launcher's listening test) or "dial HOST PORT"
// (connect to the listening viewer and serve the session there).
struct ListeningOrder {
    enum class Kind { Test, Dial };
    Kind kind = Kind::Test;
    std::string host;
    uint16_t port = 0;
};

// Nothing for a line that is not one of the two orders.
std::optional<ListeningOrder> parseListeningOrder(const std::string& line);

// Connects, sends the 17-character token and expects it echoed within a
// second; false (logged) when the launcher did not answer so.
bool answerListeningTest(const std::string& host, uint16_t port, const std::string& token);

// Reads orders from the main server's link, answering each listening test,
// until a dial order: returns the connection to the viewer. Throws
// SystemError when the link ends or the viewer cannot be reached.
platform::UniqueFd awaitDialOrder(int link, const std::string& token);

}  // namespace rurovaz::agentsim
