#pragma once

// The work tallumo-check does for one card, kept free of shared state so
// that cards can be checked side by side.

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/card.h"
#include "card/number_check.h"
#include "game/pattern.h"
#include "platform/runtime/text_file.h"

namespace tallumo {

// The call after which a card first covers its pattern.
struct WinCall {
  std::int32_t call;  // k: the first k fields; 0 before any field
  std::string field;  // the k-th field, trimmed; empty for call 0

  friend bool operator==(const WinCall&, const WinCall&) = default;
};

struct CheckedCard {
  CheckResult result;
  std::optional<WinCall> win;
};

// CheckCalledNumbers, and the first call after which the card covers a mask
// of `pattern` (which fits its size).
CheckedCard CheckAndFindWin(Card& card, const CalledList& called, const Pattern& pattern);

// "win at call K (F)", "win at call 0" or "win none".
std::string WinText(const std::optional<WinCall>& win);

// The pattern of a run, and why it cannot be played on a card size, found
// once a size for all the cards of the run, from any thread.
class RunPattern {
 public:
  explicit RunPattern(Pattern pattern) : pattern_(std::move(pattern)) {}

  const Pattern& pattern() const { return pattern_; }
  // Why size x size cards cannot be played for it, or nullopt.
  const std::optional<std::string>& ProblemFor(std::int32_t size) const;

 private:
  Pattern pattern_;
  mutable std::mutex mutex_;
  mutable std::map<std::int32_t, std::optional<std::string>> problems_;  // stay where made
};

// What every card of one run shares.
struct CheckSettings {
  CalledList called{""};  // the list, as checked
  std::shared_ptr<const RunPattern> pattern;
  std::optional<std::string> save_dir;  // where marked cards go, if anywhere
  bool warn = true;                     // tell likely misreads
  bool record = true;                   // build the five-line record
};

// One card: its name as given, which is the record's first line and the
// subject of its messages, and, for "-", the bytes read from standard input
// (else the card is read from the file of that name).
struct CardJob {
  std::string name;
  const std::string* bytes = nullptr;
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
// looked for in the same bytes.
std::optional<std::string> ReadCardFile(const std::string& path, Card& card, FileIdentity& read,
                                        std::vector<std::string>* warnings = nullptr);
// The same for the bytes of a card file already in memory.
std::optional<std::string> ReadCardBytes(std::string_view bytes, Card& card,
                                         std::vector<std::string>* warnings = nullptr);

// Where --save DIR puts the card named `card_name`: DIR and its file name.
std::string SavePath(const std::string& dir, const std::string& card_name);

// The record: the name, the checked text, the hit text, the complete lines
// and the win, each ended by LF.
std::string CardRecord(std::string_view name, const CheckedCard& checked, const Card& card);

}  // namespace tallumo
