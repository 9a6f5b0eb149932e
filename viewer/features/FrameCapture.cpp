#include "viewer/features/FrameCapture.h"

#include "common/core/Log.h"

namespace rurovaz::viewer {

FrameCapture::FrameCapture(Framebuffer& framebuffer, MovieWriter& writer, const MovieFormat& format, Clock& clock)
    : framebuffer_(framebuffer),
      writer_(writer),
      format_(format),
      clock_(clock),
      stopEvent_(Event::Reset::Manual, clock),
      firstTick_(clock.now() + format.capturePeriod()) {}

FrameCapture::~FrameCapture() { stopAndJoin(); }

void FrameCapture::run() {
    const Clock::Duration period = format_.capturePeriod();
    Clock::TimePoint tick = firstTick_;
    while (!stopEvent_.waitUntil(tick)) {
        image_.takeFrom(framebuffer_);
        if (!writer_.appendFrame(image_)) {
            Log::write("%s recording error %s", format_.name, writer_.lastError().c_str());
        }
        // A tick that came late is not made up: the movie's frames stay one period apart. A tick that is due
        // right now is on time (a clock may reach it while the frame was being written) and is taken.
        tick += period;
        if (tick < clock_.now()) {
            tick = clock_.now() + period;
        }
    }
}

}  // namespace rurovaz::viewer
