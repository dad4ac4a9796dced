#include "platform/qt/file_dialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStringList>

#include "platform/qt/text_bytes.h"

namespace tallumo {
namespace {

// The folder of the file chosen last, in either dialog.
QString& LastFolder() {
  static QString folder;
  return folder;
}

}  // namespace

FileDialog::FileDialog(Kind kind, QWidget* parent) : kind_(kind), parent_(parent) {}

FileDialog::~FileDialog() { delete dialog_; }

QFileDialog& FileDialog::Dialog() {
  if (!dialog_) {
    dialog_ = new QFileDialog(parent_);
    dialog_->setFileMode(QFileDialog::AnyFile);
    dialog_->setAcceptMode(kind_ == Kind::kOpen ? QFileDialog::AcceptOpen
                                                : QFileDialog::AcceptSave);
    dialog_->setOption(QFileDialog::DontConfirmOverwrite);
  }
  return *dialog_;
}

// The name field completes only while the dialog shows: completions of a
// kept dialog arrive late, and their list, opened over a hidden dialog,
// would take the next click anywhere in the program.
int FileDialog::RunWithCompletion(QFileDialog& dialog) {
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (name == nullptr) return dialog.exec();
  if (!completer_) completer_ = name->completer();
  name->setCompleter(completer_);
  const int answer = dialog.exec();
  if (completer_) completer_->popup()->hide();
  name->setCompleter(nullptr);
  return answer;
}

bool FileDialog::Execute() {
  QFileDialog& dialog = Dialog();
  dialog.setDefaultSuffix(default_ext_);
  dialog.setNameFilter(filter_);
  if (!LastFolder().isEmpty()) dialog.setDirectory(LastFolder());
  if (!chosen_name_.isEmpty()) {
    dialog.selectFile(QDir(LastFolder()).filePath(chosen_name_));
  } else if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    // Nothing chosen yet: what was typed before a cancel is not kept.
    name->clear();
  }

  const int answer = RunWithCompletion(dialog);
  if (answer != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.first().isEmpty()) return false;
  const QFileInfo chosen(files.first());
  chosen_name_ = chosen.fileName();
  LastFolder() = chosen.absolutePath();
  file_name_ = QStringToBytes(files.first());
  return true;
}

}  // namespace tallumo
