/*
 * Pins down the bytes of a hand-over file and the way HandOverFile refuses damaged ones. A file is
 * a 29-byte seed header followed by one sealed record, so the tests either write a text and read
 * it back, or cut and patch a precomputed image and plant it with putBytes(). refusal() turns the
 * expected exception into a reason the test can search. The kinds of read error follow how far a
 * read gets: no file, no usable record length, or a record that does not unseal.
 */
#include "common/cipher/HandOverFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/common/cipher/CipherTestData.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace rurovaz {
namespace {

using test::kTestSeeds;
using test::le32;

// 77 characters long, so its record takes 77 + 12 + 5 = 94 bytes and the whole file 29 + 94 = 123.
const std::string kArgumentText = "pipe=42<br>qoraid=123456789<br>outerip=10.0.0.1<br>ip=127.0.0.1<br>port=52141";

// Worked out by make_expected_bytes.py from the file layout: the seed header
// for kTestSeeds, then kArgumentText sealed after re-keying with them (P = 5).
const std::vector<uint8_t> kHandOverBytes = {
    0x1d, 0x00, 0x00, 0x00, 0x03, 0x44, 0x33, 0x22, 0x6b, 0x88, 0x77, 0x66, 0x32, 0xcc, 0xbb, 0xaa, 0x83, 0x00,
    0xff, 0xee, 0x7c, 0x0d, 0xf0, 0xad, 0xc9, 0xb2, 0xed, 0x71, 0x18, 0xe5, 0xcc, 0xdd, 0x6e, 0x6d, 0xbb, 0xbb,
    0x3b, 0x43, 0xd3, 0xff, 0x34, 0x0f, 0xa2, 0xa1, 0x25, 0xa6, 0x6b, 0x38, 0xfa, 0x5c, 0x5a, 0x0f, 0x45, 0xfa,
    0xdb, 0x5e, 0x61, 0xd1, 0xa2, 0x1b, 0xb0, 0x90, 0xc1, 0xc2, 0xff, 0x18, 0x3f, 0xc4, 0xc4, 0x38, 0x11, 0xe4,
    0xeb, 0x71, 0x13, 0x10, 0xe2, 0xe0, 0xc7, 0x7f, 0x65, 0xae, 0xe8, 0xf4, 0xc6, 0x36, 0xc0, 0x56, 0x9a, 0x8c,
    0x85, 0xc0, 0x28, 0x2b, 0xb5, 0x87, 0x2e, 0x00, 0x07, 0xa6, 0xdd, 0x33, 0x86, 0xb1, 0x55, 0x15, 0xd6, 0xe6,
    0xb5, 0xfc, 0x9b, 0xa3, 0x0e, 0xa7, 0x58, 0xad, 0xe8, 0x83, 0x8c, 0xc4, 0xbb, 0x60, 0x2e,
};

class HandOverFileTest : public ::testing::Test {
protected:
    // Only names a file in the test's folder; nothing is created until write() or putBytes() runs,
    // which is how the missing-file test gets its path.
    HandOverFile fileNamed(const std::string& name) const {
        return HandOverFile(folder_.path() / name, test::cipherTestConstants());
    }

