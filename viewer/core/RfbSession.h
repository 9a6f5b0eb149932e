#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/cipher/SealedCipher.h"
#include "common/core/Clock.h"
#include "common/core/WindowSink.h"
#include "viewer/core/AgentRecords.h"
#include "viewer/core/ByteStream.h"
#include "viewer/core/Framebuffer.h"
#include "viewer/core/KeepAlive.h"
#include "viewer/core/LauncherEvents.h"
#include "viewer/core/PointerInput.h"
#include "viewer/core/RemoteInput.h"
#include "viewer/core/RfbKeySym.h"
#include "viewer/core/SessionConfig.h"
#include "viewer/core/SessionFeatures.h"
#include "viewer/core/StandardHandshake.h"
#include "viewer/core/StreamReader.h"
#include "viewer/core/TextChannel.h"
#include "viewer/core/TransportStream.h"
#include "viewer/core/UpdateDecoder.h"

namespace rurovaz::viewer {

// What the agent told the viewer; shown in the title and used by the features.
struct SessionState {
    int agentLevel = 0;
    int width = 0;
    int height = 0;
    std::string desktopName;
    std::string agentAddress1;
    std::string agentAddress2;
    bool captureDriver = false;
    bool guest = false;
    bool windows8 = false;
    QualityOption quality = QualityOption::Automatic;
    int monitorCount = 0;
    bool dualMonitor = false;
    int monitorSelection = 0;  // 0 all, 1 main, 2 second
    bool remoteFolders = false;
    std::string remoteDesktopFolder;
    std::string remoteDocumentFolder;
    bool coViewer = false;
    std::string coViewerId;
    bool viewOnly = false;
    bool captureTargetMissing = false;
    bool running = false;
    bool firstUpdateSeen = false;
};

// The RFB session with one agent: the hand-shake, the receive loop with every
// message the agent may send, and the client messages. The hand-shake and the
// loop run on the session thread; the update requests and the user's messages
// come from the main thread. Every message goes out whole through the stream.
class RfbSession final : public RemoteInput, public AgentRecords, public RfbKeySymListener, public TextChannel {
public:
    static constexpr int kMaxLevel = 26;

    RfbSession(ByteStream& stream, SealedCipher& cipher, Framebuffer& framebuffer, SessionConfig config,
               SessionFeatures& features, LauncherEvents& launcher, WindowSink& window, Clock& clock = Clock::system());
    ~RfbSession() override;
    RfbSession(const RfbSession&) = delete;
    RfbSession& operator=(const RfbSession&) = delete;

    // Where a standard session's password comes from; set before run().
    void setPasswordSource(PasswordSource* passwords) { passwords_ = passwords; }
    // What a standard server's TLS stream is wrapped in before the session reads through it (vnc-record keeps the
    // bytes there); the layer owns the TLS stream. Set before run().
    using SecuredLayer = std::function<std::unique_ptr<ByteStream>(std::unique_ptr<ByteStream> tls)>;
    void setSecuredLayer(SecuredLayer layer) { securedLayer_ = std::move(layer); }

    // Session thread: the hand-shake, then messages until stopped or failed.
    void run();
    void handshake();
    // Reads and handles one message from the agent; throws SessionError or the
    // stream's error when the session ends.
    void receiveMessage();
    void requestStop();
    // Asks the keep-alive thread to end without waiting for it.
    void signalKeepAliveStop();
    // Asks it to end and waits for it.
    void stopKeepAlive();

    // Main thread.
    void onUpdateDone();
    void requestFullUpdate();
    // The high- and low-quality commands: the format is sent again before the next full request.
    void requestReformat() { reformatPending_ = true; }
    void setQualityOption(QualityOption quality);
    void selectMonitor(int selection);
    // A client extension message; the ID field follows the level rule for 29, 48 and 49 and is always sent with 30.
    void sendExtension(uint8_t subtype) override;
    // Any thread.
    void sendSealedExtension(uint8_t subtype, std::span<const uint8_t> payload) override;
    // A KeyEvent with the symbol in the low 16 bits.
    void sendKeySymbol(uint32_t symbol, bool down) override;
    void sendPointerEvent(const PointerEvent& event);
    // TextChannel: the clipboard's and the chat's texts.
    void sendCutText(std::string_view bytes) override;
    void sendChat(std::string_view utf8) override;
    bool sessionReady() const override { return state().running; }
    // View-only state set here (the operator's command) or by the agent (extension 44); the window is told.
    void setViewOnly(bool viewOnly);
    // The capture-driver state after the operator switched it (extension 51 or 52 already sent).
    void setCaptureDriver(bool on);
    // Drawn into the picture or shown as the local cursor: applied with the next update that has rectangles.
    void setCursorMode(bool drawn) { pendingCursorMode_ = drawn ? kCursorDrawn : kCursorLocal; }
    // The agent's cursor in the picture; the pointer moves it from the main thread.
    RemoteCursor& cursor() { return decoder_.cursor(); }
    // RfbKeySymListener: what the keyboard translator sends.
    void onRfbKeySymEvent(uint32_t symbol, bool down) override { sendKeySymbol(symbol, down); }

    SessionState state() const;
    const SessionConfig& config() const { return config_; }

private:
    void standardHandshake();
    void receiveStandardMessage(uint8_t type);
    void handleStandardCutText();
    // ServerCutText after its type: the text, or nothing when it is longer than the viewer keeps (read through).
    std::optional<std::vector<uint8_t>> readCutText();
    void exchangeVersion();
    void exchangePeerInfo();
    void readServerInit();
    void sendFormat();
    uint8_t qualityValue() const;

    void handleUpdate();
    void handleFirstUpdate();
    void handleCutText();
    void handleFileCommand();
    // Logs the refusal, then reads past a refused field, or ends the session when it is too long to follow.
    void skipDeclared(uint32_t length, const std::string& refusal);
    void handleExtension();
    void handleRemoteFolders();
    void handleMonitorCount();
    void handleControllerName();
    // Extensions 33, 34 and 68: view-only follows, and the toolbar's control button shows who holds it.
    void controlHeldByAgent(bool held);
    std::string readBoundedText(size_t limit);

    template <typename Change>
    void changeState(Change change) {
        std::lock_guard<std::mutex> guard(stateMutex_);
        change(state_);
    }

    ByteStream& stream_;                  // the connection itself
    TransportStream transport_{stream_};  // what the session reads and sends through: the connection, or TLS over it
    SealedCipher& cipher_;
    Framebuffer& framebuffer_;
    const SessionConfig config_;
    SessionFeatures& features_;
    LauncherEvents& launcher_;
    WindowSink& window_;
    Clock& clock_;
    StreamReader reader_;
    // A file command's body, kept from one command to the next: a download's chunks allocate nothing.
    std::vector<uint8_t> fileBody_;
    UpdateDecoder decoder_;
    PasswordSource* passwords_ = nullptr;
    SecuredLayer securedLayer_;

    mutable std::mutex stateMutex_;
    std::mutex sealMutex_;  // a record is sealed and sent before the next one is sealed
    SessionState state_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> reformatPending_{false};
    static constexpr int kCursorUnchanged = -1;
    static constexpr int kCursorLocal = 0;
    static constexpr int kCursorDrawn = 1;
    std::atomic<int> pendingCursorMode_{kCursorUnchanged};
    bool firstUpdateSeen_ = false;
    std::mutex keepAliveMutex_;  // the session thread creates it, the main thread stops it
    std::unique_ptr<KeepAlive> keepAlive_;
};

}  // namespace rurovaz::viewer
