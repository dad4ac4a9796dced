#pragma once

// The cards in play in one game, on the game core's register: read from the
// game's cards folder, those that cannot play kept out with their reason,
// and each winner, card one to go and claim in the host's words.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "caller/core/ball.h"
#include "caller/core/game_file.h"
#include "game/card_register.h"
#include "game/pattern.h"

namespace tallumo::caller {

// One claim checked, for the verdict and the claim view.
struct ClaimCheck {
  std::string serial;  // the card's own, or as typed (trimmed) when no card has it
  Verdict verdict = Verdict::kNotInPlay;
  std::string text;  // "bingo at ball 23 (B 7)", "not yet — needs 12, 45", ...
  // The card, when there is one, marked as it stood at the check. Its
  // entry is `card`, held with it, so that a claim kept stays whole however
  // many cards are put in play after it.
  std::optional<Claim> claim;
  std::shared_ptr<const CardEntry> card;

  // "0017: bingo at ball 23 (B 7)".
  std::string Line() const { return serial + ": " + text; }
};

// A claim made in the game, as it was checked then.
struct MadeClaim {
  ClaimCheck check;
  ClaimSource source = ClaimSource::kHall;
};

class Hall {
 public:
  // The cards of `record.cards` (none when empty) and the stages' patterns,
  // with the record's events made in order: its calls and undos, stage
  // changes, the cards of `dealt` (those of `record.dealt`, read) put in
  // play at their deal, and its claims checked and kept. Throws
  // std::runtime_error for a pattern that cannot be read, a cards folder
  // that cannot be opened, or a dealt card that cannot play.
  explicit Hall(const GameRecord& record, const std::vector<CardEntry>& dealt = {});

  // Files and cards kept out of play: "FILE: what is wrong".
  const std::vector<std::string>& Problems() const { return problems_; }
  std::int32_t CardsInPlay() const { return in_play_; }

  CallResult Call(int ball);
  void Undo();
  // Keeps the current stage's winners as they stand, under their stage.
  void NextStage();
  // Puts one more card in play, marked by the calls so far; why it cannot
  // play instead, when it cannot (it is then not added).
  std::variant<std::int32_t, std::string> AddCard(CardEntry entry);

  // The current stage's winners in winning order; whether a card is one
  // ball from it.
  const std::vector<Winner>& Winners() const { return register_.Winners(); }
  bool IsOneToGo(std::int32_t card) const { return register_.IsOneToGo(card); }
  std::span<const char> OneToGoMarks() const { return register_.OneToGoMarks(); }
  std::int32_t CardCount() const { return register_.CardCount(); }
  const std::string& Serial(std::int32_t card) const { return register_.Entry(card).serial; }
  // The card file read, and whether the card is kept out of play.
  const CardEntry& Entry(std::int32_t card) const { return register_.Entry(card); }
  bool IsOutOfPlay(std::int32_t card) const { return register_.OutOfPlay(card).has_value(); }
  // Whether some card read or added has `serial`, as SerialKey compares.
  bool HasSerial(std::string_view serial) const { return serials_.count(SerialKey(serial)) != 0; }
  const Card& CardAt(std::int32_t card) const { return register_.Entry(card).card; }
  // "0017  ball 23 (B 7)".
  std::string WinnerLine(const Winner& winner) const;
  // A card one to go and the balls it needs: "0017  needs N 33, G 50".
  std::string OneToGoLine(std::int32_t card) const;
  ClaimCheck CheckClaim(std::string_view typed_serial) const;
  // Keeps a claim checked, among Claims().
  void KeepClaim(ClaimCheck check, ClaimSource source);
  // Every claim kept, oldest first.
  const std::vector<MadeClaim>& Claims() const { return claims_; }

  // The stages begun, from 0, the current one last; each stage's winners in
  // winning order, those of a stage gone by as they stood when the next
  // began: "0017  ball 23 (B 7)".
  std::size_t StagesBegun() const { return earlier_.size() + 1; }
  std::size_t WinnerCountOf(std::size_t stage) const;
  std::int32_t WinnerCardOf(std::size_t stage, std::size_t row) const;
  std::string WinnerLineOf(std::size_t stage, std::size_t row) const;

  BingoKind GameKind() const { return kind_; }
  // The size of the cards in play (the common one), or the kind's own
  // card size without cards: 5 for 75-ball, 4 for 80-ball, 0 for 90-ball.
  std::int32_t CardSize() const;
  // The current stage's first mask on a card of CardSize(); empty when it
  // has none there.
  Mask StageMask() const;
  // Every mask of the current stage on a card of CardSize().
  std::vector<Mask> StageMasks() const;

 private:
  void ReadCards(const std::string& folder);
  void KeepOutWhatCannotPlay();
  std::string BallAt(std::int32_t call) const;  // "ball 23 (B 7)"
  // The same of call `call`, ball `ball`.
  std::string BallAt(std::int32_t call, int ball) const;

  // A winner of a stage gone by, with its ball: a later undo may take that
  // call back.
  struct PastWinner {
    std::int32_t card = 0;
    std::int32_t call = 0;
    int ball = 0;
  };

  BingoKind kind_;
  std::vector<Pattern> stages_;
  std::vector<int> calls_;  // as the register has them
  CardRegister register_;
  std::vector<std::string> problems_;
  std::unordered_set<std::string> serials_;  // as SerialKey, of every card read or added
  std::int32_t in_play_ = 0;
  std::int32_t common_size_ = 0;                  // of the cards read, which do not change
  std::vector<std::vector<PastWinner>> earlier_;  // by stage gone by
  std::vector<MadeClaim> claims_;
};

}  // namespace tallumo::caller
