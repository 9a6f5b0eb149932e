/*
 * Builds a movie in one pass from captured frames. The first frame fixes the size and sets up
 * encoder, container and output file; from then on a frame is converted to the encoder's pixel
 * format, encoded, and its packets are muxed. A failing step throws out of fail() to
 * appendFrame(), which frees everything and leaves the writer failed for good. The destructor
 * drains the encoder and writes the trailer, so the file is not finished while the writer lives.
 */
#include "viewer/features/MovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

#include "common/core/Exception.h"
#include "common/core/Log.h"

namespace rurovaz::viewer {

namespace {

// Unwinds a failed step to appendFrame(), which keeps the writer failed.
class MovieWriteFailed : public Exception {
public:
    using Exception::Exception;
};

std::string averrorText(int averror) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return text;
}

}  // namespace

// Only a reference to the format is kept, so the format must outlive the writer.
MovieWriter::MovieWriter(const MovieFormat& format, std::filesystem::path path)
    : format_(format), path_(std::move(path)) {
    // The libraries' own notes (a clipped coefficient, say) would fill the debug output every frame; failures are
    // logged here with their texts.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;
}

// Running means setUp() got through, header included; in the other states there is no movie to
// end, only pieces to free.
MovieWriter::~MovieWriter() {
    if (state_ == State::Running) {
        endFile();
    }
    release();
}

bool MovieWriter::appendFrame(const FrameImage& frame) {
    if (state_ == State::Failed) {
        return false;
    }
    try {
        if (state_ == State::FirstFrame) {
            setUp(frame);
            state_ = State::Running;
        }
        encode(frame);
        return true;
    } catch (const MovieWriteFailed&) {
        release();
        state_ = State::Failed;
        return false;
    }
}

// The stored text is cut to 259 bytes, while the log line carries it whole with FFmpeg's reason.
void MovieWriter::fail(const char* text, int averror) {
    lastError_.assign(text, std::min(std::char_traits<char>::length(text), kMaxErrorLength));
    Log::write("%s movie %s: %s (%s)", format_.name, path_.c_str(), text, averrorText(averror).c_str());
    throw MovieWriteFailed(text);
}

