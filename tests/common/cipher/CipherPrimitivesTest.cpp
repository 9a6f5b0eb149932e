#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cipher/Md5Digest.h"
#include "common/cipher/R250.h"
#include "common/cipher/Rc4.h"
#include "common/cipher/SmallGenerator.h"
#include "common/core/Exception.h"
#include "tests/common/cipher/CipherTestData.h"

namespace rurovaz {
namespace {

using test::bytesOf;

std::vector<uint8_t> rc4Output(std::span<const uint8_t> key, size_t count) {
    Rc4 rc4(Rc4::schedule(key));
    std::vector<uint8_t> out(count);
    for (uint8_t& byte : out) {
        byte = rc4.next();
    }
    return out;
}

struct Rc4Vector {
    std::vector<uint8_t> key;
    std::vector<uint8_t> plain;
    std::vector<uint8_t> cipher;
};

TEST(Rc4Test, MatchesPublishedVectors) {
    const std::vector<Rc4Vector> vectors = {
        {{'K', 'e', 'y'},
         {'P', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't'},
         {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
        {{'W', 'i', 'k', 'i'}, {'p', 'e', 'd', 'i', 'a'}, {0x10, 0x21, 0xBF, 0x04, 0x20}},
        {{'S', 'e', 'c', 'r', 'e', 't'},
         {'A', 't', 't', 'a', 'c', 'k', ' ', 'a', 't', ' ', 'd', 'a', 'w', 'n'},
         {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
        // RFC 6229, 40-bit key, key stream offsets 0 and 16.
        {{0x01, 0x02, 0x03, 0x04, 0x05},
         std::vector<uint8_t>(32, 0),
         {0xB2, 0x39, 0x63, 0x05, 0xF0, 0x3D, 0xC0, 0x27, 0xCC, 0xC3, 0x52, 0x4A, 0x0A, 0x11, 0x18, 0xA8,
          0x69, 0x82, 0x94, 0x4F, 0x18, 0xFC, 0x82, 0xD5, 0x89, 0xC4, 0x03, 0xA4, 0x7A, 0x0D, 0x09, 0x19}},
        // RFC 6229, 128-bit key, key stream offset 0: the key length the cipher uses.
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10},
         std::vector<uint8_t>(16, 0),
         {0x9A, 0xC7, 0xCC, 0x9A, 0x60, 0x9D, 0x1E, 0xF7, 0xB2, 0x93, 0x28, 0x99, 0xCD, 0xE4, 0x1B, 0x97}},
    };
    for (const Rc4Vector& vector : vectors) {
        const std::vector<uint8_t> stream = rc4Output(vector.key, vector.plain.size());
        std::vector<uint8_t> cipher(vector.plain.size());
        for (size_t i = 0; i < cipher.size(); ++i) {
            cipher[i] = vector.plain[i] ^ stream[i];
        }
        EXPECT_EQ(cipher, vector.cipher) << "key of " << vector.key.size() << " bytes";
    }
}

TEST(Rc4Test, GeneratorsOfOneScheduleStartAlike) {
    const Rc4::Permutation permutation = Rc4::schedule(bytesOf("Key"));
    Rc4 first(permutation);
    first.next();
    Rc4 second(permutation);
    EXPECT_EQ(second.next(), 0xBB ^ 'P');
    EXPECT_THROW(Rc4::schedule({}), Exception);
}

TEST(Md5DigestTest, MatchesTheRfc1321Suite) {
    const std::vector<std::pair<std::string, std::string>> suite = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, expected] : suite) {
        std::string hex;
        for (uint8_t byte : Md5Digest::compute(bytesOf(input))) {
            static const char kDigits[] = "0123456789abcdef";
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 15];
        }
        EXPECT_EQ(hex, expected) << '"' << input << '"';
    }
}

TEST(Md5DigestTest, WordXorsTheFourLittleEndianWords) {
    // MD5("") = d41d8cd9 8f00b204 e9800998 ecf8427e; as little-endian words
    // 0xd98c1dd4 ^ 0x04b2008f ^ 0x980980e9 ^ 0x7e42f8ec = 0x3b75655e.
    EXPECT_EQ(Md5Digest::word({}), 0x3b75655eu);
}

TEST(SmallGeneratorTest, StepsAsWorkedOutByHand) {
    // (0x10 + ~5) = 0xa; 0xa * 0x10001 = 0x000a000a; XOR with >> 16 gives 0x000a0000.
    // (0x10 + ~0x000a0000) = 0xfff6000f; * 0x10001 = 0x0005000f mod 2^32; XOR with >> 16 gives 0x0005000a.
    SmallGenerator generator(GeneratorConstants{5, 0x10, 0x10001});
    EXPECT_EQ(generator.value(), 5u);
    generator.step();
    EXPECT_EQ(generator.value(), 0x000a0000u);
    generator.step();
    EXPECT_EQ(generator.value(), 0x0005000au);

    // The stream constants of the tests, one step (worked out by make_expected_bytes.py).
    SmallGenerator stream(test::cipherTestConstants().stream);
    stream.step();
    EXPECT_EQ(stream.value(), 0x54f851b7u);
}

TEST(R250Test, FillsAndOutputsAsWorkedOut) {
    // Word 249 is the register after 32 steps from 1: each step while the low
    // byte is 0x01 feeds a 1, so the top bits fill with ones; the last 8 steps
    // end at 0x3bffffff. The rest come from make_expected_bytes.py.
    const R250 generator(1);
    const auto& words = generator.words();
    EXPECT_EQ(words[249], 0x3bffffffu);
    EXPECT_EQ(words[248], 0xa5655555u);
    EXPECT_EQ(words[0], 0x20947c8du);
    EXPECT_EQ(words[227], 0x43fe42bau);
    // The staircase: word 3 keeps bit 31 set, word 10 has bit 30 set and bit 31
    // clear, word 220 keeps only bit 0.
    EXPECT_EQ(words[3], 0x9d448c34u);
    EXPECT_EQ(words[10], 0x7868ab94u);
    EXPECT_EQ(words[220], 1u);

    R250 running(1);
    EXPECT_EQ(running.next(), 0x7308820cu);
    EXPECT_EQ(running.next(), 0xfc388bb5u);
    EXPECT_EQ(running.next(), 0xcfbd4aa6u);
}

}  // namespace
}  // namespace rurovaz
