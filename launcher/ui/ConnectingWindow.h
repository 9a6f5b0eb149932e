#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "common/core/Clock.h"
#include "launcher/engine/DelayedCall.h"
#include "launcher/ui/LauncherArt.h"

namespace rurovaz::launcher {

// "원격지 컴퓨터 연결중": shown above every window while the log-in is
// accepted and the viewer starts. It plays the connecting animation: one
// counter of 12 steps moves the pictures 194 to 201 (steps 8 to 11 hold
// the last one, a pause between two runs) and one of 5 steps grows the dots
// after the text. When the operator closes it, it keeps playing for 3 s and
// then calls `operatorClosed` (from another thread); the program's own
// close (closeByProgram()) is silent. Only the first close counts.
class ConnectingWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSweepSteps = 12;
    static constexpr int kDotSteps = 5;
    static constexpr std::chrono::milliseconds kOperatorCloseDelay{3000};

    ConnectingWindow(const LauncherArt& art, Clock& clock, std::function<void()> operatorClosed);

    // Timer 105's work, every 200 ms.
    void advanceAnimation();
    int sweepStep() const { return sweepStep_; }
    int dotStep() const { return dotStep_; }
    // The picture of the current sweep step (0 to 7).
    int frameIndex() const;

    bool isClosing() const { return closing_; }
    bool isClosedByProgram() const { return closedByProgram_; }
    // Marks the window closed by the program and hides it; false when a
    // close was already under way (then nothing changes).
    bool closeByProgram();
    void showCentred();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    const LauncherArt& art_;
    Clock& clock_;
    std::function<void()> operatorClosed_;
    QTimer animationTimer_;
    int sweepStep_ = 0;
    int dotStep_ = 0;
    bool closing_ = false;
    bool closedByProgram_ = false;
    std::unique_ptr<DelayedCall> operatorCloseCall_;
};

}  // namespace rurovaz::launcher
