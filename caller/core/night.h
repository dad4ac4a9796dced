#pragma once

// A night: a programme of games in one run of the caller, each in a game
// file of its own, so that every file stays one game's audit. The first is
// the file given; the later ones are beside it (friday.txt, friday.2.txt,
// friday.3.txt, ...), each named in the first file ("# next game FILE")
// before it is made, and each holding its number ("# game N"), so that the
// first file alone finds the night again.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "caller/core/game.h"

namespace tallumo::caller {

// The file of game `number` (from 1) of the night whose first file is
// `first`: "friday.txt", "friday.2.txt", ...
std::string NightGamePath(const std::string& first, int number);

// What the night pane lists of a game.
struct GameSummary {
  int number = 1;
  std::string path;
  std::vector<std::string> stages;
  // The serials of each stage's winners, in winning order.
  std::vector<std::vector<std::string>> winners;
  std::size_t calls = 0;
  std::size_t dealt = 0;
  bool ended = false;
};

// The summary of a game as it stands, its stages' winners replayed over
// its cards (read again) and its dealt cards.
GameSummary SummaryOf(const GameRecord& record, const std::string& path,
                      const std::vector<CardEntry>& dealt);
GameSummary SummaryOf(const Game& game);

// "Game 1: line, blackout; winners 0017, 0004 / P7K2QX9M; 43 calls".
std::string SummaryLine(const GameSummary& summary);

class Night {
 public:
  // A new night: its first game, in `first`, which must not exist. Throws
  // as Game::Start.
  static Night Start(const std::string& first, const GameSetup& setup,
                     const std::string& seed_folder);
  // The night of the first file `first` as it stands: the last of its
  // games whose file exists is resumed, the earlier ones summed up. Throws
  // as Game::Resume, for any of its files.
  static Night Resume(const std::string& first, const std::string& seed_folder);
  // A night at `game`, the game of the file `first`, started or resumed
  // alone: without earlier games.
  static Night Of(const std::string& first, const std::string& seed_folder, Game game);

  Game& Current() { return *current_; }
  const Game& Current() const { return *current_; }
  // The games before the current one, in order.
  const std::vector<GameSummary>& Earlier() const { return earlier_; }
  const std::string& FirstPath() const { return first_; }

  // The current game's set-up, as the next game starts with by default.
  GameSetup SetupOfCurrent() const;

  // Ends the current game when it has not ended (a random game's seed
  // revealed), then starts the next one with `setup`, its file named in
  // the first file before it is made. Gives the end's outcome when the
  // game was ended here. Refused, changing nothing more than the end, when
  // a file cannot be written or the set-up cannot make a game.
  struct Next {
    std::optional<Outcome> ended;
    std::optional<Refusal> refusal;
  };
  Next NextGame(const GameSetup& setup);

 private:
  Night(std::string first, std::string seed_folder);
  // The first game's record, read again: its list of later games.
  GameRecord FirstRecord() const;

  std::string first_;
  std::string seed_folder_;
  std::optional<Game> current_;
  std::vector<GameSummary> earlier_;
};

}  // namespace tallumo::caller
