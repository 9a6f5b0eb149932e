#pragma once

#include <QObject>
#include <memory>

#include "viewer/features/ClipboardExchange.h"

namespace rurovaz::viewer {

// The desktop's CLIPBOARD selection through QClipboard. Text the viewer stores carries a format of its own, so a
// change that the viewer made is known as its own even where the platform does not report the owner.
class QtLocalClipboard final : public LocalClipboard {
public:
    static constexpr const char* kViewerFormat = "application/x-rurovaz-viewer-text";

    bool ownedByViewer() const override;
    std::optional<std::string> text() const override;
    // Any thread: the text is put on the clipboard on the window thread, after this returns.
    void store(const std::string& text) override;
};

// Watches the local clipboard for the exchange from construction to destruction, on the window thread.
class ClipboardWatcher final : public QObject {
    Q_OBJECT
public:
    explicit ClipboardWatcher(ClipboardExchange& exchange);

private:
    ClipboardExchange& exchange_;
};

}  // namespace rurovaz::viewer
