#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "filetransfer/ui/MenuLanguage.h"
#include "filetransfer/ui/TransferPlan.h"

namespace rurovaz::tobrel {

// TfrmFileExists: asks what to do with a name that exists on the receiving
// side. Each of the six buttons closes it with its result; closing it any other
// way is Cancel. Texts come from the language table; for any language but
// Korean the English texts replace them.
class TfrmFileExists final : public QDialog {
    Q_OBJECT
public:
    TfrmFileExists(const TMenuLanguage& language, QWidget* parent = nullptr);

    void setQuestion(const FileExistsQuestion& question);
    FileExistsResult ResultValue() const { return result_; }

    // The button of a result (tests press it).
    QPushButton* button(FileExistsResult result) const;

private:
    QLabel* label(const char* name, int x, int y, int width, Qt::Alignment alignment = Qt::AlignLeft);
    void setEnglishTexts();

    FileExistsResult result_ = FileExistsResult::Cancel;
    QLabel* lblMessage1_;
    QLabel* lblMessage2_;
    QLabel* lblNewFile_;
    QLabel* lblNewFileName_;
    QLabel* lblNewFileSize_;
    QLabel* lblNewFileDate_;
    QLabel* lblOldFile_;
    QLabel* lblOldFileName_;
    QLabel* lblOldFileSize_;
    QLabel* lblOldFileDate_;
    QPushButton* buttons_[6];
    QString path_;
};

}  // namespace rurovaz::tobrel
