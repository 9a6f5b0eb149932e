/*
 * Encodes an area of a 5-6-5 picture as the data of one Tight rectangle: a control byte, what the
 * kind needs in front, then the pixels. choose picks a kind by counting colours; encode writes the
 * kind it is given. The zlib streams live as long as the encoder and keep their history between
 * calls, so a decoder has to take the rectangles in the order they were encoded. Resets are
 * announced to it in the control byte.
 */
#include "tools/agent-sim/TightEncoder.h"

#include <turbojpeg.h>
#include <webp/encode.h>

#include <algorithm>
#include <unordered_map>

#include "common/core/Exception.h"

namespace rurovaz::agentsim {
namespace {

// Red, green and blue in this order; expand565 and the gradient use the same index for both
// tables.
constexpr std::array<int, 3> kShift{11, 5, 0};
constexpr std::array<int, 3> kMaximum{31, 63, 31};

// Low byte first: 0xF800 goes out as 00 F8.
void appendPixel(std::vector<uint8_t>& out, uint16_t pixel) {
    out.push_back(static_cast<uint8_t>(pixel));
    out.push_back(static_cast<uint8_t>(pixel >> 8));
}

// Colours of the area in order of first appearance; stops counting beyond 256.
std::vector<uint16_t> coloursOf(const Picture565& picture, const Area& area,
                                std::unordered_map<uint16_t, uint8_t>* indexes) {
    std::vector<uint16_t> colours;
    std::unordered_map<uint16_t, uint8_t> seen;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            const uint16_t pixel = picture.at(x, y);
            if (seen.contains(pixel)) {
                continue;
            }
            // The 257th colour is added only as a sign of too many: callers see a size of 257, and
            // indexes stays untouched. Up to 256 colours, the highest index is 255 and fits its
            // byte.
            if (colours.size() == 256) {
                colours.push_back(pixel);
                return colours;
            }
            seen.emplace(pixel, static_cast<uint8_t>(colours.size()));
            colours.push_back(pixel);
        }
    }
    if (indexes != nullptr) {
        *indexes = std::move(seen);
    }
    return colours;
}

}  // namespace

std::array<uint8_t, 4> expand565(uint16_t pixel) {
    std::array<uint8_t, 4> out{0, 0, 0, 2};
    for (size_t c = 0; c < 3; ++c) {
        // Red lands at index 2 and blue at 0. Scaling takes each maximum to 255; a green of 32
        // becomes 32 * 255 / 63 = 129.
        out[2 - c] = static_cast<uint8_t>(((pixel >> kShift[c]) & kMaximum[c]) * 255 / kMaximum[c]);
    }
    return out;
}

TightEncoder::TightEncoder(size_t threshold) : threshold_(threshold) {
    for (z_stream& stream : streams_) {
        if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
            throw Exception("deflateInit failed");
        }
    }
}

TightEncoder::~TightEncoder() {
    for (z_stream& stream : streams_) {
        deflateEnd(&stream);
    }
}

void TightEncoder::appendCompactLength(std::vector<uint8_t>& out, size_t length) {
    // Two groups of seven bits and one of eight make 22 bits, the most this form can carry. The
    // top bit of the first two bytes says that another follows: 10000 goes out as 0x90 0x4E.
    if (length >= (size_t{1} << 22)) {
        throw Exception("Tight data too long for the compact length");
    }
    out.push_back(static_cast<uint8_t>((length & 0x7F) | (length > 0x7F ? 0x80 : 0)));
    if (length > 0x7F) {
        out.push_back(static_cast<uint8_t>(((length >> 7) & 0x7F) | (length > 0x3FFF ? 0x80 : 0)));
        if (length > 0x3FFF) {
            out.push_back(static_cast<uint8_t>(length >> 14));
        }
    }
}

