#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace tallumo {

// A run-time text file, opened for reading or for writing within one command.
//
// Reading: a line ends at CR, and one LF right after the CR goes with it; an
// LF alone stays in the line; a 0x1A byte ends the data; the last line needs
// no terminator. Bytes are passed on untouched.
//
// Writing: every line is followed by CR LF. The lines go to a temporary file
// beside the target, which takes the target's place only when Close() has
// written and flushed everything, so a failed save never harms the old file.
//
// Every operation is checked at once and throws IoError when it fails.
class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  // Closes quietly; an unfinished written file is dropped.
  ~TextFile();

  // Opens an existing regular file for reading; anything else (a directory,
  // a FIFO, a device) is refused with access denied.
  void Reset(const std::string& path);
  // Starts writing `path`, which is created or replaced at Close(). An
  // existing read-only file is refused with access denied.
  void Rewrite(const std::string& path);

  bool IsOpen() const { return mode_ != Mode::kClosed; }

  // Reading: true at the end of the data.
  bool Eof();
  // Reading: the next piece of the current line, straight from the buffer
  // and valid until the next call; `line_ended` tells that the line's end has
  // been consumed. At the end of the data it gives an empty, ended line.
  std::string_view ReadLinePiece(bool& line_ended);
  // Reading: the whole next line.
  std::string ReadLine();

  // Writing: `line` and CR LF.
  void WriteLine(std::string_view line);
  // Writing: gives up the file being written; Close() then only tidies up.
  void Discard();

  // Throws IoError 103 when no file is open.
  void Close();

 private:
  enum class Mode { kClosed, kReading, kWriting, kDiscarded };

  bool FillBuffer();
  void SkipLfAfterCr();
  void FlushBuffer();
  [[noreturn]] void FailWriting(int error);
  void DropTemporary();
  void RequireMode(Mode mode) const;

  Mode mode_ = Mode::kClosed;
  int fd_ = -1;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // reading: next unread byte of buffer_
  std::size_t end_ = 0;    // reading: end of the bytes in buffer_
  bool data_ended_ = false;
  bool lf_may_follow_ = false;
  std::string pending_;  // writing: bytes not yet written
  std::string target_path_;
  std::string temporary_path_;
};

// Runs `command` on `file`, then its finishing steps on every path: `finish`,
// and closing the file. A failing close (the file never opened) is the error
// that goes on; otherwise the command's own failure does.
template <typename Command, typename Finish>
void RunThenClose(TextFile& file, const Command& command, const Finish& finish) {
  std::exception_ptr failure;
  try {
    command();
  } catch (...) {
    failure = std::current_exception();
  }
  finish();
  file.Close();
  if (failure) std::rethrow_exception(failure);
}

template <typename Command>
void RunThenClose(TextFile& file, const Command& command) {
  RunThenClose(file, command, [] {});
}

}  // namespace tallumo
