#pragma once

// The caller's side of the link to tallumo-room: the game told as JSON
// lines (the "game" message, then its events, each numbered from the
// game's own history), and the answers to the room's questions. Plain C++
// on the game; the room's own reader is in room/, not shared, since a
// program does not include its sibling's code.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caller/core/game.h"
#include "caller/core/game_file.h"

namespace tallumo::caller {

// The longest line either side sends, as the room holds it.
inline constexpr std::size_t kMostLinkLine = std::size_t{256} * 1024;

// An event's id: EventId of its place in the game file (EventPlaces), so
// the same file numbers the same events the same way, after a restart of
// the room or of the caller, and each new action numbers above the one
// before.

// {"type":"game",...}, with the game's number and id, the commitment of a random game (never its
// seed), ending in LF. `size`: the cards' size.
std::string GameLine(const GameRecord& record, std::int32_t size);
// The same with the game's tag: "game": {"number": N, "id": ID}. The
// record's own is a random game's commitment, or "typed".
std::string GameLine(const GameRecord& record, std::int32_t size, const GameTag& tag);
std::string GameLine(const Game& game);

// The event lines of `outcome`, which `game` has just given, each ending
// in LF; none for a refused action or a claim.
std::vector<std::string> OutcomeLines(const Game& game, const Outcome& outcome);

// The most cards an "in-play" line lists.
inline constexpr std::size_t kInPlayCardsALine = 1000;
// The "in-play" lines of `game`: its printed cards in play (not the dealt
// ones), each with the digest of its claim code when it has one, at most
// kInPlayCardsALine a line, every line but the last "last": false; one
// line of none when none plays. Sent right after every game line, so that
// the room answers for a serial not in play itself.
std::vector<std::string> InPlayLines(const Game& game);
// The line of one printed card put in play during the game.
std::string InPlayLine(const Game& game, std::int32_t card);

// Every event line of the game in `record` from its start, replayed over
// a hall of its own (its cards read again): the lines the game sent, or
// would have sent, as it went, the calls taken back and their undos too,
// so that a page told the call before the room started again is told its
// undo. Only an undo whose call line is gone (an older file) is left out,
// with nothing to take back.
std::vector<std::string> ReplayLines(const GameRecord& record,
                                     const std::vector<CardEntry>& dealt = {});

// A question of the room, as read from one of its lines.
struct RoomQuestion {
  enum class Type { kListening, kDeal, kCard, kClaim, kPlayers, kRefusedClaims, kError };
  Type type = Type::kError;
  std::int64_t q = 0;
  std::string serial;       // kCard, kClaim
  std::string text;         // kError: the room's words; kListening: its address
  std::int64_t number = 0;  // kListening: the port; kPlayers, kRefusedClaims: the count
  // kCard, kClaim: how the phone came by the card: its serial alone (a
  // printed card followed), a dealt card's token, or a printed card's
  // claim code. A question that does not say is read as the one that
  // shows or claims the least: a card by its serial, a claim by its code.
  enum class By { kSerial, kToken, kCode };
  By by = By::kSerial;
};
// The room's line read, or why it cannot be (a line the caller drops).
std::optional<RoomQuestion> ParseRoomLine(std::string_view line, std::string& problem);

// The answers, each ending in LF. A card asked for by its serial alone is
// none when it was dealt to a phone: its token alone opens it.
std::string CardAnswer(std::int64_t q, const Game& game, std::string_view serial,
                       RoomQuestion::By by);
std::string ClaimAnswer(std::int64_t q, const ClaimCheck& check);
// A claim the game refused (its file could not be written): no verdict.
std::string ClaimRefusal(std::int64_t q, std::string_view text);
// Why a claim question may not be made as it came: a dealt card claimed by
// a printed card's code, or a card not dealt claimed by a token. Checked
// as the question is answered, so that no deal can come between; such a
// claim is answered with NotYoursRefusal and never made in the game.
std::optional<std::string> ClaimNotYours(const Game& game, const RoomQuestion& question);
// "reason": "not-yours".
std::string NotYoursRefusal(std::int64_t q, std::string_view text);
std::string DealAnswer(std::int64_t q, const Game& game, std::int32_t card);
// A deal refused; `reason`, when given, tells the room why ("closed",
// "full").
std::string DealRefusal(std::int64_t q, std::string_view text, std::string_view reason = {});

// Cuts the room's bytes into lines, dropping lines over the limit.
class LinkLines {
 public:
  explicit LinkLines(std::size_t most = kMostLinkLine) : most_(most) {}
  void Feed(std::string_view bytes, const std::function<void(std::string_view)>& line,
            const std::function<void()>& overlong);

 private:
  std::size_t most_;
  std::string partial_;
  bool skipping_ = false;
};

}  // namespace tallumo::caller
