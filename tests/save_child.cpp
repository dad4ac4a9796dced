// A program that saves one large card, for the crash test to end.
//
//   tallumo_save_child TARGET SIZE FIRST [--named] [--signal-at-call K SIGNAL]
//
// Builds the SIZE x SIZE card numbered from FIRST, writes "saving" and a
// newline to standard output, saves the card to TARGET as the window's Save
// does, then writes "calls N" (the system calls the save made) and exits 0,
// or 1 when the save failed. --named refuses unnamed files, so the save goes
// through a named temporary; --signal-at-call raises SIGNAL just before the
// save's K-th system call.

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "card/card_file.h"
#include "platform/runtime/io_error.h"
#include "platform/runtime/process_signals.h"
#include "platform/runtime/system_calls.h"
#include "platform/runtime/text_file.h"
#include "tests/numbered_card.h"

int main(int argc, char** argv) {
  using namespace tallumo;
  SetUpProcessSignals();
  if (argc < 4) {
    std::fputs(
        "usage: tallumo_save_child TARGET SIZE FIRST [--named] "
        "[--signal-at-call K SIGNAL]\n",
        stderr);
    return 2;
  }
  const std::string target = argv[1];
  const Card card = testing::NumberedCard(std::atoi(argv[2]), std::atoi(argv[3]));
  bool named = false;
  int signal_call = 0;
  int signal_number = 0;
  for (int i = 4; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--named") named = true;
    if (option == "--signal-at-call" && i + 2 < argc) {
      signal_call = std::atoi(argv[++i]);
      signal_number = std::atoi(argv[++i]);
    }
  }
  int calls = 0;
  ScopedSystemCallFault seam([&](SystemCall call) {
    if (++calls == signal_call) ::raise(signal_number);
    return named && call == SystemCall::kOpenUnnamed ? EOPNOTSUPP : 0;
  });
  std::printf("saving\n");
  std::fflush(stdout);
  try {
    TextFile file;
    RunThenClose(file, [&] { SaveCardText(file, target, card); });
  } catch (const IoError& error) {
    std::fprintf(stderr, "tallumo_save_child: %s\n", error.what());
    return 1;
  }
  std::printf("calls %d\n", calls);
  return 0;
}
