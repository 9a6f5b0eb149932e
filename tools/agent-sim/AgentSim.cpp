/*
 * Plays the agent's side of an RFB-like remote-desktop session over a connected socket, so that a
 * viewer can be exercised without a real agent. A session sends the handshake and then serves the
 * viewer's messages one at a time, with screen content from a live desktop, a picture or a
 * generated pattern. Scripted actions go out once enough updates have been sent; orders from a
 * file are taken between messages. Two ciphers get the same keys: one seals and unseals, the other
 * follows the sent records to supply the mask that updates need. Received messages, input and
 * texts can be recorded for a test to read.
 */
#include "tools/agent-sim/AgentSim.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <thread>

#include "common/core/Exception.h"
#include "common/core/Log.h"
#include "common/text/CodePage.h"
#include "common/text/ParseInteger.h"
#include "platform/ipc/UnixSocket.h"
#include "platform/net/Tcp.h"
#include "tools/agent-sim/ScreenTiles.h"
#include "tools/agent-sim/UpdateWriter.h"
#include "tools/agent-sim/WireBytes.h"

namespace rurovaz::agentsim {
namespace {

using wire::put16;
using wire::put32;
using wire::put32le;

// Pace of a moving pattern: at most this many frames a second.
constexpr auto kFramePause = std::chrono::milliseconds(100);
// How often a waiting request for changes looks at a live desktop.
constexpr auto kDesktopLook = std::chrono::milliseconds(15);

// Keeps the top 5, 6 and 5 bits of the colours and drops the rest: (255, 128, 0) gives 31 << 11 |
// 32 << 5 = 0xFC00. The arguments must be 0 to 255, as larger values would spill into the
// neighbouring field.
uint16_t to565(int r, int g, int b) { return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

// White space is removed before the digits are paired, so "0A ff" and "0 Aff" give the same two
// bytes. An odd number of digits or a pair that is not hex throws; an empty text gives no bytes.
std::vector<uint8_t> hexBytes(const std::string& text) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            digits.push_back(c);
        }
    }
    if (digits.size() % 2 != 0) {
        throw Exception("odd number of hex digits: " + text);
    }
    for (size_t i = 0; i < digits.size(); i += 2) {
        const auto value = parseInteger("0x" + digits.substr(i, 2));
        if (!value) {
            throw Exception("not hex: " + digits.substr(i, 2));
        }
        out.push_back(static_cast<uint8_t>(*value));
    }
    return out;
}

// The two zero bytes are the UTF-16 terminator and belong to the sent text: "A" becomes 41 00 00
// 00.
std::vector<uint8_t> utf16z(const std::string& utf8) {
    const std::string bytes = codepage::toUtf16le(utf8);
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    out.push_back(0);
    out.push_back(0);
    return out;
}

// A script's text with its escapes made the characters they stand for.
std::string unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Two escapes are known, for line feed and carriage return. A backslash before another
        // character, or at the very end of the text, is kept as it is; the length check prevents a
        // look past the end.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'r')) {
            out.push_back(text[++i] == 'n' ? '\n' : '\r');
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

// Makes one record line out of a text that may hold several, so a reader of the record can go line
// by line. The backslash is doubled as well: otherwise a typed backslash followed by n could not
// be told from a real line break.
std::string textRecordLine(const char* kind, const std::string& utf8) {
    std::string line = std::string(kind) + " ";
    for (const char c : utf8) {
        switch (c) {
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            case '\\':
                line += "\\\\";
                break;
            default:
                line.push_back(c);
        }
    }
    return line;
}

