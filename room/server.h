#pragma once

// The room's server: Boost.Beast. The link thread reads the caller's link
// line by line, answers HTTP requests (by the routes, the caller's lines
// taken first) and alone changes the room; when the link closes the room
// ends at once. A few streams' threads accept, share the connections out
// in turn, read their requests (one bounded request at a time under a
// deadline) and hold the event streams, with every event's one shared
// frame as the link thread hands it over: a stream holds a place in that
// list, never a copy, and is dropped when it stops reading far behind, or
// takes no byte for two pings.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tallumo::room {

struct ServerOptions {
  std::string address;  // empty: every interface
  std::uint16_t port = 8080;
  int link_fd = -1;
  std::string state_folder;
  std::string join_url;
  std::size_t max_connections = 20000;  // kept below the open-file limit
  // Connections at once from one client address: one machine cannot take
  // every place in the room.
  std::size_t max_per_address = 200;
  std::vector<std::string> hosts;  // Host names served beside the usual (--host)
  // A quiet stream gets a ping this often; one that takes no byte for two
  // of them is dropped.
  std::chrono::seconds ping_period{20};
  // How long a connection may take to send a request, from the wait for
  // its first byte to its last: idle and slow clients are closed after it.
  std::chrono::seconds request_wait{10};
  std::size_t cards_per_phone = 4;  // a game's cards per client address and per browser
};

// Runs the room until the link closes or a signal ends it, and then ends
// the process with status 0. When the room cannot start, tells why on
// standard error and gives the exit status.
int RunServer(const ServerOptions& options, const std::string& name);

}  // namespace tallumo::room
