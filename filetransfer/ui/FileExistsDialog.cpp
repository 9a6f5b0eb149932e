/*
 * Shows a name clash in a fixed-size modal dialog and records which of six answers was pressed.
 * The constructor places the labels and makes the buttons from one table, swaps in the English
 * texts when needed, and only then fits the button fonts. setQuestion fills the changing labels
 * and resets the answer, so it belongs before each showing, and ResultValue is read afterwards.
 */
#include "filetransfer/ui/FileExistsDialog.h"

#include <QFontMetrics>

#include "filetransfer/engine/PeerPaths.h"

namespace rurovaz::tobrel {

namespace {

struct ButtonDesign {
    const char* name;
    FileExistsResult result;
    const char* korean;
    const char* english;
};

// The row order is both the left-to-right position and the index into buttons_, so button() and
// setEnglishTexts() rely on it. A new row also needs the array in the class, the loops that count
// to 6 and the dialog width changed.
const ButtonDesign kButtons[6] = {
    {"btnOverwrite", FileExistsResult::Overwrite, "덮어쓰기", "Overwriting"},
    {"btnAllOverwrite", FileExistsResult::AllOverwrite, "전부 덮어쓰기", "All Overwriting"},
    {"btnSkip", FileExistsResult::Skip, "건너뛰기", "Skip"},
    {"btnSkipAll", FileExistsResult::AllSkip, "전부 건너뛰기", "All Skip"},
    {"btnAppend", FileExistsResult::Append, "이어 받기", "Append"},
    {"btnCancel", FileExistsResult::Cancel, "취소", "Cancel"},
};

// Measures against the label's current width, so the geometry must already be set.
QString elided(const QLabel* label, const QString& text, Qt::TextElideMode mode) {
    return QFontMetrics(label->font()).elidedText(text, mode, label->width());
}

// The buttons keep their designed 85 pixels: a text wider than that ("All Overwriting") is set smaller
// rather than cut.
void fitText(QPushButton* button) {
    constexpr int kPadding = 8;
    QFont font = button->font();
    // Shrinks by half a point until the text fits in 77 pixels (85 less the padding) or the size
    // is down to 6 points. A font sized in pixels reports -1 points and is left as it is.
    while (QFontMetrics(font).horizontalAdvance(button->text()) > button->width() - kPadding && font.pointSizeF() > 6) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    button->setFont(font);
}

}  // namespace

TfrmFileExists::TfrmFileExists(const TMenuLanguage& language, QWidget* parent) : QDialog(parent) {
    setObjectName("TfrmFileExists");
    setModal(true);
    setFixedSize(575, 215);
    setWindowTitle(language.Get("FE_CAPTION"));
    lblMessage1_ = label("lblMessage1", 16, 8, 540, Qt::AlignHCenter);
    lblMessage2_ = label("lblMessage2", 16, 36, 540);
    lblNewFile_ = label("lblNewFile", 16, 64, 100);
    lblNewFileName_ = label("lblNewFileName", 118, 64, 267);
    lblNewFileSize_ = label("lblNewFileSize", 118, 92, 220);
    lblNewFileDate_ = label("lblNewFileDate", 343, 92, 220);
    lblOldFile_ = label("lblOldFile", 16, 124, 100);
    lblOldFileName_ = label("lblOldFileName", 118, 124, 267);
    lblOldFileSize_ = label("lblOldFileSize", 118, 148, 220);
    lblOldFileDate_ = label("lblOldFileDate", 343, 148, 220);
    lblMessage1_->setText(language.Get("FE_MESSAGE1"));
    lblNewFile_->setText(language.Get("FE_NEW_FILE"));
    lblOldFile_->setText(language.Get("FE_OLD_FILE"));
    for (int i = 0; i < 6; ++i) {
        const ButtonDesign& design = kButtons[i];
        buttons_[i] = new QPushButton(QString::fromUtf8(design.korean), this);
        buttons_[i]->setObjectName(design.name);
        // The step of 91 is the 85 pixel button plus a gap of 6; the last one runs from 471 to
        // 556, inside the 575 pixel dialog.
        buttons_[i]->setGeometry(16 + 91 * i, 175, 85, 25);
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // pick an answer nobody chose.
        buttons_[i]->setAutoDefault(false);
        // Cancel ends in accept() too, so the dialog code of exec() does not tell the answers
        // apart; ResultValue() does.
        connect(buttons_[i], &QPushButton::clicked, this, [this, result = design.result] {
            result_ = result;
            accept();
        });
    }
    if (language.LanguageType() != ltKorean) {
        setEnglishTexts();
    }
    // Runs after the language is settled, because the font size depends on the final text.
    for (QPushButton* button : buttons_) {
        fitText(button);
    }
}

QLabel* TfrmFileExists::label(const char* name, int x, int y, int width, Qt::Alignment alignment) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setGeometry(x, y, width, 20);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

void TfrmFileExists::setEnglishTexts() {
    lblMessage1_->setText("Warning : file is already exist.");
    lblNewFile_->setText("FileName : ");
    lblOldFile_->setText("Existing file:");
    for (int i = 0; i < 6; ++i) {
        buttons_[i]->setText(kButtons[i].english);
    }
}

void TfrmFileExists::setQuestion(const FileExistsQuestion& question) {
    // Without this, closing a reused dialog by Esc or its title bar would return the answer to the
    // previous question.
    result_ = FileExistsResult::Cancel;
    // Cut in the middle, so that both the start of the path and the name at its end stay visible.
    lblMessage2_->setText(elided(lblMessage2_, QString::fromStdString(question.path), Qt::ElideMiddle));
    lblNewFileName_->setText(
        elided(lblNewFileName_, QString::fromStdString(fileName(question.newItem.name)), Qt::ElideRight));
    lblOldFileName_->setText(
        elided(lblOldFileName_, QString::fromStdString(fileName(question.oldItem.name)), Qt::ElideRight));
    lblNewFileSize_->setText(QString::fromStdString(question.newItem.sizeText) + " MB");
    lblOldFileSize_->setText(QString::fromStdString(question.oldItem.sizeText) + " MB");
    lblNewFileDate_->setText(QString::fromStdString(question.newItem.dateText));
    lblOldFileDate_->setText(QString::fromStdString(question.oldItem.dateText));
}

QPushButton* TfrmFileExists::button(FileExistsResult result) const {
    for (int i = 0; i < 6; ++i) {
        if (kButtons[i].result == result) {
            return buttons_[i];
        }
    }
    return nullptr;
}

}  // namespace rurovaz::tobrel
