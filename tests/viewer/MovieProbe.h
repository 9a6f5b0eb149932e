#pragma once

// Reading movies back with FFmpeg's own tools: what ffprobe says of them and their frames decoded by ffmpeg.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace rurovaz::viewer::test {

inline bool movieToolsPresent() {
    return std::filesystem::exists("/usr/bin/ffprobe") && std::filesystem::exists("/usr/bin/ffmpeg");
}

// What ffprobe says of a movie's first video stream (frames counted by decoding them) and its container.
inline std::map<std::string, std::string> probe(const std::filesystem::path& movie) {
    const std::filesystem::path out = movie.string() + ".probe";
    rurovaz::test::ChildProcess ffprobe(
        "/usr/bin/ffprobe", {.arguments = {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                           "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames:"
                                           "format=format_name,duration",
                                           "-of", "default=noprint_wrappers=1", movie.string()},
                             .outputFile = out});
    EXPECT_EQ(ffprobe.waitExit(), 0);
    std::map<std::string, std::string> values;
    std::istringstream lines(rurovaz::test::fileContents(out));
    for (std::string line; std::getline(lines, line);) {
        if (const auto equals = line.find('='); equals != std::string::npos) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return values;
}

// Frame `index` of a movie decoded by ffmpeg into RGB bytes.
inline std::string decodedFrame(const std::filesystem::path& movie, int index) {
    const std::filesystem::path out = movie.string() + ".rgb";
    rurovaz::test::ChildProcess ffmpeg(
        "/usr/bin/ffmpeg",
        {.arguments = {"-v", "error", "-y", "-i", movie.string(), "-vf", "select=eq(n\\," + std::to_string(index) + ")",
                       "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", out.string()}});
    EXPECT_EQ(ffmpeg.waitExit(), 0);
    return rurovaz::test::fileContents(out);
}

// Mean absolute difference per channel between a decoded RGB frame of `width` x `height` and the top-left area of
// a picture whose rows of blue-green-red-unused pixels `bgrxRow` gives; -1 when the frame has another size.
inline double meanError(const std::string& rgb, int width, int height,
                        const std::function<const uint8_t*(int)>& bgrxRow) {
    if (rgb.size() != static_cast<size_t>(width) * height * 3) {
        return -1;
    }
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bgrxRow(y);
        for (int x = 0; x < width; ++x) {
            const auto* decoded =
                reinterpret_cast<const uint8_t*>(rgb.data()) + (static_cast<size_t>(y) * width + x) * 3;
            sum += std::abs(decoded[0] - row[x * 4 + 2]) + std::abs(decoded[1] - row[x * 4 + 1]) +
                   std::abs(decoded[2] - row[x * 4 + 0]);
        }
    }
    return sum / (static_cast<double>(width) * height * 3);
}

}  // namespace rurovaz::viewer::test
