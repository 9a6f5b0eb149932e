/*
 * Runs one connection to a remote screen. run() does the product or the standard handshake, as
 * config_.standard says, then handles one message after another until a stop is asked for or an
 * error is thrown. Reading is strictly sequential: a handler must consume exactly the bytes of its
 * message, or the next type byte is taken from the wrong place. What is learned goes into state_,
 * read elsewhere as a copy, and on to the window as posted messages or to features_ as calls.
 * Outgoing messages share transport_ with the reader.
 */
#include "viewer/core/RfbSession.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "common/core/Log.h"
#include "common/core/StringStorage.h"
#include "common/text/CodePage.h"
#include "viewer/core/ClientMessages.h"
#include "viewer/core/SessionError.h"
#include "viewer/core/ViewerMessages.h"

namespace rurovaz::viewer {
namespace {

constexpr uint8_t kFramebufferUpdate = 0;
constexpr uint8_t kServerCutText = 3;
constexpr uint8_t kExtension = 100;
// Both the message type and the top byte of the 32-bit file command code; handleFileCommand()
// reads the other three bytes.
constexpr uint8_t kFileCommand = 0xFC;

constexpr size_t kVersionSize = 12;
constexpr size_t kServerInitCapacity = 1024;
constexpr size_t kDesktopNameCapacity = 256;
constexpr size_t kAddressCapacity = 64;
constexpr size_t kAgentTextCapacity = 256;
constexpr size_t kChatCapacity = 1024;
// Only decides whether extension 26 is logged; its text is skipped at any length.
constexpr size_t kMaxStoredText26 = 520;
constexpr size_t kFoldersLimit = 1024;
constexpr size_t kMaxFileName = 259;
// 4 MiB. Longer clipboard text is read past and dropped, and the session goes on.
constexpr uint32_t kMaxCutText = 4u << 20;
constexpr uint32_t kMaxFileError = 64u << 10;
// A refused field up to this length is read past so that the stream stays in step; beyond it the session ends.
constexpr uint32_t kMaxSkipped = 64u << 10;

void logStep(const char* step) { Log::write("Log : %s", step); }

}  // namespace

// The reader is bound to transport_ and not to stream_, so that reads go through TLS once
// standardHandshake() has upgraded the transport. The quality setting is copied into state_
// because the peer's reply or the operator may change it later, while config_ keeps the starting
// value.
RfbSession::RfbSession(ByteStream& stream, SealedCipher& cipher, Framebuffer& framebuffer, SessionConfig config,
                       SessionFeatures& features, LauncherEvents& launcher, WindowSink& window, Clock& clock)
    : stream_(stream),
      cipher_(cipher),
      framebuffer_(framebuffer),
      config_(std::move(config)),
      features_(features),
      launcher_(launcher),
      window_(window),
      clock_(clock),
      reader_(transport_),
      decoder_(reader_, cipher, framebuffer) {
    state_.quality = config_.quality;
    if (config_.standard) {
        decoder_.setStandardForm(true);
        decoder_.setPixelFormat(config_.standardOptions.pixelFormat);
    }
}

// The keep-alive holds references to the stream and the clock, so it is stopped and joined before
// the session goes away.
RfbSession::~RfbSession() { stopKeepAlive(); }

// Takes the keep-alive mutex so that the flag cannot change between the test in handshake() and
// the start of the keep-alive. run() looks at the flag between messages only, so this call does
// not end a read that is already waiting.
void RfbSession::requestStop() {
    std::lock_guard<std::mutex> guard(keepAliveMutex_);
    stopping_ = true;
}

// Asks the keep-alive to stop without waiting for it; stopKeepAlive() is the one that joins.
void RfbSession::signalKeepAliveStop() {
    std::lock_guard<std::mutex> guard(keepAliveMutex_);
    if (keepAlive_) {
        keepAlive_->requestStop();
    }
}

void RfbSession::stopKeepAlive() {
    std::lock_guard<std::mutex> guard(keepAliveMutex_);
    if (keepAlive_) {
        keepAlive_->requestStop();
        // The mutex stays locked during the join, so nothing the keep-alive runs may call a method
        // here that takes keepAliveMutex_: both sides would wait forever.
        keepAlive_->join();
    }
}

// Returns a copy made under the lock, so the fields belong together, but they can be out of date
// as soon as the call returns.
SessionState RfbSession::state() const {
    std::lock_guard<std::mutex> guard(stateMutex_);
    return state_;
}

// Errors are not caught here: a SessionError from the handshake or from a message leaves through
// run() to its caller.
void RfbSession::run() {
    handshake();
    while (!stopping_) {
        receiveMessage();
    }
}

// The order is fixed by the protocol. The version gives the level that shapes the peer info, the
// peer info gives the seeds for the sealed records of the server init, and the init gives the size
// needed for the framebuffer and the first update request.
void RfbSession::handshake() {
    if (config_.standard) {
        standardHandshake();
        return;
    }
    exchangeVersion();
    exchangePeerInfo();

    transport_.send(client::clientInit(config_.computerName));
    logStep("Remote Init 2\n");
    logStep("Remote Init 3\n");

    readServerInit();
    logStep("Remote Init 4\n");

    if (state().agentLevel < 26) {
        // The capability block: three counts, padding, 16 bytes per capability; all ignored.
        const uint64_t count = uint64_t{reader_.u16()} + reader_.u16() + reader_.u16();
        // Only the sum matters, so the order in which the three counts are read makes no
        // difference. Counts of 2, 1 and 1 skip 2 + 4 * 16 = 66 bytes.
        reader_.skip(2 + count * 16);
        logStep("Remote Init 5\n");
    }

    const SessionState learned = state();
    // Done before the format and the first request go out, because the updates that follow are
    // drawn into this buffer.
    framebuffer_.resize(learned.width, learned.height);
    window_.post(WindowMessage{message::kFramebufferReady, 0, 0, nullptr});
    logStep("Remote Init 6\n");

    sendFormat();
    logStep("Remote Init 7\n");

    {
        std::lock_guard<std::mutex> guard(keepAliveMutex_);
        // Test and creation happen under one lock, so a stop that was asked for during the
        // handshake means no keep-alive is started.
        if (!stopping_) {
            keepAlive_ = std::make_unique<KeepAlive>(stream_, clock_, config_.keepAlivePeriod);
            keepAlive_->resume();
        }
    }
    launcher_.notify(launcher_event::kSessionStarted);
    window_.post(WindowMessage{message::kSessionRunning, 0, 0, nullptr});
    logStep("Remote Init 9");
    clock_.sleepFor(config_.startDelay);
    requestFullUpdate();
    logStep("Remote Init 10\n");
    // Set last, after the first update has been asked for, so running means the whole opening went
    // through.
    changeState([](SessionState& s) { s.running = true; });
}

// No launcher, keep-alive or product extensions: the picture is asked for as soon as its size is known.
void RfbSession::standardHandshake() {
    const StandardOptions& options = config_.standardOptions;
    StandardHandshake opening(
        transport_, reader_, passwords_,
        [this](const TlsPeer& peer) {
            // TLS runs over the raw stream, and its handshake must finish before the transport
            // changes over. securedLayer_, when set, may wrap the TLS stream; either way ownership
            // moves into transport_, and later reads and sends use the new layer.
            auto tls = std::make_unique<TlsStream>(stream_, peer);
            tls->handshake();
            transport_.upgrade(securedLayer_ ? securedLayer_(std::move(tls)) : std::move(tls));
        },
        TlsPeer{.anonymous = false, .authorityFile = options.authorityFile, .host = options.serverHost});
    const ServerInit init = opening.run(config_.shared);
    changeState([&](SessionState& s) {
        // In standard mode this field holds the protocol's minor version, not a product level.
        s.agentLevel = opening.minorVersion();
        s.width = init.width;
        s.height = init.height;
        s.desktopName = init.desktopName;
        s.agentAddress1 = options.serverAddress;
    });
    framebuffer_.resize(init.width, init.height);
    window_.post(WindowMessage{message::kFramebufferReady, 0, 0, nullptr});
    sendFormat();
    window_.post(WindowMessage{message::kSessionRunning, 0, 0, nullptr});
    requestFullUpdate();
    changeState([](SessionState& s) { s.running = true; });
}

void RfbSession::exchangeVersion() {
    std::array<uint8_t, kVersionSize> greeting{};
    reader_.read(greeting);
    const std::string text(greeting.begin(), greeting.end());
    int major = 0;
    int minor = 0;
    // The greeting is exactly 12 bytes: "RFB 003.026\n" gives major 3 and minor 26. A
    // three-character field can also hold a minus sign, hence the tests for negative numbers.
    if (std::sscanf(text.c_str(), "RFB %03d.%03d\n", &major, &minor) != 2 || major < 0 || minor < 0) {
        Log::write("Version = %s", text.c_str());
        throw SessionError("잘못된 REMOTE 버전");
    }
    Log::write("서버 REMOTE 버전 = %d", minor);
    // The lower of both sides' levels is used from here on. It is sent back with the agent's own
    // major number, and the decoder is told before any update can arrive.
    const int level = std::min(minor, kMaxLevel);
    changeState([level](SessionState& s) { s.agentLevel = level; });
    decoder_.setAgentLevel(level);
    transport_.send(client::version(major, level));
    Log::write("REMOTE 프로토콜 버전 = %d", level);
    logStep("Remote Init 0\n");
}

void RfbSession::exchangePeerInfo() {
    const int level = state().agentLevel;
    client::PeerInfo info;
    info.withAddresses = level >= 12;
    info.outerAddress = config_.outerAddress;
    info.localAddress = config_.localAddress;
    info.shared = config_.shared;
    info.subMonitor = config_.subMonitor;
    transport_.send(client::peerInfo(info));

    std::array<uint8_t, client::kPeerInfoSize> reply{};
    // Up to level 15 the seeds come from the configuration. Above it they are the first 20 bytes
    // of the reply, so the reply has to be read before the rekey. Either way the cipher is keyed
    // before readServerInit() opens its first sealed record.
    if (level <= 15) {
        cipher_.rekey(config_.argumentSeeds);
        reader_.read(reply);
    } else {
        reader_.read(reply);
        auto word = [&reply](size_t index) {
            const uint8_t* p = reply.data() + index * 4;
            // Little-endian: bytes 0x78 0x56 0x34 0x12 give 0x12345678. Word 1 is taken from bytes
            // 4 to 7.
            return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
        };
        cipher_.rekey(CipherSeeds{word(0), word(1), word(2), word(3), word(4)});
    }
    const bool guest = reply[21] == 0;
    const bool windows8 = reply[22] == 8;
    if (guest) {
        Log::write("Server is guest user");
    }
    if (windows8) {
        Log::write("Server is windows 8");
    }
    changeState([&](SessionState& s) {
        s.guest = guest;
        s.windows8 = windows8;
        // The agent's wish changes the automatic setting only; any other quality setting stays as
        // it was.
        if (reply[23] == 1 && s.quality == QualityOption::Automatic) {
            s.quality = QualityOption::RefreshPriority;
        }
    });
    logStep("Remote Init 1\n");
}

void RfbSession::readServerInit() {
    const std::vector<uint8_t> init = reader_.sealed(cipher_, kServerInitCapacity);
    reader_.skip(4);
    std::vector<uint8_t> name = reader_.sealed(cipher_, kDesktopNameCapacity);
    // 254 bytes are 127 UTF-16 units. A longer name is cut, a shorter one is filled up with zeros.
    name.resize(kDesktopNameCapacity - 2);  // at most 127 characters
    std::vector<uint8_t> first = reader_.sealed(cipher_, kAddressCapacity);
    std::vector<uint8_t> second = reader_.sealed(cipher_, kAddressCapacity);
    first.back() = 0;
    second.back() = 0;
    const bool captureDriver = reader_.u8() == 1;
    changeState([&](SessionState& s) {
        s.width = (init[0] << 8) | init[1];
        s.height = (init[2] << 8) | init[3];
        s.desktopName = utf16Text(name);
        s.agentAddress1 = zeroEndedText(first);
        s.agentAddress2 = zeroEndedText(second);
        s.captureDriver = captureDriver;
    });
}

// Gives 1 only when refresh has no priority and the level is above 23: automatic quality gives 1
// at level 24 and 0 at level 23.
uint8_t RfbSession::qualityValue() const {
    const SessionState s = state();
    if (s.quality == QualityOption::RefreshPriority) {
        return 0;
    }
    return s.agentLevel > 23 ? 1 : 0;
}

// Used in the handshake and again by onUpdateDone() when a new format is waiting. The product's
// quality message is left out for a standard server.
void RfbSession::sendFormat() {
    if (config_.standard) {
        transport_.send(client::setPixelFormat(config_.standardOptions.pixelFormat));
        transport_.send(client::setEncodings(standardEncodings(config_.standardOptions)));
        return;
    }
    transport_.send(client::setPixelFormat());
    transport_.send(client::setEncodings());
    transport_.send(client::qualityMode(qualityValue()));
}

void RfbSession::receiveMessage() {
    uint8_t type = 0;
    try {
        // Only a failure on the type byte is turned into a SessionError here; a SystemError while
        // a message body is read passes through unchanged.
        transport_.receiveExactly({&type, 1});
    } catch (const SystemError& e) {
        Log::write("소켓 실패 %d", e.errorNumber());
        throw SessionError("소켓 읽기 실패");
    }
    if (config_.standard) {
        receiveStandardMessage(type);
        return;
    }
    switch (type) {
        case kFramebufferUpdate:
            handleUpdate();
            break;
        case kServerCutText:
            handleCutText();
            break;
        case kExtension:
            handleExtension();
            break;
        case kFileCommand:
            handleFileCommand();
            break;
        default:
            Log::write("Unknown message type %d", type);
            // The length of an unknown message cannot be known, so there is no way to find the
            // next one and the session ends.
            throw SessionError("Unknown message");
    }
}

void RfbSession::receiveStandardMessage(uint8_t type) {
    constexpr uint8_t kSetColourMapEntries = 1;
    constexpr uint8_t kBell = 2;
    switch (type) {
        case kFramebufferUpdate:
            handleUpdate();
            break;
        case kSetColourMapEntries: {
            // Only sent for colour-map formats, which this viewer never asks for: read through.
            reader_.skip(3);
            const uint16_t count = reader_.u16();
            // An entry is three 16-bit colour values, so 256 entries skip 1536 bytes.
            reader_.skip(uint64_t{count} * 6);
            Log::write("colour map of %u entries ignored", count);
            break;
        }
        case kBell:
            Log::write("bell");
            break;
        case kServerCutText:
            handleStandardCutText();
            break;
        default:
            Log::write("Unknown message type %d", type);
            throw SessionError(StringStorage::format("unknown message type %d from the server", type).str());
    }
}

void RfbSession::handleStandardCutText() {
    if (const std::optional<std::vector<uint8_t>> text = readCutText()) {
        features_.plainClipboardReceived(std::string(text->begin(), text->end()));
    }
}

// Shared by both protocols: three padding bytes, a length, then the text. An empty optional means
// the text was too long and was dropped; its bytes are still consumed so that the next message
// starts in the right place.
std::optional<std::vector<uint8_t>> RfbSession::readCutText() {
    reader_.skip(3);
    const uint32_t length = reader_.u32();
    if (length > kMaxCutText) {
        Log::write("clipboard text of %u bytes dropped", length);
        reader_.skip(length);
        return std::nullopt;
    }
    return reader_.bytes(length);
}

void RfbSession::handleUpdate() {
    // Reads and resets the waiting mode in one step, so a change is handed to the decoder once and
    // before the update it should apply to.
    if (const int mode = pendingCursorMode_.exchange(kCursorUnchanged); mode != kCursorUnchanged) {
        decoder_.setPendingCursorMode(mode == kCursorDrawn);
    }
    const UpdateResult result = decoder_.decode();
    if (result.rectangleCount == 0) {
        // An update without rectangles posts nothing, not even kUpdateDone, and does not count as
        // the first update.
        return;
    }
    if (result.newSize) {
        // The state takes the new size before the window is told, so a handler that asks state()
        // gets it. The 1 in the message tells a size change from the first framebuffer, which
        // posts 0.
        changeState([&](SessionState& s) {
            s.width = result.newSize->width;
            s.height = result.newSize->height;
        });
        window_.post(WindowMessage{message::kFramebufferReady, 1, 0, nullptr});
    }
    if (!result.drawn.empty()) {
        // The list is copied into shared ownership because the window may handle the message after
        // result is gone.
        window_.post(WindowMessage{message::kInvalidate, 0, 0, std::make_shared<std::vector<Rect>>(result.drawn)});
    }
    if (result.cursorDrawn) {
        window_.post(WindowMessage{message::kCursorModeApplied, *result.cursorDrawn ? 1 : 0, 0, nullptr});
    }
    if (result.cursorShape) {
        window_.post(WindowMessage{message::kCursorShape, 0, 0, nullptr});
    }
    if (!firstUpdateSeen_) {
        firstUpdateSeen_ = true;
        changeState([](SessionState& s) { s.firstUpdateSeen = true; });
        handleFirstUpdate();
    }
    // Posted last, so the window has the areas and cursor changes of this update queued ahead of
    // it.
    window_.post(WindowMessage{message::kUpdateDone, 0, 0, nullptr});
}

// Runs once per session. A guest agent gets no messages and no toolbar change; a standard server
// gets the toolbar change alone. Extension 72 or 73 needs a level above 18, so at level 18 only 38
// is sent. The agent's monitor count arrives under that same number.
void RfbSession::handleFirstUpdate() {
    const SessionState s = state();
    if (config_.standard) {
        features_.toolbarChanged();
        return;
    }
    if (s.guest) {
        return;
    }
    logStep("Send Message1");
    if (s.agentLevel > 18) {
        transport_.send(client::extension(config_.showTypedKeys ? 72 : 73));
    }
    logStep("Send Message2");
    transport_.send(client::extension(38));
    logStep("Send Message3");
    features_.toolbarChanged();
}

void RfbSession::handleCutText() {
    if (const std::optional<std::vector<uint8_t>> text = readCutText()) {
        features_.clipboardReceived(*text);
    }
}

void RfbSession::handleFileCommand() {
    std::array<uint8_t, 3> rest{};
    reader_.read(rest);
    // The first byte on the wire is the highest: after 0xFC, the bytes 1, 2 and 3 give 0xFC010203.
    const uint32_t code =
        (uint32_t{kFileCommand} << 24) | (uint32_t{rest[0]} << 16) | (uint32_t{rest[1]} << 8) | rest[2];
    // A member, so its memory is reused from one data block to the next. The next file command
    // overwrites it, so a receiver that needs the bytes later has to copy them.
    std::vector<uint8_t>& body = fileBody_;
    body.clear();
    switch (code) {
        case client::kUploadStartAccepted:
        case client::kUploadDataReceived:
        case client::kUploadEndAccepted:
        case client::kDownloadEnd:
            break;
        case client::kDownloadStartAccepted:
            body.resize(4);
            reader_.read(body);
            break;
        case client::kDownloadData: {
            // This length is little-endian, while the one of kFileError below is read with u32().
            const uint32_t length = reader_.u32le();
            if (length > client::kFileChunkSize) {
                // The transfer learns of it as an error reply: its file is closed with what it holds.
                const std::string refusal = StringStorage::format("file data of %u bytes refused", length).str();
                skipDeclared(length, refusal);
                // Reached only if the data could be skipped; for a longer block skipDeclared()
                // throws and the session ends instead.
                features_.fileCommand(client::kFileError, std::vector<uint8_t>(refusal.begin(), refusal.end()));
                return;
            }
            body.resize(length);
            reader_.read(body);
            break;
        }
        case client::kFileError: {
            const uint32_t length = reader_.u32();
            if (length > kMaxFileError) {
                skipDeclared(length, StringStorage::format("file error text of %u bytes refused", length).str());
                return;
            }
            body = reader_.bytes(length);
            break;
        }
        default:
            Log::write("Tight File Cmd = %d", static_cast<int32_t>(code));
            // Only the four code bytes are consumed for an unknown command, and nothing is passed
            // on.
            return;
    }
    features_.fileCommand(code, body);
}

void RfbSession::skipDeclared(uint32_t length, const std::string& refusal) {
    Log::write("%s", refusal.c_str());
    // 65536 bytes are still read past; 65537 end the session.
    if (length > kMaxSkipped) {
        // Reading that far would leave the session waiting on bytes no agent sends; the stream is lost.
        throw SessionError(refusal);
    }
    reader_.skip(length);
}

// Returns an empty string both for an empty text and for one over the limit, so a caller cannot
// tell them apart. With the limit of 259, a text of 260 bytes is skipped whole, not cut.
std::string RfbSession::readBoundedText(size_t limit) {
    const uint32_t length = reader_.u32();
    if (length > limit) {
        reader_.skip(length);
        return {};
    }
    const std::vector<uint8_t> text = reader_.bytes(length);
    return std::string(text.begin(), text.end());
}

// Dispatches on the subtype byte. A case whose subtype carries data must read all of it, even when
// the value is not used, because the next byte is taken as a message type. Subtypes without a case
// are taken to be a single byte.
void RfbSession::handleExtension() {
    const uint8_t subtype = reader_.u8();
    if (subtype != 3) {
        Log::write("Log : msg = %d", subtype);
    }
    switch (subtype) {
        case 1: {
            // A record that was refused (too long, or not unsealed) arrives empty and is already logged.
            const std::string text = utf16Text(reader_.sealed(cipher_, kChatCapacity));
            if (!text.empty()) {
                features_.chatReceived(text);
            }
            break;
        }
        case 7:
            features_.stopSound();
            break;
        case 8:
            features_.remoteSoundFailed();
            break;
        case 11:
            features_.toggleDrawing();
            break;
        case 12:
            features_.drawingEnded();
            break;
        case 22: {
            const uint32_t length = reader_.u32le();
            // Added in 64 bits, so a length near the 32-bit limit cannot wrap round to a tiny
            // capacity. A length of 1000 asks for 1064, unless the reader's own maximum is lower.
            const size_t capacity = std::min<uint64_t>(uint64_t{length} + 64, StreamReader::kMaxSealedCapacity);
            features_.processList(utf16Text(reader_.sealed(cipher_, capacity)));
            break;
        }
        case 24:
            features_.toggleScreenHiding();
            break;
        case 26: {
            const uint32_t length = reader_.u32le();
            if (length > kMaxStoredText26) {
                Log::write("extension 26 of %u bytes dropped", length);
            }
            reader_.skip(length);
            break;
        }
        case 29:
            features_.startSound(SoundRole::RemoteSound);
            break;
        case 30:
            features_.startSound(SoundRole::VoiceChat);
            break;
        case 31:
            handleRemoteFolders();
            break;
        case 32:
            Log::write("USER_LOGOFF_CMD");
            changeState([](SessionState& s) { s.remoteFolders = false; });
            break;
        // 33 and 34 are opposites for control: 33 puts this viewer into view-only state, 34 takes
        // it out again and also marks the remote folders as available.
        case 33:
            changeState([](SessionState& s) { s.coViewer = false; });
            controlHeldByAgent(true);
            features_.toolbarChanged();
            break;
        case 34:
            changeState([](SessionState& s) { s.remoteFolders = true; });
            controlHeldByAgent(false);
            features_.toolbarChanged();
            break;
        case 35:
            features_.startFileTransfer();
            break;
        case 36:
            if (config_.mode == ConnectionMode::Relay) {
                features_.restartSound();
            }
            break;
        case 37:
            // A full picture is asked for, since an incremental update would bring changed areas
            // only.
            requestFullUpdate();
            window_.post(WindowMessage{message::kTitleChanged, 0, 0, nullptr});
            break;
        case 38:
            handleMonitorCount();
            break;
        case 41:
            features_.usageReport(reader_.u32());
            break;
        case 42:
        case 43: {
            // The four bytes and the sealed record belong to the message, so they are read
            // although just the subtype reaches the launcher.
            reader_.skip(4);
            reader_.sealed(cipher_, kAgentTextCapacity);  // the text is not passed on
            launcher_.notify(subtype == 42 ? launcher_event::kAgentMessage42 : launcher_event::kAgentMessage43);
            break;
        }
        case 44:
            handleControllerName();
            break;
        case 48:
            Log::write("파일전송 프로그램 실행 명령");
            features_.startFileModule();
            break;
        case 50:
            Log::write("파일전송 프로그램 실행 실패");
            break;
        case 59:
        case 60: {
            const bool on = subtype == 59;
            changeState([on](SessionState& s) { s.captureTargetMissing = on; });
            window_.post(WindowMessage{message::kCaptureTargetMissing, on ? 1 : 0, 0, nullptr});
            break;
        }
        case 66:
            changeState([](SessionState& s) { s.coViewer = true; });
            break;
        case 68: {
            bool viewOnly = false;
            // The old view-only value is fetched in the same step that clears coViewer. The calls
            // that react to it stay outside, because controlHeldByAgent() changes the state
            // itself.
            changeState([&viewOnly](SessionState& s) {
                s.coViewer = false;
                viewOnly = s.viewOnly;
            });
            if (viewOnly) {
                controlHeldByAgent(false);
                features_.toolbarChanged();
            }
            break;
        }
        case 69: {
            const std::vector<uint8_t> field = reader_.bytes(30);
            std::string id(field.begin(), field.end());
            // The field is always 30 bytes and is cut at the first '@' or zero byte: "ab@cd" gives
            // "ab". The explicit length 2 keeps the zero in the search set. With neither present,
            // all 30 bytes stay.
            id = id.substr(0, id.find_first_of(std::string("@\0", 2)));
            changeState([&id](SessionState& s) { s.coViewerId = id; });
            break;
        }
        case 90:
        case 92:
            features_.remoteFileName(subtype == 90, readBoundedText(kMaxFileName));
            break;
        default:
            break;  // the subtype alone; nothing follows
    }
}

// The text is the desktop folder, a bar, then the documents folder. Without a bar the whole text
// is the desktop folder and documents is empty. At 1024 bytes or more the text is skipped, both
// stay "none", and the folders count as not available.
void RfbSession::handleRemoteFolders() {
    const uint32_t length = reader_.u32();
    std::string desktop = "none";
    std::string documents = "none";
    if (length < kFoldersLimit) {
        const std::vector<uint8_t> bytes = reader_.bytes(length);
        const std::string text = zeroEndedText(bytes);
        const size_t bar = text.find('|');
        desktop = text.substr(0, bar);
        documents = bar == std::string::npos ? std::string() : text.substr(bar + 1);
        Log::write("RemoteDesktopFolder = %s\nRemoteDocumentFolder = %s\n", desktop.c_str(), documents.c_str());
    } else {
        reader_.skip(length);
    }
    const bool available = desktop.find("none") == std::string::npos && documents.find("none") == std::string::npos;
    changeState([&](SessionState& s) {
        s.remoteDesktopFolder = desktop;
        s.remoteDocumentFolder = documents;
        s.remoteFolders = available;
    });
}

void RfbSession::handleMonitorCount() {
    const uint32_t count = reader_.u32();
    reader_.skip(32);
    // Exactly two monitors count as dual; with three, dualMonitor is false and selectMonitor()
    // does nothing.
    const bool dual = count == 2;
    changeState([&](SessionState& s) {
        s.monitorCount = static_cast<int>(count);
        s.dualMonitor = dual;
    });
    Log::write("Monitor Count %d", static_cast<int>(count));
    if (config_.subMonitor && dual) {
        // Must come after the state change above, as selectMonitor() returns early while
        // dualMonitor is still false.
        selectMonitor(2);
    }
}

void RfbSession::handleControllerName() {
    reader_.skip(4);
    const std::string name = utf16Text(reader_.sealed(cipher_, kAgentTextCapacity));
    launcher_.notify(launcher_event::kControllerChanged);
    Log::write("제어 유저가 바뀌네 %s , 여기 유저 %s", name.c_str(), config_.user.c_str());
    // The comparison is exact, so a name that differs in case alone also turns view-only on.
    setViewOnly(name != config_.user);
}

// The state changes before the two messages are posted, so a window that reads state() while
// handling them finds the new value.
void RfbSession::setViewOnly(bool viewOnly) {
    changeState([viewOnly](SessionState& s) { s.viewOnly = viewOnly; });
    window_.post(WindowMessage{message::kViewOnlyChanged, viewOnly ? 1 : 0, 0, nullptr});
    window_.post(WindowMessage{message::kTitleChanged, 0, 0, nullptr});
}

// Control at the agent and view-only here go together. setViewOnly() is called alone when control
// passes to another user.
void RfbSession::controlHeldByAgent(bool held) {
    setViewOnly(held);
    window_.post(WindowMessage{message::kControlHeldByAgent, held ? 1 : 0, 0, nullptr});
}

void RfbSession::setCaptureDriver(bool on) {
    changeState([on](SessionState& s) { s.captureDriver = on; });
}

void RfbSession::sendKeySymbol(uint32_t symbol, bool down) {
    transport_.send(config_.standard ? client::fullKeyEvent(symbol, down) : client::keyEvent(symbol, down));
}

void RfbSession::sendPointerEvent(const PointerEvent& event) {
    transport_.send(client::pointerEvent(event.mask, event.x, event.y));
}

void RfbSession::sendCutText(std::string_view bytes) { transport_.send(client::cutText(bytes)); }

void RfbSession::sendChat(std::string_view utf8) {
    // The text travels as little-endian UTF-16 inside the sealed record, the form in which
    // extension 1 brings chat from the agent.
    const std::string utf16 = codepage::toUtf16le(utf8);
    transport_.send(client::chatLine(cipher_.seal({reinterpret_cast<const uint8_t*>(utf16.data()), utf16.size()})));
}

void RfbSession::onUpdateDone() {
    // Clears the flag while testing it, so one request for a new format is sent once. A full
    // update must follow it, because the picture has to arrive again in that format. Otherwise an
    // incremental request for the whole area keeps the updates coming.
    if (reformatPending_.exchange(false)) {
        sendFormat();
        requestFullUpdate();
        return;
    }
    const SessionState s = state();
    transport_.send(client::updateRequest(true, static_cast<uint16_t>(s.width), static_cast<uint16_t>(s.height)));
}

void RfbSession::requestFullUpdate() {
    const SessionState s = state();
    transport_.send(client::updateRequest(false, static_cast<uint16_t>(s.width), static_cast<uint16_t>(s.height)));
}

void RfbSession::setQualityOption(QualityOption quality) {
    changeState([quality](SessionState& s) { s.quality = quality; });
    if (config_.standard) {
        return;  // the product's quality message; a standard server knows only the pseudo-encodings
    }
    transport_.send(client::qualityMode(qualityValue()));
}

// Does nothing unless the agent reported two monitors. The choice is stored, sent as extension 37
// with one byte, and followed by a full request, because the whole picture may differ on the other
// monitor.
void RfbSession::selectMonitor(int selection) {
    if (!state().dualMonitor) {
        return;
    }
    changeState([selection](SessionState& s) { s.monitorSelection = selection; });
    transport_.send(client::extensionWithByte(37, static_cast<uint8_t>(selection)));
    requestFullUpdate();
    window_.post(WindowMessage{message::kTitleChanged, 0, 0, nullptr});
}

void RfbSession::sendExtension(uint8_t subtype) {
    if (config_.standard) {
        Log::write("extension %d is for the product's agent; not sent to a standard server", subtype);
        return;
    }
    // Above level 16 the subtypes 29, 48 and 49 carry the padded id: 29 goes out alone at level 16
    // and with the id at level 17. Subtype 30 carries it at any level.
    const bool idByLevel = (subtype == 29 || subtype == 48 || subtype == 49) && state().agentLevel > 16;
    if (idByLevel || subtype == 30) {
        transport_.send(client::extensionWithId(subtype, config_.paddedId));
    } else {
        transport_.send(client::extension(subtype));
    }
}

void RfbSession::sendSealedExtension(uint8_t subtype, std::span<const uint8_t> payload) {
    // Held over both sealing and sending, so records from different threads leave in the order in
    // which they were sealed. The length sent along is that of the plain payload, not of the
    // record.
    std::lock_guard<std::mutex> guard(sealMutex_);
    const std::vector<uint8_t> record = cipher_.seal(payload);
    transport_.send(client::extensionWithRecord(subtype, static_cast<uint32_t>(payload.size()), record));
}

}  // namespace rurovaz::viewer
