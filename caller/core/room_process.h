#pragma once

// tallumo-room as the caller's child: started on one end of a socket pair
// (passed as --link-fd), the caller's end non-blocking, lines out through a
// bounded queue so that a room that reads nothing never holds the caller
// up. The caller's descriptors are all close-on-exec; the room gets its end
// of the pair and a pipe for its standard error, nothing more. When the
// caller ends or dies its end closes, and the room ends then.

#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallumo::caller {

// The program tallumo-room: beside `own_program` (the build tree and an
// installed bin/ both put the two side by side), else found on PATH;
// empty when neither has it.
std::string FindRoomProgram(const std::string& own_program);

struct RoomOptions {
  std::string program;  // tallumo-room
  std::string listen;   // [ADDRESS:]PORT
  std::string state;    // the room's folder
  std::string join_url;
  std::vector<std::string> more = {};  // more options, passed on as given
};

class RoomProcess {
 public:
  // What waits to be written at most; a line past it is dropped (the room
  // is stuck; it is started again, and told the game again, when it dies).
  // Room for the whole of what a room is told when it starts: the cards in
  // play of a hall of 200,000 with their codes take some 20 MB.
  static constexpr std::size_t kMostQueued = std::size_t{32} * 1024 * 1024;

  RoomProcess() = default;
  RoomProcess(const RoomProcess&) = delete;
  RoomProcess& operator=(const RoomProcess&) = delete;
  // Closes the link (the room then ends) and reaps the room.
  ~RoomProcess();

  // Starts the room. Throws std::runtime_error with the system's reason.
  void Start(const RoomOptions& options);
  bool Running() const { return link_ >= 0; }
  int LinkFd() const { return link_; }
  pid_t Pid() const { return pid_; }

  // Queues `line` and writes what the socket takes; false when the queue
  // is full and the line was dropped.
  bool Send(std::string line);
  // Writes what waits and the socket takes; true while some still waits.
  bool Flush();
  bool Waiting() const { return !queue_.empty(); }

  // Reads what the room wrote into `bytes`; false once the link closed
  // (the room ended).
  bool Read(std::string& bytes);

  // After the link closed, or to stop it: the room killed if still there,
  // reaped, and what it wrote on standard error (its last words).
  std::string Stop();

 private:
  int link_ = -1;
  int errors_ = -1;  // the read end of the room's standard error
  pid_t pid_ = -1;
  std::deque<std::string> queue_;
  std::size_t queued_ = 0;
  std::size_t written_ = 0;  // of queue_.front()
};

}  // namespace tallumo::caller
