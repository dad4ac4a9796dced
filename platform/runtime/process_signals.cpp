#include "platform/runtime/process_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>

namespace tallumo {
namespace {

enum SlotState : int { kFree, kFilling, kHeld };

// One per save in progress; a program saves one file at a time, so a few
// are plenty. The handler only reads slots marked held, and the state is a
// lock-free atomic, so it never sees a half-written name.
struct Slot {
  std::atomic<int> state{kFree};
  int dir_fd = -1;
  char name[NAME_MAX + 1] = {};
};

Slot slots[8];

constexpr int kRemovingSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void RemoveTemporariesThenEnd(int signal_number) {
  // Only async-signal-safe calls here.
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == kHeld) {
      ::unlinkat(slot.dir_fd, slot.name, 0);
    }
  }
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(signal_number, &default_action, nullptr);
  // Still blocked inside the handler: it ends the program on return.
  ::raise(signal_number);
}

void InstallRemovingHandler(int signal_number) {
  struct sigaction current = {};
  ::sigaction(signal_number, nullptr, &current);
  if (current.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = RemoveTemporariesThenEnd;
  sigfillset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

void SetUpProcessSignals() {
  std::signal(SIGXFSZ, SIG_IGN);
  for (const int signal_number : kRemovingSignals) {
    InstallRemovingHandler(signal_number);
  }
}

void TemporaryRemovedOnSignal::Hold(int dir_fd, const char* name) {
  Release();
  const std::size_t length = std::strlen(name);
  if (length > NAME_MAX) return;
  for (int i = 0; i < static_cast<int>(std::size(slots)); ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    slots[i].dir_fd = dir_fd;
    std::memcpy(slots[i].name, name, length + 1);
    slots[i].state.store(kHeld, std::memory_order_release);
    slot_ = i;
    return;
  }
}

void TemporaryRemovedOnSignal::Release() {
  if (slot_ < 0) return;
  slots[slot_].state.store(kFree, std::memory_order_release);
  slot_ = -1;
}

}  // namespace tallumo
