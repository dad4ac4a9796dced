#include "platform/runtime/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/runtime/io_error.h"

namespace tallumo {
namespace {

constexpr std::size_t kBufferBytes = 256 * 1024;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kDataEnd = '\x1A';

int OpenRetryingEintr(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The file a save really replaces: the target of a symbolic link, so that
// the link stays and its file gets the new text.
std::string ResolveSaveTarget(const std::string& path) {
  struct stat link_info;
  if (::lstat(path.c_str(), &link_info) != 0 || !S_ISLNK(link_info.st_mode)) {
    return path;
  }
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) ThrowIoErrorFromErrno(errno);
  std::string target = resolved;
  std::free(resolved);
  return target;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a new, unused file beside `target`; returns its descriptor.
int CreateTemporaryBeside(const std::string& target, std::string& temporary) {
  static std::mt19937_64 random{std::random_device{}()};
  const std::string prefix =
      FolderOf(target) + "/." + FileNameOf(target) + ".tmp-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = prefix + std::to_string(random() % 1000000000);
    // 0666 lets the umask decide, as for any new file.
    const int fd = OpenRetryingEintr(
        temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) ThrowIoErrorFromErrno(errno);
  }
  ThrowIoErrorFromErrno(EEXIST);
}

bool IsReadOnly(const struct stat& info, const std::string& path) {
  // No write bit at all marks a read-only file even for root, who passes
  // every access() check.
  return (info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

}  // namespace

TextFile::~TextFile() {
  if (mode_ == Mode::kWriting || mode_ == Mode::kDiscarded) DropTemporary();
  if (fd_ >= 0) ::close(fd_);
}

void TextFile::RequireMode(Mode mode) const {
  if (mode_ != mode) throw IoError(kIoFileNotOpen);
}

void TextFile::Reset(const std::string& path) {
  if (IsOpen()) Close();
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open.
  const int fd = OpenRetryingEintr(
      path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) ThrowIoErrorFromErrno(errno);
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    ThrowIoErrorFromErrno(EACCES);
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  fd_ = fd;
  mode_ = Mode::kReading;
  buffer_.resize(kBufferBytes);
  begin_ = end_ = 0;
  data_ended_ = false;
  lf_may_follow_ = false;
}

bool TextFile::FillBuffer() {
  if (begin_ < end_) return true;
  if (data_ended_) return false;
  ssize_t count;
  do {
    count = ::read(fd_, buffer_.data(), buffer_.size());
  } while (count < 0 && errno == EINTR);
  if (count < 0) ThrowIoErrorFromErrno(errno);
  if (count == 0) {
    data_ended_ = true;
    return false;
  }
  begin_ = 0;
  end_ = static_cast<std::size_t>(count);
  return true;
}

void TextFile::SkipLfAfterCr() {
  if (!lf_may_follow_) return;
  if (!FillBuffer()) return;
  lf_may_follow_ = false;
  if (buffer_[begin_] == kLf) ++begin_;
}

bool TextFile::Eof() {
  RequireMode(Mode::kReading);
  SkipLfAfterCr();
  if (!FillBuffer()) return true;
  if (buffer_[begin_] == kDataEnd) {
    data_ended_ = true;
    begin_ = end_;
    return true;
  }
  return false;
}

std::string_view TextFile::ReadLinePiece(bool& line_ended) {
  RequireMode(Mode::kReading);
  SkipLfAfterCr();
  line_ended = true;
  if (!FillBuffer()) return {};
  const char* start = buffer_.data() + begin_;
  const std::size_t available = end_ - begin_;
  const auto* cr = static_cast<const char*>(std::memchr(start, kCr, available));
  const std::size_t until_cr = cr ? static_cast<std::size_t>(cr - start) : available;
  if (const auto* stop =
          static_cast<const char*>(std::memchr(start, kDataEnd, until_cr))) {
    data_ended_ = true;
    begin_ = end_;
    return {start, static_cast<std::size_t>(stop - start)};
  }
  if (cr != nullptr) {
    begin_ += until_cr + 1;
    lf_may_follow_ = true;
    return {start, until_cr};
  }
  begin_ = end_;
  line_ended = false;
  return {start, available};
}

std::string TextFile::ReadLine() {
  std::string line;
  bool line_ended = false;
  while (!line_ended) line += ReadLinePiece(line_ended);
  return line;
}

void TextFile::Rewrite(const std::string& path) {
  if (IsOpen()) Close();
  const std::string target = ResolveSaveTarget(path);
  struct stat info;
  const bool exists = ::stat(target.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) ThrowIoErrorFromErrno(errno);
  if (exists && (!S_ISREG(info.st_mode) || IsReadOnly(info, target))) {
    ThrowIoErrorFromErrno(EACCES);
  }
  std::string temporary;
  const int fd = CreateTemporaryBeside(target, temporary);
  if (exists) {
    // The replacement keeps the old file's owner and permissions; a failed
    // chown (not root) leaves the saving user as owner, as any editor does.
    if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
      // Ignored on purpose: see above.
    }
    if (::fchmod(fd, info.st_mode & 07777) != 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      ThrowIoErrorFromErrno(error);
    }
  }
  fd_ = fd;
  mode_ = Mode::kWriting;
  target_path_ = target;
  temporary_path_ = temporary;
  pending_.clear();
}

void TextFile::WriteLine(std::string_view line) {
  RequireMode(Mode::kWriting);
  pending_ += line;
  pending_ += "\r\n";
  if (pending_.size() >= kBufferBytes) FlushBuffer();
}

void TextFile::FlushBuffer() {
  std::size_t written = 0;
  while (written < pending_.size()) {
    const ssize_t count =
        ::write(fd_, pending_.data() + written, pending_.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      FailWriting(errno);
    }
    written += static_cast<std::size_t>(count);
  }
  pending_.clear();
}

void TextFile::FailWriting(int error) {
  DropTemporary();
  mode_ = Mode::kDiscarded;
  ThrowIoErrorFromErrno(error);
}

void TextFile::Discard() {
  if (mode_ == Mode::kWriting) {
    DropTemporary();
    mode_ = Mode::kDiscarded;
  }
}

void TextFile::DropTemporary() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_path_.empty()) ::unlink(temporary_path_.c_str());
  temporary_path_.clear();
  pending_.clear();
}

void TextFile::Close() {
  switch (mode_) {
    case Mode::kClosed:
      throw IoError(kIoFileNotOpen);
    case Mode::kReading: {
      const int fd = fd_;
      fd_ = -1;
      mode_ = Mode::kClosed;
      buffer_.clear();
      buffer_.shrink_to_fit();
      if (::close(fd) != 0 && errno != EINTR) ThrowIoErrorFromErrno(errno);
      return;
    }
    case Mode::kDiscarded:
      // The failure that gave the file up has been reported already.
      mode_ = Mode::kClosed;
      return;
    case Mode::kWriting:
      break;
  }
  FlushBuffer();
  if (::fsync(fd_) != 0) FailWriting(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) FailWriting(errno);
  if (::rename(temporary_path_.c_str(), target_path_.c_str()) != 0) {
    FailWriting(errno);
  }
  temporary_path_.clear();
  mode_ = Mode::kClosed;
}

}  // namespace tallumo
