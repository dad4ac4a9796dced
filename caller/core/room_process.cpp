#include "caller/core/room_process.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace tallumo::caller {
namespace {

constexpr int kRoomLinkFd = 3;

std::string SystemText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool IsProgram(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::string FindRoomProgram(const std::string& own_program) {
  std::error_code error;
  const std::filesystem::path own = std::filesystem::canonical(own_program, error);
  if (!error) {
    // The build tree keeps each program in its own folder: caller/, room/.
    for (const std::filesystem::path& beside :
         {own.parent_path() / "tallumo-room",
          own.parent_path().parent_path() / "room" / "tallumo-room"}) {
      if (IsProgram(beside.string())) return beside.string();
    }
  }
  const char* path = std::getenv("PATH");
  std::string_view folders = path == nullptr ? "" : path;
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string folder(folders.substr(0, colon));
    if (!folder.empty() && IsProgram(folder + "/tallumo-room")) return folder + "/tallumo-room";
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return {};
}

RoomProcess::~RoomProcess() { Stop(); }

void RoomProcess::Start(const RoomOptions& options) {
  Stop();
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    throw std::runtime_error(SystemText("socketpair"));
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    const std::string text = SystemText("pipe");
    ::close(pair[0]);
    ::close(pair[1]);
    throw std::runtime_error(text);
  }
  std::vector<std::string> args{options.program, "--link-fd",   std::to_string(kRoomLinkFd),
                                "--state",       options.state, "--listen",
                                options.listen};
  if (!options.join_url.empty()) {
    args.emplace_back("--join-url");
    args.push_back(options.join_url);
  }
  args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child: only async-signal-safe calls until exec. dup2 gives the
    // copies without close-on-exec; every other descriptor closes at exec.
    if (::dup2(pipe_fds[1], STDERR_FILENO) < 0) ::_exit(127);
    if (pair[1] == kRoomLinkFd) {
      ::fcntl(kRoomLinkFd, F_SETFD, 0);
    } else if (::dup2(pair[1], kRoomLinkFd) < 0) {
      ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const int fork_error = errno;
  ::close(pair[1]);
  ::close(pipe_fds[1]);
  if (pid < 0) {
    ::close(pair[0]);
    ::close(pipe_fds[0]);
    errno = fork_error;
    throw std::runtime_error(SystemText("fork"));
  }
  pid_ = pid;
  link_ = pair[0];
  errors_ = pipe_fds[0];
  ::fcntl(link_, F_SETFL, ::fcntl(link_, F_GETFL) | O_NONBLOCK);
  ::fcntl(errors_, F_SETFL, ::fcntl(errors_, F_GETFL) | O_NONBLOCK);
}

bool RoomProcess::Send(std::string line) {
  if (link_ < 0) return false;
  if (queued_ + line.size() > kMostQueued) return false;
  queued_ += line.size();
  queue_.push_back(std::move(line));
  Flush();
  return true;
}

bool RoomProcess::Flush() {
  while (link_ >= 0 && !queue_.empty()) {
    const std::string& front = queue_.front();
    const ssize_t wrote =
        ::send(link_, front.data() + written_, front.size() - written_, MSG_NOSIGNAL);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      // EAGAIN: the room reads later; any other error: the link is gone,
      // and the read side finds it closed.
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    written_ += static_cast<std::size_t>(wrote);
    if (written_ == front.size()) {
      queued_ -= front.size();
      queue_.pop_front();
      written_ = 0;
    }
  }
  return !queue_.empty();
}

bool RoomProcess::Read(std::string& bytes) {
  if (link_ < 0) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::recv(link_, buffer, sizeof buffer, 0);
    if (got > 0) {
      bytes.append(buffer, static_cast<std::size_t>(got));
      if (static_cast<std::size_t>(got) < sizeof buffer) return true;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;  // closed, or broken
  }
}

std::string RoomProcess::Stop() {
  CloseFd(link_);
  queue_.clear();
  queued_ = 0;
  written_ = 0;
  std::string words;
  if (pid_ > 0) {
    // Once its link is closed the room ends by itself; killing it is the
    // same, and bounded: the window never waits on a room's good will.
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }
  if (errors_ >= 0) {
    char buffer[4096];
    ssize_t got = 0;
    while (words.size() < 16384 && (got = ::read(errors_, buffer, sizeof buffer)) > 0) {
      words.append(buffer, static_cast<std::size_t>(got));
    }
    CloseFd(errors_);
  }
  return words;
}

}  // namespace tallumo::caller