// Turns script lines into actions, one for each line except empty ones and "after" lines. An
// "after" line sets the number of updates that the following actions wait for, until the next
// "after": "after 2", "cut", "close" gives two actions that both wait for 2. An unknown verb or a
// bad number throws, so the caller gets either the complete list or nothing.
std::vector<Action> parseScript(const std::string& text) {
    std::vector<Action> actions;
    int after = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The rest of a line from the first hash on is dropped, also within chat or clipboard
        // text.
        if (const size_t hash = line.find('#'); hash != std::string::npos) {
            line.resize(hash);
        }
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb)) {
            continue;
        }
        std::string rest;
        std::getline(words, rest);
        // Removes just the one blank that separates verb and text; further blanks belong to the
        // text.
        if (!rest.empty() && rest.front() == ' ') {
            rest.erase(0, 1);
        }
        Action action;
        action.afterUpdates = after;
        if (verb == "after") {
            const auto n = parseInteger(rest);
            if (!n || *n < 0) {
                throw Exception("bad script line: " + line);
            }
            after = static_cast<int>(*n);
            continue;
        } else if (verb == "ext") {
            const auto n = parseInteger(rest);
            if (!n || *n < 0 || *n > 255) {
                throw Exception("bad script line: " + line);
            }
            // Here and for "raw" the kind is left at its initial value, and the bytes go out as
            // they are.
            action.bytes = {100, static_cast<uint8_t>(*n)};
        } else if (verb == "raw") {
            action.bytes = hexBytes(rest);
        } else if (verb == "chat") {
            action.kind = Action::Kind::Chat;
            action.text = unescaped(rest);
        } else if (verb == "clipboard") {
            action.kind = Action::Kind::Clipboard;
            action.text = unescaped(rest);
        } else if (verb == "controller") {
            action.kind = Action::Kind::Controller;
            action.text = rest;
        } else if (verb == "resize") {
            const size_t x = rest.find('x');
            const auto width = parseInteger(rest.substr(0, x));
            // Without an x there is no height, and the line is rejected. "800x600" is split into
            // 800 and 600. Both are limited to 0xFFFF because a screen size travels in 16 bits, as
            // the handshake shows.
            const auto height = x == std::string::npos ? std::nullopt : parseInteger(rest.substr(x + 1));
            if (!width || !height || *width < 1 || *height < 1 || *width > 0xFFFF || *height > 0xFFFF) {
                throw Exception("bad script line: " + line);
            }
            action.kind = Action::Kind::Resize;
            action.width = static_cast<int>(*width);
            action.height = static_cast<int>(*height);
        } else if (verb == "report") {
            const auto n = parseInteger(rest);
            if (!n || *n < 0 || *n > 0xFFFFFFFFLL) {
                throw Exception("bad script line: " + line);
            }
            action.kind = Action::Kind::Report;
            action.index = static_cast<uint32_t>(*n);
        } else if (verb == "cut") {
            action.kind = Action::Kind::CutUpdate;
        } else if (verb == "close") {
            action.kind = Action::Kind::Close;
        } else {
            throw Exception("bad script line: " + line);
        }
        actions.push_back(std::move(action));
    }
    return actions;
}

// Prepares the whole session before a byte is sent, so a file that cannot be opened or a picture
// that cannot be read throws here and not halfway through a handshake. The later initialisers read
// options_ because the parameter has been moved from; options_ must therefore stay declared before
// the members that use it.
AgentSession::AgentSession(int fd, AgentOptions options, const CipherConstants& constants)
    : fd_(fd),
      options_(std::move(options)),
      cipher_(constants),
      mirror_(constants),
      scrambler_(constants.key),
      encoder_(std::min(options_.level, 26) >= 24 ? 128 : 12),
      processes_(options_.processes),
      files_(options_.files) {
    encoder_.setJpegQuality(options_.jpegQuality);
    if (!options_.textRecordPath.empty()) {
        textRecordFile_.open(options_.textRecordPath, std::ios::out | std::ios::trunc);
        if (!textRecordFile_) {
            throw Exception("cannot write the text record " + options_.textRecordPath);
        }
    }
    if (!options_.sentPath.empty()) {
        sentFile_.open(options_.sentPath, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!sentFile_) {
            throw Exception("cannot write the file of sent messages " + options_.sentPath);
        }
    }
    if (!options_.recordPath.empty()) {
        recordFile_.open(options_.recordPath, std::ios::out | std::ios::trunc);
        if (!recordFile_) {
            throw Exception("cannot write the record file " + options_.recordPath);
        }
    }
    if (!options_.inputRecordPath.empty()) {
        inputRecord_.emplace(options_.inputRecordPath);
    }
    if (!options_.ordersPath.empty()) {
        orders_ = std::make_unique<OrderFeed>(options_.ordersPath);
    }
    // A live desktop takes precedence over a picture. Either one replaces the configured width and
    // height, because the handshake announces these and the tiles must fit them. With neither, the
    // configured size stays and frame() draws a pattern.
    if (!options_.displayName.empty()) {
        desktop_ = std::make_unique<LiveDesktop>(options_.displayName);
        options_.width = desktop_->width();
        options_.height = desktop_->height();
    } else if (!options_.picturePath.empty()) {
        QImage image(QString::fromStdString(options_.picturePath));
        if (image.isNull()) {
            throw Exception("cannot read the picture " + options_.picturePath);
        }
        // After this conversion a scan line is a row of 32-bit QRgb values, which the cast below
        // depends on.
        image = image.convertToFormat(QImage::Format_RGB32);
        options_.width = image.width();
        options_.height = image.height();
        picture_.resize(static_cast<size_t>(options_.width) * static_cast<size_t>(options_.height));
        for (int y = 0; y < options_.height; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < options_.width; ++x) {
                picture_[static_cast<size_t>(y) * options_.width + x] =
                    to565(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
            }
        }
    }
}

