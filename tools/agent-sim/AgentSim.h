#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/cipher/SealedCipher.h"
#include "common/frame/Scrambler.h"
#include "common/settings/ServiceSettings.h"
#include "tools/agent-sim/InputRecord.h"
#include "tools/agent-sim/LiveDesktop.h"
#include "tools/agent-sim/ModuleAnswers.h"
#include "tools/agent-sim/ServedFiles.h"
#include "tools/agent-sim/TightEncoder.h"

namespace rurovaz::agentsim {

class UpdateWriter;

// One scripted step, taken once the agent has sent `afterUpdates` updates.
struct Action {
    enum class Kind { Bytes, Chat, Clipboard, Controller, Resize, Report, CutUpdate, Close };
    int afterUpdates = 0;
    Kind kind = Kind::Bytes;
    std::vector<uint8_t> bytes;  // Bytes: sent as they are
    std::string text;            // Chat, Controller: the text sealed into the message; Clipboard: the cut text
    int width = 0;               // Resize: the new screen size
    int height = 0;
    uint32_t index = 0;  // Report: the usage report's index
};

struct AgentOptions {
    int level = 26;
    CipherSeeds seeds{0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x1357};
    bool guest = false;
    bool windows8 = false;
    bool refreshPriority = false;
    int width = 800;
    int height = 600;
    std::string desktopName = "agent-sim";
    std::string address1 = "192.168.0.10";
    std::string address2 = "203.0.113.10";
    bool captureDriver = false;
    bool cursor = false;           // an arrow shape with the first update, and a pointer that circles the picture
    int monitors = 0;              // announced after the hand-shake (extension 38) when above 0
    bool quitInHandshake = false;  // the connection ends once the viewer's peer-info record is read
    std::string picturePath;       // PNG; empty: a moving test pattern
    std::string displayName;       // an X display (":1"): its screen is served and the input played on it
    std::vector<Action> script;
    std::string recordPath;       // every client message as one line of hex
    std::string inputRecordPath;  // every KeyEvent and PointerEvent as one line (see InputRecord.h)
    int jpegQuality = 0;          // 1 to 100: areas of many colours go as JPEG at this quality; 0: lossless only
    // Every chat line and cut text received, as text: one line each (see TextRecord below).
    std::string textRecordPath;
    std::string codePage = "CP949";  // of the viewer's cut text and of the process names it ends
    // Every byte sent after the hand-shake, as it went out: a recording that rfb-replay plays.
    std::string sentPath;
    // The served folder of the file commands; without one, extensions 89 and 91 go unanswered.
    FileOptions files;
    // Extension messages that start the sound or file module are answered as an agent whose module started.
    bool answerModules = false;
    // A file (or FIFO) whose lines, in the script's form, are taken as soon as they are written.
    std::string ordersPath;
    // The remote PC's processes, sent whenever the viewer asks for the list (the agent's own among them, as a real
    // agent sends it); ending one takes it out. The viewer names a process in `codePage`.
    std::vector<std::string> processes{"System", "explorer.exe", "RUROVazServer.exe", "메모장.exe"};
};

// Parses a script: one action per line ("after N", "ext SUBTYPE", "raw HEX",
// "chat TEXT", "clipboard TEXT", "controller NAME", "resize WxH", "report INDEX", "cut", "close"); '#' starts a
// comment. "cut" is the remote PC going away in the middle of an update: the next update goes out only in part,
// then the connection ends.
// In the chat and clipboard texts "\n" stands for a line feed and "\r" for a carriage return.
// A chat line goes sealed (UTF-16LE), a clipboard text as ServerCutText (UTF-16LE, scrambled).
// Throws on a bad line. "resize" is the remote PC changing its resolution: a
// new-size rectangle, and the moving pattern at that size from then on.
std::vector<Action> parseScript(const std::string& text);

// The text record's line for a chat line ("chat TEXT") or a cut text ("clipboard TEXT") received, UTF-8, with
// line feeds, carriage returns and backslashes written as \n, \r and \\.
std::string textRecordLine(const char* kind, const std::string& utf8);

// The remote agent's side of one RFB session on a connected socket.
class AgentSession {
public:
    AgentSession(int fd, AgentOptions options, const CipherConstants& constants);
    ~AgentSession();
    AgentSession(const AgentSession&) = delete;
    AgentSession& operator=(const AgentSession&) = delete;

    // Runs the hand-shake and serves update requests until the viewer goes
    // or a script closes; returns normally in both cases. Throws when the
    // hand-shake fails or the viewer sends what the agent cannot read.
    void run();

    // The rectangle mask of the viewer when the recording of sent messages
    // began (after the hand-shake): what rfb-replay needs to read it.
    uint16_t recordingMask() const { return recordingMask_; }

private:
    void handshake();
    bool serveOneMessage();
    void sendSealed(const std::vector<uint8_t>& payload);
    void sendProcessList();
    void endProcess(const std::vector<uint8_t>& legacyName);
    std::vector<uint8_t> readSealed();
    void sendUpdate(bool incremental);
    // The whole update, or its first half and the end of the session after a "cut".
    void sendUpdateBytes(const std::vector<uint8_t>& update);
    void sendDesktopUpdate(bool incremental);
    void writeTiles(UpdateWriter& writer, const Picture565& screen, const std::vector<Area>& tiles);
    bool messageWaiting();
    void runDueActions();
    void runOrders();
    void perform(const Action& action);
    void record(const std::vector<uint8_t>& message);
    void recordText(const char* kind, const std::string& utf8);
    void onInput(const InputEvent& event);
    std::vector<uint16_t> frame();

    void readExactly(uint8_t* buffer, size_t size);
    std::vector<uint8_t> read(size_t size);
    uint32_t read32();
    uint32_t read32le();
    void sendAll(const std::vector<uint8_t>& bytes);

    int fd_;
    AgentOptions options_;
    SealedCipher cipher_;
    SealedCipher mirror_;  // unseals our own records, so its rectangle mask is the viewer's
    Scrambler scrambler_;  // the cut text we send
    std::vector<uint16_t> picture_;
    TightEncoder encoder_;
    int updatesSent_ = 0;
    size_t nextAction_ = 0;
    bool closed_ = false;
    bool cutNextUpdate_ = false;
    std::ofstream recordFile_;
    std::ofstream sentFile_;
    std::ofstream textRecordFile_;
    std::optional<InputRecordWriter> inputRecord_;
    std::unique_ptr<LiveDesktop> desktop_;
    bool updatePending_ = false;  // a request for changes waits until the desktop changes
    bool handshakeDone_ = false;
    std::vector<std::string> processes_;
    uint16_t recordingMask_ = 0;
    ServedFiles files_;
    std::unique_ptr<OrderFeed> orders_;
    std::vector<uint8_t> input_ = std::vector<uint8_t>(64 * 1024);  // what the viewer sent, not yet read
    size_t inStart_ = 0;
    size_t inEnd_ = 0;
};

}  // namespace rurovaz::agentsim
