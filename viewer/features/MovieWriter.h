#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "viewer/features/FrameImage.h"
#include "viewer/features/MovieFormat.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace rurovaz::viewer {

// Writes one movie file through FFmpeg's libraries, frame by frame. A small state machine: the first frame sets the
// writer up for its size, then it runs; any failure stores its text as the last error, releases everything and
// leaves the writer failed, ignoring further frames. Used by one thread at a time.
class MovieWriter {
public:
    enum class State { FirstFrame, Running, Failed };

    static constexpr size_t kMaxErrorLength = 259;

    MovieWriter(const MovieFormat& format, std::filesystem::path path);
    // Ends the file (the encoder's last frames, the index) when it was begun, and releases everything.
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // False when the writer is failed, now or before; lastError() tells why. A frame of another size than the
    // first is scaled to the movie's size.
    bool appendFrame(const FrameImage& frame);

    State state() const { return state_; }
    const std::string& lastError() const { return lastError_; }
    // Read from any thread.
    int64_t framesWritten() const { return framesWritten_.load(); }
    const std::filesystem::path& path() const { return path_; }

private:
    void setUp(const FrameImage& first);
    void encode(const FrameImage& frame);
    // Hands `frame` (null: the end) to the encoder and writes every packet it gives back.
    void writePackets(const AVFrame* frame);
    [[noreturn]] void fail(const char* text, int averror);
    void endFile();
    void release();

    const MovieFormat& format_;
    const std::filesystem::path path_;
    State state_ = State::FirstFrame;
    std::string lastError_ = "Method Succeeded";
    std::atomic<int64_t> framesWritten_{0};
    int width_ = 0;
    int height_ = 0;

    AVFormatContext* container_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* converter_ = nullptr;
    bool fileOpen_ = false;
};

}  // namespace rurovaz::viewer
