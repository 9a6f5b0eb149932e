/*
 * Follows text orders read from a descriptor until one of them tells the agent to dial.
 * awaitDialOrder takes a line at a time and parses it; a test runs the token exchange and the loop
 * goes on, while a dial connects and hands the connection to the caller. Lines that do not parse
 * and failed tests leave the loop running, but the end of the link or a failed dial ends it with
 * an exception.
 */
#include "tools/agent-sim/ListeningOrders.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "common/core/Clock.h"
#include "common/core/Log.h"
#include "common/text/ParseInteger.h"
#include "platform/net/TcpStream.h"

namespace rurovaz::agentsim {
namespace {

constexpr std::chrono::milliseconds kEchoWait{1000};
constexpr size_t kMaxOrderLength = 256;

// One line from the link without its line feed; nothing at the end of the link.
std::optional<std::string> readLine(int fd) {
    std::string line;
    char c = 0;
    for (;;) {
        // Reading single bytes leaves whatever follows the line feed in the descriptor, so nothing
        // behind a dial order is swallowed here.
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A line cut short by the end of the link or a read error is dropped, not returned as an
        // order.
        if (got <= 0) {
            return std::nullopt;
        }
        if (c == '\n') {
            return line;
        }
        // Characters beyond the limit are discarded but reading goes on to the line feed, so an
        // overlong line does not turn into two orders.
        if (line.size() < kMaxOrderLength) {
            line += c;
        }
    }
}

void say(const std::string& line) {
    std::printf("agent-sim %s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

std::optional<ListeningOrder> parseListeningOrder(const std::string& line) {
    std::istringstream words(line);
    std::string verb, host, port, extra;
    if (!(words >> verb >> host >> port) || (words >> extra)) {
        return std::nullopt;
    }
    const auto number = parseInteger(port);
    // Port 0 is refused and 65535 is the highest accepted, so the cast to 16 bits below keeps the
    // value.
    if (!number || *number <= 0 || *number > 0xFFFF) {
        return std::nullopt;
    }
    ListeningOrder order;
    if (verb == "test") {
        order.kind = ListeningOrder::Kind::Test;
    } else if (verb == "dial") {
        order.kind = ListeningOrder::Kind::Dial;
    } else {
        return std::nullopt;
    }
    order.host = host;
    order.port = static_cast<uint16_t>(*number);
    return order;
}

bool answerListeningTest(const std::string& host, uint16_t port, const std::string& token) {
    platform::TcpStream launcher;
    std::string echo(token.size(), '\0');
    try {
        // Connecting and reading each get a fresh deadline, so these two steps together can take
        // up to two seconds.
        launcher.connect(host, port, platform::Deadline::after(Clock::system(), kEchoWait));
        launcher.writeAll(token.data(), token.size());
        launcher.readExactly(echo.data(), echo.size(), platform::Deadline::after(Clock::system(), kEchoWait));
    } catch (const platform::TcpError& e) {
        Log::write("listening test at %s:%u not answered: %s (%d)", host.c_str(), port, e.what(), e.errorNumber());
        return false;
    }
    if (echo != token) {
        Log::write("listening test at %s:%u answered with something else", host.c_str(), port);
        return false;
    }
    return true;
}

platform::UniqueFd awaitDialOrder(int link, const std::string& token) {
    while (const std::optional<std::string> line = readLine(link)) {
        const std::optional<ListeningOrder> order = parseListeningOrder(*line);
        if (!order) {
            Log::write("order not understood: %s", line->c_str());
            continue;
        }
        if (order->kind == ListeningOrder::Kind::Test) {
            say(answerListeningTest(order->host, order->port, token) ? "listening test answered"
                                                                     : "listening test failed");
            continue;
        }
        try {
            platform::UniqueFd viewer = platform::connectTcp(order->host, order->port);
            say("dialled " + order->host + ":" + std::to_string(order->port));
            return viewer;
        } catch (const platform::TcpError& e) {
            throw SystemError("cannot dial the viewer at " + order->host + ":" + std::to_string(order->port),
                              e.errorNumber());
        }
    }
    throw SystemError("the main server's link ended before a dial order", 0);
}

}  // namespace rurovaz::agentsim
