#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/frame/FrameCodec.h"

namespace rurovaz {

// The byte source ended before a frame was complete.
class FrameTruncatedError : public FrameError {
public:
    using FrameError::FrameError;
};

// Reads frames one at a time from a byte source: a socket in the programs, a
// buffer in tests. An announced length below 1 is skipped (the next 4 bytes
// are a new length); one above kMaxFramePayload throws FrameError before
// anything is allocated for it.
class FrameReader {
public:
    // Fills the whole span or throws (a socket's receive error, the end of a buffer).
    using ReadExactly = std::function<void(std::span<char>)>;

    FrameReader(FrameCodec codec, ReadExactly read);

    Frame next();

private:
    FrameCodec codec_;
    ReadExactly read_;
    std::string payload_;
};

// A byte source over bytes held in memory; throws FrameTruncatedError when
// asked for more than is left.
class BufferByteSource {
public:
    explicit BufferByteSource(std::string_view bytes) : rest_(bytes) {}

    void operator()(std::span<char> out);
    size_t remaining() const { return rest_.size(); }

private:
    std::string_view rest_;
};

}  // namespace rurovaz
