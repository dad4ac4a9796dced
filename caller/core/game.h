#pragma once

// One game as the host runs it: the game file (the session) and the cards
// in play (the hall), moved together by each action of the host. Every
// action gives one outcome, on the disk by the time it is given, for every
// screen to draw; the screens read the rest of the game's state here.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caller/core/ball.h"
#include "caller/core/game_session.h"
#include "caller/core/hall.h"
#include "game/card_register.h"

namespace tallumo::caller {

// The ids of a game's events on the players' screens, two a place of its
// file (the event, then its winners): game N of a night numbers them above
// (N - 1) * kIdsAGame, so that no two games of a night share an id and the
// first game's are 2 * place + 1 + part.
inline constexpr std::int64_t kIdsAGame = 1000000000;
std::int64_t EventId(int game, std::int64_t place, int part);

// What tells a game from every other one on the players' screens: its
// number in the night, and a random game's commitment or a typed game's
// mark of its file.
struct GameTag {
  int number = 1;
  std::string id;
};

// What one action of the host did. A refused action changed nothing.
struct Outcome {
  enum class Action { kCall, kUndo, kNextStage, kEnd, kClaim, kCardAdded };
  Action action = Action::kCall;
  std::optional<Refusal> refusal;
  int ball = 0;  // kCall: the ball called; kUndo: the ball taken back
  // In winning order: kCall the call's winners; kNextStage the new stage's
  // winners so far; kCardAdded the card, when it has won already.
  std::vector<Winner> new_winners;
  // The cards (by index) that became one ball from a win, and those that
  // stopped being so, each in the order of their index.
  std::vector<std::int32_t> now_one_to_go;
  std::vector<std::int32_t> no_longer_one_to_go;
  std::size_t stage = 0;            // the current stage after the action, from 0
  std::optional<ClaimCheck> claim;  // kClaim
  std::int32_t card = -1;           // kCardAdded: its index
  // The id of the action's event on the players' screens (its winners' the
  // next one); 0 for an action that adds none to the file (a claim).
  std::int64_t id = 0;
};

// The cards dealt in `record`'s game, read from their folder beside its
// file `path`. Throws std::runtime_error naming a card that cannot be read.
std::vector<CardEntry> ReadDealtCards(const GameRecord& record, const std::string& path);

class Game;
// A screen that draws the game: given each outcome with the game as it
// stands after it.
using OutcomeObserver = std::function<void(const Game& game, const Outcome& outcome)>;

// What is wrong with a set-up, by the field that holds it: each empty when
// that part is right.
struct SetUpMistakes {
  std::string cards;   // the cards folder, or cards for a kind played without
  std::string stages;  // the first stage that cannot be played
  bool None() const { return cards.empty() && stages.empty(); }
};
// Looks without reading the cards: the folder is opened, each stage's
// pattern read (a file's) and, without cards, fitted to the kind's card.
SetUpMistakes SetUpMistakesOf(const GameSetup& setup);
// Why `setup` cannot make a game, in words: its first mistake; none when it
// can.
std::optional<std::string> SetUpProblem(const GameSetup& setup);

class Game {
 public:
  // A new game in `path`, which must not exist: its cards and patterns are
  // read before the game file is made. Throws std::runtime_error for a
  // SetUpProblem, a pattern or a cards folder that cannot be read, or an
  // existing file; IoError.
  static Game Start(const std::string& path, const GameSetup& setup,
                    const std::string& seed_folder);
  // The game in `path` as it stands, its cards read again. Throws as
  // GameSession::Resume and the hall do.
  static Game Resume(const std::string& path, const std::string& seed_folder);

