#pragma once

#include <QIODevice>

#include <string>

#include "platform/runtime/io_error.h"
#include "platform/runtime/text_file.h"

namespace tallumo {

// The sheet's output for Qt's PDF writer: the run time's save, in the mode
// that replaces nothing, behind a QIODevice. The file takes the name `path`
// only once written whole and flushed to the disk, and never in place of an
// entry that is there. Failures keep their errno, so that a full disk is
// told as one.
class SheetFile : public QIODevice {
 public:
  explicit SheetFile(std::string path) : path_(std::move(path)) {}
  SheetFile(const SheetFile&) = delete;
  SheetFile& operator=(const SheetFile&) = delete;
  // Drops a file that was not committed.
  ~SheetFile() override;

  // Starts the file; false with Error() set on failure.
  bool Create();
  // Puts the written file in place; false with Error() set on failure, the
  // new file then dropped.
  bool Commit();
  // The errno of the first failure, or 0.
  int Error() const { return error_; }

  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override;

 private:
  bool Fail(const IoError& error);

  std::string path_;
  TextFile file_;
  int error_ = 0;
};

}  // namespace tallumo
