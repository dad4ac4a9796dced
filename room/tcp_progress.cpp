#include "room/tcp_progress.h"

// The kernel's own tcp_info: the C library's lacks the byte counts. Kept
// apart from the rest of the room, whose headers bring the C library's.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

namespace tallumo::room {

std::optional<TcpProgress> ReadTcpProgress(int fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return std::nullopt;
  constexpr std::size_t kNeeded = offsetof(tcp_info, tcpi_notsent_bytes) + sizeof(__u32);
  if (size < kNeeded) return std::nullopt;
  return TcpProgress{info.tcpi_bytes_acked, info.tcpi_unacked > 0 || info.tcpi_notsent_bytes > 0};
}

}  // namespace tallumo::room