TightKind TightEncoder::choose(const Picture565& picture, const Area& area, bool lossy) {
    // Counting stops at the 257th colour, so a colourful area need not be scanned to its end. WebP
    // and gradient are never chosen here; a caller has to ask for them.
    const size_t colours = coloursOf(picture, area, nullptr).size();
    if (colours == 1) {
        return TightKind::Fill;
    }
    if (colours <= 256) {
        return TightKind::Palette;
    }
    return lossy ? TightKind::Jpeg : TightKind::Copy;
}

std::vector<uint8_t> TightEncoder::bgrx(const Picture565& picture, const Area& area) {
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(area.width) * static_cast<size_t>(area.height) * 4);
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            const std::array<uint8_t, 4> pixel = expand565(picture.at(x, y));
            out.insert(out.end(), pixel.begin(), pixel.end());
        }
    }
    return out;
}

void TightEncoder::appendData(std::vector<uint8_t>& out, const std::vector<uint8_t>& data, int stream) {
    // Short data goes out as it is, with no length, and leaves the zlib stream untouched. The
    // decoder has to work out the size from the area and apply the same threshold.
    if (data.size() < threshold_) {
        out.insert(out.end(), data.begin(), data.end());
        return;
    }
    z_stream& z = streams_[static_cast<size_t>(stream)];
    // The spare 64 bytes leave room for the flush marker, as deflateBound is meant for data
    // compressed in one finishing call.
    std::vector<uint8_t> packed(deflateBound(&z, data.size()) + 64);
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    // A sync flush puts out everything up to a byte boundary, so this rectangle can be unpacked at
    // once, while the stream stays open with its history. Input left over would mean that the
    // packed data is incomplete.
    if (deflate(&z, Z_SYNC_FLUSH) != Z_OK || z.avail_in != 0) {
        throw Exception("deflate failed");
    }
    packed.resize(packed.size() - z.avail_out);
    appendCompactLength(out, packed.size());
    out.insert(out.end(), packed.begin(), packed.end());
}

