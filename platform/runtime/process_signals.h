#pragma once

namespace tallumo {

// The process-wide signal set-up of every program that saves card files;
// call it once at the start of main():
// - SIGXFSZ is ignored, so a write past a file-size limit fails with an I/O
//   error (EFBIG) that is shown, instead of killing the program;
// - SIGTERM, SIGINT and SIGHUP first remove the named temporary file of a
//   save in progress, then end the program as they would have. A signal the
//   program was started with ignored (nohup) stays ignored.
void SetUpProcessSignals();

// A save's named temporary file, removed by those signals while it is held.
// Only the run time's files use it.
class TemporaryRemovedOnSignal {
 public:
  TemporaryRemovedOnSignal() = default;
  ~TemporaryRemovedOnSignal() { Release(); }
  TemporaryRemovedOnSignal(const TemporaryRemovedOnSignal&) = delete;
  TemporaryRemovedOnSignal& operator=(const TemporaryRemovedOnSignal&) = delete;

  // From now on the file `name` in the folder `dir_fd` goes at a signal.
  // `name` is a single file name of at most NAME_MAX bytes.
  void Hold(int dir_fd, const char* name);
  // The file is gone or has taken its place: nothing to remove.
  void Release();

 private:
  int slot_ = -1;
};

}  // namespace tallumo
