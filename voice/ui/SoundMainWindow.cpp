/*
 * Shows the module's log and brings calls from other threads onto the window's thread. Messages
 * from the engine and the endpoint are queued through Qt and reach the controller inside guard_,
 * which calls closeAfterFailure when a handler fails. In the other direction the controller drives
 * the widgets, the close timer and the end of the message loop through the view methods, which
 * touch Qt objects directly and so belong on the window's thread.
 */
#include "voice/ui/SoundMainWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include "voice/engine/WindowMessages.h"

namespace rurovaz::ambrix {

namespace {

std::string localNow() {
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    return (locale.toString(now.date(), QLocale::ShortFormat) + " " + locale.toString(now.time(), QLocale::LongFormat))
        .toStdString();
}

}  // namespace

// Members are built in the order of their declaration, so the controller receives this window as
// its view before guard_ exists and before the layout is made.
SoundMainWindow::SoundMainWindow(SoundMainController::NetworkFactory network, SoundMainController::Report report)
    : mmResultList_(new QPlainTextEdit(this)),
      lbBitrateList_(new QListWidget(this)),
      lbSamplingRate_(new QListWidget(this)),
      btnClear_(new QPushButton("Clear", this)),
      btnTempButton_(new QPushButton("Temp Button", this)),
      controller_(*this, std::move(network), localNow, std::move(report)) {
    mmResultList_->setObjectName("mmResultList");
    lbBitrateList_->setObjectName("lbBitrateList");
    lbSamplingRate_->setObjectName("lbSamplingRate");
    btnClear_->setObjectName("btnClear");
    btnTempButton_->setObjectName("btnTempButton");
    setWindowTitle("Remote Ambrix");
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(591, 397);
    setFont(QFont("Tahoma", 8));

    mmResultList_->setReadOnly(true);
    mmResultList_->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmResultList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lbBitrateList_->addItems(
        {"32", "40", "48", "56", "64", "80", "96", "112", "128", "160", "192", "224", "256", "320"});
    lbSamplingRate_->addItems({"48000", "44100", "32000", "22050", "16000", "11025"});
    lbBitrateList_->setCurrentRow(0);
    lbSamplingRate_->setCurrentRow(0);

    auto* lists = new QHBoxLayout;
    lists->addWidget(lbBitrateList_);
    lists->addWidget(lbSamplingRate_);
    lists->addStretch();
    lists->addWidget(btnTempButton_);
    lists->addWidget(btnClear_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mmResultList_, 3);
    layout->addLayout(lists, 1);

    connect(btnClear_, &QPushButton::clicked, mmResultList_, &QPlainTextEdit::clear);
    // Fires once per start. Going through the timer lets the handler that asked for the close
    // return to the message loop before the controller's close work begins.
    tmrClose_.setSingleShot(true);
    tmrClose_.setInterval(1);
    connect(&tmrClose_, &QTimer::timeout, this,
            [this] { guard_.run("close timer", [this] { controller_.onCloseTimer(); }); });
}

void SoundMainWindow::appendLogLine(const std::string& line) {
    mmResultList_->appendPlainText(QString::fromStdString(line));
}

void SoundMainWindow::clearLog() { mmResultList_->clear(); }

void SoundMainWindow::setShown(bool shown) { setVisible(shown); }

void SoundMainWindow::startCloseTimer() { tmrClose_.start(); }

void SoundMainWindow::quit() { QApplication::quit(); }

void SoundMainWindow::post(WindowMessage message) {
    // The message is captured by value, as the caller has usually moved on when the window's
    // thread gets to it.
    QMetaObject::invokeMethod(
        this, [this, message] { guard_.run("window message", [&] { controller_.handleMessage(message); }); },
        Qt::QueuedConnection);
}

int64_t SoundMainWindow::send(WindowMessage message) {
    // Blocks the caller until the window's thread has handled the message. It must not be called
    // on that thread itself, which would then wait for its own queue. The result is 0 whatever the
    // handler did.
    QMetaObject::invokeMethod(
        this, [this, message] { guard_.run("window message", [&] { controller_.handleMessage(message); }); },
        Qt::BlockingQueuedConnection);
    return 0;
}

void SoundMainWindow::onCommand(uint32_t) {}

// Only the number is passed on; the parameter is dropped and the controller sees zeros and no
// record.
void SoundMainWindow::onUserMessage(uint32_t message, int64_t) {
    // Queued, so that the endpoint never waits for a window that is closing.
    post(plainMessage(message));
}

int64_t SoundMainWindow::onCopyData(uint32_t, std::span<const uint8_t> data) {
    // The span only borrows the endpoint's bytes, while the handler runs after this method has
    // returned, so it needs its own copy. For the same reason the 0 returned says nothing about
    // the outcome.
    std::vector<uint8_t> copy(data.begin(), data.end());
    QMetaObject::invokeMethod(
        this, [this, copy] { guard_.run("copy-data", [&] { controller_.handleCopyData(copy); }); },
        Qt::QueuedConnection);
    return 0;
}

void SoundMainWindow::onBringToFront() {
    QMetaObject::invokeMethod(
        this, [this] { raise(); }, Qt::QueuedConnection);
}

void SoundMainWindow::closeAfterFailure() {
    // If onCloseTimer() fails once the controller is terminating, starting the timer again could
    // repeat the same failure, so the loop is left directly. An earlier failure takes the normal
    // way through the timer.
    if (controller_.isTerminating()) {
        quit();
    } else {
        startCloseTimer();
    }
}

void SoundMainWindow::onClose() {
    // A QTimer may only be started from the thread it lives in, and this call arrives on the
    // endpoint's thread.
    QMetaObject::invokeMethod(
        this, [this] { startCloseTimer(); }, Qt::QueuedConnection);
}

}  // namespace rurovaz::ambrix
