#pragma once

#include <memory>
#include <string>

namespace rurovaz::test {

// Two windows of one colour each, drawn by the X server from their background: `inner` (0x305090) at 40,30, 100x60,
// and over it a ring 4 pixels wide around it (0xd81010), shaped so that `inner` shows through its hole. Both have a
// colormap of their own, as a Qt program's windows do. They go when the object goes.
class RingOverWindow {
public:
    static constexpr unsigned kInnerColour = 0x305090;
    static constexpr unsigned kRingColour = 0xd81010;

    // Throws std::runtime_error when the display cannot be opened.
    explicit RingOverWindow(const std::string& display);
    ~RingOverWindow();
    RingOverWindow(const RingOverWindow&) = delete;
    RingOverWindow& operator=(const RingOverWindow&) = delete;

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace rurovaz::test
