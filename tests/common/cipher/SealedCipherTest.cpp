/*
 * Checks the sealed record format, the seed header and the generator states behind them. A cipher
 * keeps one set of generators for sealing and another for unsealing; each record moves its set on,
 * so records open only in the order they were sealed, by a cipher that started from the same
 * states. The fixture's sender and receiver share that start, and a test that re-keys one side
 * must re-key the other or compare with precomputed bytes. The refusal tests end by opening a good
 * record, which proves that the refused ones moved nothing.
 */
#include "common/cipher/SealedCipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/cipher/Md5Digest.h"
#include "common/core/Exception.h"
#include "tests/common/cipher/CipherTestData.h"

namespace rurovaz {
namespace {

using test::bytesOf;
using test::kTestSeeds;
using test::le32;

// Worked out by make_expected_bytes.py from the record layout (Python's own
// MD5 and an RC4 written there): the test constants, re-keyed with kTestSeeds,
// seal "qoraid=123456789" and then an empty payload. Both records get P = 5.
const std::vector<uint8_t> kFirstRecord = {
    0x9a, 0xcc, 0xdd, 0x6e, 0x12, 0xbb, 0xbb, 0x3b, 0x43, 0xd3, 0xff, 0x34, 0x0f, 0xa3, 0xa7, 0x27, 0xa2,
    0x3f, 0x68, 0xf5, 0x51, 0x0a, 0x4e, 0x4f, 0xbe, 0x82, 0x1b, 0x38, 0x81, 0x0b, 0x0e, 0xc8, 0xb4,
};
// 17 bytes: no payload, 12 fixed bytes and 5 of padding. It opens only after kFirstRecord, because
// it was sealed with the generators already one record further.
const std::vector<uint8_t> kSecondRecord = {
    0x19, 0x45, 0x83, 0x25, 0x78, 0x14, 0x12, 0xef, 0x3e, 0x5b, 0x7d, 0xe5, 0x39, 0xe2, 0x88, 0xfe, 0xee,
};
const std::string kFirstPayload = "qoraid=123456789";

// The seed header for kTestSeeds, from the same script.
const SealedCipher::SeedHeader kEncipheredHeader = {
    0x1d, 0x00, 0x00, 0x00, 0x03, 0x44, 0x33, 0x22, 0x6b, 0x88, 0x77, 0x66, 0x32, 0xcc, 0xbb,
    0xaa, 0x83, 0x00, 0xff, 0xee, 0x7c, 0x0d, 0xf0, 0xad, 0xc9, 0xb2, 0xed, 0x71, 0x18,
};

// A sender and a receiver that start from the same constants.
class SealedCipherTest : public ::testing::Test {
protected:
    // Moves the sender's generators on, so sealing the same text twice gives different records.
    std::vector<uint8_t> sealText(std::string_view text) { return sender_.seal(bytesOf(text)); }

    // Unseals into a destination of `capacity` bytes pre-filled with 0xEE, and
    // checks that a refusal leaves the destination untouched.
    UnsealResult unsealInto(const std::vector<uint8_t>& record, size_t capacity, std::string* payload = nullptr) {
        std::vector<uint8_t> destination(capacity, 0xEE);
        const UnsealResult result = receiver_.unseal(record, destination);
        if (!result.ok()) {
            EXPECT_EQ(destination, std::vector<uint8_t>(capacity, 0xEE)) << "refused record wrote its payload";
        } else if (payload != nullptr) {
            payload->assign(destination.begin(), destination.begin() + static_cast<ptrdiff_t>(result.payloadSize()));
        }
        return result;
    }

    // The length word and check word of a record that announces `length`
    // under the constants' starting states.
    static std::vector<uint8_t> framedWords(uint32_t length) {
        const CipherConstants constants = test::cipherTestConstants();
        // For a length of 12 and the state 0xE0210FD8 the word is 0xFFFFFFF3 XOR 0xE0210FD8 =
        // 0x1FDEF02B. XOR with the check state 0xED95FE74 then gives the check word 0xF24B0E5F.
        const uint32_t lengthWord = (~length ^ constants.length.state) & 0x7FFFFFFF;
        std::vector<uint8_t> words = le32(lengthWord);
        const std::vector<uint8_t> check = le32(lengthWord ^ constants.check.state);
        words.insert(words.end(), check.begin(), check.end());
        return words;
    }

