// A program that saves one large card, for the crash test to kill.
//
//   tallumo_save_child TARGET SIZE FIRST [--named]
//
// Builds the SIZE x SIZE card numbered from FIRST, writes "saving" and a
// newline to standard output, saves the card to TARGET as the window's Save
// does, and exits 0 (1 when the save failed). --named refuses unnamed files,
// so the save goes through a named temporary.

#include <unistd.h>

#include <cerrno>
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
  tallumo::SetUpProcessSignals();
  if (argc < 4) {
    std::fputs("usage: tallumo_save_child TARGET SIZE FIRST [--named]\n", stderr);
    return 2;
  }
  const std::string target = argv[1];
  const Card card = testing::NumberedCard(std::atoi(argv[2]), std::atoi(argv[3]));
  const bool named = argc > 4 && std::string(argv[4]) == "--named";
  ScopedSystemCallFault no_unnamed_files([named](SystemCall call) {
    return named && call == SystemCall::kOpenUnnamed ? EOPNOTSUPP : 0;
  });
  const char kSaving[] = "saving\n";
  if (::write(STDOUT_FILENO, kSaving, sizeof kSaving - 1) < 0) return 1;
  try {
    TextFile file;
    RunThenClose(file, [&] { SaveCardText(file, target, card); });
  } catch (const IoError& error) {
    std::fprintf(stderr, "tallumo_save_child: %s\n", error.what());
    return 1;
  }
  return 0;
}
