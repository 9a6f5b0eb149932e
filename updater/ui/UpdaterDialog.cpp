/*
 * Builds the updater window and changes it as messages from the update thread arrive. post() and
 * send() carry a message to the window's own thread, where handle() sets the bars and labels, so
 * the update thread touches no widget itself. begin() comes first: it notes the time that the
 * elapsed label counts from and has a timer start the update once the event loop runs. Messages
 * and timer work go through guard_, whose failure path is finish(), the same end that kClose
 * takes.
 */
#include "updater/ui/UpdaterDialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include "common/core/StringStorage.h"
#include "updater/engine/UpdaterMessages.h"

namespace rurovaz::updater {
namespace {

constexpr int kElapsedTimerMs = 100;  // timer 101
constexpr int kStartTimerMs = 100;    // timer 102
constexpr int kAnimationFrameMs = 80;
constexpr int kBannerWidth = 400;
constexpr int kBannerHeight = 64;

// fromStdString() reads the bytes as UTF-8, which the Korean texts depend on.
QString qText(const std::string& text) { return QString::fromStdString(text); }

// The banner: the company's name on its colours.
QPixmap bannerPixmap() {
    QPixmap pixmap(kBannerWidth, kBannerHeight);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, kBannerWidth, kBannerHeight);
    gradient.setColorAt(0, QColor(0x12, 0x3a, 0x6b));
    gradient.setColorAt(1, QColor(0x2f, 0x8f, 0xc9));
    painter.fillRect(pixmap.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(26);
    font.setBold(true);
    painter.setFont(font);
    // Only the left edge moves in, by 16 pixels, so the text stays centred over the full height.
    painter.drawText(pixmap.rect().adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, "Brindlecom");
    return pixmap;
}

}  // namespace

AnimationStrip::AnimationStrip(QWidget* parent) : QWidget(parent) {
    timer_.setInterval(kAnimationFrameMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Frame 11 is followed by 0, so frame_ stays a valid block index.
        frame_ = (frame_ + 1) % kFrames;
        update();
    });
}

void AnimationStrip::play() {
    // Starting a running QTimer restarts its interval, and frame_ would jump back to 0; the check
    // keeps a repeated call from disturbing the animation.
    if (!timer_.isActive()) {
        frame_ = 0;
        timer_.start();
    }
}

QSize AnimationStrip::sizeHint() const { return QSize(kBannerWidth, 14); }

void AnimationStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int gap = 4;
    // Integer division leaves a rest at the right edge: at a width of 400, (400 - 44) / 12 gives
    // 29, so blocks and gaps fill 392 pixels and 8 stay free.
    const int blockWidth = (width() - gap * (kFrames - 1)) / kFrames;
    for (int i = 0; i < kFrames; ++i) {
        // frame_ is 0 before play() too, so the timer check is what keeps the first block unlit
        // until then.
        const bool lit = timer_.isActive() && i == frame_;
        painter.fillRect(i * (blockWidth + gap), 0, blockWidth, height(),
                         lit ? QColor(0x2f, 0x8f, 0xc9) : QColor(0xd8, 0xdf, 0xe6));
    }
}

