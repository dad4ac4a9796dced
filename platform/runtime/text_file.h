#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "platform/runtime/process_signals.h"

namespace tallumo {

// What tells one file from another, and an unchanged file from a changed
// one: equal identities are the same file with the same size and times.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A run-time text file, opened for reading or for writing within one command.
//
// Reading: a line ends at CR, and one LF right after the CR goes with it; an
// LF alone stays in the line; a 0x1A byte ends the data; the last line needs
// no terminator. Data that holds no CR at all (before its 0x1A), as Linux
// editors write it, has its lines end at LF instead. Bytes are passed on
// untouched.
//
// Writing: every line is followed by CR LF. The lines go to an unnamed file
// in the target's folder, which takes the target's place only when Close()
// has written it and flushed it to the disk, so a failed save never harms
// the old file and leaves nothing behind. To replace the target the file
// needs a name of its own for a moment (".tallumo-save-..."); should the
// program be killed just then, the next save in that folder removes it.
//
// Every operation is checked at once and throws IoError when it fails.
class TextFile {
 public:
  // When a written file is made to last through a power cut: at its own
  // Close(), or later, for a whole batch at once, by SyncFolder().
  enum class Durability { kEachFile, kBatch };
  // What a write does with a file already at its target: replaces it, or
  // refuses with EEXIST, both when it begins and when it puts its file in
  // place, so that a file that turned up meanwhile is not replaced either.
  enum class Existing { kReplace, kRefuse };

  // A piece of the current line, and whether the line's end was consumed.
  struct LinePiece {
    std::string_view bytes;
    bool line_ended = false;
  };

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  // Closes quietly; an unfinished written file is dropped.
  ~TextFile();

  // Opens an existing regular file for reading; anything else (a directory,
  // a FIFO, a device) is refused with access denied.
  void OpenForReading(const std::string& path);
  // Starts writing `path`, which is created or replaced by Close(). An
  // existing read-only file is refused with access denied; a symbolic link
  // keeps pointing where it did, and its file gets the new text. With
  // Existing::kRefuse any entry at `path`, a link too, is refused instead.
  void BeginWriting(const std::string& path, Durability durability = Durability::kEachFile,
                    Existing existing = Existing::kReplace);

  bool IsOpen() const { return mode_ != Mode::kClosed; }

  // Reading: true at the end of the data. May read ahead to find out.
  bool AtEnd();
  // Reading: the next piece of the current line, straight from the buffer
  // and valid until the next call. At the end of the data it gives an empty,
  // ended line.
  LinePiece ReadLinePiece();
  // Reading: the whole next line.
  std::string ReadLine();
  // Reading: the open file as it is now.
  FileIdentity Identity() const;
  // Reading: the open file as it was when it was opened.
  const FileIdentity& OpenedIdentity() const;
  // Reading: starts the data again from its first byte, when one read(2)
  // brought the whole file into the buffer; those bytes are a snapshot, so
  // a second pass over them needs no reopening. False, and nothing changes,
  // for a file read in several pieces.
  bool Rewind();

  // Writing: `line` and CR LF.
  void WriteLine(std::string_view line);
  // Writing: `bytes` as they are, for a file that is not text (a PDF).
  void WriteBytes(std::string_view bytes);
  // Writing: gives up the file being written; Close() then only tidies up.
  void Discard();

  // The finishing step. Reading: closes the file (a failing close of a file
  // only read loses nothing and is not an error). Writing: puts the written
  // file in the target's place and makes that last through a power cut; on
  // failure the target stays as it was. Throws IoError 103 when no file is
  // open, and does nothing more after a failed or discarded write.
  void Close();

 private:
  enum class Mode { kClosed, kReading, kWriting, kDiscarded };

  void ChooseLineEnd();
  bool DataHoldsCr();
  void PrepareBuffer(std::int64_t file_size);
  bool FillBuffer();
  void NoteFirstRead();
  void SkipLfAfterCr();
  void CloseReading();

  void OpenWrittenFile(const std::string& path);
  int CreateNamedTemporary();
  void NameUnnamedFile();
  bool LinkUnnamedFile(const char* name);
  void PutInPlace();
  void FlushPending();
  void Commit();
  [[noreturn]] void FailWriting(int error);
  void AbandonWriting();
  void RequireMode(Mode mode) const;

  Mode mode_ = Mode::kClosed;
  int fd_ = -1;

  // Reading.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // next unread byte of buffer_
  std::size_t end_ = 0;    // end of the bytes in buffer_
  bool data_ended_ = false;
  bool lf_may_follow_ = false;
  char line_end_ = '\r';  // the byte that ends a line: CR, or LF in data without a CR
  FileIdentity opened_;
  bool first_read_ = false;      // no read(2) made yet on this file
  std::size_t whole_bytes_ = 0;  // the whole file, when one read(2) held it
  bool whole_in_buffer_ = false;

  // Writing.
  std::string pending_;  // bytes not yet written
  int dir_fd_ = -1;      // the target's folder
  std::string target_name_;
  std::string temporary_name_;  // while the written file has a name of its own
  Durability durability_ = Durability::kEachFile;
  Existing existing_ = Existing::kReplace;
  TemporaryRemovedOnSignal removal_;
};

// Makes every file written with Durability::kBatch in `folder`'s file system,
// and the names in `folder`, last through a power cut, after removing what
// killed saves left there. Throws IoError.
void SyncFolder(const std::string& folder);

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
