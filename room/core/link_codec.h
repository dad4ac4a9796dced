#pragma once

// The link between tallumo-caller and tallumo-room: one JSON object a line
// (LF), each line at most kMaxLinkLine bytes, both ways. The caller tells
// the game (a "game" message, then its events, each with the caller's own
// sequence number) and answers the room's questions; the room asks (deal a
// card, the cells of a serial, the verdict of a claim) and tells where it
// listens. Nothing the room asks can change the game.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/card_folder.h"

namespace tallumo::room {

inline constexpr std::size_t kMaxLinkLine = std::size_t{256} * 1024;

// Cuts the link's bytes into lines. A line longer than the limit is
// reported once as overlong and skipped up to its end.
class LineReader {
 public:
  explicit LineReader(std::size_t max_line = kMaxLinkLine) : max_line_(max_line) {}

  // `line` gets each whole line, without its LF; `overlong` each line cut off.
  void Feed(std::string_view bytes, const std::function<void(std::string_view line)>& line,
            const std::function<void()>& overlong);

 private:
  std::size_t max_line_;
  std::string partial_;
  bool skipping_ = false;
};

// The cells of a card, row by row; 0 is the free cell.
using Cells = std::vector<std::vector<int>>;

// The facts of the game that never change, sent first.
struct GameFacts {
  int kind = 75;           // 75, 80 or 90 balls
  std::string draw;        // "random" or "typed"
  std::string commitment;  // 64 hex digits; empty for a typed game
  int size = 5;            // the cards' rows and columns
  // The game's number in the caller's night, and what tells it from any
  // other game: its commitment, or a typed game's mark ("typed" when the
  // caller gives none).
  int number = 1;
  std::string game_id = {};
};

// A night numbers game N's event ids above (N - 1) * kIdsAGame and below
// N * kIdsAGame, so that no two of its games share one.
inline constexpr std::int64_t kIdsAGame = 1000000000;

// One event of the game, numbered by the caller. `type` is "call", "undo",
// "stage", "winners" or "end"; `data` is what the players' screens get.
struct GameEvent {
  std::int64_t id = 0;
  std::string type;
  nlohmann::json data;
  // What was left out of it, each told back to the caller: a winners event
  // keeps its good entries and drops a bad one alone.
  std::vector<std::string> dropped = {};
};

// A line of the printed cards in play in this game (dealt ones are not):
// each card's serial and the digest of its claim code (ClaimCodeDigest;
// empty for a card with no code). `last`: the set is whole with it.
struct InPlayCard {
  std::string serial;
  std::string code_digest;
};
struct InPlayLine {
  std::vector<InPlayCard> cards;
  bool last = false;
  // The cards left out, each told back to the caller: one bad card keeps
  // no other out of play, nor the set from being whole.
  std::vector<std::string> dropped = {};
};
inline constexpr std::size_t kMostInPlayALine = 1000;

// The caller's answer to question `q`: the rest of its fields as sent.
struct Answer {
  std::int64_t q = 0;
  nlohmann::json fields;
};

struct LinkProblem {
  std::string text;
};

using CallerMessage = std::variant<GameFacts, GameEvent, Answer, InPlayLine, LinkProblem>;

// Reads one line from the caller; anything malformed is a LinkProblem
// naming what is wrong, and changes nothing.
// `facts` are the game's, once known: balls and cells are held to them.
CallerMessage ParseCallerMessage(std::string_view line, const GameFacts* facts);

// The room's lines to the caller, each ending in LF.
std::string ListeningLine(std::string_view address, int port);
std::string DealQuestion(std::int64_t q);
// `by`: what the asker holds ("serial" or "token" for a card, "token" or
// "code" for a claim), which the caller checks when it answers.
std::string CardQuestion(std::int64_t q, std::string_view serial, std::string_view by);
std::string ClaimQuestion(std::int64_t q, std::string_view serial, std::string_view by);
std::string ProblemLine(std::string_view text);
std::string PlayersLine(std::size_t count);
// The claims the room refused itself in this game (not in play, no or a
// wrong code, too many).
std::string RefusedClaimsLine(std::size_t count);

// The checks the answers need.
std::optional<Cells> ParseCells(const nlohmann::json& cells, int size, int kind);
// The serials the room carries, matched with leading zeros ignored ("0017"
// is "17"): the game core's one rule, which the caller holds its cards to.
inline bool IsSerial(std::string_view serial) { return IsPlainSerial(serial); }
using tallumo::SerialKey;

}  // namespace tallumo::room
