#pragma once

// A test body run in a forked child, so that what it does to its process
// (a sandbox entered, descriptors closed) binds the child alone and the
// test process stays free.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

namespace tallumo::testing {

// Runs `body` in a forked child, giving it the write end of the pipe it
// reports on. Gives what the body found wrong (empty when nothing), or how
// the child ended when it did not end itself.
inline std::string InChild(const std::function<std::string(int report_fd)>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::string("pipe: ") + std::strerror(errno);
  const pid_t child = ::fork();
  if (child < 0) return std::string("fork: ") + std::strerror(errno);
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string found;
    try {
      found = body(pipe_fds[1]);
    } catch (const std::exception& error) {
      found = std::string("threw: ") + error.what();
    }
    std::size_t sent = 0;
    while (sent < found.size()) {
      const ssize_t n = ::write(pipe_fds[1], found.data() + sent, found.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string found;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    found.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) {
    return found + "child ended by signal " + std::to_string(WTERMSIG(status));
  }
  return found;
}

inline std::string InChild(const std::function<std::string()>& body) {
  return InChild([&](int) { return body(); });
}

}  // namespace tallumo::testing
