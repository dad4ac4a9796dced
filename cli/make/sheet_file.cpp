#include "cli/make/sheet_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "cli/options.h"

namespace tallumo {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{256} * 1024;
constexpr int kNameAttempts = 100;

// A file that turned up at `to` since the run looked (one of the run's own
// cards, say) is refused with EEXIST, not replaced.
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: look, then rename.
  struct stat info;
  if (::lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

SheetFile::~SheetFile() { Drop(); }

bool SheetFile::Create() {
  const std::filesystem::path target(path_);
  const std::string stem = (target.parent_path() / ("." + target.filename().string() + ".tmp-" +
                                                    std::to_string(::getpid())))
                               .string();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = stem + "-" + std::to_string(attempt);
    // 0666 lets the umask decide, as for any new file.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temporary_ = name;
      pending_.reserve(kBufferBytes);
      return open(QIODevice::WriteOnly) || Fail(EIO);
    }
    if (errno != EEXIST && errno != EINTR) return Fail(errno);
  }
  return Fail(EEXIST);
}

qint64 SheetFile::writeData(const char* data, qint64 size) {
  if (fd_ < 0) return -1;
  pending_.append(data, static_cast<std::size_t>(size));
  if (pending_.size() >= kBufferBytes && !Flush()) return -1;
  return size;
}

bool SheetFile::Flush() {
  if (!WriteAll(fd_, pending_)) return Fail(errno);
  pending_.clear();
  return true;
}

bool SheetFile::Commit() {
  if (fd_ < 0) return false;
  if (!Flush()) return false;
  if (::fsync(fd_) != 0) return Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return Fail(errno);
  if (!RenameWithoutReplacing(temporary_, path_)) return Fail(errno);
  temporary_.clear();
  close();
  return true;
}

bool SheetFile::Fail(int error) {
  if (error_ == 0) error_ = error;
  Drop();
  return false;
}

void SheetFile::Drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  pending_.clear();
  if (isOpen()) close();
}

}  // namespace tallumo
