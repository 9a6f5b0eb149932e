/*
 * Builds a window's skin from an archive and then serves its widgets by item name. Load parses the
 * layout, creates the frame and passes each item to createBody, which picks a widget for its type
 * and loads the state pictures. The results gather in items_, with the window itself as item 0.
 * The other methods search that list, so they find nothing until Load has run; an absent name
 * gives an empty item or a null body, which they pass over.
 */
#include "filetransfer/ui/SkinManager.h"

#include <QImage>
#include <QWidget>

#include "common/core/Log.h"
#include "filetransfer/ui/AnchorKeeper.h"
#include "filetransfer/ui/FileSrv.h"
#include "filetransfer/ui/ImageControls.h"
#include "filetransfer/ui/ImageForm.h"
#include "filetransfer/ui/SkinDocument.h"

namespace rurovaz::tobrel {

namespace {

// Opaque magenta; qRgb sets the alpha to 255.
const QRgb kColourKey = qRgb(255, 0, 255);

// A picture of the archive; null (with a log line) when the entry is absent, unreadable or not a
// picture. Colour-key pixels become transparent.
QPixmap picture(const TFileSrv& archive, const QString& entry, const char* format) {
    if (entry.isEmpty()) return {};
    std::optional<QByteArray> bytes;
    // The archive error is handled here, so one unreadable picture costs that picture and the rest
    // of the skin still loads.
    try {
        bytes = archive.GetBuffer(entry.toStdString());
    } catch (const SkinArchiveError& error) {
        Log::write("Skin : %s", error.what());
        return {};
    }
    if (!bytes) {
        Log::write("Skin : no picture %s", entry.toUtf8().constData());
        return {};
    }
    QImage image = QImage::fromData(*bytes, format);
    if (image.isNull()) {
        Log::write("Skin : picture %s is not a %s file", entry.toUtf8().constData(), format);
        return {};
    }
    // The cast to QRgb below needs 32-bit pixels, and the keyed pixels need an alpha channel to
    // become transparent.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // The match is exact and asks for full opacity: 0xFFFF00FF becomes 0, while 0xFFFE00FF and
    // half-transparent magenta stay as they are.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] | 0xFF000000u) == kColourKey && qAlpha(line[x]) == 255) line[x] = 0;
    }
    return QPixmap::fromImage(image);
}

QPixmap framePicture(const TFileSrv& archive, const QString& entry) {
    // The frame has no image type field, so the entry's ending decides; a name that does not end
    // in ".png" is read as BMP.
    return picture(archive, entry, entry.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? "PNG" : "BMP");
}

const char* formatOf(TImageType type) {
    switch (type) {
        case itPNG:
            return "PNG";
        case itBMP:
            return "BMP";
        case itJPG:
            return "JPG";
        case itUnknown:
            break;
    }
    // Null tells itemPicture that there is nothing to load.
    return nullptr;
}

}  // namespace

TSkinManager::TSkinManager(QWidget* window) : QObject(window), window_(window) {}

TSkinManager::~TSkinManager() = default;

std::filesystem::path TSkinManager::SkinFileName(const std::filesystem::path& executable, TLanguageType type) {
    // The ending is appended without a separator: "/opt/app/tool.exe" becomes "/opt/app/tool" and
    // then "/opt/app/toolK.jar".
    const auto named = [&executable](const char* ending) {
        std::filesystem::path name = executable;
        name.replace_extension();
        name += ending;
        return name;
    };
    const char* ending = type == ltJapaness ? "J.jar" : type == ltEnglish ? "E.jar" : "K.jar";
    std::filesystem::path chosen = named(ending);
    // With an error code, a failing check does not throw and counts as a file that does not exist.
    // The fallback name is returned without a check of its own, and Load reports it if it is
    // absent.
    std::error_code error;
    return std::filesystem::exists(chosen, error) ? chosen : named("K.jar");
}

