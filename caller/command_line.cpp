#include "caller/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>

#include "caller/core/verify.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/error_text.h"
#include "platform/runtime/io_error.h"

namespace tallumo::caller {
namespace {

enum OptionId {
  kKindOption,
  kCardsOption,
  kPatternOption,
  kTypedOption,
  kVerifyOption,
  kCallsOption,
  kServeOption,
  kDealOption,
  kMostDealtOption,
  kCardsPerPhoneOption,
  kMaxPerAddressOption,
  kHostOption
};

constexpr int kExitYes = 0;
constexpr int kExitNo = 1;
constexpr int kExitTrouble = 2;
// The most --max-dealt takes: past it, a typing slip. --cards-per-phone
// takes what the room takes.
constexpr std::uint64_t kMostDealtLimit = 1000000;
constexpr std::uint64_t kMostPerPhone = 1000;

std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// A pattern that names a file is kept by its absolute path, so that the
// game resumes from any folder; a named pattern stays as it is.
std::string PatternForGame(const std::string& pattern) {
  std::error_code error;
  if (std::filesystem::is_regular_file(pattern, error)) return Absolute(pattern);
  return pattern;
}

bool WriteOut(const std::string& text) { return WriteAll(STDOUT_FILENO, text); }

}  // namespace

const char kCallerHelp[] =
    "usage: tallumo-caller [--kind 75|80|90] [--cards DIR] [--pattern P]...\n"
    "                      [--typed] [--serve [ADDRESS:]PORT [--deal-during-game]\n"
    "                      [--max-dealt N] [--cards-per-phone N]\n"
    "                      [--max-per-address N] [--host NAME]...] [GAME]\n"
    "       tallumo-caller --verify GAME\n"
    "       tallumo-caller --calls GAME\n"
    "       tallumo-caller --help | --version\n"
    "\n"
    "Calls the balls of a bingo game on a control window and a board for a\n"
    "big screen, and tells the winners of the cards in play at every call.\n"
    "GAME is the game file: an existing one is resumed, a missing one is made\n"
    "(without GAME, a new file in $XDG_DATA_HOME/tallumo/games/).\n"
    "\n"
    "  --kind KIND      75 (B I N G O, the default), 80 or 90 balls\n"
    "  --cards DIR      the cards in play: every card file in DIR\n"
    "  -p, --pattern P  a stage's pattern (line, two lines, full house, ...);\n"
    "                   given several times, the stages in order\n"
    "  --typed          the host types each ball drawn from the hall's own\n"
    "                   cage (Enter calls it, Ctrl+Z takes it back)\n"
    "  --serve [ADDRESS:]PORT\n"
    "                   puts the game on the players' phones and a TV\n"
    "                   (tallumo-room), on every interface or on ADDRESS\n"
    "  --deal-during-game\n"
    "                   deals cards to phones after the first ball too\n"
    "  --max-dealt N    deals at most N cards to phones in a game (2000)\n"
    "  --cards-per-phone N\n"
    "                   deals at most N cards to one phone (4)\n"
    "  --max-per-address N\n"
    "                   connections to the players' screens at once from one\n"
    "                   client address; more are told to wait (default 200)\n"
    "  --host NAME      one more name the players may reach the players'\n"
    "                   screens by, beside the machine's addresses\n"
    "  --verify GAME    tells whether an ended random game's calls are the\n"
    "                   draw of its revealed seed, and the seed its commitment\n"
    "  --calls GAME     prints the game's calls, comma-separated\n"
    "\n"
    "Keys: Space calls, Enter in the ball or claim field, Ctrl+Z undo,\n"
    "Ctrl+N next stage, F11 board full screen, Escape dismisses the alert.\n"
    "\n"
    "Exit status: 0 on success (--verify: the game is proven), 1 when a game\n"
    "file cannot be read or started (--verify: the proof fails), 2 for a usage\n"
    "error or trouble.\n";

std::vector<OptionSpec> CallerOptions() {
  return {{kKindOption, '\0', "kind", "KIND"},
          {kCardsOption, '\0', "cards", "DIR"},
          {kPatternOption, 'p', "pattern", "P"},
          {kTypedOption, '\0', "typed", nullptr},
          {kVerifyOption, '\0', "verify", "GAME"},
          {kCallsOption, '\0', "calls", "GAME"},
          {kServeOption, '\0', "serve", "[ADDRESS:]PORT"},
          {kDealOption, '\0', "deal-during-game", nullptr},
          {kMostDealtOption, '\0', "max-dealt", "N"},
          {kCardsPerPhoneOption, '\0', "cards-per-phone", "N"},
          {kMaxPerAddressOption, '\0', "max-per-address", "N"},
          {kHostOption, '\0', "host", "NAME"}};
}

GameSetup StartRequest::Setup() const {
  GameSetup setup;
  if (kind) setup.kind = *kind;
  setup.draw = typed ? Draw::kTyped : Draw::kRandom;
  if (cards) setup.cards = *cards;
  if (!patterns.empty()) setup.stages = patterns;
  return setup;
}

std::optional<StartRequest> ReadStartRequest(const CommandLine& command_line,
                                             std::string& problem) {
  StartRequest request;
  for (const GivenOption& option : command_line.options) {
    switch (option.id) {
      case kKindOption:
        request.kind = ParseKind(option.value);
        if (!request.kind) {
          problem = "no kind '" + option.value + "': give 75, 80 or 90";
          return std::nullopt;
        }
        break;
      case kCardsOption:
        request.cards = Absolute(option.value);
        break;
      case kPatternOption:
        if (option.value.empty() || option.value.find_first_of("\r\n") != std::string::npos) {
          problem = "no pattern '" + option.value + "'";
          return std::nullopt;
        }
        request.patterns.push_back(PatternForGame(option.value));
        break;
      case kTypedOption:
        request.typed = true;
        break;
      case kServeOption: {
        const std::size_t colon = option.value.rfind(':');
        const std::string port =
            colon == std::string::npos ? option.value : option.value.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) > 65535) {
          problem = "no port '" + option.value + "': give [ADDRESS:]PORT, PORT 0 to 65535";
          return std::nullopt;
        }
        request.serve = option.value;
        break;
      }
      case kDealOption:
        request.deal_during_game = true;
        break;
      case kMostDealtOption: {
        const std::optional<std::uint64_t> most = ParseUnsigned(option.value, kMostDealtLimit);
        if (!most) {
          problem = "no count '" + option.value + "' for --max-dealt: give 0 to " +
                    std::to_string(kMostDealtLimit);
          return std::nullopt;
        }
        request.most_dealt = static_cast<std::size_t>(*most);
        break;
      }
      case kCardsPerPhoneOption: {
        const std::optional<std::uint64_t> count = ParseUnsigned(option.value, kMostPerPhone);
        if (!count || *count == 0) {
          problem = "no count '" + option.value + "' for --cards-per-phone: give 1 to " +
                    std::to_string(kMostPerPhone);
          return std::nullopt;
        }
        request.room_options.insert(request.room_options.end(),
                                    {"--cards-per-phone", std::to_string(*count)});
        break;
      }
      case kMaxPerAddressOption: {
        const auto most = ParseUnsigned(option.value, 1000000);
        if (!most || *most == 0) {
          problem = "--max-per-address: not a count: '" + option.value + "'";
          return std::nullopt;
        }
        request.room_options.insert(request.room_options.end(),
                                    {"--max-per-address", option.value});
        break;
      }
      case kHostOption:
        if (!IsHostName(option.value)) {
          problem = "--host: not a host name: '" + option.value + "'";
          return std::nullopt;
        }
        request.room_options.insert(request.room_options.end(), {"--host", option.value});
        break;
      case kVerifyOption:
      case kCallsOption:
        if (request.command != StartRequest::Command::kWindow) {
          problem = "--verify and --calls go alone";
          return std::nullopt;
        }
        request.command = option.id == kVerifyOption ? StartRequest::Command::kVerify
                                                     : StartRequest::Command::kCalls;
        request.game = option.value;
        break;
      default:
        break;
    }
  }
  if (request.cards && request.cards->find_first_of("\r\n") != std::string::npos) {
    problem = "a cards folder's name cannot hold a line end";
    return std::nullopt;
  }
  const bool script = request.command != StartRequest::Command::kWindow;
  if (script && (request.SetsUp() || request.Serves() || !command_line.operands.empty())) {
    problem = "--verify and --calls take GAME alone";
    return std::nullopt;
  }
  if (command_line.operands.size() > 1) {
    problem = "one GAME at most";
    return std::nullopt;
  }
  if (!command_line.operands.empty()) request.game = command_line.operands.front();
  return request;
}

