/*
 * Decides how the viewer is to reach the agent and tests the direct way. chooseConnectRoute only
 * compares addresses and does no networking; directTest opens a connection and passes when the
 * first twelve bytes satisfy isRfbGreeting. The waits for the connect and the greeting follow each
 * other, so a test can take about 2.1 s on the clock.
 */
#include "launcher/engine/ConnectRoute.h"

#include "common/core/Log.h"
#include "platform/net/TcpStream.h"

namespace rurovaz::launcher {
namespace {

using std::chrono::milliseconds;

constexpr size_t kGreetingLength = 12;
// 100 ms for the connect, then up to a second more; then a second for the greeting.
constexpr milliseconds kConnectWait{1100};
constexpr milliseconds kGreetingWait{1000};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ConnectRoute chooseConnectRoute(const ConnectMeFacts& facts) {
    bool directPossible = true;
    if (facts.agentOuterAddress) {
        const std::string& agentOuter = *facts.agentOuterAddress;
        Log::write("QORA 서버 외부 IP = %s", agentOuter.c_str());
        // Differing addresses mean the agent sits behind address translation. With a shared outer
        // address the direct test stays possible; otherwise a viewer that is itself behind
        // translation goes to the relay, and one that is not lets the agent connect in.
        if (facts.agentAddress != agentOuter) {
            if (agentOuter == facts.ownOuterAddress) {
                Log::write("뷰어와 서버가 서로 같은 방화벽 안에 있어서 직접접속 테스트.\n");
            } else if (facts.behindNat) {
                return ConnectRoute::Relay;
            } else {
                directPossible = false;
            }
        }
    }
    // Also checked when no outer address came; equal addresses win over both tests.
    if (facts.agentAddress == facts.localAddress) {
        Log::write("서로 ip가 같아서 경유접속한다.\n");
        return ConnectRoute::Relay;
    }
    return directPossible ? ConnectRoute::DirectTest : ConnectRoute::ListeningTest;
}

bool isRfbGreeting(std::string_view b) {
    // The size is compared first so that the fixed indexes stay in range. "RFB 003.008\n" has 12
    // characters and passes; "RFB 3.8\n" has 8 and fails.
    return b.size() == kGreetingLength && b.substr(0, 4) == "RFB " && isDigit(b[4]) && isDigit(b[5]) && isDigit(b[6]) &&
           b[7] == '.' && isDigit(b[8]) && isDigit(b[9]) && isDigit(b[10]) && b[11] == '\n';
}

bool directTest(const std::string& address, uint16_t port, Clock& clock) {
    platform::TcpStream agent;
    try {
        agent.connect(address, port, platform::Deadline::after(clock, kConnectWait));
    } catch (const platform::TcpError& e) {
        // Only a system error of the connect step is logged; other failures just give false.
        if (e.step() == platform::TcpStep::Connect && e.kind() == platform::TcpErrorKind::System) {
            Log::write("Error = %d", e.errorNumber());
        }
        return false;
    }
    if (!agent.setNoDelay()) {
        return false;
    }
    char greeting[kGreetingLength];
    try {
        agent.readExactly(greeting, sizeof greeting, platform::Deadline::after(clock, kGreetingWait));
    } catch (const platform::TcpError&) {
        // Silence, a short answer or a closed connection: no RFB server there.
        return false;
    }
    return isRfbGreeting(std::string_view(greeting, sizeof greeting));
}

}  // namespace rurovaz::launcher
