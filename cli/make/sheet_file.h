#pragma once

#include <QIODevice>

#include <string>

namespace tallumo {

// The sheet's output: written to a new file beside `path`, which takes the
// name `path` only once written whole and flushed to the disk, as Save does,
// and never in place of a file that is there. Unlike QSaveFile it keeps the
// errno of the failed call, so that a full disk is told as one.
class SheetFile : public QIODevice {
 public:
  explicit SheetFile(std::string path) : path_(std::move(path)) {}
  SheetFile(const SheetFile&) = delete;
  SheetFile& operator=(const SheetFile&) = delete;
  // Drops a file that was not committed.
  ~SheetFile() override;

  // Creates the file beside `path`; false with Error() set on failure.
  bool Create();
  // Writes out what is buffered, syncs, and puts the file in place; false
  // with Error() set on failure, the new file then dropped.
  bool Commit();
  // The errno of the first failure, or 0.
  int Error() const { return error_; }

  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override;

 private:
  bool Flush();
  bool Fail(int error);
  void Drop();

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  int error_ = 0;
  std::string pending_;
};

}  // namespace tallumo