std::optional<std::string> Disagreement(const GameRecord& game, const StartRequest& request) {
  if (request.kind && *request.kind != game.kind) {
    return "the game is " + KindName(game.kind) + "-ball, not " + KindName(*request.kind);
  }
  if (request.typed && game.draw != Draw::kTyped) return "the game's draw is random, not typed";
  if (request.cards && *request.cards != game.cards) {
    return "the game's cards are " + (game.cards.empty() ? "none" : game.cards);
  }
  if (!request.patterns.empty() && request.patterns != game.stages) {
    std::string stages;
    for (const std::string& stage : game.stages) stages += (stages.empty() ? "" : ", ") + stage;
    return "the game's stages are " + stages;
  }
  return std::nullopt;
}

std::string DataFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && *data == '/') return std::string(data) + "/tallumo";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.local/share/tallumo";
}

std::string SeedFolder() { return DataFolder() + "/seeds"; }

std::string NewGamePath() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[64];
  std::strftime(name, sizeof name, "%Y-%m-%d_%H-%M-%S.txt", &local);
  return DataFolder() + "/games/" + name;
}

int RunScriptCommand(const StartRequest& request, const Program& program) {
  const std::string& path = *request.game;
  ReadGame read;
  try {
    read = ReadGameFile(path);
  } catch (const GameFileError& error) {
    program.Tell(path, error.what());
    return request.command == StartRequest::Command::kVerify ? kExitTrouble : kExitNo;
  } catch (const IoError& error) {
    program.Tell(path, ExceptionText(error));
    return request.command == StartRequest::Command::kVerify ? kExitTrouble : kExitNo;
  }
  if (request.command == StartRequest::Command::kCalls) {
    std::string text;
    for (const int ball : read.record.Calls()) text += (text.empty() ? "" : ",") + BallText(ball);
    if (!WriteOut(text + "\n")) {
      program.Tell("standard output", ErrnoText(errno));
      return kExitNo;
    }
    return kExitYes;
  }
  try {
    const Verification verification = VerifyRecord(read.record);
    if (!WriteOut(verification.report)) {
      program.Tell("standard output", ErrnoText(errno));
      return kExitTrouble;
    }
    return verification.seed_matches && verification.calls_match ? kExitYes : kExitNo;
  } catch (const std::runtime_error& error) {
    program.Tell(path, error.what());
    return kExitTrouble;
  }
}

}  // namespace tallumo::caller
