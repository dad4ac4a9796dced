#pragma once

// How far a TCP connection's peer has taken what was sent to it, as the
// kernel counts it: a stream whose client takes nothing is told apart from
// one that reads, however little is sent.

#include <cstdint>
#include <optional>

namespace tallumo::room {

struct TcpProgress {
  std::uint64_t acked = 0;  // bytes the peer has acknowledged, ever
  bool waiting = false;     // bytes sent or queued that it has not
};

// Of the connected TCP socket `fd`; nullopt when the kernel does not tell
// (before Linux 4.6) or the socket has gone.
std::optional<TcpProgress> ReadTcpProgress(int fd);

}  // namespace tallumo::room