    // Two objects, so that the receiver's states are moved only by what it unseals and the
    // sender's only by what it seals, except where a test re-keys one of them.
    SealedCipher sender_{test::cipherTestConstants()};
    SealedCipher receiver_{test::cipherTestConstants()};
};

TEST_F(SealedCipherTest, SealsTheBytesWorkedOutByHand) {
    sender_.rekey(kTestSeeds);
    // 16 payload bytes + 12 + 5 make the 33 bytes expected. The two calls must stay in this order,
    // since the second record depends on the states the first one left.
    EXPECT_EQ(sealText(kFirstPayload), kFirstRecord);
    EXPECT_EQ(sealText(""), kSecondRecord);
}

TEST_F(SealedCipherTest, UnsealsTheBytesWorkedOutByHand) {
    receiver_.rekey(kTestSeeds);
    std::string payload;
    const UnsealResult first = unsealInto(kFirstRecord, 64, &payload);
    ASSERT_TRUE(first.ok()) << toString(first.error());
    EXPECT_EQ(payload, kFirstPayload);
    // Takes up the generators where the first record left them; on a freshly re-keyed receiver
    // this record would not open.
    const UnsealResult second = unsealInto(kSecondRecord, 64);
    ASSERT_TRUE(second.ok()) << toString(second.error());
    EXPECT_EQ(second.payloadSize(), 0u);
}

TEST_F(SealedCipherTest, RoundTripsPayloadsOfEverySize) {
    for (size_t size : {0u, 1u, 7u, 100u, 2000u}) {
        std::string text(size, '\0');
        for (size_t i = 0; i < size; ++i) {
            // The cast wraps the value to one byte. As 7 is odd, 256 steps in a row visit each
            // byte value once, so the longer payloads contain zero bytes and bytes above 0x7F too.
            text[i] = static_cast<char>(i * 7 + size);
        }
        const std::vector<uint8_t> record = sealText(text);
        // The fixed part is 12 bytes and the padding 0 to 7, hence the range from size + 12 to
        // size + 19.
        EXPECT_GE(record.size(), size + 12);
        EXPECT_LE(record.size(), size + 19);
        std::string payload;
        const UnsealResult result = unsealInto(record, 2048, &payload);
        ASSERT_TRUE(result.ok()) << size << ": " << toString(result.error());
        EXPECT_EQ(payload, text) << size;
    }
}

TEST_F(SealedCipherTest, EmptyPayloadRecordsAre12To19BytesLong) {
    // The padding seed S3 decides P = (S3 + 1) & 7.
    for (uint32_t paddingSeed = 0; paddingSeed < 8; ++paddingSeed) {
        CipherSeeds seeds = kTestSeeds;
        // The low three bits of 0xABCDEF00 are clear, so the loop variable alone sets the padding:
        // 0 gives a record of 13 bytes, 6 gives 19, and 7 wraps round to 12.
        seeds.padding = 0xABCDEF00 | paddingSeed;
        sender_.rekey(seeds);
        // Re-keying both sides in each pass gives them a common start whatever the previous pass
        // did.
        receiver_.rekey(seeds);
        const std::vector<uint8_t> record = sealText("");
        EXPECT_EQ(record.size(), 12 + ((paddingSeed + 1) & 7)) << paddingSeed;
        // An empty payload needs no room, so a destination of 0 bytes must be accepted.
        const UnsealResult result = unsealInto(record, 0);
        ASSERT_TRUE(result.ok()) << paddingSeed << ": " << toString(result.error());
        EXPECT_EQ(result.payloadSize(), 0u);
    }
}

TEST(SealedCipherPaddingTest, NoPaddingWhenThePaddingValueEndsIn111) {
    CipherConstants constants = test::cipherTestConstants();
    constants.padding.state = 0x12345677;  // ...0111
    // One object can open its own record, because its sending and receiving generators start alike
    // and move separately.
    SealedCipher cipher(constants);
    const std::vector<uint8_t> record = cipher.seal(bytesOf("hello"));
    EXPECT_EQ(record.size(), 5u + 12u);
    std::vector<uint8_t> destination(5);
    ASSERT_TRUE(cipher.unseal(record, destination).ok());
    EXPECT_EQ(std::string(destination.begin(), destination.end()), "hello");
}

TEST_F(SealedCipherTest, AnyTamperedByteFailsTheDigestAndKeepsTheReceiveSet) {
    const std::vector<uint8_t> first = sealText("chat text");
    // Sealed now but opened last, to show that the receiver still moves on properly after all the
    // refusals.
    const std::vector<uint8_t> second = sealText("more");
    // The mask exposes the padding generator and the announced length the length generator.
    // Comparing both before and after the loop shows that neither has moved.
    const uint16_t mask = receiver_.rectangleMask();
    const uint32_t announced = receiver_.recordLength(std::span<const uint8_t, 4>(first.data(), 4));
    ASSERT_EQ(announced, first.size());

    // Starts at 8 because damage to the length or check word is refused earlier, as BadCheck.
    // "chat text" makes a record of 9 + 12 + 7 = 28 bytes, so positions 8 to 27 are tried.
    for (size_t position = 8; position < first.size(); ++position) {
        std::vector<uint8_t> tampered = first;
        tampered[position] ^= 0x01;
        const UnsealResult result = unsealInto(tampered, 64);
        ASSERT_FALSE(result.ok()) << position;
        EXPECT_EQ(result.error(), UnsealError::BadDigest) << position;
    }
    EXPECT_EQ(receiver_.rectangleMask(), mask);
    EXPECT_EQ(receiver_.recordLength(std::span<const uint8_t, 4>(first.data(), 4)), announced);

    std::string payload;
    ASSERT_TRUE(unsealInto(first, 64, &payload).ok());
    EXPECT_EQ(payload, "chat text");
    ASSERT_TRUE(unsealInto(second, 64, &payload).ok());
    EXPECT_EQ(payload, "more");
}

TEST_F(SealedCipherTest, TwoRecordsOfOnePayloadDiffer) {
    const std::vector<uint8_t> first = sealText("same");
    const std::vector<uint8_t> second = sealText("same");
    EXPECT_NE(first, second);
    std::string payload;
    // The receiver has to take them in sealing order, although the payloads are equal.
    ASSERT_TRUE(unsealInto(first, 16, &payload).ok());
    ASSERT_TRUE(unsealInto(second, 16, &payload).ok());
    EXPECT_EQ(payload, "same");
}

TEST_F(SealedCipherTest, RefusesBadFraming) {
    // The constants' padding state 0x4c698f8e gives P = 7, so a record must be
    // at least 19 bytes long.
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        UnsealError error;
    };
    // Length, check word and size all agree here, so only the missing room for 7 padding bytes can
    // cause the refusal.
    std::vector<uint8_t> bareMinimum = framedWords(12);
    bareMinimum.resize(12);
    std::vector<uint8_t> badCheck = framedWords(19);
    badCheck[4] ^= 0x80;
    badCheck.resize(19);
    std::vector<uint8_t> badLengthWord = framedWords(19);
    // Flipping the lowest bit turns the announced 19 into 18. That still passes the minimum of 12,
    // so it is the check word that has to catch it.
    badLengthWord[0] ^= 0x01;
    badLengthWord.resize(19);
    // 40 is above the 19-byte minimum, so this record and the next get as far as comparing the
    // announced length with the real size.
    std::vector<uint8_t> cutShort = framedWords(40);
    cutShort.resize(39);
    std::vector<uint8_t> tooLong = framedWords(40);
    tooLong.resize(41);
    // Both words are valid and the size is 11 as announced, so the refusal rests on the 12-byte
    // minimum alone.
    std::vector<uint8_t> lengthEleven = framedWords(11);
    lengthEleven.resize(11);

