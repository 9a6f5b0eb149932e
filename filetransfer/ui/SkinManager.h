#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QPixmap>
#include <QString>

#include "filetransfer/ui/MenuLanguage.h"
#include "filetransfer/ui/SkinTypes.h"

class QWidget;

namespace rurovaz::tobrel {

class TFileSrv;
class TImageForm;

// The skin of a window, from a ZIP archive beside the program ("<program>K.jar", "J.jar" or
// "E.jar") holding "main.xml" and the pictures it names.
//
// How a window uses it (the window keeps working when the skin is missing):
//   auto* skin = new TSkinManager(window);            // owned by the window
//   skin->Load(TSkinManager::SkinFileName(exe, MenuLanguage().LanguageType()), settings.codePage);
//   skin->SetControlBounds(pnlParent, "ctrlCenter");   // a control of its own onto a layout item
//   skin->BindClick("btnUpload", [this] { upload(); });
//   skin->SetItemEnabled("btnDownload", false);
//   if (auto* bar = skin->Body("imgBtnBackground")) bar->installEventFilter(this);
//   WindowDragHandle::install(skin->Body("pnlCorner"), Qt::BottomEdge | Qt::RightEdge);
// Loading makes the window borderless and sizes it from the skin; items keep their anchors
// when the window is resized, and so do controls placed with SetControlBounds. Skin widgets sit
// below the window's own controls. Everything named by an absent item does nothing.
class TSkinManager : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kMainFormName = "MainForm";

    explicit TSkinManager(QWidget* window);
    ~TSkinManager() override;

    // "<folder>/<name>K.jar" for the executable "<folder>/<name>[.ext]" ("J.jar" for Japanese,
    // "E.jar" for English); the Korean name when the chosen file does not exist.
    static std::filesystem::path SkinFileName(const std::filesystem::path& executable, TLanguageType type);

    // Reads the archive and builds the frame and the items. False, with a log line and nothing
    // built, when the archive or its "main.xml" is missing or unreadable. `codePage` decodes a
    // "main.xml" without byte-order mark (the service settings' code page). Call once.
    bool Load(const std::filesystem::path& archive, const std::string& codePage);
    bool IsLoaded() const { return form_ != nullptr; }

    // Item 0 is "MainForm" (the frame; its body is the window) once loaded.
    const std::vector<TSkinItem>& Items() const { return items_; }
    int GetItemIndex(const QString& name) const;  // -1 when absent; names compare without case
    int GetItemIndex(const QWidget* control) const;
    TSkinItem FindItem(const QString& name) const;  // an empty item when absent
    TSkinItem FindItem(const QWidget* control) const;
    QWidget* Body(const QString& name) const;  // nullptr when absent
    TImageForm* Form() const { return form_; }

    // Gives the control the current bounds (in its parent's coordinates) and the anchors of the
    // item's control; nothing when the name is absent.
    void SetControlBounds(QWidget* control, const QString& name) const;
    // Runs the handler when the item (a button, check box or radio button) is clicked.
    bool BindClick(const QString& name, std::function<void()> handler);
    void SetItemEnabled(const QString& name, bool enabled) const;
    void SetItemVisible(const QString& name, bool visible) const;

private:
    QWidget* createBody(const TSkinItem& item, const TFileSrv& archive);
    QPixmap itemPicture(const TFileSrv& archive, const TSkinItem& item, const char* suffix) const;

    QWidget* window_;
    TImageForm* form_ = nullptr;
    std::vector<TSkinItem> items_;
};

}  // namespace rurovaz::tobrel
