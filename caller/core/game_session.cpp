/*
 * Runs one game against its game file. Start writes a new record, keeping a random game's seed on
 * the disk first, and Resume reads a file back, checking a random game's calls against its seed's
 * draw order. Every later change reaches the disk before record_ and calls_ take it: calls, deals
 * and claims are appended as one line each, while an undo, a stage change and the end rewrite the
 * file whole through Written. When a write fails, PutBackFile reads the file back, and if it
 * cannot make the file match record_ it sets file_in_doubt_, so that the next change rewrites the
 * file whole instead of appending to it.
 */
#include "caller/core/game_session.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "platform/runtime/io_error.h"
#include "platform/runtime/text_file.h"

namespace tallumo::caller {
namespace {

// The seed file is named by its commitment, so the "# commitment" line of a game file is enough to
// find its seed in the folder.
std::string SeedPath(const std::string& folder, const std::string& commitment) {
  return (std::filesystem::path(folder) / commitment).string();
}

}  // namespace

GameRecord NewRecord(const GameSetup& setup) {
  GameRecord record;
  record.kind = setup.kind;
  record.draw = setup.draw;
  record.cards = setup.cards;
  record.stages = setup.stages;
  record.number = setup.number;
  if (record.stages.empty()) record.stages.emplace_back(kDefaultStage);
  return record;
}

void KeepSeed(const std::string& folder, const Seed& seed) {
  std::error_code error;
  // An existing folder is no error; any other failure is thrown through its error value.
  std::filesystem::create_directories(folder, error);
  if (error) ThrowIoErrorFromErrno(error.value());
  // Made new, private, and on the disk with its name before it is used.
  TextFile file;
  file.BeginWriting(SeedPath(folder, Commitment(seed)), TextFile::Durability::kEachFile,
                    TextFile::Existing::kRefuse, 0600);
  file.WriteBytes(SeedHex(seed) + "\n");
  file.Close();
}

std::optional<Seed> KeptSeed(const std::string& folder, const std::string& commitment) {
  TextFile file;
  std::string line;
  try {
    RunThenClose(file, [&] {
      file.OpenForReading(SeedPath(folder, commitment));
      // The seed file is one line of 64 hex digits; more is not a seed.
      line = std::string(file.ReadAll(4096));
    });
  } catch (const IoError&) {
    // Any failure to read, a missing file among them, counts as no kept seed; Resume then refuses
    // an unfinished random game.
    return std::nullopt;
  }
  // Only the text before the first line feed is the hex; with no line feed, find gives npos and
  // substr takes the whole text.
  const std::size_t lf = line.find('\n');
  std::optional<Seed> seed = SeedFromHex(line.substr(0, lf));
  // A seed that reads but does not hash to the commitment asked for is not this game's seed, and
  // is treated as missing.
  if (seed && Commitment(*seed) != commitment) return std::nullopt;
  return seed;
}

GameSession::GameSession(std::string path, GameRecord record, std::optional<Seed> seed)
    : path_(std::move(path)), record_(std::move(record)), seed_(seed) {
  // calls_ caches record_.Calls(), so later calls need not rescan the events; order_ is the whole
  // draw, and CallNext indexes it by the count of calls.
  calls_ = record_.Calls();
  if (seed_) order_ = DrawOrder(*seed_, BallCount(record_.kind));
}

GameSession GameSession::Start(const std::string& path, const GameSetup& setup,
                               const std::string& seed_folder) {
  std::error_code error;
  // This form of exists does not throw: on an error it gives false, and the save below then meets
  // the problem.
  if (std::filesystem::exists(path, error)) {
    throw std::runtime_error(path + ": the game file exists already");
  }
  GameRecord record = NewRecord(setup);
  std::optional<Seed> seed;
  if (setup.draw == Draw::kRandom) {
    seed = DrawSeed();
    // The seed is on the disk before the commitment that needs it.
    KeepSeed(seed_folder, *seed);
    record.commitment = Commitment(*seed);
  }
  try {
    SaveGameFile(path, record);
  } catch (const IoError& error) {
    // A failed first write is reported as a runtime_error that names the file and gives the
    // system's reason.
    throw std::runtime_error(GameFileFailureText(path, error.SystemError()));
  }
  return GameSession(path, std::move(record), seed);
}

GameSession GameSession::Resume(const std::string& path, const std::string& seed_folder) {
  ReadGame read = ReadGameFile(path);
  std::optional<Seed> seed;
  if (read.record.draw == Draw::kRandom) {
    // An ended game's seed comes from its own "# seed" line; an unfinished game needs the kept
    // seed file and cannot go on without it.
    seed = read.record.ended ? SeedFromHex(read.record.seed)
                             : KeptSeed(seed_folder, read.record.commitment);
    if (!seed && !read.record.ended) {
      throw std::runtime_error(path + ": the seed of this game is not in " + seed_folder);
    }
  }
  if (seed && !read.record.ended) {
    const std::vector<int> order = DrawOrder(*seed, BallCount(read.record.kind));
    const std::vector<int> calls = read.record.Calls();
    // This checks that the calls are the start of the draw order: with the order 7, 42, 3, the
    // calls 7, 42 pass and the calls 7, 3 are refused.
    if (!std::equal(calls.begin(), calls.end(), order.begin())) {
      throw std::runtime_error(path + ": the calls are not the draw of this game's seed");
    }
  }
  // An ended game refuses every change, so the session keeps no seed and builds no draw order.
  if (read.record.ended) seed.reset();
  GameSession session(path, std::move(read.record), seed);
  // An unfinished line is not in the record, so saving the record takes it out of the file; a
  // failed save throws out of Resume.
  if (read.unfinished_call || read.unfinished_claim || read.unfinished_dealt) session.Save();
  // Only a dropped call is reported; a dropped claim or deal is not.
  session.dropped_unfinished_call_ = read.unfinished_call;
  return session;
}

bool GameSession::CanCall() const {
  // For 75-ball bingo, no call is possible once 75 balls are out.
  return !record_.ended && static_cast<int>(calls_.size()) < BallCount(record_.kind);
}

std::optional<Refusal> GameSession::RefusedWhenEnded() const {
  if (record_.ended) return Refusal{"The game has ended."};
  return std::nullopt;
}

std::variant<int, Refusal> GameSession::Called(int ball) {
  const GameEvent call{GameEvent::Type::kCall, ball};
  if (auto refusal =
          Appended(EventLine(call), [&](GameRecord& record) { record.events.push_back(call); })) {
    return *refusal;
  }
  // calls_ grows only after the line, or the rewrite, is on the disk.
  calls_.push_back(ball);
  return ball;
}

std::optional<Refusal> GameSession::Written(const GameRecord& changed) {
  try {
    SaveGameFile(path_, changed);
  } catch (const IoError& error) {
    // record_ is left untouched; PutBackFile decides whether the file still holds it.
    PutBackFile();
    return Refusal{GameFileFailureText(path_, error.SystemError())};
  }
  file_in_doubt_ = false;
  return std::nullopt;
}

// A call, a deal or a claim is appended; any other change, and any change
// while the file may not hold the game as shown, rewrites the file whole.
std::optional<Refusal> GameSession::Appended(const std::string& line,
                                             const std::function<void(GameRecord&)>& add) {
  // While the file may not hold record_, appending a line could build on the wrong text, so the
  // whole changed record is saved instead, and record_ takes it only if the save succeeds.
  if (file_in_doubt_) {
    GameRecord changed = record_;
    add(changed);
    if (auto refusal = Written(changed)) return refusal;
    record_ = std::move(changed);
    return std::nullopt;
  }
  try {
    AppendGameLine(path_, line);
  } catch (const IoError& error) {
    PutBackFile();
    return Refusal{GameFileFailureText(path_, error.SystemError())};
  }
  // The record changes only after the append succeeds, so a failed append leaves record_ as it was
  // shown.
  add(record_);
  return std::nullopt;
}

// A failed write may leave the refused change in the file: a rewrite put
// in place before the folder's sync failed, a piece of an appended line
// that the cut back missed. The file is then written again as shown, where
// the disk lets it; where not, the next change rewrites it whole.
void GameSession::PutBackFile() {
  try {
    const ReadGame read = ReadGameFile(path_);
    // A file that reads back equal to record_, with no unfinished line, means the failure left
    // nothing behind and no rewrite is needed.
    if (read.record == record_ && !read.unfinished_call && !read.unfinished_claim &&
        !read.unfinished_dealt) {
      file_in_doubt_ = false;
      return;
    }
  } catch (const std::exception&) {
    // Unreadable: written again below.
  }
  try {
    SaveGameFile(path_, record_);
    file_in_doubt_ = false;
  } catch (const IoError&) {
    // The file may still differ from the record, so Appended rewrites it whole at the next change.
    file_in_doubt_ = true;
  }
}

// Unlike Written, this throws on failure; Resume is the only caller.
void GameSession::Save() { SaveGameFile(path_, record_); }

std::variant<int, Refusal> GameSession::CallNext() {
  if (auto refusal = RefusedWhenEnded()) return *refusal;
  if (record_.draw != Draw::kRandom) return Refusal{"Type the ball, then press Enter."};
  if (!CanCall()) return Refusal{"Every ball has been called."};
  // After 3 calls this is order_[3], the fourth ball of the draw; CanCall keeps the index below
  // the number of balls.
  return Called(order_[calls_.size()]);
}

std::variant<int, Refusal> GameSession::CallTyped(std::string_view typed) {
  if (auto refusal = RefusedWhenEnded()) return *refusal;
  if (record_.draw != Draw::kTyped) return Refusal{"A random game draws its own balls."};
  std::variant<int, Refusal> ball = ParseTypedBall(record_.kind, typed, calls_);
  if (const int* number = std::get_if<int>(&ball)) return Called(*number);
  return ball;
}

std::variant<int, Refusal> GameSession::Undo() {
  if (auto refusal = RefusedWhenEnded()) return *refusal;
  if (record_.draw != Draw::kTyped)
    return Refusal{"A random game has no undo: its file is its proof."};
  if (calls_.empty()) return Refusal{"There is no call to take back."};
  const int ball = calls_.back();
  GameRecord changed = record_;
  // The call keeps its place, so every later line keeps its own.
  for (auto event = changed.events.rbegin(); event != changed.events.rend(); ++event) {
    if (event->type == GameEvent::Type::kCall) {
      event->type = GameEvent::Type::kTakenBack;
      break;
    }
  }
  changed.events.push_back({GameEvent::Type::kUndo, ball});
  // An undo changes an earlier line, so it cannot be appended and the file is rewritten.
  if (auto refusal = Written(changed)) return *refusal;
  record_ = std::move(changed);
  calls_.pop_back();
  return ball;
}

std::optional<Refusal> GameSession::RecordDealt(const std::string& serial) {
  if (auto refusal = RefusedWhenEnded()) return refusal;
  // A deal's ball field holds the calls standing: after twelve calls it is written as "# dealt
  // P0001 at 12".
  const GameEvent dealt{GameEvent::Type::kDealt, static_cast<int>(calls_.size())};
  return Appended(EventLine(dealt, serial), [&](GameRecord& record) {
    record.events.push_back(dealt);
    record.dealt.push_back(serial);
  });
}

std::optional<Refusal> GameSession::RecordClaim(const ClaimRecord& claim) {
  if (auto refusal = RefusedWhenEnded()) return refusal;
  if (std::any_of(claim.serial.begin(), claim.serial.end(),
                  [](char byte) { return static_cast<unsigned char>(byte) < 0x20; })) {
    return Refusal{"A serial is one line of letters and digits."};
  }
  ClaimRecord made = claim;
  // The claim's count of calls is the session's own, whatever the caller passed.
  made.calls = static_cast<int>(calls_.size());
  return Appended(ClaimLine(made), [&](GameRecord& record) {
    record.events.push_back({GameEvent::Type::kClaim, made.calls});
    record.claims.push_back(made);
  });
}

std::optional<Refusal> GameSession::NextStage() {
  if (auto refusal = RefusedWhenEnded()) return refusal;
  // Stages count from 0: with three stages, a change at stage 2 is refused.
  if (record_.CurrentStage() + 1 >= record_.stages.size())
    return Refusal{"This is the last stage."};
  GameRecord changed = record_;
  changed.events.push_back({GameEvent::Type::kNextStage, 0});
  if (auto refusal = Written(changed)) return refusal;
  record_ = std::move(changed);
  return std::nullopt;
}

std::optional<Refusal> GameSession::End() {
  if (auto refusal = RefusedWhenEnded()) return refusal;
  GameRecord changed = record_;
  changed.ended = true;
  // A typed game has no seed_, so its seed stays empty.
  if (seed_) changed.seed = SeedHex(*seed_);
  if (auto refusal = Written(changed)) return refusal;
  record_ = std::move(changed);
  return std::nullopt;
}

}  // namespace tallumo::caller