    const std::vector<Case> cases = {
        {"length word decodes to 0", framedWords(0), UnsealError::TooShort},
        {"length word decodes to 11", lengthEleven, UnsealError::TooShort},
        {"fewer than 8 bytes", {0x01, 0x02, 0x03}, UnsealError::TooShort},
        {"check word flipped", badCheck, UnsealError::BadCheck},
        {"length word flipped", badLengthWord, UnsealError::BadCheck},
        {"no room for the padding", bareMinimum, UnsealError::BadLength},
        {"one byte short", cutShort, UnsealError::LengthMismatch},
        {"one byte too many", tooLong, UnsealError::LengthMismatch},
    };
    for (const Case& c : cases) {
        const UnsealResult result = unsealInto(c.record, 64);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name << ": " << toString(result.error());
    }
    // recordLength() only decodes: it reports 11 although unseal() refuses such a record.
    EXPECT_EQ(receiver_.recordLength(std::span<const uint8_t, 4>(lengthEleven.data(), 4)), 11u);

    // None of them moved the receive set: the first real record still unseals.
    std::string payload;
    ASSERT_TRUE(unsealInto(sealText("intact"), 64, &payload).ok());
    EXPECT_EQ(payload, "intact");
}

TEST_F(SealedCipherTest, RefusesAPayloadLargerThanTheDestination) {
    const std::vector<uint8_t> record = sealText("0123456789");
    // The payload has 10 bytes, one more than fits. The same record then opens with enough room,
    // so a refusal for size does not use the record up.
    const UnsealResult refused = unsealInto(record, 9);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), UnsealError::PayloadTooLarge);
    std::string payload;
    ASSERT_TRUE(unsealInto(record, 10, &payload).ok());
    EXPECT_EQ(payload, "0123456789");
}