    // Bypasses HandOverFile so that a test can plant bytes write() would never produce. Opening
    // truncates, so a shorter image leaves no tail of the previous one, and the stream closes on
    // return, before the test reads the file.
    void putBytes(const HandOverFile& file, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(file.path(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<uint8_t> bytesIn(const HandOverFile& file) const {
        std::ifstream in(file.path(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // Reads `file` expecting a refusal of `kind`; returns the error's reason.
    std::string refusal(const HandOverFile& file, HandOverFileError::Kind kind) const {
        try {
            const std::string text = file.read();
            ADD_FAILURE() << "read " << text.size() << " bytes of text";
        } catch (const HandOverFileError& error) {
            EXPECT_EQ(error.kind(), kind) << error.what();
            // The error must carry the file's path both as a value and inside the message text.
            EXPECT_EQ(error.path(), file.path());
            EXPECT_NE(std::string(error.what()).find(file.path().string()), std::string::npos) << error.what();
            return error.reason();
        }
        // Reached only when the read succeeded. The empty reason then also fails a caller that
        // searches it for a phrase.
        return {};
    }

    // GoogleTest builds a new fixture object for each test, so no test sees another one's files.
    test::TempDir folder_;
};

TEST_F(HandOverFileTest, WritesAndReadsTheBytesWorkedOutByHand) {
    const HandOverFile file = fileNamed("QORAOpt.bin");
    file.write(kTestSeeds, kArgumentText);
    EXPECT_EQ(bytesIn(file), kHandOverBytes);
    EXPECT_EQ(file.read(), kArgumentText);
    // decode() takes the same bytes from memory and must agree with read().
    EXPECT_EQ(file.decode(kHandOverBytes), kArgumentText);

    // A reader stops after the record; what follows does not matter.
    std::vector<uint8_t> withTrailer = kHandOverBytes;
    withTrailer.insert(withTrailer.end(), 5000, 0xAB);
    putBytes(file, withTrailer);
    EXPECT_EQ(file.read(), kArgumentText);
}

TEST_F(HandOverFileTest, RoundTripsEmptyAndFullTexts) {
    const HandOverFile file = fileNamed("QORAOpt.bin");
    // The empty text and one of exactly the capacity are the two ends of the accepted range; the
    // next test goes one character past it.
    const std::vector<std::string> texts = {"", "qoraid=1", std::string(HandOverFile::kArgumentCapacity, 'x')};
    for (const std::string& text : texts) {
        file.write(kTestSeeds, text);
        EXPECT_EQ(file.read(), text) << text.size();
    }
    // Replacing goes through a renamed temporary: nothing else is left beside it.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST_F(HandOverFileTest, RefusesATextLargerThanTheArgumentBuffer) {
    const HandOverFile file = fileNamed("QORAOpt.bin");
    try {
        file.write(kTestSeeds, std::string(HandOverFile::kArgumentCapacity + 1, 'x'));
        ADD_FAILURE() << "wrote an oversized text";
    } catch (const HandOverFileError& error) {
        EXPECT_EQ(error.kind(), HandOverFileError::Kind::CannotWrite);
    }
    // The refusal must come before anything appears under the final name.
    EXPECT_FALSE(std::filesystem::exists(file.path()));
}

TEST_F(HandOverFileTest, ReportsAMissingFile) {
    const std::string reason = refusal(fileNamed("absent.bin"), HandOverFileError::Kind::CannotOpen);
    EXPECT_NE(reason.find("No such file"), std::string::npos) << reason;
}

TEST_F(HandOverFileTest, RefusesTruncatedFiles) {
    // Cut before the record length: a bad file. Cut inside the record: the record is refused.
    const HandOverFile file = fileNamed("QORAOpt.bin");
    // 28 is one byte short of the header, 29 a header with nothing after it, and 32 lacks the last
    // byte of the length word. At 33 the length word is complete and announces 94 bytes, so from
    // there on the fault lies in the record.
    const struct {
        size_t size;
        HandOverFileError::Kind kind;
    } cases[] = {
        {0, HandOverFileError::Kind::BadFile},
        {1, HandOverFileError::Kind::BadFile},
        {28, HandOverFileError::Kind::BadFile},
        {29, HandOverFileError::Kind::BadFile},
        {32, HandOverFileError::Kind::BadFile},
        {33, HandOverFileError::Kind::BadRecord},
        {kHandOverBytes.size() - 1, HandOverFileError::Kind::BadRecord},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        putBytes(file, std::vector<uint8_t>(kHandOverBytes.begin(), kHandOverBytes.begin() + c.size));
        refusal(file, c.kind);
    }
}

TEST_F(HandOverFileTest, RefusesRecordLengthsOutsideTheArgumentBuffer) {
    // After the header the length generator's state is S1, so a length word
    // announcing L is (NOT L XOR S1) AND 0x7fffffff.
    const HandOverFile file = fileNamed("QORAOpt.bin");
    // Below 12 the file is bad; beyond the buffer the record cannot unseal.
    const struct {
        uint32_t length;
        HandOverFileError::Kind kind;
    } cases[] = {
        {0u, HandOverFileError::Kind::BadFile},
        {11u, HandOverFileError::Kind::BadFile},
        {2068u, HandOverFileError::Kind::BadRecord},
        {0x7FFFFFFFu, HandOverFileError::Kind::BadRecord},
    };
    for (const auto& [length, kind] : cases) {
        std::vector<uint8_t> bytes(kHandOverBytes.begin(), kHandOverBytes.begin() + 29);
        // With S1 = 0x11223344, L = 11 gives 0xFFFFFFF4 XOR 0x11223344 = 0xEEDDCCB0, and clearing
        // the top bit leaves 0x6EDDCCB0. The mask drops bit 31, so 0x7FFFFFFF is the largest
        // length a word can announce.
        const std::vector<uint8_t> lengthWord = le32((~length ^ kTestSeeds.length) & 0x7FFFFFFF);
        bytes.insert(bytes.end(), lengthWord.begin(), lengthWord.end());
        // Leaves 4 + 2100 = 2104 record bytes, more than the announced 2068, so that case is not
        // refused merely because the file ends early.
        bytes.resize(bytes.size() + 2100, 0);
        putBytes(file, bytes);
        const std::string reason = refusal(file, kind);
        EXPECT_NE(reason.find("record length " + std::to_string(length)), std::string::npos) << reason;
    }
}

TEST_F(HandOverFileTest, RefusesARecordThatDoesNotUnseal) {
    const HandOverFile file = fileNamed("QORAOpt.bin");
    std::vector<uint8_t> bytes = kHandOverBytes;
    // Byte 20 of the record lies behind the 8 bytes of length and check words, so the framing
    // still holds and only the digest can notice the change.
    bytes[29 + 20] ^= 0x10;
    putBytes(file, bytes);
    const std::string reason = refusal(file, HandOverFileError::Kind::BadRecord);
    EXPECT_NE(reason.find("bad digest"), std::string::npos) << reason;
}

TEST_F(HandOverFileTest, ADamagedSeedHeaderIsLoggedAndReadingGoesOn) {
    // Seeds equal to the constants' starting states: the record unseals whether
    // or not the header re-keys, so the read shows the header failure is not fatal.
    const CipherConstants constants = test::cipherTestConstants();
    const CipherSeeds startingStates{constants.length.state, constants.check.state, constants.padding.state,
                                     constants.stream.state, constants.paddingSeed};
    const HandOverFile file = fileNamed("QORAOpt.bin");
    std::vector<uint8_t> bytes = file.encode(startingStates, "qoraid=7");
    bytes[27] ^= 0x01;  // inside the header's digest word

    test::LogCapture log;
    // decode() works on the bytes in memory, so no file is written in this test.
    EXPECT_EQ(file.decode(bytes), "qoraid=7");
    EXPECT_TRUE(log.contains("seed header refused (bad digest)"));
}

}  // namespace
}  // namespace rurovaz
