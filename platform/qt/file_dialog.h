#pragma once

#include <QString>

#include <functional>
#include <string>

class QFileDialog;
class QWidget;

namespace tallumo {

// A modal open or save file dialog that opens with the name chosen last
// time, adds the default extension to a name typed without one, and gives
// the full path. The open dialog takes the name of a missing file too; the
// save dialog never asks before a file is replaced.
class FileDialog {
 public:
  enum class Kind { kOpen, kSave };

  // Stands in for the user: handed the dialog as it would be shown, it may
  // pick a name (QFileDialog::selectFile) and tells whether it confirms.
  using Chooser = std::function<bool(QFileDialog& dialog)>;
  // While set, Execute() asks `chooser` instead of showing the dialog.
  static void SetChooser(Chooser chooser);

  FileDialog(Kind kind, QWidget* parent);

  void SetDefaultExt(const QString& extension) { default_ext_ = extension; }
  // One filter, such as "TXT (*.txt)".
  void SetFilter(const QString& filter) { filter_ = filter; }

  // True when the user confirmed a name, which FileName() then gives.
  bool Execute();
  // The chosen file's full path, in the program's bytes.
  const std::string& FileName() const { return file_name_; }

 private:
  Kind kind_;
  QWidget* parent_;
  QString default_ext_;
  QString filter_;
  QString chosen_;  // the name chosen last time, as the dialog gave it
  std::string file_name_;
};

}  // namespace tallumo
