#include "platform/qt/file_dialog.h"

#include <QFileDialog>
#include <QStringList>

#include "platform/qt/text_bytes.h"

namespace tallumo {
namespace {

FileDialog::Chooser& CurrentChooser() {
  static FileDialog::Chooser chooser;
  return chooser;
}

}  // namespace

void FileDialog::SetChooser(Chooser chooser) { CurrentChooser() = std::move(chooser); }

FileDialog::FileDialog(Kind kind, QWidget* parent) : kind_(kind), parent_(parent) {}

bool FileDialog::Execute() {
  QFileDialog dialog(parent_);
  // Qt's own dialog: the same everywhere, and it can be driven by typing.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (kind_ == Kind::kOpen) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  }
  dialog.setDefaultSuffix(default_ext_);
  dialog.setNameFilter(filter_);
  if (!chosen_.isEmpty()) dialog.selectFile(chosen_);

  const Chooser& chooser = CurrentChooser();
  const bool confirmed = chooser ? chooser(dialog) : dialog.exec() == QDialog::Accepted;
  const QStringList files = dialog.selectedFiles();
  if (!confirmed || files.isEmpty() || files.first().isEmpty()) return false;
  chosen_ = files.first();
  file_name_ = QStringToBytes(chosen_);
  return true;
}

}  // namespace tallumo
