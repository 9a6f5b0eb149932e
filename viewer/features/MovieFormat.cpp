/*
 * Describes the two movie kinds a recording can have and picks one for the session. The choice
 * depends on whether FFmpeg offers the wanted WMV encoder; if not, uncompressed AVI is used. Each
 * description also carries the error texts for its kind.
 */
#include "viewer/features/MovieFormat.h"

#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixfmt.h>
}

#include "common/core/Log.h"

namespace rurovaz::viewer {

// The encoder's name is passed in, while the ASF container and the picture settings are fixed.
MovieFormat wmvMovieFormat(std::string encoder) {
    return MovieFormat{
        .name = "wmv",
        .extension = "wmv",
        .filter = "WMV File(*.wmv)",
        .muxer = "asf",
        .encoder = std::move(encoder),
        .pixelFormat = AV_PIX_FMT_YUV420P,
        .framesPerSecond = 4,
        .keyFrameSpacing = 4 * 10,  // a key frame at least every 10 s
        .bottomUpRows = false,
        .evenSize = true,
        .texts =
            {
                .createWriter = "Unable to Create Media Writer Object",
                .createStream = "Profile Does not Accept Video input",
                .openEncoder = "Unable to Set Media Type",
                .outputFile = "Unable to Set Output Filename",
                .beginWriting = "Unable to Initialize Writing",
                .allocate = "Unable to Allocate Memory",
                .writeFrame = "Unable to Write Frame",
            },
    };
}

// Built on the first call and shared afterwards; callers get a reference that stays valid until
// the program ends.
const MovieFormat& aviMovieFormat() {
    static const MovieFormat format{
        .name = "avi",
        .extension = "avi",
        .filter = "AVI File(*.avi)",
        .muxer = "avi",
        .encoder = "rawvideo",
        .pixelFormat = AV_PIX_FMT_BGRA,  // 32 bits per pixel, as the framebuffer has them
        .framesPerSecond = 1,
        .keyFrameSpacing = 1,
        .bottomUpRows = true,
        .evenSize = false,
        .texts =
            {
                .createWriter = "Unable to Create the Movie File",
                .createStream = "Unable to Create Video Stream in the Movie File",
                .openEncoder = "Unable to Create Compressed Stream: Check your CODEC options",
                .outputFile = "Unable to Create the Movie File",
                .beginWriting = "Unable to Set Video Stream Format",
                .allocate = "Unable to Allocate Memory on Heap",
                .writeFrame = "Unable to Write Video Stream to the output Movie File",
            },
    };
    return format;
}

bool FfmpegEncoderLookup::hasEncoder(const std::string& name) const {
    return avcodec_find_encoder_by_name(name.c_str()) != nullptr;
}

// Only the encoder's presence is checked here; opening it can still fail later. The result is a
// copy, so the caller owns its format in both cases.
MovieFormat sessionMovieFormat(const EncoderLookup& lookup, const std::string& wmvEncoder) {
    if (!lookup.hasEncoder(wmvEncoder)) {
        Log::write("%s library doesn't exist.", wmvEncoder.c_str());
        return aviMovieFormat();
    }
    return wmvMovieFormat(wmvEncoder);
}

}  // namespace rurovaz::viewer