AgentSession::~AgentSession() = default;

// Fills the caller's buffer completely or throws. The receive buffer is refilled when it is used
// up, and what is left over stays for the next call. Reads from the viewer must therefore go
// through here: a direct recv would miss bytes that are already in the buffer.
void AgentSession::readExactly(uint8_t* buffer, size_t size) {
    // Through a buffer of its own: the viewer's small requests come several to one receive, as a real agent reads.
    while (size > 0) {
        if (inStart_ == inEnd_) {
            inStart_ = 0;
            inEnd_ = 0;
            ssize_t got = 0;
            // A signal can interrupt recv before data came; that is no end of the connection, so
            // the call is repeated.
            do {
                got = ::recv(fd_, input_.data(), input_.size(), 0);
            } while (got < 0 && errno == EINTR);
            if (got <= 0) {
                // An orderly close is reported with error 0 and a failure with its errno; both
                // arrive as the same exception type.
                throw SystemError("the viewer's connection ended", got == 0 ? 0 : errno);
            }
            inEnd_ = static_cast<size_t>(got);
        }
        const size_t count = std::min(size, inEnd_ - inStart_);
        std::memcpy(buffer, input_.data() + inStart_, count);
        inStart_ += count;
        buffer += count;
        size -= count;
    }
}

std::vector<uint8_t> AgentSession::read(size_t size) {
    std::vector<uint8_t> out(size);
    readExactly(out.data(), size);
    return out;
}

