#pragma once

#include "common/core/Clock.h"
#include "common/core/Thread.h"
#include "viewer/features/FrameImage.h"
#include "viewer/features/MovieWriter.h"

namespace rurovaz::viewer {

// The capture timer of a recording (10003): every period on the clock it copies the framebuffer (its lock held for
// that one copy) and appends the copy to the writer, on this thread so that encoding never holds up the window.
// A failed writer is logged as "<kind> recording error <last error>" on every tick until the capture is stopped.
class FrameCapture final : public Thread {
public:
    FrameCapture(Framebuffer& framebuffer, MovieWriter& writer, const MovieFormat& format, Clock& clock);
    ~FrameCapture() override;

protected:
    void onStop() override { stopEvent_.set(); }
    void run() override;

private:
    Framebuffer& framebuffer_;
    MovieWriter& writer_;
    const MovieFormat& format_;
    Clock& clock_;
    Event stopEvent_;
    // Counted from when the capture is made, so that the first tick does not wait for the thread to start.
    Clock::TimePoint firstTick_;
    FrameImage image_;
};

}  // namespace rurovaz::viewer
