/*
 * Keeps a night of games: the file name of each later game, a summary of each game replayed
 * through a Hall, and a Night that starts, resumes or moves on to the next game. Resume walks the
 * names listed in the first file, sums up every game but the last and resumes the last one.
 * NextGame ends the current game when needed, writes the next file's name into the first file
 * before that game is made, and only then moves the current game into the earlier summaries. Each
 * game's number must match its place in the night, counting from 1.
 */
#include "caller/core/night.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "platform/runtime/error_text.h"
#include "platform/runtime/io_error.h"

namespace tallumo::caller {
namespace {

namespace fs = std::filesystem;

// An empty first part adds no separator, since the check looks at the text built so far; no parts
// gives "".
std::string Joined(const std::vector<std::string>& parts, const std::string& between) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += between;
    text += part;
  }
  return text;
}

}  // namespace

std::string NightGamePath(const std::string& first, int number) {
  // Game 1 (or any number below it) is the first file itself; "night/friday.txt" with 3 gives
  // "night/friday.3.txt".
  if (number <= 1) return first;
  const fs::path path(first);
  // friday.txt gives friday.2.txt; a name without an extension takes ".2".
  fs::path name = path.stem();
  name += "." + std::to_string(number);
  name += path.extension();
  return (path.parent_path() / name).string();
}

GameSummary SummaryOf(const GameRecord& record, const std::string& path,
                      const std::vector<CardEntry>& dealt) {
  GameSummary summary;
  summary.number = record.number;
  summary.path = path;
  summary.stages = record.stages;
  summary.calls = record.Calls().size();
  summary.dealt = record.dealt.size();
  summary.ended = record.ended;
  // The hall replays the record as it went, each stage's winners kept.
  const Hall hall(record, dealt);
  for (std::size_t stage = 0; stage < hall.StagesBegun(); ++stage) {
    // One list per stage begun, left empty for a stage that had no winners.
    std::vector<std::string>& serials = summary.winners.emplace_back();
    for (std::size_t row = 0; row < hall.WinnerCountOf(stage); ++row) {
      serials.push_back(hall.Serial(hall.WinnerCardOf(stage, row)));
    }
  }
  return summary;
}

GameSummary SummaryOf(const Game& game) {
  return SummaryOf(game.Record(), game.Path(), game.DealtCards());
}

std::string SummaryLine(const GameSummary& summary) {
  std::vector<std::string> stages;
  for (const std::vector<std::string>& winners : summary.winners) {
    // A stage with no winners still takes its place between the slashes, as "none".
    stages.push_back(winners.empty() ? "none" : Joined(winners, ", "));
  }
  const std::string calls =
      std::to_string(summary.calls) + (summary.calls == 1 ? " call" : " calls");
  return "Game " + std::to_string(summary.number) + ": " + Joined(summary.stages, ", ") +
         "; winners " + Joined(stages, " / ") + "; " + calls;
}

Night::Night(std::string first, std::string seed_folder)
    : first_(std::move(first)), seed_folder_(std::move(seed_folder)) {}

Night Night::Start(const std::string& first, const GameSetup& setup,
                   const std::string& seed_folder) {
  Night night(first, seed_folder);
  GameSetup numbered = setup;
  // The first game of a night is always number 1, whatever the set-up says.
  numbered.number = 1;
  night.current_.emplace(Game::Start(first, numbered, seed_folder));
  return night;
}

Night Night::Resume(const std::string& first, const std::string& seed_folder) {
  Night night(first, seed_folder);
  std::vector<std::string> paths{first};
  for (const std::string& later : night.FirstRecord().later_games) {
    const std::string path = (fs::path(first).parent_path() / later).string();
    // A file named but never made: the program stopped between the two.
    std::error_code error;
    if (!fs::exists(path, error)) break;
    paths.push_back(path);
  }
  // Every path but the last is summed up; for friday.txt and friday.2.txt, the first must hold
  // game 1 and the resumed one game 2.
  for (std::size_t at = 0; at + 1 < paths.size(); ++at) {
    const GameRecord record = ReadGameFile(paths[at]).record;
    if (record.number != static_cast<int>(at) + 1) {
      throw std::runtime_error(paths[at] + ": it is game " + std::to_string(record.number) +
                               ", not the night's game " + std::to_string(at + 1));
    }
    night.earlier_.push_back(SummaryOf(record, paths[at], ReadDealtCards(record, paths[at])));
  }
  night.current_.emplace(Game::Resume(paths.back(), seed_folder));
  if (night.current_->Record().number != static_cast<int>(paths.size())) {
    throw std::runtime_error(paths.back() + ": it is game " +
                             std::to_string(night.current_->Record().number) +
                             ", not the night's game " + std::to_string(paths.size()));
  }
  return night;
}

// No earlier summaries are kept, but `first` still names the files of any later games.
Night Night::Of(const std::string& first, const std::string& seed_folder, Game game) {
  Night night(first, seed_folder);
  night.current_.emplace(std::move(game));
  return night;
}

// Read from disk on each call, so a name saved by NextGame is seen the next time.
GameRecord Night::FirstRecord() const { return ReadGameFile(first_).record; }

GameSetup Night::SetupOfCurrent() const {
  const GameRecord& record = current_->Record();
  GameSetup setup;
  setup.kind = record.kind;
  setup.draw = record.draw;
  setup.cards = record.cards;
  setup.stages = record.stages;
  // The number stays the current game's; NextGame gives the next game its own number.
  setup.number = record.number;
  return setup;
}

Night::Next Night::NextGame(const GameSetup& setup) {
  Next next;
  if (!current_->Ended()) {
    // A refused end returns at once, with nothing started and `ended` left empty.
    Outcome end = current_->End();
    if (end.refusal) {
      next.refusal = end.refusal;
      return next;
    }
    next.ended = std::move(end);
  }
  // The set-up is checked only after the end, so a refused set-up still leaves the current game
  // ended.
  if (std::optional<std::string> problem = SetUpProblem(setup)) {
    next.refusal = Refusal{*problem + "."};
    return next;
  }
  GameSetup numbered = setup;
  numbered.number = current_->Record().number + 1;
  const std::string path = NightGamePath(first_, numbered.number);
  try {
    // Named in the first file before it is made, so that a resume finds it.
    GameRecord first = FirstRecord();
    const std::string name = fs::path(path).filename().string();
    // The name is added only once, so trying again after a failed start does not list it twice.
    if (std::find(first.later_games.begin(), first.later_games.end(), name) ==
        first.later_games.end()) {
      first.later_games.push_back(name);
      try {
        SaveGameFile(first_, first);
      } catch (const IoError& error) {
        next.refusal = Refusal{GameFileFailureText(first_, error.SystemError())};
        return next;
      }
    }
    // If this throws, the name is already in the first file but no file exists yet; Resume treats
    // that as the end of the night.
    Game game = Game::Start(path, numbered, seed_folder_);
    game.SetMostDealt(current_->MostDealt());
    // The summary is taken before `current_` is replaced; any exception before this point leaves
    // `earlier_` and `current_` as they were.
    earlier_.push_back(SummaryOf(*current_));
    current_.emplace(std::move(game));
  } catch (const std::exception& error) {
    next.refusal = Refusal{ExceptionText(error)};
  }
  return next;
}

}  // namespace tallumo::caller