  // A random game's next ball; a typed game's ball as the host typed it.
  Outcome Call();
  Outcome CallTyped(std::string_view typed);
  // Typed: takes back the last call.
  Outcome Undo();
  Outcome NextStage();
  // Random: reveals the seed.
  Outcome End();
  // The verdict on a claimed card's serial, as typed or scanned or sent by
  // a phone: in the game file, and among Claims(), before it is given.
  // Refused once the game has ended, or when the file cannot be written:
  // a verdict the file does not hold would be gone after a restart.
  Outcome Claim(std::string_view typed_serial, ClaimSource source = ClaimSource::kHall);
  // Every claim made, oldest first, each as it was checked then.
  const std::vector<MadeClaim>& Claims() const { return hall_.Claims(); }
  // A card dealt during the game, in play from now on, marked by the calls
  // so far; refused when it cannot play in this game.
  // Held in memory only: a card that must last is dealt with Deal.
  Outcome AddCard(CardEntry entry);
  // Deals a new card of the game's kind to a phone: its file written in
  // DealtFolder() (as tallumo-make writes one) and its serial in the game
  // file, both on the disk, before it is in play. Refused once the first
  // ball is out unless `during_game`, and for a kind without cards.
  Outcome Deal(bool during_game);
  // GAME.dealt beside the game file.
  std::string DealtFolder() const { return session_.Path() + ".dealt"; }
  // The night's earlier games dealt `count` cards: this one's serials go on
  // after theirs, so that no card of the night shares a serial.
  void DealAfter(std::size_t count) { dealt_before_ = count; }
  const std::string& Path() const { return session_.Path(); }
  GameTag Tag() const;
  // The dealt cards, as read again when the game was resumed.
  const std::vector<CardEntry>& DealtCards() const { return dealt_; }
  // Whether Deal deals: the host closes dealing for the rest of the game.
  void SetDealingOpen(bool open) { dealing_open_ = open; }
  bool DealingOpen() const { return dealing_open_; }
  // The cards dealt in this game, and the most it deals.
  std::size_t DealtCount() const { return Record().dealt.size(); }
  std::size_t MostDealt() const { return most_dealt_; }

  const GameRecord& Record() const { return session_.Record(); }
  const std::vector<int>& Calls() const { return session_.Calls(); }
  BingoKind GameKind() const { return session_.GameKind(); }
  std::size_t CurrentStage() const { return Record().CurrentStage(); }
  bool Ended() const { return Record().ended; }
  bool CanCall() const { return session_.CanCall(); }
  bool CanUndo() const;
  bool HasNextStage() const;
  // True when resuming dropped a call cut short.
  bool DroppedUnfinishedCall() const { return session_.DroppedUnfinishedCall(); }

  // The cards: how many play, those kept out, their size and the stage's
  // pattern on them.
  const Hall& Cards() const { return hall_; }

  // The Winners list: each stage's winners under its stage ("Stage 1:
  // line"), the stages begun in order; a game of one stage has its winners
  // alone. ListedWinnerCount counts the winners of every stage.
  std::size_t WinnerRowCount() const;
  std::string WinnerRow(std::size_t row) const;
  bool IsStageRow(std::size_t row) const;
  std::size_t ListedWinnerCount() const;

  // The current stage's winners, in winning order: "0017  ball 23 (B 7)".
  std::size_t WinnerCount() const { return hall_.Winners().size(); }
  const Winner& WinnerAt(std::size_t row) const { return hall_.Winners()[row]; }
  std::string WinnerLine(std::size_t row) const { return hall_.WinnerLine(WinnerAt(row)); }
  // The cards one ball from the current stage, by index: "0017  needs G 50".
  std::size_t OneToGoCount() const { return one_to_go_count_; }
  std::string OneToGoLine(std::size_t row) const;
  const std::string& Serial(std::int32_t card) const { return hall_.Serial(card); }

 private:
  Game(GameSession session, Hall hall);

  // An outcome of `action` after the state changed: the stage, and the
  // cards one to go compared with before, of the cards from `first` on.
  Outcome Changed(Outcome::Action action, std::int32_t first = 0);
  static Outcome Refused(Outcome::Action action, Refusal refusal);
  // A ball the session called, drawn or typed, into the hall: or its refusal.
  Outcome Called(std::variant<int, Refusal> ball);

  // Where WinnerRow(row) is: its stage, and its winner there (none: the
  // stage's own row).
  struct RowAt {
    std::size_t stage = 0;
    std::optional<std::size_t> winner;
  };
  RowAt FindWinnerRow(std::size_t row) const;
  bool HasStageRows() const { return Record().stages.size() > 1; }
  // The outcome of an action that added an event to the file.
  Outcome& Placed(Outcome& outcome);

  GameSession session_;
  Hall hall_;
  std::vector<CardEntry> dealt_;
  std::size_t dealt_before_ = 0;
  bool dealing_open_ = true;
  std::size_t most_dealt_ = 2000;
  std::int64_t last_place_ = 0;  // of the file's last event
  std::vector<char> one_to_go_;  // by card: one to go as last given
  std::size_t one_to_go_count_ = 0;
  // The cards one to go in order, made again when a row is first asked
  // for after a change: a call over many cards then costs no list.
  mutable std::vector<std::int32_t> listed_;
  mutable bool listed_stale_ = true;
};

}  // namespace tallumo::caller
