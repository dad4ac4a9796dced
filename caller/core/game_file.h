#pragma once

// The game file: the whole of one game, readable by tallumo-check as its
// list of calls. One call a line (the ball's number as the cards hold it),
// and from "#" to the end of a line a comment, which holds the rest:
//
//   # tallumo game 1
//   # game 2                       (a night's later game: its number; none for the first)
//   # kind 75
//   # draw random                  (or typed)
//   # commitment HEX               (random only: SHA-256 of the seed)
//   # cards FOLDER                 (none: calling only)
//   # stage PATTERN                (one line a stage, in order; at least one)
//   7                              (the calls, in order, ...)
//   # next stage                   (... a stage change after the calls above it,)
//   # taken back 23                (... a call later taken back, in its place,)
//   # undo 23                      (... the undo of the last call standing)
//   # dealt P0001 at 12            (... a card dealt to a phone, after 12 calls)
//   # claim 0017 at 23 bingo from hall   (... a claim after 23 calls: its verdict,
//                                  bingo, late, not-yet or not-in-play, and
//                                  whether it came from a phone or the hall)
//   # end
//   # seed HEX                     (random only: revealed at the end)
//   # next game friday.2.txt       (the first game of a night only: each later
//                                   game's file, beside this one, in order)
//
// A call taken back keeps its place as a comment, so every line keeps its
// place and tallumo-check leaves the ball out; each "# taken back N" is
// followed, at some later line, by its "# undo N". A file written before
// that lost the call's line instead and holds the "# undo N" alone; it is
// still read.
//
// Lines end in CR LF when written; CR LF, CR or LF are read. Blank lines
// are skipped.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "caller/core/ball.h"

namespace tallumo::caller {

enum class Draw { kRandom, kTyped };

// A claim's verdict: a win at this ball, a win at an earlier one, no win
// yet, or no card in play by that serial.
enum class Verdict { kBingo, kLate, kNotYet, kNotInPlay };
// "bingo", "late", "not-yet", "not-in-play": as the file and the room say it.
std::string_view VerdictWord(Verdict verdict);

// Where a claim was made: typed or scanned at the hall, or from a phone.
enum class ClaimSource { kHall, kPhone };

struct ClaimRecord {
  std::string serial;  // as the card holds it, or as typed for a card not in play
  int calls = 0;       // the calls standing at the claim
  Verdict verdict = Verdict::kNotInPlay;
  ClaimSource source = ClaimSource::kHall;
  friend bool operator==(const ClaimRecord&, const ClaimRecord&) = default;
};

struct GameEvent {
  // kTakenBack: a call that a later kUndo took back.
  enum class Type { kCall, kNextStage, kUndo, kDealt, kTakenBack, kClaim };
  Type type = Type::kCall;
  // kCall, kUndo, kTakenBack: the ball; kDealt, kClaim: the calls standing.
  int ball = 0;
  friend bool operator==(const GameEvent&, const GameEvent&) = default;
};

struct GameRecord {
  BingoKind kind = BingoKind::k75;
  Draw draw = Draw::kRandom;
  std::string commitment;  // random draw
  std::string cards;       // the cards folder; empty for none
  std::vector<std::string> stages;
  std::vector<GameEvent> events;    // in the order they happened
  std::vector<std::string> dealt;   // the serial of each kDealt event, in order
  std::vector<ClaimRecord> claims;  // each kClaim event's claim, in order
  bool ended = false;
  std::string seed;  // a random game's seed, once it has ended
  int number = 1;    // the game's number in its night
  // The first game of a night: the files of the night's later games, as
  // named beside this one, in order.
  std::vector<std::string> later_games;

  // The balls called and not taken back, in order.
  std::vector<int> Calls() const;
  // 0 for the first stage.
  std::size_t CurrentStage() const;

  friend bool operator==(const GameRecord&, const GameRecord&) = default;
};

// A file that is not a game file, or a damaged one; `line` counts from 1.
class GameFileError : public std::runtime_error {
 public:
  GameFileError(std::size_t line, const std::string& message);
  std::size_t Line() const { return line_; }

 private:
  std::size_t line_;
};

// The lines of the file for `record`, without their ends.
std::vector<std::string> GameLines(const GameRecord& record);
// The line of one event; `serial` that of a kDealt one.
std::string EventLine(const GameEvent& event, std::string_view serial = {});
// "# claim 0017 at 23 bingo from hall".
std::string ClaimLine(const ClaimRecord& claim);

// An event's place in the game file: each line counts one place (a call
// taken back keeps its line, as "# taken back N"), the first stage place 0
// and the end the place after the last line. In a file written before calls
// taken back kept their line, an undo without one counts two (its own and
// the call line it took away). So the same file places the same events the
// same way, after any restart; each new event is placed above the one before.
std::vector<std::int64_t> EventPlaces(const GameRecord& record);
// The place of the last event, 0 without events.
std::int64_t LastPlace(const GameRecord& record);
// The place of the end: after every event.
inline std::int64_t EndPlace(const GameRecord& record) { return LastPlace(record) + 1; }
// For each of `record`'s events, whether it is an undo whose call line is
// gone (a file written before calls taken back kept their place).
std::vector<bool> UndoesOfGoneCalls(const GameRecord& record);

struct ReadGame {
  GameRecord record;
  // A last call line without its line end: a call being appended when the
  // program stopped, never shown. It is not in `record`.
  bool unfinished_call = false;
  // The same of a claim line: its verdict was never given.
  bool unfinished_claim = false;
  // The same of a dealt line: the card never reached its phone.
  bool unfinished_dealt = false;
};

// Reads `lines` (without their ends) as a game file. `last_line_ended` says
// whether the file's last line had its end. Throws GameFileError.
ReadGame ParseGameLines(const std::vector<std::string>& lines, bool last_line_ended);

// Reads the game file at `path`. Throws IoError or GameFileError; never
// changes the file.
ReadGame ReadGameFile(const std::string& path);

// Writes `record` to `path` with the run time's atomic save: the old file
// stays whole until the new one is on the disk.
void SaveGameFile(const std::string& path, const GameRecord& record);

// Appends `line` and its end to the file at `path` with the run time's
// durable append: it returns only when the line is on the disk, and a
// failed append leaves no piece of the line behind. Throws IoError.
void AppendGameLine(const std::string& path, std::string_view line);

// What the host is told when the game file at `path` cannot be written,
// `error` the errno of the failure (0 when there is none): the file, and
// the system's own words for why.
std::string GameFileFailureText(std::string_view path, int error);

}  // namespace tallumo::caller
