#pragma once

// The work tallumo-check does for one card, kept free of shared state so
// that cards can be checked side by side.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/card.h"
#include "cli/win_pattern.h"
#include "platform/runtime/text_file.h"

namespace tallumo {

// What every card of one run shares.
struct CheckSettings {
  CalledList called{""};  // the list, as checked
  WinPattern pattern;
  std::string pattern_name;             // as given, for messages
  std::optional<std::string> save_dir;  // where marked cards go, if anywhere
  bool warn = true;                     // tell likely misreads
  bool record = true;                   // build the five-line record
};

// One card: its name as given, which is the record's first line and the
// subject of its messages, and where it is read (the name itself, or the
// memory file that holds standard input for "-").
struct CardJob {
  std::string name;
  std::string read_path;
};

struct CardOutcome {
  bool checked = false;  // read, checked, and saved when asked
  std::string record;    // the five LF-ended lines, when asked
  std::optional<WinCall> win;
  // About this card, in order, for standard error after "PROG: CARD: ":
  // warnings ("warning: ...") and, when not checked, why.
  std::vector<std::string> messages;
};

// Reads, checks and, with a save_dir, saves one card.
CardOutcome CheckCardFile(const CardJob& job, const CheckSettings& settings);

// Reads the card file at `path` into `card`. Gives why it could not, in
// the system's words for the first failure ("No such file or directory",
// "not a regular file"), or nullopt. `read` receives the file's identity;
// `warnings`, when given, the warnings on a file read ("warning: ..."),
// looked for as the reader goes over its lines.
std::optional<std::string> ReadCardFile(const std::string& path, Card& card, FileIdentity& read,
                                        std::vector<std::string>* warnings = nullptr);

// Where --save DIR puts the card named `card_name`: DIR and its file name.
std::string SavePath(const std::string& dir, const std::string& card_name);

// The record: the name, the checked text, the hit text, the complete lines
// and the win, each ended by LF.
std::string CardRecord(std::string_view name, const CheckedCard& checked, const Card& card);

}  // namespace tallumo