UpdaterDialog::UpdaterDialog(UpdaterTexts texts, const std::string& version, Clock& clock, QWidget* parent)
    : QDialog(parent), texts_(std::move(texts)), clock_(clock) {
    setWindowTitle(qText(updaterTitle(version)));
    setWindowIcon(QIcon(bannerPixmap().copy(0, 0, kBannerHeight, kBannerHeight)));

    // The dialog is the parent of these widgets and deletes them, so the raw pointers need no
    // cleanup of their own.
    auto* banner = new QLabel(this);
    banner->setPixmap(bannerPixmap());
    animation_ = new AnimationStrip(this);
    currentLabel_ = new QLabel(qText(texts_.currentAtStart), this);
    currentBar_ = new QProgressBar(this);
    totalLabel_ = new QLabel(qText(texts_.total), this);
    totalBar_ = new QProgressBar(this);
    timeLabel_ = new QLabel(qText(texts_.timeAtStart), this);
    speedLabel_ = new QLabel(qText(texts_.speedAtStart), this);
    for (QProgressBar* bar : {currentBar_, totalBar_}) {
        // QProgressBar shows its busy indicator for a range of 0 to 0, so the bars wait as empty
        // ones on 0 to 1 until a real range arrives.
        bar->setRange(0, 1);
        bar->setValue(0);
        bar->setTextVisible(false);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addWidget(animation_);
    layout->addWidget(currentLabel_);
    layout->addWidget(currentBar_);
    layout->addWidget(totalLabel_);
    layout->addWidget(totalBar_);
    auto* times = new QHBoxLayout;
    times->addWidget(timeLabel_);
    times->addStretch();
    times->addWidget(speedLabel_);
    layout->addLayout(times);
    // The window keeps the layout's preferred size: the user cannot resize it, and it adapts when
    // a label's text changes.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    elapsedTimer_.setInterval(kElapsedTimerMs);
    connect(&elapsedTimer_, &QTimer::timeout, this,
            [this] { guard_.run("elapsed-time timer", [this] { showElapsed(); }); });
}

void UpdaterDialog::begin(std::function<void()> startUpdate) {
    start_ = clock_.now();
    elapsedTimer_.start();
    // With the dialog as context, the callback runs on the dialog's thread and is dropped if the
    // dialog is destroyed first.
    QTimer::singleShot(kStartTimerMs, this,
                       [this, startUpdate = std::move(startUpdate)] { guard_.run("start timer", startUpdate); });
}

void UpdaterDialog::showElapsed() {
    // Milliseconds are cut to whole seconds before one is added: 0 ms gives 1 (00:01), 59000 ms
    // gives 60 (01:00), 61250 ms gives 62 (01:02).
    const int64_t seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start_).count() / 1000 + 1;
    if (seconds == shownSeconds_) {
        return;
    }
    shownSeconds_ = seconds;
    timeLabel_->setText(qText(
        StringStorage::format(texts_.timeFormat.c_str(), static_cast<int>(seconds / 60), static_cast<int>(seconds % 60))
            .str()));
}

void UpdaterDialog::post(WindowMessage message) {
    // The lambda owns the message because it runs after post() has returned.
    QMetaObject::invokeMethod(
        this, [this, message = std::move(message)] { guard_.run("window message", [&] { handle(message); }); },
        Qt::QueuedConnection);
}

int64_t UpdaterDialog::send(WindowMessage message) {
    // A blocking queued call to the caller's own thread would wait for itself for good, so that
    // case calls directly. Either way the handler has ended when invokeMethod() returns, which
    // lets the lambda hold the message by reference.
    const auto type = QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
    QMetaObject::invokeMethod(
        this, [this, &message] { guard_.run("window message", [&] { handle(message); }); }, type);
    return 0;
}

void UpdaterDialog::handle(const WindowMessage& message) {
    switch (message.id) {
        case message::kShow:
            showCentred();
            animation_->play();  // timer 103
            break;
        case message::kClose:
            finish();
            break;
        case message::kTotalRange:
            // QProgressBar ignores a value outside its range, so this has to arrive before the
            // kProgress messages that count against it.
            totalBar_->setRange(0, static_cast<int>(message.wParam));
            break;
        case message::kFileStarted:
            currentBar_->setRange(0, static_cast<int>(message.wParam));
            // setRange() keeps an old value that fits the new range, so the bar is set back
            // explicitly.
            currentBar_->setValue(0);
            currentLabel_->setText(
                qText(StringStorage::format(texts_.currentFormat.c_str(),
                                            message.requireRecord<message::FileStarted>().name.c_str())
                          .str()));
            break;
        case message::kProgress:
            currentBar_->setValue(static_cast<int>(message.wParam));
            totalBar_->setValue(static_cast<int>(message.lParam));
            break;
        case message::kSpeed:
            speedLabel_->setText(
                qText(StringStorage::format(texts_.speedFormat.c_str(), static_cast<int>(message.wParam)).str()));
            break;
        default:
            break;
    }
}

void UpdaterDialog::finish() {
    elapsedTimer_.stop();
    // Hiding leaves the object alive, so messages still queued for it find their receiver.
    hide();
    emit updateEnded();
}

void UpdaterDialog::showCentred() {
    adjustSize();
    show();
    // Only a shown window knows its frame, which is what gets centred.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        // The available geometry leaves out areas such as a task bar. Without a primary screen the
        // window stays where it was first shown.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    raise();
}

}  // namespace rurovaz::updater
