#pragma once

#include <chrono>
#include <string>

namespace rurovaz::viewer {

// What a movie writer fails with at each step, in the words of the movie kind it writes.
struct MovieWriterTexts {
    const char* createWriter;
    const char* createStream;
    const char* openEncoder;
    const char* outputFile;
    const char* beginWriting;
    const char* allocate;
    const char* writeFrame;
};

// One of the two kinds of movie: WMV (the WMV2 codec in an ASF file) when the encoder is there, else uncompressed
// AVI. Everything that differs between them is here, so one writer serves both.
struct MovieFormat {
    const char* name;       // "wmv" or "avi", as the logs and the file names have it
    const char* extension;  // the save dialog's default suffix
    const char* filter;     // the save dialog's filter
    const char* muxer;
    std::string encoder;  // looked up by name at run time
    int pixelFormat;      // the encoder's input (an AVPixelFormat)
    int framesPerSecond;
    int keyFrameSpacing;  // frames
    bool bottomUpRows;    // the file keeps rows bottom-up, as an uncompressed bitmap with a positive height does
    bool evenSize;        // the encoder takes only even widths and heights
    MovieWriterTexts texts;

    std::chrono::milliseconds capturePeriod() const { return std::chrono::milliseconds(1000 / framesPerSecond); }
};

// WMV through the encoder of this name (the service settings name it, "wmv2" as shipped).
MovieFormat wmvMovieFormat(std::string encoder);
const MovieFormat& aviMovieFormat();

// Whether an encoder is there at run time; tests answer for a machine without it.
class EncoderLookup {
public:
    virtual ~EncoderLookup() = default;
    virtual bool hasEncoder(const std::string& name) const = 0;
};

// Asks the FFmpeg libraries this process has loaded.
class FfmpegEncoderLookup final : public EncoderLookup {
public:
    bool hasEncoder(const std::string& name) const override;
};

// The session's movie kind, chosen once when the session is built: WMV through `wmvEncoder`, or AVI after logging
// "%s library doesn't exist." with the missing encoder's name.
MovieFormat sessionMovieFormat(const EncoderLookup& lookup, const std::string& wmvEncoder);

}  // namespace rurovaz::viewer
