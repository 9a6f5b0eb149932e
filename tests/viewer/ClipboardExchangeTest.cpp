// The shared clipboard without a session: a scripted local clipboard and a channel that records what is sent.
#include <gtest/gtest.h>

#include <stdexcept>

#include "viewer/features/ClipboardExchange.h"

namespace rurovaz::viewer {
namespace {

// Checks the clipboard exchange in both directions against a scripted clipboard and a recording
// channel. localChanged() takes the local text, converts it and sends it; received() decodes the
// agent's bytes and stores them. The two directions are linked by the clipboard's owned flag: a
// store sets it, and while it is set localChanged() sends nothing, so received text does not
// travel back. The helper that scrambles the agent's text and the exchange under test must use
// this same key. Text going out is expected unscrambled.
const std::string kKey = "abcdefghijklmnopqrst";

class ScriptedClipboard final : public LocalClipboard {
public:
    bool ownedByViewer() const override { return owned; }
    std::optional<std::string> text() const override { return content; }
    void store(const std::string& text) override {
        content = text;
        // Nothing here sets the flag back. A test that stands for another program's copy changes
        // content directly and leaves the flag false.
        owned = true;  // as the desktop reports it after the viewer stored text
        ++stores;
    }

    bool owned = false;
    std::optional<std::string> content;
    int stores = 0;
};

class RecordingChannel final : public TextChannel {
public:
    void sendCutText(std::string_view bytes) override {
        // Throws before recording, so a failed send leaves no entry in sent.
        if (failing) {
            throw std::runtime_error("socket gone");
        }
        sent.emplace_back(bytes);
    }
    void sendChat(std::string_view) override { ADD_FAILURE() << "the clipboard sends no chat"; }
    bool sessionReady() const override { return ready; }

