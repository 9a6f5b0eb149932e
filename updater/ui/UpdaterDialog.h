#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>

#include "common/core/Clock.h"
#include "common/core/HandlerGuard.h"
#include "common/core/WindowSink.h"
#include "updater/ui/UpdaterTexts.h"

class QLabel;
class QProgressBar;

namespace rurovaz::updater {

// A strip of blocks with one lit, moving on while it plays: the updater's
// "busy" animation. It starts on its first frame and repeats without end.
class AnimationStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrames = 12;

    explicit AnimationStrip(QWidget* parent = nullptr);
    // Plays from the first frame; a second call changes nothing.
    void play();
    bool isPlaying() const { return timer_.isActive(); }
    int frame() const { return frame_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int frame_ = 0;
};

// The updater window: banner, animation, the current file's and the total
// progress with their labels, elapsed time and speed. It stays hidden until
// the update thread finds an update; the update thread drives it through the
// WindowSink messages of UpdaterMessages.h. A failure of any of its handlers
// is logged and ends the attempt as kClose does.
class UpdaterDialog : public QDialog, public WindowSink {
    Q_OBJECT
public:
    UpdaterDialog(UpdaterTexts texts, const std::string& version, Clock& clock = Clock::system(),
                  QWidget* parent = nullptr);

    // Notes the start time, starts the elapsed-time timer (every 100 ms) and,
    // 100 ms later, calls `startUpdate` once.
    void begin(std::function<void()> startUpdate);
    // The elapsed-time timer's work: whole seconds since begin() plus one,
    // shown when changed.
    void showElapsed();

    void post(WindowMessage message) override;
    int64_t send(WindowMessage message) override;

    QLabel* currentLabel() const { return currentLabel_; }
    QLabel* totalLabel() const { return totalLabel_; }
    QLabel* timeLabel() const { return timeLabel_; }
    QLabel* speedLabel() const { return speedLabel_; }
    QProgressBar* currentBar() const { return currentBar_; }
    QProgressBar* totalBar() const { return totalBar_; }
    AnimationStrip* animation() const { return animation_; }

signals:
    // The update attempt is over (kClose arrived).
    void updateEnded();

private:
    void handle(const WindowMessage& message);
    void showCentred();
    // The attempt is over: the window goes and updateEnded() is emitted.
    void finish();

    const UpdaterTexts texts_;
    Clock& clock_;
    HandlerGuard guard_{[this] { finish(); }};
    Clock::TimePoint start_{};
    int64_t shownSeconds_ = -1;
    QTimer elapsedTimer_;
    QLabel* currentLabel_;
    QLabel* totalLabel_;
    QLabel* timeLabel_;
    QLabel* speedLabel_;
    QProgressBar* currentBar_;
    QProgressBar* totalBar_;
    AnimationStrip* animation_;
};

}  // namespace rurovaz::updater
