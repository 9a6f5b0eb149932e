/*
 * Runs a recording from the save dialog to the finished movie. A non-null writer is what marks a
 * recording as running; capture feeds that writer, and the timeline collects events beside it.
 * Starting builds these in order, and stopping takes them down so that none outlives what it uses.
 */
#include "viewer/features/ScreenRecorder.h"

#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer {

ScreenRecorder::ScreenRecorder(CaptureContext context, const MovieFormat& format, FolderOption& recordOption,
                               CaptureFolders folders, RecordingFrameSink& ring, Clock& clock)
    : context_(std::move(context)),
      format_(format),
      recordOption_(recordOption),
      folders_(std::move(folders)),
      ring_(ring),
      clock_(clock) {}

ScreenRecorder::~ScreenRecorder() { stopAtTeardown(); }

void ScreenRecorder::startOrStopRecording() {
    if (!recording()) {
        start();
        return;
    }
    // Stopped before the question, so nothing is captured while the dialog waits for an answer.
    const std::filesystem::path folder = stop();
    if (context_.prompts.confirm(text::k241OpenMovieFolder)) {
        context_.desktop.openFolder(folder);
    }
}

void ScreenRecorder::stopAtTeardown() {
    if (recording()) {
        stop();
    }
}

// Nothing is stored or created until a path is chosen, so a refusal or a cancelled dialog leaves
// no trace.
void ScreenRecorder::start() {
    if (!context_.captureAllowed) {
        context_.prompts.inform(text::k282NoCaptureRight);
        return;
    }
    const SaveRequest request{
        .startFolder = saveStartFolder(recordOption_, folders_, "SHGetSpecialFolderPath(CSIDL_MYVIDEO) 호출 실패 0x%x"),
        .fileName = captureFileName(context_.localTime(), format_.extension),
        .filter = format_.filter,
        .defaultSuffix = format_.extension,
    };
    const auto path = context_.desktop.askSavePath(request);
    if (!path) {
        return;
    }
    recordOption_.store(folderOptionValue(*path));
    writer_ = std::make_unique<MovieWriter>(format_, *path);
    {
        std::lock_guard hold(timelineMutex_);
        timeline_ = std::make_unique<TimelineFile>(*path, clock_, context_.localTime);
    }
    // Created after the writer, which it works on by reference.
    capture_ = std::make_unique<FrameCapture>(context_.framebuffer, *writer_, format_, clock_);
    capture_->resume();
    ring_.showRing();
}

// Call only while recording. Capture goes first because it refers to the writer, and the folder is
// copied out before the writer that holds the path; destroying the writer ends the movie file.
std::filesystem::path ScreenRecorder::stop() {
    capture_.reset();
    const std::filesystem::path folder = writer_->path().parent_path();
    writer_.reset();
    {
        std::lock_guard hold(timelineMutex_);
        timeline_.reset();
    }
    ring_.hideRing();
    return folder;
}

void ScreenRecorder::noteEvent(TimelineEvent kind, std::string_view detail) {
    // The lock covers both the check and the note, so stop() on the window thread cannot destroy
    // the timeline in between.
    std::lock_guard hold(timelineMutex_);
    if (timeline_) {
        timeline_->note(kind, detail);
    }
}

}  // namespace rurovaz::viewer