    bool ready = true;
    bool failing = false;
    std::vector<std::string> sent;
};

// The agent's side: UTF-16LE bytes, XORed with the key from the first byte on.
std::string scrambledUtf16(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        // Low byte first: U+D55C becomes 5C D5 before the key is applied.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The key starts again after its 20 bytes. The first byte of "one" is 0x6F, and with 'a'
        // (0x61) it becomes 0x0E.
        bytes[i] = static_cast<char>(bytes[i] ^ kKey[i % kKey.size()]);
    }
    return bytes;
}

struct ClipboardExchangeTest : ::testing::Test {
    ScriptedClipboard clipboard;
    RecordingChannel channel;
    // Declared last because it works on the two doubles above, so it is destroyed before them.
    ClipboardExchange exchange{clipboard, channel, std::make_unique<AgentCutText>(kKey, "CP949")};
};

// Each session kind's code page, the same rules: no carriage returns, "?" for what the code page lacks. A standard
// server's is ISO 8859-1, unscrambled.
TEST(ClipboardFormTest, LocalTextGoesOutInTheSessionsCodePageWithoutCarriageReturns) {
    // The euro row splits its literal after \xAC because the digit 5 would otherwise be read as
    // part of the hex escape.
    const struct {
        const char* what;
        bool standard;
        std::string local;
        std::string sent;
    } cases[] = {
        {"a, CR LF, b is three bytes", false, "a\r\nb", "a\nb"},
        {"Korean in CP949", false, "\xED\x95\x9C\r\n", "\xC7\xD1\n"},
        {"a character CP949 lacks", false, "x\xE0\xB8\x81y", "x?y"},
        {"accented letters and signs in Latin-1", true, "caf\xC3\xA9 \xC2\xB5 \xC2\xBD \xC3\xBF",
         "caf\xE9 \xB5 \xBD \xFF"},
        {"CR LF to a standard server", true, "a\r\nb", "a\nb"},
        {"the euro sign and Korean are beyond Latin-1", true,
         "\xE2\x82\xAC"
         "5 \xED\x95\x9C",
         "?5 ?"},
    };
    // New doubles for each row, so the count of one sent text belongs to that row alone.
    for (const auto& c : cases) {
        ScriptedClipboard clipboard;
        RecordingChannel channel;
        // The two branches make unique_ptrs to different classes. One has to be converted to the
        // base type by name, or the conditional has no common type.
        ClipboardExchange exchange(clipboard, channel,
                                   c.standard ? std::unique_ptr<const CutTextForm>(std::make_unique<StandardCutText>())
                                              : std::make_unique<AgentCutText>(kKey, "CP949"));
        clipboard.content = c.local;
        exchange.localChanged();
        ASSERT_EQ(channel.sent.size(), 1u) << c.what;
        EXPECT_EQ(channel.sent[0], c.sent) << c.what;
    }
}

TEST_F(ClipboardExchangeTest, TextIsCutAt512000BytesBeforeTheCarriageReturnsGo) {
    clipboard.content = std::string(511998, 'x') + "\r\r\r\r";
    exchange.localChanged();
    ASSERT_EQ(channel.sent.size(), 1u);
    EXPECT_EQ(channel.sent[0], std::string(511998, 'x'));
}

TEST_F(ClipboardExchangeTest, NothingIsSentForTheFirstNotificationNoTextOrAnUnreadySession) {
    clipboard.content = "hello";
    // Makes the exchange skip one notification. Without this call the first localChanged() sends
    // at once, as the other tests rely on.
    exchange.startWatching();
    exchange.localChanged();
    EXPECT_TRUE(channel.sent.empty()) << "the first notification only clears its flag";
    exchange.localChanged();
    EXPECT_EQ(channel.sent.size(), 1u) << "the next one sends";

    channel.sent.clear();
    clipboard.content.reset();
    exchange.localChanged();
    clipboard.content = "";
    exchange.localChanged();
    // Real text is set for this last case, so the session not being ready is the only reason that
    // nothing goes out.
    channel.ready = false;
    clipboard.content = "early";
    exchange.localChanged();
    EXPECT_TRUE(channel.sent.empty());
}

TEST_F(ClipboardExchangeTest, ReceivedTextIsStoredWithCarriageReturnsAndACopyBackSendsNothing) {
    // The lone line feed gains a carriage return, while the existing CR LF pair stays as it is and
    // does not become CR CR LF.
    exchange.received(scrambledUtf16(u"one\ntwo\r\n\uD55C"));
    ASSERT_TRUE(clipboard.content.has_value());
    EXPECT_EQ(*clipboard.content, "one\r\ntwo\r\n\xED\x95\x9C");
    // The change that the store itself caused, and a copy made in the viewer's window later.
    exchange.localChanged();
    // The second call shows that ownership holds the text back for as long as it lasts, not just
    // for one notification.
    exchange.localChanged();
    EXPECT_TRUE(channel.sent.empty());
}

TEST_F(ClipboardExchangeTest, ReceivedTextThatIsNotUtf16IsDroppedAndAFailedSendIsOnlyLogged) {
    std::string odd = scrambledUtf16(u"ab");
    // The size is 4 here, so the byte is scrambled with the fifth character of the key. The result
    // is five bytes, which cannot be whole UTF-16 units.
    odd.push_back(static_cast<char>('x' ^ kKey[odd.size()]));  // an odd last byte
    exchange.received(odd);
    // The whole text is dropped, not just its last byte.
    EXPECT_EQ(clipboard.stores, 0);

    channel.failing = true;
    clipboard.content = "text";
    // The channel's exception must not leave localChanged().
    EXPECT_NO_THROW(exchange.localChanged());
}

struct StandardClipboardTest : ::testing::Test {
    ScriptedClipboard clipboard;
    RecordingChannel channel;
    ClipboardExchange exchange{clipboard, channel, std::make_unique<StandardCutText>()};
};

TEST_F(StandardClipboardTest, ReceivedLatin1IsStoredAsUtf8WithItsLineFeedsAndNoEcho) {
    exchange.received("caf\xE9\n\xB5\xFF");
    ASSERT_TRUE(clipboard.content.has_value());
    // Bytes from 0x80 up become two bytes in UTF-8: E9 turns into C3 A9. Unlike the agent's text,
    // the line feed gets no carriage return.
    EXPECT_EQ(*clipboard.content, "caf\xC3\xA9\n\xC2\xB5\xC3\xBF");
    exchange.localChanged();
    EXPECT_TRUE(channel.sent.empty());
}

}  // namespace
}  // namespace rurovaz::viewer
