/*
 * Sends Qt's PDF output to a TextFile that refuses to replace an existing entry. Create starts the
 * file, writes pass through writeData, and Commit closes it into place. The first failure's errno
 * is kept; after it, writes return -1, Commit returns false and the partial file is discarded.
 */
#include "cli/make/sheet_file.h"

#include <cerrno>

#include "platform/runtime/io_error.h"

namespace tallumo {

SheetFile::~SheetFile() {
  if (isOpen()) close();
}

bool SheetFile::Create() {
  try {
    file_.BeginWriting(path_, TextFile::Durability::kEachFile, TextFile::Existing::kRefuse);
  } catch (const IoError& error) {
    return Fail(error);
  }
  // A QIODevice that will not open is recorded as EIO.
  return open(QIODevice::WriteOnly) || Fail(IoError(0, EIO));
}

qint64 SheetFile::writeData(const char* data, qint64 size) {
  if (error_ != 0) return -1;
  try {
    file_.WriteBytes({data, static_cast<std::size_t>(size)});
  } catch (const IoError& error) {
    Fail(error);
    return -1;
  }
  return size;
}

bool SheetFile::Commit() {
  if (error_ != 0) return false;
  try {
    file_.Close();
  } catch (const IoError& error) {
    return Fail(error);
  }
  close();
  return true;
}

bool SheetFile::Fail(const IoError& error) {
  // Only the first failure's errno is kept; an IoError carrying 0 is recorded as EIO, so Error()
  // is never 0 after a failure.
  if (error_ == 0) error_ = error.SystemError() != 0 ? error.SystemError() : EIO;
  file_.Discard();
  return false;
}

}  // namespace tallumo
