#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rurovaz::viewer {

// Working bytes that are always written before they are read. Growing it does
// not zero-fill: a decoder's first large buffer would otherwise fault in every
// page of it at once, although most rectangles touch a few.
class ScratchBuffer {
public:
    explicit ScratchBuffer(size_t size) : bytes_(std::make_unique_for_overwrite<uint8_t[]>(size)), size_(size) {}

    uint8_t* data() { return bytes_.get(); }
    size_t size() const { return size_; }
    // Room for at least `size` bytes; what the buffer held before is gone.
    void growTo(size_t size) {
        if (size > size_) {
            bytes_ = std::make_unique_for_overwrite<uint8_t[]>(size);
            size_ = size;
        }
    }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_;
};

}  // namespace rurovaz::viewer
