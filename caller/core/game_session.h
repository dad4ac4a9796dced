#pragma once

// One game as the host runs it: every call, undo, stage change and end is
// on the disk before it is reported, so what was shown survives a crash.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "caller/core/ball.h"
#include "caller/core/draw.h"
#include "caller/core/game_file.h"

namespace tallumo::caller {

// The one stage of a game set up without any.
inline constexpr char kDefaultStage[] = "line";

struct GameSetup {
  BingoKind kind = BingoKind::k75;
  Draw draw = Draw::kRandom;
  std::string cards;  // empty: calling only
  std::vector<std::string> stages{kDefaultStage};
  int number = 1;  // the game's number in its night
};

// A new game's record, before its first call (without its commitment);
// without stages, kDefaultStage alone.
GameRecord NewRecord(const GameSetup& setup);

// A random game's seed is kept secret until the game ends, in a file of its
// own (mode 0600) named by the commitment in `folder`, so that the game
// file alone finds it again.
void KeepSeed(const std::string& folder, const Seed& seed);
std::optional<Seed> KeptSeed(const std::string& folder, const std::string& commitment);

class GameSession {
 public:
  // A new game in `path`, which must not exist. Throws IoError, or
  // std::runtime_error when `path` exists or cannot be written.
  static GameSession Start(const std::string& path, const GameSetup& setup,
                           const std::string& seed_folder);
  // The game in `path` as it stands. A call cut short by a crash (never
  // shown) is dropped from the file. Throws IoError, GameFileError, or
  // std::runtime_error when a random game's seed is missing or does not
  // give its calls.
  static GameSession Resume(const std::string& path, const std::string& seed_folder);

  const GameRecord& Record() const { return record_; }
  const std::vector<int>& Calls() const { return calls_; }
  BingoKind GameKind() const { return record_.kind; }
  // True when resuming dropped a call cut short.
  bool DroppedUnfinishedCall() const { return dropped_unfinished_call_; }
  // Balls left and not ended.
  bool CanCall() const;

  // Each change below is on the disk before it returns; when the game file
  // cannot be written it is refused, saying why, and nothing changes.
  //
  // Random: the next ball of the draw order. Refused when typed, ended or
  // every ball is out.
  std::variant<int, Refusal> CallNext();
  // Typed: the ball the host typed.
  std::variant<int, Refusal> CallTyped(std::string_view typed);
  // Typed: takes back the last call, and gives it.
  std::variant<int, Refusal> Undo();
  std::optional<Refusal> NextStage();
  // Random: reveals the seed.
  std::optional<Refusal> End();
  // A card dealt to a phone, after the calls so far ("# dealt SERIAL at N").
  std::optional<Refusal> RecordDealt(const std::string& serial);
  // A claim and its verdict, after the calls so far: appended, as a call
  // is, since claims come often. Refused once ended, and for a serial
  // that holds a line's end or other control bytes.
  std::optional<Refusal> RecordClaim(const ClaimRecord& claim);

  const std::string& Path() const { return path_; }

 private:
  GameSession(std::string path, GameRecord record, std::optional<Seed> seed);

  std::optional<Refusal> RefusedWhenEnded() const;
  std::variant<int, Refusal> Called(int ball);
  // Rewrites the file whole as `changed`.
  std::optional<Refusal> Written(const GameRecord& changed);
  // Appends `line`, the event that `add` adds to the record, and adds it:
  // the cost of a call, a deal or a claim does not grow with the file.
  std::optional<Refusal> Appended(const std::string& line,
                                  const std::function<void(GameRecord&)>& add);
  void PutBackFile();
  void Save();

  std::string path_;
  GameRecord record_;
  std::vector<int> calls_;
  std::optional<Seed> seed_;
  std::vector<int> order_;  // random draw
  bool dropped_unfinished_call_ = false;
  bool file_in_doubt_ = false;  // it may not hold record_
};

}  // namespace tallumo::caller