// Most significant byte first: 00 00 02 01 is 513. The sibling below reads the same value from 01
// 02 00 00.
uint32_t AgentSession::read32() {
    const std::vector<uint8_t> b = read(4);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

uint32_t AgentSession::read32le() {
    const std::vector<uint8_t> b = read(4);
    return (uint32_t{b[3]} << 24) | (uint32_t{b[2]} << 16) | (uint32_t{b[1]} << 8) | b[0];
}

// The common way out for what the session sends. The bytes are copied to the sent file after a
// successful write and not during the handshake, so that file starts with the first message after
// it. It is flushed at once, which lets a test read it while the session runs.
void AgentSession::sendAll(const std::vector<uint8_t>& bytes) {
    if (const platform::IoResult sent = platform::writeAll(fd_, bytes.data(), bytes.size()); !sent) {
        throw SystemError("send to the viewer failed", sent.error);
    }
    if (sentFile_.is_open() && handshakeDone_) {
        sentFile_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        sentFile_.flush();
    }
}

void AgentSession::record(const std::vector<uint8_t>& message) {
    if (!recordFile_.is_open()) {
        return;
    }
    static const char* digits = "0123456789abcdef";
    std::string line;
    for (uint8_t b : message) {
        // Two digits for each byte, high half first, so 0x1F is written as "1f" and a message
        // always takes one line.
        line.push_back(digits[b >> 4]);
        line.push_back(digits[b & 15]);
    }
    recordFile_ << line << '\n';
    recordFile_.flush();
}

void AgentSession::recordText(const char* kind, const std::string& utf8) {
    if (textRecordFile_.is_open()) {
        textRecordFile_ << textRecordLine(kind, utf8) << '\n';
        textRecordFile_.flush();
    }
}

void AgentSession::onInput(const InputEvent& event) {
    if (inputRecord_) {
        inputRecord_->write(event);
    }
    if (desktop_) {
        desktop_->play(event);
    }
}

// Seals the payload and sends the record. The mirror unseals the same record before it goes out,
// because updates take their rectangle mask from the mirror. A sealed record sent by another route
// would leave it behind the viewer, and the masks would no longer agree. The unsealed bytes
// themselves are not used.
void AgentSession::sendSealed(const std::vector<uint8_t>& payload) {
    const std::vector<uint8_t> record = cipher_.seal(payload);
    std::vector<uint8_t> scratch(payload.size());
    mirror_.unseal(record, scratch);  // keeps the mirror's rectangle mask in step with the viewer's
    sendAll(record);
}

// Each name is followed by a colon, the last one too: "a" and "b" give "a:b:". The length in the
// plain header counts the bytes of the UTF-16 text with its terminator, here 4 * 2 + 2 = 10, and
// not the size of the sealed record behind it.
void AgentSession::sendProcessList() {
    std::string list;
    for (const std::string& name : processes_) {
        list += name + ":";
    }
    const std::vector<uint8_t> text = utf16z(list);
    std::vector<uint8_t> header{100, 22};
    put32le(header, static_cast<uint32_t>(text.size()));
    sendAll(header);
    sendSealed(text);
}

// The name ends at the first zero byte, or at the end of the bytes if there is none, and is
// converted from the configured code page before it is compared. One matching entry is removed, so
// a second process of the same name stays. An unknown name is logged and changes nothing.
void AgentSession::endProcess(const std::vector<uint8_t>& legacyName) {
    const auto end = std::find(legacyName.begin(), legacyName.end(), uint8_t{0});
    const std::string name = codepage::fromLegacy(std::string(legacyName.begin(), end), options_.codePage);
    const auto found = std::find(processes_.begin(), processes_.end(), name);
    if (found == processes_.end()) {
        Log::write("agent-sim: no process %s to end", name.c_str());
        return;
    }
    processes_.erase(found);
}

// The first four bytes give the record's length through the cipher, and that length includes the
// four bytes themselves. It is checked before anything is allocated: a value below the minimum
// could make length - 4 wrap round, and a large one would ask for more than 1 MiB. The payload
// buffer starts as large as the record and is cut to the size that unsealing reports.
std::vector<uint8_t> AgentSession::readSealed() {
    std::vector<uint8_t> record = read(4);
    std::array<uint8_t, 4> word{record[0], record[1], record[2], record[3]};
    const uint32_t length = cipher_.recordLength(word);
    if (length < SealedCipher::kMinRecordLength || length > (1u << 20)) {
        throw ProtocolError("sealed record length " + std::to_string(length) + " from the viewer");
    }
    const std::vector<uint8_t> rest = read(length - 4);
    record.insert(record.end(), rest.begin(), rest.end());
    std::vector<uint8_t> payload(length);
    const UnsealResult result = cipher_.unseal(record, payload);
    payload.resize(result.payloadSize());
    record.swap(payload);
    return record;
}

// Runs the session from handshake to end. Actions that wait for 0 updates go out right after the
// handshake, before the first message is read. After that each turn takes new orders, then either
// answers a waiting update request or serves one message and performs the actions that have become
// due. A lost connection is a normal end once the handshake is over; during the handshake the
// exception reaches the caller.
void AgentSession::run() {
    handshake();
    if (closed_) {
        ::shutdown(fd_, SHUT_RDWR);
        return;
    }
    handshakeDone_ = true;
    // Taken after the handshake, when the mirror has followed its sealed records; the sent file
    // begins at this same point, so its reader needs this value as the starting mask.
    recordingMask_ = mirror_.rectangleMask();
    if (sentFile_.is_open()) {
        Log::write("recording the messages sent from here on; the rectangle mask is 0x%04X", recordingMask_);
    }
    try {
        runDueActions();
        while (!closed_) {
            runOrders();
            // A request for changes on an unchanged desktop stays open. While it does, the loop
            // looks for a viewer message for a short time and then at the desktop again, so
            // neither holds up the other. Without an open request the loop goes on to wait in
            // serveOneMessage.
            if (updatePending_ && !messageWaiting()) {
                sendDesktopUpdate(true);
                continue;
            }
            if (!serveOneMessage()) {
                break;
            }
            runDueActions();
        }
    } catch (const SystemError& e) {
        // The viewer went while we were sending: the session is over, not broken.
        Log::write("the viewer's connection ended: %s", e.what());
    }
    ::shutdown(fd_, SHUT_RDWR);
}

// Sends and reads in a fixed order that the viewer must match: greeting, the viewer's two records
// of 12 and 256 bytes, the reply with the seeds, a record of 128 bytes, then the screen and text
// data. Nothing is sealed before both ciphers have been keyed from the seeds.
void AgentSession::handshake() {
    char greeting[16];
    std::snprintf(greeting, sizeof greeting, "RFB 003.%03d\n", options_.level);
    // The greeting has exactly 12 characters for a level of up to three digits, such as "RFB
    // 003.026" and a line feed; the terminating zero is not sent.
    sendAll(std::vector<uint8_t>(greeting, greeting + 12));
    record(read(12));
    record(read(256));
    if (options_.quitInHandshake) {
        Log::write("the hand-shake ends after the viewer's peer-info record, as asked");
        closed_ = true;
        return;
    }
    // Levels above 26 are handled like 26 from here on, although the greeting carries the
    // configured number.
    const int level = std::min(options_.level, 26);
    std::vector<uint8_t> reply;
    if (level > 15) {
        put32le(reply, options_.seeds.length);
        put32le(reply, options_.seeds.check);
        put32le(reply, options_.seeds.padding);
        put32le(reply, options_.seeds.stream);
        put32le(reply, options_.seeds.paddingSource);
    }
    // The five seeds take bytes 0 to 19 and the flags below sit at 21 to 23, behind them. At level
    // 15 and below no seeds are written and those bytes stay 0.
    reply.resize(256, 0);
    reply[21] = options_.guest ? 0 : 1;
    reply[22] = options_.windows8 ? 8 : 0;
    reply[23] = options_.refreshPriority ? 1 : 0;
    // Both ciphers must start from the same seeds as those in the reply, or the mirror could not
    // follow what is sealed from here on.
    cipher_.rekey(options_.seeds);
    mirror_.rekey(options_.seeds);
    sendAll(reply);
    record(read(128));

    // Width, height, then our own pixel format: RGB 5-6-5 like the one the viewer asks for.
    std::vector<uint8_t> init{0, 0, 0, 0, 16, 16, 0, 1, 0, 31, 0, 63, 0, 31, 11, 5, 0, 0, 0, 0};
    init[0] = static_cast<uint8_t>(options_.width >> 8);
    init[1] = static_cast<uint8_t>(options_.width);
    init[2] = static_cast<uint8_t>(options_.height >> 8);
    init[3] = static_cast<uint8_t>(options_.height);
    sendSealed(init);
    sendAll({0, 0, 0, 0});
    sendSealed(utf16z(options_.desktopName));
    std::vector<uint8_t> first(options_.address1.begin(), options_.address1.end());
    first.push_back(0);
    std::vector<uint8_t> second(options_.address2.begin(), options_.address2.end());
    second.push_back(0);
    sendSealed(first);
    sendSealed(second);
    sendAll({static_cast<uint8_t>(options_.captureDriver ? 1 : 0)});
    if (level < 26) {
        sendAll({0, 0, 0, 0, 0, 0, 0, 0});
    }
    if (options_.monitors > 0) {
        std::vector<uint8_t> count{100, 38};
        put32(count, static_cast<uint32_t>(options_.monitors));
        // With the 32 zero bytes the message is 2 + 4 + 32 = 38 bytes long.
        count.resize(count.size() + 32, 0);
        sendAll(count);
    }
}

// Reads one complete message, records it, and then sends what it calls for. The message must be
// consumed to its last byte even where its content is ignored, since the next byte is taken as a
// new type. False means that the viewer left between two messages; if it leaves in the middle of
// one, the exception goes on to run().
bool AgentSession::serveOneMessage() {
    uint8_t type = 0;
    try {
        readExactly(&type, 1);
    } catch (const SystemError&) {
        return false;  // the viewer has gone
    }
    const int level = std::min(options_.level, 26);
    std::vector<uint8_t> message{type};
    auto add = [&message](const std::vector<uint8_t>& more) {
        message.insert(message.end(), more.begin(), more.end());
    };
    bool updateWanted = false;
    bool incremental = false;
    const bool servingFiles = !options_.files.folder.empty();
    std::vector<uint8_t> reply;
    switch (type) {
        case 0:
            add(read(19));
            break;
        case 2: {
            add(read(3));
            // The count is big-endian and each encoding takes four bytes: a count of 3 means that
            // 12 more bytes follow.
            const uint16_t count = static_cast<uint16_t>((message[2] << 8) | message[3]);
            add(read(size_t{count} * 4));
            break;
        }
        case 3:
            add(read(9));
            updateWanted = true;
            incremental = message[1] != 0;
            break;
        case 4:
            add(read(7));
            onInput(InputEvent::key(message[1] != 0, (uint32_t{message[4]} << 24) | (uint32_t{message[5]} << 16) |
                                                         (uint32_t{message[6]} << 8) | message[7]));
            break;
        case 5:
            add(read(5));
            onInput(InputEvent::pointer(message[1], static_cast<uint16_t>((message[2] << 8) | message[3]),
                                        static_cast<uint16_t>((message[4] << 8) | message[5])));
            break;
        case 6: {
            add(read(3));
            const uint32_t length = read32();
            put32(message, length);
            // Checked before the text is read, so a wrong length cannot cause an allocation of
            // more than 16 MiB.
            if (length > (16u << 20)) {
                throw ProtocolError("cut text of " + std::to_string(length) + " bytes");
            }
            const std::vector<uint8_t> text = read(length);
            add(text);
            recordText("clipboard", codepage::fromLegacyLenient(
                                        {reinterpret_cast<const char*>(text.data()), text.size()}, options_.codePage)
                                        .utf8);
            break;
        }
        case 100: {
            const uint8_t subtype = read(1)[0];
            message.push_back(subtype);
            // These subtypes carry a little-endian length followed by data, of which at most 64
            // bytes are read. Subtype 30 has that form at every level, the other three from level
            // 17 on.
            const bool id = subtype == 30 || ((subtype == 29 || subtype == 48 || subtype == 49) && level > 16);
            if (id) {
                const uint32_t length = read32le();
                put32le(message, length);
                add(read(std::min<uint32_t>(length, 64)));
            } else if (subtype == 37) {
                add(read(1));
            } else if (subtype == 1) {
                const std::vector<uint8_t> text = readSealed();
                add(text);
                recordText("chat", codepage::fromUtf16le({reinterpret_cast<const char*>(text.data()), text.size()}));
            } else if (subtype == 23) {
                put32le(message, read32le());
                const std::vector<uint8_t> name = readSealed();
                add(name);
                // Removes the name at once; the shortened list is sent further down, after the
                // message has been recorded.
                endProcess(name);
            } else if (subtype == 89) {
                const uint32_t length = read32le();
                put32le(message, length);
                add(read(std::min<uint32_t>(length, 1u << 20)));
                reply = servingFiles ? files_.uploadFolderReply() : std::vector<uint8_t>{};
            } else if (subtype == 91 && servingFiles) {
                reply = files_.downloadPathReply();
            }
            break;
        }
        case 0xFC: {
            add(read(3));
            // The type byte is the top byte of the code: FC 01 02 03 becomes 0xFC010203. The file
            // service gets a function to read the rest of the message, so its reads also go
            // through the session's buffer.
            const uint32_t code =
                (uint32_t{type} << 24) | (uint32_t{message[1]} << 16) | (uint32_t{message[2]} << 8) | message[3];
            reply = files_.handle(
                code, [this](size_t count) { return read(count); }, message);
            break;
        }
        case 101:
            add(read(1));
            break;
        default:
            throw ProtocolError("client message type " + std::to_string(type) + " not understood");
    }
    // Written before the answer is sent, so whoever has seen the answer can already find the
    // message in the record.
    record(message);
    if (type == 100 && options_.answerModules) {
        // A module's answer takes the place of a reply prepared above for the same message.
        if (const auto answer = moduleAnswer(message[1])) {
            reply = *answer;
        }
    }
    if (!reply.empty()) {
        sendAll(reply);
        // Called once the reply is on its way, so work done here does not delay it.
        files_.readAhead();
    }
    if (type == 100 && (message[1] == 22 || message[1] == 23)) {
        sendProcessList();  // the fresh list answers both the request and the end of a process
    }
    if (updateWanted) {
        // Comes last, so a reply or a process list for this message is never placed inside an
        // update.
        sendUpdate(incremental);
    }
    return true;
}

namespace {

// A 12 x 19 arrow, white with a black edge, hot spot at its tip.
struct Arrow {
    Picture565 shape{12, 19, {}};
    std::vector<uint8_t> mask;

    // Draws 16 rows of a triangle and three rows of a shaft. Row y reaches to column y * 3 / 4, so
    // row 4 covers columns 0 to 3. The mask holds 12 columns in two bytes per row, leftmost pixel
    // in the highest bit: row 4 gives F0 00, and a shaft row with columns 3 to 5 gives 1C 00.
    Arrow() {
        for (int y = 0; y < shape.height; ++y) {
            uint16_t bits = 0;
            for (int x = 0; x < shape.width; ++x) {
                const bool inside = y < 16 ? x <= y * 3 / 4 : x >= 3 && x <= 5;
                const bool edge =
                    inside && (y < 16 ? x == 0 || x == y * 3 / 4 || y == 15 : x == 3 || x == 5 || y == 18);
                bits = static_cast<uint16_t>(bits | (inside ? 0x8000 >> x : 0));
                shape.pixels.push_back(edge ? to565(0, 0, 0) : to565(255, 255, 255));
            }
            mask.push_back(static_cast<uint8_t>(bits >> 8));
            mask.push_back(static_cast<uint8_t>(bits));
        }
    }
};

}  // namespace

std::vector<uint16_t> AgentSession::frame() {
    if (!picture_.empty()) {
        return picture_;
    }
    // A gradient with a white bar that moves one step per frame.
    std::vector<uint16_t> pixels(static_cast<size_t>(options_.width) * static_cast<size_t>(options_.height));
    // The bar moves 16 pixels with each update and starts again at the left edge: at a width of
    // 800 it is at 80 after 5 updates and back at 0 after 50. The lower limit of 1 prevents a
    // division by zero.
    const int bar = (updatesSent_ * 16) % std::max(options_.width, 1);
    for (int y = 0; y < options_.height; ++y) {
        for (int x = 0; x < options_.width; ++x) {
            const bool inBar = x >= bar && x < bar + 24;
            pixels[static_cast<size_t>(y) * options_.width + x] =
                inBar ? to565(255, 255, 255)
                      : to565(x * 255 / std::max(options_.width, 1), y * 255 / std::max(options_.height, 1), 128);
        }
    }
    return pixels;
}

// Bytes already in the receive buffer count first, because poll sees the socket alone and would
// miss a message that came together with an earlier one. If there are none, this waits up to
// kDesktopLook, which also sets the pace at which an open request looks at the desktop.
bool AgentSession::messageWaiting() {
    return inStart_ != inEnd_ ||
           platform::waitFor(fd_, POLLIN, nullptr, platform::Deadline::after(Clock::system(), kDesktopLook)) ==
               platform::WaitResult::Ready;
}

void AgentSession::writeTiles(UpdateWriter& writer, const Picture565& screen, const std::vector<Area>& tiles) {
    // Each tile encoded the way a real agent would choose for it.
    for (const Area& tile : tiles) {
        // One rectangle per tile, so the count given to begin() must include exactly the number of
        // tiles passed here. A JPEG quality of 0 tells the choice of encoding that JPEG is not
        // wanted.
        writer.tight(tile, encoder_.encode(screen, tile, TightEncoder::choose(screen, tile, options_.jpegQuality > 0)));
    }
}

// Answers a request from the live desktop. A full request sends the tiles of the whole screen; an
// incremental one sends those that changed, or stays open when there are none.
void AgentSession::sendDesktopUpdate(bool incremental) {
    std::vector<Area> tiles = desktop_->changedTiles();
    if (!incremental) {
        tiles = allTiles(desktop_->width(), desktop_->height());
    }
    // Nothing new is not answered with an empty update (the viewer would not ask again): the request waits.
    updatePending_ = tiles.empty();
    if (tiles.empty()) {
        return;
    }
    UpdateWriter writer(WireForm::Product, mirror_.rectangleMask());
    writer.begin(static_cast<uint16_t>(tiles.size()));
    writeTiles(writer, desktop_->picture(), tiles);
    sendUpdateBytes(writer.take());
    ++updatesSent_;
}

// Answers an update request. A live desktop has its own path; a still picture answers a request
// for changes with an empty update; the moving pattern first waits, which limits its rate, and
// then sends the whole screen again.
void AgentSession::sendUpdate(bool incremental) {
    if (desktop_) {
        sendDesktopUpdate(incremental);
        return;
    }
    if (incremental) {
        if (!picture_.empty()) {
            // A still picture has nothing new: an empty update, which the viewer does not answer.
            sendAll({0, 0, 0, 0});
            return;
        }
        std::this_thread::sleep_for(kFramePause);
    }
    const Picture565 screen{options_.width, options_.height, frame()};
    const std::vector<Area> tiles = allTiles(options_.width, options_.height);
    // The mask is read anew for each update, because sealed records sent in between, such as a
    // chat text, can change it. No sealed record may go out between this point and the sending of
    // the update.
    UpdateWriter writer(WireForm::Product, mirror_.rectangleMask());
    const bool newShape = options_.cursor && updatesSent_ == 0;
    // The header must state the exact number of rectangles. With the cursor switched on, the first
    // update has two more than there are tiles, for shape and position, and later ones have one
    // more.
    writer.begin(static_cast<uint16_t>(tiles.size() + (newShape ? 1 : 0) + (options_.cursor ? 1 : 0)));
    if (newShape) {
        static const Arrow arrow;
        writer.cursor(0, 0, arrow.shape, arrow.mask, options_.level > 14);
    }
    writeTiles(writer, screen, tiles);
    if (options_.cursor) {
        // Moves the pointer on an ellipse round the middle of the screen, between 20 and 80
        // percent of width and height; one turn takes about 42 updates.
        const double angle = updatesSent_ * 0.15;
        writer.pointer(static_cast<int>(options_.width * (0.5 + 0.3 * std::cos(angle))),
                       static_cast<int>(options_.height * (0.5 + 0.3 * std::sin(angle))));
    }
    sendUpdateBytes(writer.take());
    ++updatesSent_;
}

// Normally sends the update as it is. After a "cut" action it sends the first half and ends the
// session, so the viewer sees the connection close inside an update: of 1001 bytes, 500 go out.
void AgentSession::sendUpdateBytes(const std::vector<uint8_t>& update) {
    if (!cutNextUpdate_) {
        sendAll(update);
        return;
    }
    const size_t half = update.size() / 2;
    sendAll(std::vector<uint8_t>(update.begin(), update.begin() + static_cast<std::ptrdiff_t>(half)));
    Log::write("update cut after %zu of its %zu bytes; the session ends", half, update.size());
    closed_ = true;
}

// Performs the script strictly in order. The first action that is not yet due holds back those
// behind it, even if their own count has been reached. Updates with screen content are counted;
// the empty answer for a still picture and the update that announces a new size are not.
void AgentSession::runDueActions() {
    while (!closed_ && nextAction_ < options_.script.size() &&
           options_.script[nextAction_].afterUpdates <= updatesSent_) {
        // The index moves on before the action runs, so an action is not repeated if it throws.
        perform(options_.script[nextAction_++]);
    }
}

// Takes the lines that have arrived in the orders file and performs them at once. They are parsed
// together before the first is performed, so one bad line drops the whole batch with a log entry
// while the session goes on. An "after" line has no effect here, because the count it sets is not
// looked at.
void AgentSession::runOrders() {
    if (!orders_) {
        return;
    }
    const std::string lines = orders_->takeLines();
    if (lines.empty()) {
        return;
    }
    std::vector<Action> actions;
    try {
        actions = parseScript(lines);
    } catch (const Exception& e) {
        Log::write("agent-sim: order not taken: %s", e.what());
        return;
    }
    for (const Action& action : actions) {
        if (!closed_) {
            perform(action);
        }
    }
}

// Carries out one action. The messages are sent here, while "cut" and "close" just set a flag that
// sendUpdateBytes and the loops read later.
void AgentSession::perform(const Action& action) {
    switch (action.kind) {
        case Action::Kind::Bytes:
            sendAll(action.bytes);
            break;
        case Action::Kind::Report: {
            std::vector<uint8_t> message{100, 41};
            put32(message, action.index);
            sendAll(message);
            break;
        }
        case Action::Kind::Chat:
            sendAll({100, 1});
            sendSealed(utf16z(action.text));
            break;
        case Action::Kind::Clipboard: {
            // Clipboard text is scrambled and not sealed, so it does not touch the cipher or the
            // mask. It goes without a terminating zero, and the length is taken after scrambling,
            // because it must describe the bytes that follow.
            const std::string text = scrambler_.apply(codepage::toUtf16le(action.text));
            std::vector<uint8_t> message{3, 0, 0, 0};
            put32(message, static_cast<uint32_t>(text.size()));
            message.insert(message.end(), text.begin(), text.end());
            sendAll(message);
            break;
        }
        case Action::Kind::Controller:
            sendAll({100, 44, 0, 0, 0, 0});
            sendSealed(utf16z(action.text));
            break;
        case Action::Kind::Resize:
            options_.width = action.width;
            options_.height = action.height;
            // The loaded picture no longer fits the new size, so it is dropped and later updates
            // show the generated pattern.
            picture_.clear();
            // The new size travels as an update with a single rectangle, and the viewer learns it
            // before the next screen content is sent.
            sendAll(UpdateWriter(WireForm::Product, mirror_.rectangleMask())
                        .begin(1)
                        .newSize(action.width, action.height)
                        .take());
            break;
        case Action::Kind::CutUpdate:
            // Takes effect with the next update that has content: "cut" after "after 2" sends two
            // whole updates and cuts the third.
            cutNextUpdate_ = true;
            break;
        case Action::Kind::Close:
            closed_ = true;
            break;
    }
}

}  // namespace rurovaz::agentsim
