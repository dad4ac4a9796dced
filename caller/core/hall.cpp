/*
 * Rebuilds and runs the hall's view of one game: its cards in play, its stage patterns, the calls,
 * and the verdict of each claim. The constructor reads the cards folder, keeps out every card that
 * cannot play, reads each stage's pattern, and then replays the record's events in order through
 * Call, Undo, NextStage, AddCard and CheckClaim, so that the state is the game as it stood. calls_
 * stays in step with the register's calls, so a winner's call number turns back into its ball, and
 * earlier_ keeps each finished stage's winners. Problems with cards become lines in problems_, or
 * refusals from AddCard, rather than failures.
 */
#include "caller/core/hall.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "game/card_folder.h"
#include "game/pattern.h"

namespace tallumo::caller {
namespace {

// Each uncovered cell, trimmed, must read as a ball of the kind, and the first one that does not
// gives the reason, for example "\"80\" is not a ball of 75-ball bingo".
std::optional<std::string> NotOfKind(BingoKind kind, const Card& card) {
  for (std::int32_t col = 0; col < card.CardCols(); ++col) {
    for (std::int32_t row = 0; row < card.CardRows(); ++row) {
      const std::string_view text = card.CardCells(col, row);
      if (IsCoveredCell(text)) continue;
      const std::string_view trimmed = TrimText(text);
      if (!BallOfText(kind, trimmed)) {
        return "\"" + std::string(trimmed) + "\" is not a ball of " + KindName(kind) +
               "-ball bingo";
      }
    }
  }
  return std::nullopt;
}

// The balls of a card in play's cell texts, in order.
std::vector<int> SortedBalls(BingoKind kind, const std::vector<std::string_view>& texts) {
  std::vector<int> balls;
  balls.reserve(texts.size());
  // A card in play holds balls of its kind only.
  for (const std::string_view text : texts) balls.push_back(BallOfText(kind, text).value_or(0));
  // Sorting puts the balls in numeric order, not in the order the cells hold them.
  std::sort(balls.begin(), balls.end());
  return balls;
}

std::string Size(std::int32_t size) { return std::to_string(size) + " x " + std::to_string(size); }

// A serial that could not go to a phone, a page or the room's link: such a
// card is kept out of play, so that no winner goes untold.
std::optional<std::string> NotPlainSerial(std::string_view serial) {
  if (IsPlainSerial(serial)) return std::nullopt;
  return "the serial " + InQuotes(serial) + " is not 1 to " + std::to_string(kMostSerialBytes) +
         " letters, digits, \"-\", \"_\" or \".\"";
}

}  // namespace

Hall::Hall(const GameRecord& record, const std::vector<CardEntry>& dealt) : kind_(record.kind) {
  // With no folder there are no cards: the game is calling only.
  if (!record.cards.empty()) ReadCards(record.cards);
  KeepOutWhatCannotPlay();
  for (const std::string& text : record.stages) {
    PatternRead read = ReadPattern(text);
    // One unreadable stage pattern stops the whole rebuild.
    if (!read.pattern) throw std::runtime_error(read.problem);  // it names the pattern
    stages_.push_back(std::move(*read.pattern));
  }
  register_.SetStages(stages_);
  // In the order they happened, so that each stage's winners and each
  // claim are as they were then: a call later taken back counted until its
  // undo.
  std::size_t dealt_at = 0;
  std::size_t claim_at = 0;
  for (const GameEvent& event : record.events) {
    switch (event.type) {
      case GameEvent::Type::kCall:
      case GameEvent::Type::kTakenBack:
        Call(event.ball);
        break;
      case GameEvent::Type::kUndo:
        // An undo whose call line is gone (an older file) has nothing here.
        if (!calls_.empty() && calls_.back() == event.ball) Undo();
        break;
      case GameEvent::Type::kNextStage:
        NextStage();
        break;
      case GameEvent::Type::kDealt:
        if (dealt_at < dealt.size()) {
          const CardEntry& entry = dealt[dealt_at++];
          const std::variant<std::int32_t, std::string> added = AddCard(entry);
          if (const auto* problem = std::get_if<std::string>(&added)) {
            // A dealt card that can no longer be added stops the rebuild and names its file.
            throw std::runtime_error(entry.path + ": " + *problem);
          }
        }
        break;
      case GameEvent::Type::kClaim:
        if (claim_at < record.claims.size()) {
          const ClaimRecord& claim = record.claims[claim_at++];
          // Each claim is checked again against the state at its place among the events; only its
          // source is taken from the record.
          KeepClaim(CheckClaim(claim.serial), claim.source);
        }
        break;
    }
  }
}

void Hall::ReadCards(const std::string& folder) {
  FolderCards read = ReadCardFolder(folder);
  if (read.folder_problem) throw std::runtime_error(folder + ": " + *read.folder_problem);
  for (const FileProblem& problem : read.problems) {
    problems_.push_back(problem.path + ": " + problem.problem);
  }
  for (CardEntry& entry : read.cards) {
    serials_.insert(SerialKey(entry.serial));
    register_.Add(std::move(entry));
  }
}

void Hall::KeepOutWhatCannotPlay() {
  // Keyed by card, the map holds one reason for each card, and problems are reported in card
  // order; try_emplace keeps the first reason found, and the kind check runs only on cards that
  // have no reason yet.
  std::map<std::int32_t, std::string> out;
  const std::int32_t size = register_.CommonSize();
  for (const std::int32_t card : register_.CardsOfOtherSizes()) {
    out[card] = "a card of " + Size(register_.Entry(card).card.CardCols()) + ", the others are " +
                Size(size);
  }
  for (std::int32_t card = 0; card < register_.CardCount(); ++card) {
    if (std::optional<std::string> problem = NotPlainSerial(register_.Entry(card).serial)) {
      out.try_emplace(card, *problem);
    }
  }
  for (const std::vector<std::int32_t>& cards : register_.RepeatedSerials()) {
    for (const std::int32_t card : cards) {
      out.try_emplace(card, "the serial " + register_.Entry(card).serial + " is given twice");
    }
  }
  for (std::int32_t card = 0; card < register_.CardCount(); ++card) {
    if (out.count(card) != 0) continue;
    if (std::optional<std::string> problem = NotOfKind(kind_, register_.Entry(card).card)) {
      out[card] = *problem;
    }
  }
  for (const auto& [card, reason] : out) {
    problems_.push_back(register_.Entry(card).path + ": " + reason);
    register_.KeepOutOfPlay(card, reason);
  }
  // The rest are in play: of 40 cards with 3 kept out, 37.
  in_play_ = register_.CardCount() - static_cast<std::int32_t>(out.size());
  common_size_ = size;
}

std::int32_t Hall::CardSize() const {
  if (register_.CardCount() > 0) return common_size_;
  // With no cards, the size comes from the kind's rules; common_size_ is only ever set from cards.
  return RulesOf(kind_).card_size;
}

Mask Hall::StageMask() const {
  const std::int32_t size = CardSize();
  const Pattern& pattern = stages_[static_cast<std::size_t>(register_.CurrentStage())];
  // A size of 0, a kind without cards, or a pattern that does not fit gives an empty mask;
  // otherwise the first of its masks.
  if (size == 0 || !pattern.Fits(size)) return {};
  const std::vector<Mask> masks = pattern.Masks(size);
  return masks.empty() ? Mask{} : masks.front();
}

CallResult Hall::Call(int ball) {
  calls_.push_back(ball);
  // The register numbers its calls from 1, so call n is calls_[n - 1].
  return register_.Call(BallText(ball));
}

void Hall::Undo() {
  // calls_ drops a ball only when the register took a call back, so the two stay in step.
  if (register_.Undo()) calls_.pop_back();
}

void Hall::NextStage() {
  // The stage's winners are copied with their balls before the register moves on, so they can
  // still be listed later; a win before the first ball, call 0, is kept with ball 0.
  std::vector<PastWinner>& kept = earlier_.emplace_back();
  for (const Winner& winner : register_.Winners()) {
    const int ball = winner.call > 0 ? calls_[static_cast<std::size_t>(winner.call - 1)] : 0;
    kept.push_back({winner.card, winner.call, ball});
  }
  register_.SetCurrentStage(register_.CurrentStage() + 1);
}

std::size_t Hall::WinnerCountOf(std::size_t stage) const {
  // A stage below earlier_.size() has finished; any other stage is the current one, read from the
  // register.
  return stage < earlier_.size() ? earlier_[stage].size() : Winners().size();
}

std::int32_t Hall::WinnerCardOf(std::size_t stage, std::size_t row) const {
  return stage < earlier_.size() ? earlier_[stage][row].card : Winners()[row].card;
}

std::string Hall::WinnerLineOf(std::size_t stage, std::size_t row) const {
  if (stage >= earlier_.size()) return WinnerLine(Winners()[row]);
  const PastWinner& winner = earlier_[stage][row];
  return Serial(winner.card) + "  " + BallAt(winner.call, winner.ball);
}

std::variant<std::int32_t, std::string> Hall::AddCard(CardEntry entry) {
  const std::int32_t size = CardSize();
  // A size of 0 means the kind is played without cards.
  if (size == 0) return KindName(kind_) + "-ball games are called without cards";
  if (entry.card.CardCols() != size) {
    return "a card of " + Size(entry.card.CardCols()) + ", the others are " + Size(size);
  }
  if (std::optional<std::string> problem = NotPlainSerial(entry.serial)) return *problem;
  // serials_ holds the key of every serial read from the folder or added, kept-out cards included,
  // so a dealt card cannot repeat one of them.
  if (serials_.count(SerialKey(entry.serial)) != 0) {
    return "the serial " + entry.serial + " is given twice";
  }
  if (std::optional<std::string> problem = NotOfKind(kind_, entry.card)) return *problem;
  serials_.insert(SerialKey(entry.serial));
  const std::int32_t card = register_.Add(std::move(entry));
  // This sets the size for the first card added when the folder held none.
  common_size_ = size;
  ++in_play_;
  return card;
}

std::string Hall::BallAt(std::int32_t call) const {
  return BallAt(call, call > 0 ? calls_[static_cast<std::size_t>(call - 1)] : 0);
}

std::string Hall::BallAt(std::int32_t call, int ball) const {
  if (call == 0) return "before the first ball";
  return "ball " + std::to_string(call) + " (" + BallName(kind_, ball) + ")";
}

std::string Hall::WinnerLine(const Winner& winner) const {
  return Serial(winner.card) + "  " + BallAt(winner.call);
}

std::string Hall::OneToGoLine(std::int32_t card) const {
  const OneToGo one = register_.OneToGoOf(card);
  std::string line = Serial(card) + "  needs ";
  const std::vector<std::string_view> texts(one.balls.begin(), one.balls.end());
  const std::vector<int> balls = SortedBalls(kind_, texts);
  // Any one of them wins: "needs B 3, N 33 or G 46".
  for (std::size_t i = 0; i < balls.size(); ++i) {
    // Every ball but the first is preceded by ", ", except the last, which is preceded by " or ".
    if (i > 0) line += i + 1 == balls.size() ? " or " : ", ";
    line += BallName(kind_, balls[i]);
  }
  return line;
}

std::vector<Mask> Hall::StageMasks() const {
  const std::int32_t size = CardSize();
  const Pattern& stage = stages_[static_cast<std::size_t>(register_.CurrentStage())];
  if (size <= 0 || !stage.Fits(size)) return {};
  return stage.Masks(size);
}

ClaimCheck Hall::CheckClaim(std::string_view typed_serial) const {
  const std::string_view typed = TrimText(typed_serial);
  ClaimCheck check;
  std::vector<Claim> claims = register_.ClaimBySerial(typed);
  if (claims.size() == 1) {
    // Held with the check, as the card stands now: see ClaimCheck.
    check.card = std::make_shared<const CardEntry>(*claims.front().entry);
    claims.front().entry = check.card.get();
  }
  // With a single match, the card's own serial is reported; otherwise the trimmed text as typed.
  check.serial = claims.size() == 1 ? claims.front().entry->serial : std::string(typed);
  // No match, several matches, or a card kept out of play all give the verdict not in play.
  if (claims.size() != 1 || claims.front().out_of_play) {
    check.verdict = Verdict::kNotInPlay;
    check.text = "not in play";
    if (claims.size() == 1) check.claim = std::move(claims.front());
    return check;
  }
  Claim& claim = claims.front();
  if (claim.refused) {
    check.verdict = Verdict::kNotInPlay;
    check.text = "not in play for this stage (" + *claim.refused + ")";
  } else if (claim.win_call) {
    // It is bingo only when the winning call is the latest one: won at call 23 and claimed at call
    // 25 is late, and a win before the first ball is bingo only while no ball has been called.
    check.verdict = *claim.win_call == register_.CallCount() ? Verdict::kBingo : Verdict::kLate;
    if (*claim.win_call == 0) {
      check.text = "bingo before the first ball";
    } else if (check.verdict == Verdict::kBingo) {
      check.text = "bingo at " + BallAt(*claim.win_call);
    } else {
      check.text = "bingo, but it had won at ball " + std::to_string(*claim.win_call);
    }
  } else {
    std::vector<std::string_view> numbers;
    const Card& card = claim.entry->card;
    // The ball numbers of the missing cells, sorted, list what the card still needs.
    for (const Cell& cell : claim.missing) {
      numbers.push_back(TrimText(card.CardCells(cell.col, cell.row)));
    }
    std::string needs;
    for (const int ball : SortedBalls(kind_, numbers)) {
      needs += (needs.empty() ? "" : ", ") + BallText(ball);
    }
    check.verdict = Verdict::kNotYet;
    check.text = "not yet \u2014 needs " + needs;
  }
  check.claim = std::move(claim);
  return check;
}

void Hall::KeepClaim(ClaimCheck check, ClaimSource source) {
  claims_.push_back({std::move(check), source});
}

}  // namespace tallumo::caller
