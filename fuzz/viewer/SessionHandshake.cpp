/*
 * Builds the bytes an agent sends in a hand-shake, mixing plain fields with records sealed through
 * AgentRecords. Sealing advances a pair of ciphers rekeyed with the same seeds, so records must be
 * sealed in the order they are sent. A caller can seal further messages with the same AgentRecords
 * to continue the stream.
 */
#include "fuzz/viewer/SessionHandshake.h"

#include <cstdio>

#include "tests/common/cipher/CipherTestData.h"

namespace rurovaz::fuzz {
namespace {

constexpr size_t kPeerInfoReplySize = 256;
constexpr size_t kCapabilityBlockSize = 8;

void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

}  // namespace

AgentRecords::AgentRecords() : agent_(test::cipherTestConstants()), viewer_(test::cipherTestConstants()) {
    agent_.rekey(test::kTestSeeds);
    viewer_.rekey(test::kTestSeeds);
}

std::vector<uint8_t> AgentRecords::seal(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> record = agent_.seal(payload);
    std::vector<uint8_t> unsealed(record.size());
    // The unsealed bytes are thrown away; the call is made to keep the viewer's cipher in step
    // with the agent's.
    viewer_.unseal(record, unsealed);
    return record;
}

std::vector<uint8_t> sessionHandshake(int level, AgentRecords& records) {
    char greeting[13];
    std::snprintf(greeting, sizeof greeting, "RFB 003.%03d\n", level);
    std::vector<uint8_t> out(greeting, greeting + 12);

    std::vector<uint8_t> reply(kPeerInfoReplySize, 0);
    const CipherSeeds& s = test::kTestSeeds;
    const uint32_t words[] = {s.length, s.check, s.padding, s.stream, s.paddingSource};
    for (size_t i = 0; i < 5; ++i) {
        for (size_t b = 0; b < 4; ++b) {
            // Lowest byte first: 0x01020304 becomes 04 03 02 01. The five words fill bytes 0 to
            // 19.
            reply[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
        }
    }
    reply[21] = 1;  // not a guest, so the first update sends the viewer's own messages
    append(out, reply);

    std::vector<uint8_t> init(20, 0);
    // Width and height are 16-bit big-endian, so bytes 0 and 2 stay zero.
    init[1] = 64;
    init[3] = 48;
    append(out, records.seal(init));
    append(out, {0, 0, 0, 0});
    append(out, records.seal({'P', 0, 0, 0}));
    append(out, records.seal({'1', 0}));
    append(out, records.seal({'2', 0}));
    out.push_back(0);
    if (level < 26) {
        append(out, std::vector<uint8_t>(kCapabilityBlockSize, 0));
    }
    return out;
}

}  // namespace rurovaz::fuzz