void MovieWriter::setUp(const FrameImage& first) {
    const MovieWriterTexts& texts = format_.texts;
    // Clearing the lowest bit rounds down to even: 1367 becomes 1366. A side of 1 becomes 0 and is
    // refused below.
    width_ = format_.evenSize ? first.width & ~1 : first.width;
    height_ = format_.evenSize ? first.height & ~1 : first.height;
    if (width_ <= 0 || height_ <= 0) {
        fail(texts.createWriter, AVERROR(EINVAL));
    }
    // The container is picked by muxer name, so the suffix in the path has no say in it.
    int result = avformat_alloc_output_context2(&container_, nullptr, format_.muxer, path_.c_str());
    if (result < 0) {
        fail(texts.createWriter, result);
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(format_.encoder.c_str());
    if (codec == nullptr) {
        fail(texts.createWriter, AVERROR_ENCODER_NOT_FOUND);
    }
    stream_ = avformat_new_stream(container_, nullptr);
    encoder_ = avcodec_alloc_context3(codec);
    if (stream_ == nullptr || encoder_ == nullptr) {
        fail(texts.createStream, AVERROR(ENOMEM));
    }
    encoder_->width = width_;
    encoder_->height = height_;
    encoder_->pix_fmt = static_cast<AVPixelFormat>(format_.pixelFormat);
    // One tick is one frame, which lets encode() use the plain frame count as the timestamp.
    encoder_->time_base = AVRational{1, format_.framesPerSecond};
    encoder_->framerate = AVRational{format_.framesPerSecond, 1};
    encoder_->gop_size = format_.keyFrameSpacing;
    encoder_->bits_per_coded_sample = 32;
    if (format_.pixelFormat == AV_PIX_FMT_YUV420P) {
        // Quality-bound variable bit rate: a fixed, fine quantiser instead of a bit rate.
        encoder_->flags |= AV_CODEC_FLAG_QSCALE;
        encoder_->global_quality = FF_QP2LAMBDA * 2;
    }
    // Such containers keep the codec's header data once in the file header; the encoder must know
    // this before it is opened.
    if (container_->oformat->flags & AVFMT_GLOBALHEADER) {
        encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    result = avcodec_open2(encoder_, codec, nullptr);
    if (result < 0) {
        fail(texts.openEncoder, result);
    }
    // Must follow avcodec_open2(), which may fill in header data that the stream has to carry too.
    result = avcodec_parameters_from_context(stream_->codecpar, encoder_);
    if (result < 0) {
        fail(texts.createStream, result);
    }
    stream_->time_base = encoder_->time_base;
    stream_->avg_frame_rate = encoder_->framerate;
    // An uncompressed bitmap stream carries no codec code.
    stream_->codecpar->codec_tag = format_.bottomUpRows ? 0 : stream_->codecpar->codec_tag;
    av_dict_set(&stream_->metadata, "title", "Video Stream", 0);
    av_dict_set(&stream_->metadata, "language", "ko", 0);

    result = avio_open(&container_->pb, path_.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        fail(texts.outputFile, result);
    }
    // From here release() has a file to close; set earlier, it would close one that was never
    // opened.
    fileOpen_ = true;
    AVDictionary* options = nullptr;
    if (format_.bottomUpRows) {
        av_dict_set(&options, "flipped_raw_rgb", "1", 0);
    }
    result = avformat_write_header(container_, &options);
    // The call leaves unused options in the dictionary, so it is freed before the check, because
    // fail() throws past anything later.
    av_dict_free(&options);
    if (result < 0) {
        fail(texts.beginWriting, result);
    }
    picture_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (picture_ == nullptr || packet_ == nullptr) {
        fail(texts.allocate, AVERROR(ENOMEM));
    }
    picture_->format = encoder_->pix_fmt;
    picture_->width = width_;
    picture_->height = height_;
    // The buffer is sized from the format, width and height set just above.
    result = av_frame_get_buffer(picture_, 0);
    if (result < 0) {
        fail(texts.allocate, result);
    }
}

void MovieWriter::encode(const FrameImage& frame) {
    const MovieWriterTexts& texts = format_.texts;
    // The set-up size cut to even sides is taken as it is; any other size is scaled to the movie's.
    const bool sameSize =
        frame.width - width_ <= 1 && frame.height - height_ <= 1 && frame.width >= width_ && frame.height >= height_;
    const int sourceWidth = sameSize ? width_ : frame.width;
    const int sourceHeight = sameSize ? height_ : frame.height;
    if (sourceWidth <= 0 || sourceHeight <= 0) {
        fail(texts.writeFrame, AVERROR(EINVAL));
    }
    // The context is reused while sizes and formats stay the same; otherwise the old one is freed
    // and a new one returned, so the result must replace the member.
    converter_ = sws_getCachedContext(converter_, sourceWidth, sourceHeight, AV_PIX_FMT_BGR0, width_, height_,
                                      encoder_->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // The encoder may still hold the previous picture's buffer; in that case this gives the
    // picture a fresh one instead of overwriting it.
    int result = converter_ == nullptr ? AVERROR(ENOMEM) : av_frame_make_writable(picture_);
    if (result < 0) {
        fail(texts.allocate, result);
    }
    const int stride = static_cast<int>(frame.stride());
    const uint8_t* source[1] = {frame.pixels.data()};
    int sourceStride[1] = {stride};
    if (format_.bottomUpRows) {
        // Starting at the last row with a negative stride flips the picture: with 3 rows of 16
        // bytes the rows are read at offsets 32, 16 and 0.
        source[0] = frame.pixels.data() + static_cast<size_t>(sourceHeight - 1) * frame.stride();
        sourceStride[0] = -stride;
    }
    sws_scale(converter_, source, sourceStride, 0, sourceHeight, picture_->data, picture_->linesize);
    // The first frame gets 0. The count moves on only after the packets are written, so a failed
    // frame is not counted.
    picture_->pts = framesWritten_.load();
    writePackets(picture_);
    ++framesWritten_;
}

// One frame may yield no packet or several. EAGAIN means the encoder wants more input, EOF that it
// is drained; both are normal ends, so the code after the loop is reached with a real error only.
void MovieWriter::writePackets(const AVFrame* frame) {
    int result = avcodec_send_frame(encoder_, frame);
    while (result >= 0) {
        result = avcodec_receive_packet(encoder_, packet_);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return;
        }
        if (result < 0) {
            break;
        }
        // Writing the header may have changed the stream's time base. From 1/10 to 1/1000, for
        // example, timestamp 3 becomes 300.
        av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        result = av_interleaved_write_frame(container_, packet_);
    }
    fail(format_.texts.writeFrame, result);
}

// Runs from the destructor, so a write failure must not leave it. The encoder is drained first
// because no packet may follow the trailer.
void MovieWriter::endFile() {
    try {
        writePackets(nullptr);
    } catch (const MovieWriteFailed&) {
        return;  // logged; the file stays without its index
    }
    const int result = av_write_trailer(container_);
    if (result < 0) {
        Log::write("%s movie %s not ended: %s", format_.name, path_.c_str(), averrorText(result).c_str());
    }
}

// Copes with a half-built writer and with a second call: the free functions accept null, and the
// members are null afterwards. The file is closed before the container, which holds its handle;
// the stream is freed along with the container.
void MovieWriter::release() {
    sws_freeContext(converter_);
    converter_ = nullptr;
    av_packet_free(&packet_);
    av_frame_free(&picture_);
    avcodec_free_context(&encoder_);
    if (fileOpen_) {
        avio_closep(&container_->pb);
        fileOpen_ = false;
    }
    avformat_free_context(container_);
    container_ = nullptr;
    stream_ = nullptr;
}

}  // namespace rurovaz::viewer