TEST_F(SealedCipherTest, WritesTheSeedHeaderWorkedOutByHand) {
    EXPECT_EQ(sender_.writeSeedHeader(kTestSeeds), kEncipheredHeader);
}

TEST_F(SealedCipherTest, SeedHeaderEnciphersOnlyEveryFourthByte) {
    // The plain header, laid out here: length 29, version 2, S1..S5, digest word.
    std::vector<uint8_t> plain = le32(29);
    plain.push_back(2);
    for (uint32_t seed :
         {kTestSeeds.length, kTestSeeds.check, kTestSeeds.padding, kTestSeeds.stream, kTestSeeds.paddingSource}) {
        const std::vector<uint8_t> word = le32(seed);
        plain.insert(plain.end(), word.begin(), word.end());
    }
    // The digest word covers the 25 bytes laid out so far: 4 of length, 1 of version and 20 of
    // seeds.
    const std::vector<uint8_t> digest = le32(Md5Digest::word(plain));
    plain.insert(plain.end(), digest.begin(), digest.end());
    ASSERT_EQ(plain.size(), SealedCipher::kSeedHeaderSize);

    const SealedCipher::SeedHeader enciphered = sender_.writeSeedHeader(kTestSeeds);
    std::vector<size_t> changed;
    for (size_t p = 0; p < plain.size(); ++p) {
        if (plain[p] != enciphered[p]) {
            changed.push_back(p);
        }
    }
    // These are the version byte, the top byte of each seed and the top byte of the digest word. A
    // key byte of 0 would leave its position out of the list, but none of the seven is 0 here.
    EXPECT_EQ(changed, (std::vector<size_t>{4, 8, 12, 16, 20, 24, 28}));
}

TEST_F(SealedCipherTest, ReadingASeedHeaderRekeys) {
    // Reading the header has to re-key the sending side as well, since the check that follows
    // seals a record.
    ASSERT_EQ(sender_.readSeedHeader(kEncipheredHeader), SeedHeaderStatus::Ok);
    EXPECT_EQ(sealText(kFirstPayload), kFirstRecord);
}