bool TSkinManager::Load(const std::filesystem::path& archivePath, const std::string& codePage) {
    try {
        TFileSrv archive(archivePath, TFileSrv::Mode::Read);
        if (!archive.isOpen()) {
            Log::write("Skin : no skin archive %s", archivePath.c_str());
            return false;
        }
        const std::optional<QByteArray> xml = archive.GetBuffer("main.xml");
        if (!xml) {
            Log::write("Skin : no main.xml in %s", archivePath.c_str());
            return false;
        }
        // Parsing comes before the window is touched, so a document that throws here leaves the
        // window as it was.
        const SkinDocument document = parseSkinDocument(*xml, codePage);
        const SkinFormDescription& f = document.Form;

        // A width or height of 0, which is also what a missing number reads as, leaves the
        // window's present size alone.
        if (f.Width > 0 && f.Height > 0) window_->resize(f.Width, f.Height);
        window_->setMinimumSize(f.MinWidth, f.MinHeight);
        window_->setMaximumSize(f.MaxWidth.value_or(QWIDGETSIZE_MAX), f.MaxHeight.value_or(QWIDGETSIZE_MAX));
        form_ = new TImageForm(window_);
        // The order of this list carries the meaning: right-up comes before left-bottom here,
        // unlike in SkinFormDescription.
        form_->SetPictures({framePicture(archive, f.Upper), framePicture(archive, f.Bottom),
                            framePicture(archive, f.Left), framePicture(archive, f.Right),
                            framePicture(archive, f.LeftUp), framePicture(archive, f.RightUp),
                            framePicture(archive, f.LeftBottom), framePicture(archive, f.RightBottom),
                            framePicture(archive, f.ImgCaption), framePicture(archive, f.Center)});
        if (!f.Caption.isEmpty()) form_->SetCaption(f.Caption);

        // The size is taken from the window and not from the form, because the size limits set
        // above may have changed it. Going in first makes this item 0, and a skin item of the same
        // name is then hidden from lookups, which return the first match.
        TSkinItem mainForm;
        mainForm.Name = QString::fromLatin1(kMainFormName);
        mainForm.Width = window_->width();
        mainForm.Height = window_->height();
        mainForm.Body = window_;
        items_.push_back(mainForm);
        // A copy, so that Body can be filled in while the parsed document stays const. An item of
        // unknown type is kept with a null body: it can be found, but has no widget.
        for (TSkinItem item : document.Items) {
            item.Body = createBody(item, archive);
            if (item.Body != nullptr) AnchorKeeper::attach(item.Body, item.Anchor);
            items_.push_back(item);
        }
    } catch (const Exception& error) {
        Log::write("Skin : %s not loaded: %s", archivePath.c_str(), error.what());
        return false;
    }
    // Skin pictures lie under the window's own controls, the frame under the items.
    for (auto item = items_.rbegin(); item != items_.rend(); ++item)
        if (item->Body != nullptr && item->Body != window_) item->Body->lower();
    // lower() puts a widget beneath its siblings, so going backwards keeps the list order:
    // lowering C, B, A leaves A at the bottom and C on top. The frame pieces must follow the items
    // to end up beneath them.
    const std::vector<QWidget*> pieces = form_->Pieces();
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) (*piece)->lower();
    return true;
}

QPixmap TSkinManager::itemPicture(const TFileSrv& archive, const TSkinItem& item, const char* suffix) const {
    // Entry names are built from the item's name, the state and the file type, as in "btnUpload" +
    // "_up" + ".png".
    const char* format = formatOf(item.ImgType);
    if (format == nullptr) return {};
    return picture(archive, item.Name + QLatin1String(suffix) + imageExtension(item.ImgType), format);
}

