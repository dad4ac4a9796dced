#pragma once

#include <QPointer>
#include <QString>

#include <string>

class QCompleter;
class QFileDialog;
class QWidget;

namespace tallumo {

// A modal open or save file dialog: the desktop's own where it has one,
// Qt's otherwise. It opens in the folder of the file chosen last in any
// file dialog, with the name chosen last time in this one, adds the
// default extension to a name typed without one, and gives the full path.
// The open dialog takes the name of a missing file too; the save dialog
// never asks before a file is replaced.
class FileDialog {
 public:
  enum class Kind { kOpen, kSave };

  FileDialog(Kind kind, QWidget* parent);
  ~FileDialog();

  void SetDefaultExt(const QString& extension) { default_ext_ = extension; }
  // One filter, such as "TXT (*.txt)".
  void SetFilter(const QString& filter) { filter_ = filter; }

  // True when the user confirmed a name, which FileName() then gives.
  bool Execute();
  // The chosen file's full path, in the program's bytes.
  const std::string& FileName() const { return file_name_; }

 private:
  QFileDialog& Dialog();
  int RunWithCompletion(QFileDialog& dialog);

  Kind kind_;
  QWidget* parent_;
  QString default_ext_;
  QString filter_;
  QString chosen_name_;  // the name chosen last time, without its folder
  std::string file_name_;
  // Made at the first Execute and kept: a dialog made anew lists and
  // watches its folder and loads its icons again, which costs more than
  // reading a large card.
  // Also gone when the parent goes first.
  QPointer<QFileDialog> dialog_;
  QPointer<QCompleter> completer_;  // the dialog's own, for its name field
};

}  // namespace tallumo