TEST_F(SealedCipherTest, RefusesADamagedSeedHeaderWithoutRekeying) {
    // The header stream's key bytes at positions 4, 8, ..., 28, read off the
    // worked-out plain and enciphered headers (make_expected_bytes.py).
    const std::vector<std::pair<size_t, uint8_t>> keyStream = {{4, 0x01},  {8, 0x7a},  {12, 0x67}, {16, 0x1a},
                                                               {20, 0xa1}, {24, 0xc2}, {28, 0xb8}};
    // A header that is sound except for version 3. Its digest is worked out over the changed
    // bytes, so the version is the only reason left to refuse it.
    std::vector<uint8_t> plainVersion3 = le32(29);
    plainVersion3.push_back(3);
    plainVersion3.resize(25, 0x5A);
    const std::vector<uint8_t> digest = le32(Md5Digest::word(plainVersion3));
    plainVersion3.insert(plainVersion3.end(), digest.begin(), digest.end());
    SealedCipher::SeedHeader version3;
    std::copy(plainVersion3.begin(), plainVersion3.end(), version3.begin());
    for (const auto& [position, key] : keyStream) {
        // Enciphers the plain header by hand. A key byte is plain XOR enciphered, for instance
        // 0x11 XOR 0x6b = 0x7a at position 8.
        version3[position] ^= key;
    }

    SealedCipher::SeedHeader badDigest = kEncipheredHeader;
    // Bytes 25 to 28 hold the digest word, and 26 is not one of the enciphered positions.
    badDigest[26] ^= 0x40;
    SealedCipher::SeedHeader badSeed = kEncipheredHeader;
    // Byte 9 is the low byte of the second seed, so the digest no longer matches the seeds.
    badSeed[9] ^= 0x01;

    const std::vector<std::pair<SealedCipher::SeedHeader, SeedHeaderStatus>> cases = {
        {version3, SeedHeaderStatus::BadVersion},
        {badDigest, SeedHeaderStatus::BadDigest},
        {badSeed, SeedHeaderStatus::BadDigest},
    };
    for (const auto& [header, status] : cases) {
        EXPECT_EQ(sender_.readSeedHeader(header), status) << toString(status);
    }
    // Still on the starting states: the receiver (never re-keyed) reads what it seals.
    std::string payload;
    ASSERT_TRUE(unsealInto(sealText("still the start"), 64, &payload).ok());
    EXPECT_EQ(payload, "still the start");
}

TEST_F(SealedCipherTest, RectangleMaskFollowsTheReceivePaddingGenerator) {
    EXPECT_EQ(receiver_.rectangleMask(), 0x8f8e);  // low half of the padding state 0x4c698f8e
    // Puts the padding seed 0x99AABBCC into the receiving set; its low half is the mask expected
    // next.
    receiver_.rekey(kTestSeeds);
    EXPECT_EQ(receiver_.rectangleMask(), 0xbbcc);
    EXPECT_EQ(receiver_.rectangleMask(), 0xbbcc);  // reading does not advance

    // Sealing moves only the send set.
    receiver_.seal(bytesOf("x"));
    EXPECT_EQ(receiver_.rectangleMask(), 0xbbcc);

    // One unsealed record steps the padding generator: 0x99aabbcc -> 0xfdad84a4.
    std::vector<uint8_t> destination(64);
    // This record was sealed under kTestSeeds, so it opens only because the receiver was re-keyed
    // with them and has unsealed nothing since.
    ASSERT_TRUE(receiver_.unseal(kFirstRecord, destination).ok());
    EXPECT_EQ(receiver_.rectangleMask(), 0x84a4);
}

TEST(SealedCipherKeyTest, RefusesAKeyTextShorterThan16Characters) {
    CipherConstants constants = test::cipherTestConstants();
    // 15 characters, one below the minimum. The refusal comes from the constructor, so no cipher
    // with a short key ever exists.
    constants.key = "fifteen chars!!";
    EXPECT_THROW(SealedCipher cipher(constants), Exception);
}

}  // namespace
}  // namespace rurovaz