QWidget* TSkinManager::createBody(const TSkinItem& item, const TFileSrv& archive) {
    // "_sl" is the selected state of check boxes and radio buttons. Plain buttons do not ask for
    // it, which spares a log line for an entry they have no use for.
    const auto pictures = [&](bool withSelect) {
        return TImageSet{itemPicture(archive, item, "_up"), itemPicture(archive, item, "_dn"),
                         itemPicture(archive, item, "_hi"), withSelect ? itemPicture(archive, item, "_sl") : QPixmap(),
                         itemPicture(archive, item, "_di")};
    };
    // The show() is needed because Qt keeps a child hidden when it is created after its parent
    // became visible.
    const auto placed = [&](TImageComponent* control, const TImageSet& pictures) {
        control->setGeometry(item.bounds());
        control->SetImages(pictures);
        control->setToolTip(item.HintText);
        control->show();
        return control;
    };
    switch (item.ItemType) {
        // The hidden widget just holds a place: SetControlBounds gives a real control its bounds
        // and anchors.
        case sitControl: {
            auto* placeholder = new QWidget(window_);
            placeholder->setGeometry(item.bounds());
            placeholder->hide();
            return placeholder;
        }
        case sitPlane: {
            auto* plane = new TImageComponent(window_);
            const QPixmap up = itemPicture(archive, item, "_up");
            placed(plane, {up, {}, {}, {}, {}});
            // A side given as 0 takes the picture's size: width 200 and height 0 with a 64x16
            // picture make 200x16. Automatic sizing is switched off first so that the given size
            // holds.
            if (item.Width != 0 || item.Height != 0) {
                plane->SetAutoSize(false);
                plane->resize(item.Width != 0 ? item.Width : up.width(), item.Height != 0 ? item.Height : up.height());
            }
            return plane;
        }
        case sitButton:
            return placed(new TImageButton(window_), pictures(false));
        case sitCheckBox:
            return placed(new TImageCheckbox(window_), pictures(true));
        case sitRadioBox: {
            auto* radio = new TImageRadioButton(window_);
            radio->SetGroup(item.Group);
            return placed(radio, pictures(true));
        }
        case sitUnknown:
            break;
    }
    return nullptr;
}

int TSkinManager::GetItemIndex(const QString& name) const {
    // With duplicate names the first item wins.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].Name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

int TSkinManager::GetItemIndex(const QWidget* control) const {
    // Items of unknown type have a null body, so without the null test a null control would match
    // one of them.
    for (size_t i = 0; i < items_.size(); ++i)
        if (control != nullptr && items_[i].Body == control) return static_cast<int>(i);
    return -1;
}

TSkinItem TSkinManager::FindItem(const QString& name) const {
    const int index = GetItemIndex(name);
    // The caller gets a copy; changing it does not alter the list, though its Body points to the
    // same widget.
    return index < 0 ? TSkinItem() : items_[static_cast<size_t>(index)];
}

TSkinItem TSkinManager::FindItem(const QWidget* control) const {
    const int index = GetItemIndex(control);
    return index < 0 ? TSkinItem() : items_[static_cast<size_t>(index)];
}

QWidget* TSkinManager::Body(const QString& name) const { return FindItem(name).Body; }

void TSkinManager::SetControlBounds(QWidget* control, const QString& name) const {
    const TSkinItem item = FindItem(name);
    // "MainForm" is left out because its body is the window, not a layout item.
    if (item.Body != nullptr && item.Body != window_) AnchorKeeper::attachLike(control, item.Body);
}

bool TSkinManager::BindClick(const QString& name, std::function<void()> handler) {
    QWidget* body = Body(name);
    // qobject_cast gives null for a null body, so an absent name falls through to false, as do
    // planes and placeholders. Calling again for the same item adds a handler and does not replace
    // the earlier one.
    if (auto* button = qobject_cast<TImageButton*>(body)) {
        connect(button, &TImageButton::clicked, this, handler);
        return true;
    }
    if (auto* checkbox = qobject_cast<TImageCheckbox*>(body)) {
        // Runs on switching on and on switching off; the new state is not passed on.
        connect(checkbox, &TImageCheckbox::toggled, this, [handler](bool) { handler(); });
        return true;
    }
    if (auto* radio = qobject_cast<TImageRadioButton*>(body)) {
        connect(radio, &TImageRadioButton::selected, this, handler);
        return true;
    }
    return false;
}

void TSkinManager::SetItemEnabled(const QString& name, bool enabled) const {
    // Without the window test, "MainForm" would disable the entire window; SetItemVisible excludes
    // it likewise, as it would hide it.
    if (QWidget* body = Body(name); body != nullptr && body != window_) body->setEnabled(enabled);
}

void TSkinManager::SetItemVisible(const QString& name, bool visible) const {
    if (QWidget* body = Body(name); body != nullptr && body != window_) body->setVisible(visible);
}

}  // namespace rurovaz::tobrel
