#pragma once

#include <memory>
#include <mutex>

#include "common/core/Clock.h"
#include "viewer/features/CaptureContext.h"
#include "viewer/features/FrameCapture.h"
#include "viewer/features/MovieFormat.h"
#include "viewer/features/MovieWriter.h"

namespace rurovaz::viewer {

// The red ring around the viewer's frame while a recording runs.
class RecordingFrameSink {
public:
    virtual ~RecordingFrameSink() = default;
    virtual void showRing() = 0;
    virtual void hideRing() = 0;
};

// Recording of the remote screen (command 40007, a toggle): the save dialog with a movie name of the session's kind,
// the "record" option, the writer and its capture timer, the ring, the timeline beside the movie and the question
// when it stops. Commands on the window thread; noteEvent() from any thread.
class ScreenRecorder final : public SessionTimeline {
public:
    ScreenRecorder(CaptureContext context, const MovieFormat& format, FolderOption& recordOption,
                   CaptureFolders folders, RecordingFrameSink& ring, Clock& clock = Clock::system());
    // Stops a running recording, as session teardown does.
    ~ScreenRecorder() override;
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    void startOrStopRecording();
    // Session teardown: stops without asking anything.
    void stopAtTeardown();
    bool recording() const { return writer_ != nullptr; }
    const MovieFormat& format() const { return format_; }
    // Frames in the running recording's movie so far (0 while not recording).
    int64_t framesRecorded() const { return writer_ ? writer_->framesWritten() : 0; }

    // Written to the running recording's timeline; nothing while not recording.
    void noteEvent(TimelineEvent kind, std::string_view detail) override;

private:
    void start();
    // The movie's folder.
    std::filesystem::path stop();

    const CaptureContext context_;
    const MovieFormat format_;
    FolderOption& recordOption_;
    const CaptureFolders folders_;
    RecordingFrameSink& ring_;
    Clock& clock_;
    std::unique_ptr<MovieWriter> writer_;
    std::unique_ptr<FrameCapture> capture_;
    std::mutex timelineMutex_;
    std::unique_ptr<TimelineFile> timeline_;
};

}  // namespace rurovaz::viewer