std::vector<uint8_t> TightEncoder::encode(const Picture565& picture, const Area& area, TightKind kind, int stream,
                                          uint8_t resetBits, bool explicitCopy) {
    // The resets come before any compression because the same bits go out in this rectangle's
    // control byte. A value of 5 resets streams 0 and 2.
    for (size_t i = 0; i < streams_.size(); ++i) {
        if (resetBits & (1u << i)) {
            deflateReset(&streams_[i]);
        }
    }
    std::vector<uint8_t> out;
    const auto control = [&](int kindBits) {
        // The kind sits in the upper four bits and the resets in the lower four: stream 2 with a
        // filter (2 | 4) and reset bit 0 gives 0x61.
        out.push_back(static_cast<uint8_t>((kindBits << 4) | (resetBits & 0x0F)));
    };
    switch (kind) {
        case TightKind::Fill:
            control(8);
            // Only the first pixel is sent, so the area must have a single colour, as choose makes
            // sure before it returns Fill.
            appendPixel(out, picture.at(area.x, area.y));
            return out;
        case TightKind::Jpeg: {
            const std::vector<uint8_t> pixels = bgrx(picture, area);
            tjhandle handle = tjInitCompress();
            unsigned char* jpeg = nullptr;
            unsigned long size = 0;
            const int result = tjCompress2(handle, pixels.data(), area.width, area.width * 4, area.height, TJPF_BGRX,
                                           &jpeg, &size, TJSAMP_420, jpegQuality_, 0);
            tjDestroy(handle);
            if (result != 0) {
                throw Exception("JPEG compression failed");
            }
            control(9);
            appendCompactLength(out, size);
            out.insert(out.end(), jpeg, jpeg + size);
            tjFree(jpeg);
            return out;
        }
        case TightKind::Webp: {
            // The viewer copies the decoder's RGBA bytes as they are: blue, green, red go where RGBA has red, green,
            // blue.
            const std::vector<uint8_t> pixels = bgrx(picture, area);
            uint8_t* webp = nullptr;
            const size_t size = WebPEncodeLosslessRGBA(pixels.data(), area.width, area.height, area.width * 4, &webp);
            if (size == 0) {
                throw Exception("WebP compression failed");
            }
            control(3);
            appendCompactLength(out, size);
            out.insert(out.end(), webp, webp + size);
            WebPFree(webp);
            return out;
        }
        case TightKind::Copy: {
            // Kind 3 without a filter byte is WebP here, so stream 3 always names its filter.
            explicitCopy = explicitCopy || stream == 3;
            // Bit 4 announces a filter byte, and 0 names the plain copy: stream 3 without resets
            // starts with 0x70 0x00.
            control(stream | (explicitCopy ? 4 : 0));
            if (explicitCopy) {
                out.push_back(0);
            }
            std::vector<uint8_t> data;
            for (int y = area.y; y < area.y + area.height; ++y) {
                for (int x = area.x; x < area.x + area.width; ++x) {
                    appendPixel(data, picture.at(x, y));
                }
            }
            appendData(out, data, stream);
            return out;
        }
        case TightKind::Palette: {
            std::unordered_map<uint16_t, uint8_t> indexes;
            const std::vector<uint16_t> colours = coloursOf(picture, area, &indexes);
            if (colours.size() < 2 || colours.size() > 256) {
                throw Exception("a palette needs 2 to 256 colours");
            }
            control(stream | 4);
            out.push_back(1);
            // Sent as one less than the count, so that 256 colours still fit in one byte as 255.
            out.push_back(static_cast<uint8_t>(colours.size() - 1));
            for (uint16_t colour : colours) {
                appendPixel(out, colour);
            }
            std::vector<uint8_t> data;
            for (int y = area.y; y < area.y + area.height; ++y) {
                if (colours.size() == 2) {
                    const size_t rowStart = data.size();
                    // Two colours take one bit per pixel, leftmost pixel in the top bit, and each
                    // row starts on a new byte. A width of 10 takes 2 bytes, and pixel 9 sets 0x40
                    // in the second. A clear bit stands for the first palette colour.
                    data.resize(rowStart + static_cast<size_t>((area.width + 7) / 8), 0);
                    for (int x = 0; x < area.width; ++x) {
                        if (indexes[picture.at(area.x + x, y)] == 1) {
                            data[rowStart + static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
                        }
                    }
                } else {
                    for (int x = area.x; x < area.x + area.width; ++x) {
                        data.push_back(indexes[picture.at(x, y)]);
                    }
                }
            }
            appendData(out, data, stream);
            return out;
        }
        case TightKind::Gradient: {
            control(stream | 4);
            out.push_back(2);
            std::vector<uint8_t> data;
            for (int y = area.y; y < area.y + area.height; ++y) {
                for (int x = area.x; x < area.x + area.width; ++x) {
                    const auto component = [&](int px, int py, size_t c) {
                        // Neighbours outside the area count as 0, so the rectangle can be decoded
                        // without knowing the pixels around it.
                        if (px < area.x || py < area.y) {
                            return 0;
                        }
                        return (picture.at(px, py) >> kShift[c]) & kMaximum[c];
                    };
                    uint16_t difference = 0;
                    for (size_t c = 0; c < 3; ++c) {
                        // Left plus above minus above-left, held within the component's range: 30,
                        // 20 and 10 give 40, which becomes 31 for red or blue.
                        const int predicted =
                            std::clamp(component(x - 1, y, c) + component(x, y - 1, c) - component(x - 1, y - 1, c), 0,
                                       kMaximum[c]);
                        // The mask wraps negative differences: 3 with a prediction of 5 gives -2,
                        // sent as 30 in five bits. Adding 5 and masking again brings back 3.
                        const int value = (component(x, y, c) - predicted) & kMaximum[c];
                        difference = static_cast<uint16_t>(difference | (value << kShift[c]));
                    }
                    appendPixel(data, difference);
                }
            }
            appendData(out, data, stream);
            return out;
        }
    }
    throw Exception("unknown Tight kind");
}

}  // namespace rurovaz::agentsim
