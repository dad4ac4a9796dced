#include "caller/core/game.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <span>
#include <stdexcept>
#include <utility>
#include <variant>

#include "card/card_file.h"
#include "game/card_folder.h"
#include "game/pattern.h"
#include "platform/runtime/error_text.h"
#include "platform/runtime/text_file.h"

namespace tallumo::caller {

namespace {

std::string CardsMistake(const GameSetup& setup) {
  if (setup.cards.empty()) return {};
  if (RulesOf(setup.kind).card_size == 0) {
    return KindName(setup.kind) + "-ball games are called without cards";
  }
  std::error_code error;
  const std::filesystem::directory_iterator opened(setup.cards, error);
  return error ? setup.cards + ": " + error.message() : std::string();
}

std::string StagesMistake(const GameSetup& setup) {
  const std::int32_t size = RulesOf(setup.kind).card_size;
  for (const std::string& stage : setup.stages) {
    const PatternRead read = ReadPattern(stage);
    if (!read.pattern) return read.problem;
    // Cards from a folder may be of any size; dealt ones are the kind's.
    if (setup.cards.empty() && size > 0) {
      if (std::optional<std::string> problem = read.pattern->SizeProblem(size)) return *problem;
    }
  }
  return {};
}

}  // namespace

SetUpMistakes SetUpMistakesOf(const GameSetup& setup) {
  return {CardsMistake(setup), StagesMistake(setup)};
}

std::optional<std::string> SetUpProblem(const GameSetup& setup) {
  const SetUpMistakes mistakes = SetUpMistakesOf(setup);
  if (!mistakes.cards.empty()) return mistakes.cards;
  if (!mistakes.stages.empty()) return mistakes.stages;
  return std::nullopt;
}

std::int64_t EventId(int game, std::int64_t place, int part) {
  return std::int64_t{game - 1} * kIdsAGame + 2 * place + 1 + part;
}

Game::Game(GameSession session, Hall hall)
    : session_(std::move(session)),
      hall_(std::move(hall)),
      last_place_(LastPlace(session_.Record())) {
  Changed(Outcome::Action::kCall);
}

GameTag Game::Tag() const {
  if (Record().draw == Draw::kRandom) return {Record().number, Record().commitment};
  // A typed game has no commitment: its file, named whole, tells it apart.
  const std::string path = std::filesystem::absolute(Path()).lexically_normal().string();
  return {Record().number, "typed-" + Sha256Hex(path).substr(0, 32)};
}

Outcome& Game::Placed(Outcome& outcome) {
  ++last_place_;
  outcome.id = EventId(Record().number, last_place_, 0);
  return outcome;
}

Game Game::Start(const std::string& path, const GameSetup& setup, const std::string& seed_folder) {
  if (std::optional<std::string> problem = SetUpProblem(setup)) throw std::runtime_error(*problem);
  Hall hall(NewRecord(setup));
  return Game(GameSession::Start(path, setup, seed_folder), std::move(hall));
}

Game Game::Resume(const std::string& path, const std::string& seed_folder) {
  GameSession session = GameSession::Resume(path, seed_folder);
  std::vector<CardEntry> dealt = ReadDealtCards(session.Record(), session.Path());
  // Each dealt card is put in play at its deal, marked by the calls so
  // far, as it was then: a card dealt at call 12 and one dealt before the
  // first ball cover alike what was called after.
  Hall hall(session.Record(), dealt);
  Game game(std::move(session), std::move(hall));
  game.dealt_ = std::move(dealt);
  return game;
}

std::vector<CardEntry> ReadDealtCards(const GameRecord& record, const std::string& path) {
  std::vector<CardEntry> cards;
  for (const std::string& serial : record.dealt) {
    CardEntry entry;
    const std::string file = path + ".dealt/" + serial + ".txt";
    if (std::optional<std::string> problem = ReadCardEntry(file, entry)) {
      throw std::runtime_error(file + ": " + *problem);
    }
    cards.push_back(std::move(entry));
  }
  return cards;
}

namespace {

// A new card of `kind`, each column's numbers drawn from its own range
// without repeats, the centre of an odd card free: the card tallumo-make
// makes.
Card NewCard(BingoKind kind) {
  const std::int32_t size = RulesOf(kind).card_size;
  const int per_column = BallCount(kind) / size;
  std::random_device random;
  Card card(size);
  for (std::int32_t col = 0; col < size; ++col) {
    std::vector<int> numbers(static_cast<std::size_t>(per_column));
    std::iota(numbers.begin(), numbers.end(), col * per_column + 1);
    std::shuffle(numbers.begin(), numbers.end(), random);
    for (std::int32_t row = 0; row < size; ++row) {
      const bool free = size % 2 == 1 && col == size / 2 && row == size / 2;
      card.SetCardCell(
          col, row,
          free ? std::string(kFreeText) : std::to_string(numbers[static_cast<std::size_t>(row)]));
    }
  }
  return card;
}

// The card file as tallumo-make writes it: "card SERIAL", then the table,
// in CR LF lines.
std::string CardFileText(const std::string& serial, const Card& card) {
  const std::int32_t size = card.CardCols();
  std::string text = "card " + serial + "\r\n" + BorderLine(size) + "\r\n";
  for (std::int32_t row = 0; row < size; ++row) {
    text += "|";
    for (std::int32_t col = 0; col < size; ++col) {
      const std::string cell(TrimText(card.CardCells(col, row)));
      text += std::string(4 - std::min<std::size_t>(cell.size(), 4), ' ') + cell + "|";
    }
    text += "\r\n" + BorderLine(size) + "\r\n";
  }
  return text;
}

}  // namespace

Outcome Game::Deal(bool during_game) {
  if (Ended()) return Refused(Outcome::Action::kCardAdded, Refusal{"The game has ended."});
  if (!DealingOpen()) {
    return Refused(Outcome::Action::kCardAdded, Refusal{"The host has closed dealing."});
  }
  if (RulesOf(GameKind()).card_size == 0) {
    return Refused(Outcome::Action::kCardAdded,
                   Refusal{KindName(GameKind()) + "-ball games are called without cards."});
  }
  if (!during_game && !Calls().empty()) {
    return Refused(Outcome::Action::kCardAdded,
                   Refusal{"Cards are dealt before the first ball only."});
  }
  // Dealt serials are P0001, P0002, ...: a letter tallumo-make never
  // prints, so they never meet a printed card's.
  char serial[16];
  std::snprintf(serial, sizeof serial, "P%04zu", dealt_before_ + Record().dealt.size() + 1);
  CardEntry entry;
  entry.serial = serial;
  entry.path = DealtFolder() + "/" + entry.serial + ".txt";
  entry.card = NewCard(GameKind());
  try {
    std::filesystem::create_directories(DealtFolder());
    TextFile file;
    file.BeginWriting(entry.path);
    file.WriteBytes(CardFileText(entry.serial, entry.card));
    file.Close();
  } catch (const std::exception& error) {
    return Refused(Outcome::Action::kCardAdded, Refusal{ExceptionText(error)});
  }
  if (std::optional<Refusal> refusal = session_.RecordDealt(entry.serial)) {
    return Refused(Outcome::Action::kCardAdded, std::move(*refusal));
  }
  dealt_.push_back(entry);
  Outcome outcome = AddCard(std::move(entry));
  return Placed(outcome);
}

bool Game::CanUndo() const { return !Ended() && Record().draw == Draw::kTyped && !Calls().empty(); }

bool Game::HasNextStage() const { return !Ended() && CurrentStage() + 1 < Record().stages.size(); }

Outcome Game::Refused(Outcome::Action action, Refusal refusal) {
  Outcome outcome;
  outcome.action = action;
  outcome.refusal = std::move(refusal);
  return outcome;
}

Outcome Game::Changed(Outcome::Action action, std::int32_t first) {
  Outcome outcome;
  outcome.action = action;
  outcome.stage = CurrentStage();
  const std::span<const char> now = hall_.OneToGoMarks();
  one_to_go_.resize(now.size(), 0);
  // A byte a card, compared a block at a time: a call changes few cards.
  constexpr std::size_t kBlock = 64;
  for (auto at = static_cast<std::size_t>(first); at < now.size(); at += kBlock) {
    const std::size_t end = std::min(at + kBlock, now.size());
    if (std::memcmp(&now[at], &one_to_go_[at], end - at) == 0) continue;
    for (std::size_t card = at; card < end; ++card) {
      if (now[card] == one_to_go_[card]) continue;
      one_to_go_[card] = now[card];
      (now[card] != 0 ? outcome.now_one_to_go : outcome.no_longer_one_to_go)
          .push_back(static_cast<std::int32_t>(card));
    }
  }
  one_to_go_count_ += outcome.now_one_to_go.size();
  one_to_go_count_ -= outcome.no_longer_one_to_go.size();
  if (!outcome.now_one_to_go.empty() || !outcome.no_longer_one_to_go.empty()) listed_stale_ = true;
  return outcome;
}

std::string Game::OneToGoLine(std::size_t row) const {
  if (listed_stale_) {
    // Every card written, the next one over it unless it is one to go: no
    // branch to mispredict over a hall of cards.
    listed_.resize(one_to_go_.size());
    std::size_t count = 0;
    for (std::size_t card = 0; card < one_to_go_.size(); ++card) {
      listed_[count] = static_cast<std::int32_t>(card);
      count += static_cast<std::size_t>(one_to_go_[card]);
    }
    listed_.resize(count);
    listed_stale_ = false;
  }
  return hall_.OneToGoLine(listed_[row]);
}

Outcome Game::Call() { return Called(session_.CallNext()); }

Outcome Game::CallTyped(std::string_view typed) { return Called(session_.CallTyped(typed)); }

Outcome Game::Called(std::variant<int, Refusal> ball) {
  if (auto* refusal = std::get_if<Refusal>(&ball)) {
    return Refused(Outcome::Action::kCall, std::move(*refusal));
  }
  CallResult result = hall_.Call(std::get<int>(ball));
  Outcome outcome = Changed(Outcome::Action::kCall);
  outcome.ball = std::get<int>(ball);
  outcome.new_winners = std::move(result.new_winners);
  return Placed(outcome);
}

Outcome Game::Undo() {
  std::variant<int, Refusal> ball = session_.Undo();
  if (auto* refusal = std::get_if<Refusal>(&ball)) {
    return Refused(Outcome::Action::kUndo, std::move(*refusal));
  }
  hall_.Undo();
  Outcome outcome = Changed(Outcome::Action::kUndo);
  outcome.ball = std::get<int>(ball);
  return Placed(outcome);
}

Outcome Game::NextStage() {
  if (std::optional<Refusal> refusal = session_.NextStage()) {
    return Refused(Outcome::Action::kNextStage, std::move(*refusal));
  }
  hall_.NextStage();
  Outcome outcome = Changed(Outcome::Action::kNextStage);
  outcome.new_winners = hall_.Winners();
  return Placed(outcome);
}

Outcome Game::End() {
  if (std::optional<Refusal> refusal = session_.End()) {
    return Refused(Outcome::Action::kEnd, std::move(*refusal));
  }
  Outcome outcome;
  outcome.action = Outcome::Action::kEnd;
  outcome.stage = CurrentStage();
  outcome.id = EventId(Record().number, last_place_ + 1, 0);
  return outcome;
}

Outcome Game::Claim(std::string_view typed_serial, ClaimSource source) {
  ClaimCheck check = hall_.CheckClaim(typed_serial);
  ClaimRecord claim;
  claim.serial = check.serial;
  claim.verdict = check.verdict;
  claim.source = source;
  if (std::optional<Refusal> refusal = session_.RecordClaim(claim)) {
    return Refused(Outcome::Action::kClaim, std::move(*refusal));
  }
  Outcome outcome;
  outcome.action = Outcome::Action::kClaim;
  outcome.stage = CurrentStage();
  outcome.claim = check;
  hall_.KeepClaim(std::move(check), source);
  return Placed(outcome);
}

Game::RowAt Game::FindWinnerRow(std::size_t row) const {
  const std::size_t heading = HasStageRows() ? 1 : 0;
  RowAt at;
  for (; at.stage + 1 < hall_.StagesBegun(); ++at.stage) {
    const std::size_t rows = heading + hall_.WinnerCountOf(at.stage);
    if (row < rows) break;
    row -= rows;
  }
  if (row >= heading) at.winner = row - heading;
  return at;
}

std::size_t Game::WinnerRowCount() const {
  return (HasStageRows() ? hall_.StagesBegun() : 0) + ListedWinnerCount();
}

std::size_t Game::ListedWinnerCount() const {
  std::size_t count = 0;
  for (std::size_t stage = 0; stage < hall_.StagesBegun(); ++stage) {
    count += hall_.WinnerCountOf(stage);
  }
  return count;
}

bool Game::IsStageRow(std::size_t row) const { return !FindWinnerRow(row).winner; }

std::string Game::WinnerRow(std::size_t row) const {
  const RowAt at = FindWinnerRow(row);
  if (at.winner) return hall_.WinnerLineOf(at.stage, *at.winner);
  return "Stage " + std::to_string(at.stage + 1) + ": " + Record().stages[at.stage];
}

Outcome Game::AddCard(CardEntry entry) {
  if (Ended()) return Refused(Outcome::Action::kCardAdded, Refusal{"The game has ended."});
  const std::string path = entry.path;
  std::variant<std::int32_t, std::string> added = hall_.AddCard(std::move(entry));
  if (auto* problem = std::get_if<std::string>(&added)) {
    return Refused(Outcome::Action::kCardAdded, Refusal{path + ": " + *problem});
  }
  const std::int32_t card = std::get<std::int32_t>(added);
  // A card added changes no other card.
  Outcome outcome = Changed(Outcome::Action::kCardAdded, card);
  outcome.card = card;
  for (const Winner& winner : hall_.Winners()) {
    if (winner.card == outcome.card) outcome.new_winners.push_back(winner);
  }
  return outcome;
}

}  // namespace tallumo::caller
