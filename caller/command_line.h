#pragma once

// tallumo-caller's command line: how a game is started, and the two
// commands for scripts (--verify, --calls) that need no window.

#include <optional>
#include <string>
#include <vector>

#include "caller/core/game_file.h"
#include "caller/core/game_session.h"
#include "platform/cmdline/options.h"

namespace tallumo::caller {

extern const char kCallerHelp[];

// What the command line asks for.
struct StartRequest {
  enum class Command { kWindow, kVerify, kCalls };
  Command command = Command::kWindow;
  std::optional<BingoKind> kind;
  std::optional<std::string> cards;
  std::vector<std::string> patterns;
  bool typed = false;
  std::optional<std::string> serve;  // [ADDRESS:]PORT of the players' screens
  bool deal_during_game = false;
  std::optional<std::size_t> most_dealt;  // --max-dealt
  // tallumo-room's own options, passed on to it as given:
  // --cards-per-phone N, --max-per-address N, --host NAME.
  std::vector<std::string> room_options;
  std::optional<std::string> game;  // GAME, or the file of --verify / --calls

  // Some option of the players' screens was given.
  bool Serves() const { return serve || most_dealt || !room_options.empty(); }
  // Some option that sets up a new game was given.
  bool SetsUp() const { return kind || cards || !patterns.empty() || typed; }
  // The new game these options set up.
  GameSetup Setup() const;
};

// The request, or the usage problem in `problem`.
std::optional<StartRequest> ReadStartRequest(const CommandLine& command_line, std::string& problem);
// The options tallumo-caller takes beside --help and --version.
std::vector<OptionSpec> CallerOptions();

// Where a game in `game` disagrees with the options given, in words; none
// when it agrees.
std::optional<std::string> Disagreement(const GameRecord& game, const StartRequest& request);

// $XDG_DATA_HOME/tallumo (by default ~/.local/share/tallumo).
std::string DataFolder();
// A new game's file in DataFolder()/games, named by the local date and time.
std::string NewGamePath();
std::string SeedFolder();

// Runs --verify or --calls; gives the exit status.
int RunScriptCommand(const StartRequest& request, const Program& program);

}  // namespace tallumo::caller
