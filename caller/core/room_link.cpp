/*
 * Builds the newline-ended JSON lines sent over the room link and parses the ones received. The
 * lines cover the game header, the in-play card lists, the event lines of each outcome, a full
 * replay of a record, and the answers to the room's questions. Events carry ids from EventId, and
 * a winners line takes the id after its own event. ReplayLines rebuilds a Hall from a copy of the
 * record without its events and feeds the events back in order, producing the same lines that
 * OutcomeLines gives one outcome at a time. LinkLines splits the incoming bytes into lines,
 * keeping a partial line between feeds and dropping lines longer than its limit.
 */
#include "caller/core/room_link.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "card/card.h"
#include "card/number_check.h"
#include "game/claim_code.h"
#include "platform/runtime/decimal.h"

namespace tallumo::caller {
namespace {

using json = nlohmann::json;

std::string Line(const json& message) {
  // Bytes that are not UTF-8 (a serial from an odd card file) are replaced,
  // never thrown over.
  return message.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

json CellsOf(const Card& card) {
  json rows = json::array();
  for (std::int32_t row = 0; row < card.CardRows(); ++row) {
    json cells = json::array();
    for (std::int32_t col = 0; col < card.CardCols(); ++col) {
      const std::string_view text = TrimText(card.CardCells(col, row));
      // A cell that does not parse as a number (with 90 given to ParseUnsigned as its bound), such
      // as a blank or a free centre, is sent as 0.
      const std::optional<std::uint64_t> number = ParseUnsigned(text, 90);
      cells.push_back(number ? static_cast<int>(*number) : 0);
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

// The masks come from the hall's current stage, so the hall must already stand at `stage`; `stage`
// must also index `record.stages`.
json StageEvent(std::int64_t id, std::size_t stage, const GameRecord& record, const Hall& hall) {
  json masks = json::array();
  for (const Mask& mask : hall.StageMasks()) {
    json cells = json::array();
    // Each cell is sent as a two-element array, column first.
    for (const Cell& cell : mask) cells.push_back({cell.col, cell.row});
    masks.push_back(std::move(cells));
  }
  return {{"type", "stage"},
          {"id", id},
          {"stage", stage},
          {"pattern", record.stages[stage]},
          {"masks", std::move(masks)}};
}

// A winners event for `winners`; none when none won at a ball (a pattern
// covered before the first ball has no ball to tell).
std::optional<json> WinnersEvent(std::int64_t id, std::size_t stage, const Hall& hall,
                                 const std::vector<int>& calls,
                                 const std::vector<Winner>& winners) {
  json listed = json::array();
  for (const Winner& winner : winners) {
    // Calls count from 1, so a win at call 23 reads its ball from calls[22]; `calls` must hold at
    // least that many balls.
    if (winner.call < 1) continue;
    listed.push_back({{"serial", hall.Serial(winner.card)},
                      {"call", winner.call},
                      {"ball", calls[static_cast<std::size_t>(winner.call - 1)]}});
  }
  if (listed.empty()) return std::nullopt;
  return json{{"type", "winners"}, {"id", id}, {"stage", stage}, {"winners", std::move(listed)}};
}

json EndEvent(const GameRecord& record, std::int64_t id) {
  // The seed is sent only for a random draw that has one; otherwise it is null.
  json seed = record.draw == Draw::kRandom && !record.seed.empty() ? json(record.seed) : json();
  return {{"type", "end"}, {"id", id}, {"seed", std::move(seed)}};
}

// The lines of one event of the record, `id` its id, the hall as it stands
// after it, `won` what it added to the winners.
void AddEventLines(std::vector<std::string>& lines, const GameRecord& record, const Hall& hall,
                   const std::vector<int>& calls, const GameEvent& event, std::int64_t id,
                   std::size_t stage, const std::vector<Winner>& won) {
  switch (event.type) {
    case GameEvent::Type::kCall:
    // A call later taken back was still called, so the room is told of it as a call.
    case GameEvent::Type::kTakenBack:
      lines.push_back(Line({{"type", "call"}, {"id", id}, {"ball", event.ball}}));
      break;
    case GameEvent::Type::kUndo:
      lines.push_back(Line({{"type", "undo"}, {"id", id}, {"ball", event.ball}}));
      break;
    case GameEvent::Type::kNextStage:
      lines.push_back(Line(StageEvent(id, stage, record, hall)));
      break;
    case GameEvent::Type::kDealt:
    // Dealing and claims have no line of their own, but a dealt card can still bring a winners
    // line below.
    case GameEvent::Type::kClaim:
      break;
  }
  // The winners line takes the id right after the event's own.
  if (std::optional<json> winners = WinnersEvent(id + 1, stage, hall, calls, won)) {
    lines.push_back(Line(*winners));
  }
}

GameTag TagOf(const GameRecord& record) {
  // A typed game has no commitment, so the literal "typed" is its id.
  return {record.number, record.draw == Draw::kRandom ? record.commitment : "typed"};
}

json InPlayCard(const Game& game, std::int32_t card) {
  const CardEntry& entry = game.Cards().Entry(card);
  json listed{{"serial", entry.serial}};
  // Only the digest of the claim code is sent, and only when the card has a code.
  if (!entry.code.empty()) listed["code"] = ClaimCodeDigest(entry.code);
  return listed;
}

std::string InPlayLineOf(json cards, bool last) {
  return Line({{"type", "in-play"}, {"cards", std::move(cards)}, {"last", last}});
}

}  // namespace

std::string GameLine(const GameRecord& record, std::int32_t size) {
  return GameLine(record, size, TagOf(record));
}

std::string GameLine(const Game& game) {
  // This uses the game's own tag rather than one derived by TagOf.
  return GameLine(game.Record(), game.Cards().CardSize(), game.Tag());
}

std::string GameLine(const GameRecord& record, std::int32_t size, const GameTag& tag) {
  json game{{"type", "game"},
            {"kind", BallCount(record.kind)},
            {"draw", record.draw == Draw::kRandom ? "random" : "typed"},
            {"size", size},
            {"game", {{"number", tag.number}, {"id", tag.id}}}};
  if (record.draw == Draw::kRandom) game["commitment"] = record.commitment;
  return Line(game);
}

std::vector<std::string> InPlayLines(const Game& game) {
  std::vector<std::string> lines;
  json cards = json::array();
  const Hall& hall = game.Cards();
  for (std::int32_t card = 0; card < hall.CardCount(); ++card) {
    // Cards dealt to phones and cards kept out of play are left off the room's list.
    if (hall.IsOutOfPlay(card) || game.IsDealt(hall.Serial(card))) continue;
    // A full batch is sent only when another card arrives, so the final push below always has the
    // remainder; with no cards it sends one empty list marked last.
    if (cards.size() == kInPlayCardsALine) {
      lines.push_back(InPlayLineOf(std::move(cards), false));
      cards = json::array();
    }
    cards.push_back(InPlayCard(game, card));
  }
  lines.push_back(InPlayLineOf(std::move(cards), true));
  return lines;
}

std::string InPlayLine(const Game& game, std::int32_t card) {
  json cards = json::array();
  cards.push_back(InPlayCard(game, card));
  return InPlayLineOf(std::move(cards), true);
}

std::vector<std::string> OutcomeLines(const Game& game, const Outcome& outcome) {
  std::vector<std::string> lines;
  // A printed card put in play during the game is in play for the room too.
  if (!outcome.refusal && outcome.action == Outcome::Action::kCardAdded &&
      !game.IsDealt(game.Serial(outcome.card))) {
    lines.push_back(InPlayLine(game, outcome.card));
  }
  // The outcome's id tells its place: nothing here walks the game's record.
  if (outcome.refusal || outcome.id == 0) return lines;
  const GameRecord& record = game.Record();
  if (outcome.action == Outcome::Action::kEnd) {
    lines.push_back(Line(EndEvent(record, outcome.id)));
    return lines;
  }
  // The event must be the record's last one, the one this outcome just added.
  AddEventLines(lines, record, game.Cards(), game.Calls(), record.events.back(), outcome.id,
                outcome.stage, outcome.new_winners);
  return lines;
}

std::vector<std::string> ReplayLines(const GameRecord& record,
                                     const std::vector<CardEntry>& dealt) {
  // With no events, the hall starts before any call or deal, while its cards folder is still read.
  GameRecord start = record;
  start.events.clear();
  start.ended = false;
  Hall hall(start);
  std::vector<std::string> lines;
  const int number = record.number;
  // The opening stage line has place 0.
  lines.push_back(Line(StageEvent(EventId(number, 0, 0), 0, record, hall)));
  std::vector<int> calls;
  std::size_t stage = 0;
  const std::vector<std::int64_t> places = EventPlaces(record);
  const std::vector<bool> gone = UndoesOfGoneCalls(record);
  std::size_t dealt_seen = 0;
  for (std::size_t at = 0; at < record.events.size(); ++at) {
    const GameEvent& event = record.events[at];
    std::vector<Winner> won;
    switch (event.type) {
      case GameEvent::Type::kCall:
      case GameEvent::Type::kTakenBack:
        calls.push_back(event.ball);
        won = hall.Call(event.ball).new_winners;
        break;
      case GameEvent::Type::kUndo:
        if (gone[at]) continue;  // its call is not in the file, so not told either
        calls.pop_back();
        hall.Undo();
        break;
      case GameEvent::Type::kNextStage:
        ++stage;
        hall.NextStage();
        // Every winner already standing on the new stage's pattern counts as won at its start.
        won = hall.Winners();
        break;
      case GameEvent::Type::kDealt:
        // Each dealt event matches the serial `record.dealt[dealt_seen]`; the count moves on once
        // per event, even when no entry has that serial.
        for (const CardEntry& entry : dealt) {
          if (dealt_seen >= record.dealt.size() || entry.serial != record.dealt[dealt_seen]) {
            continue;
          }
          const auto added = hall.AddCard(entry);
          // A card that cannot play comes back as a string and adds no winners.
          if (const auto* card = std::get_if<std::int32_t>(&added)) {
            for (const Winner& winner : hall.Winners()) {
              if (winner.card == *card) won.push_back(winner);
            }
          }
        }
        ++dealt_seen;
        break;
      case GameEvent::Type::kClaim:
        break;
    }
    // The event's id comes from its place in the record, not from its index.
    AddEventLines(lines, record, hall, calls, event, EventId(number, places[at], 0), stage, won);
  }
  // The end line is sent only for a record marked ended.
  if (record.ended) lines.push_back(Line(EndEvent(record, EventId(number, EndPlace(record), 0))));
  return lines;
}

std::optional<RoomQuestion> ParseRoomLine(std::string_view line, std::string& problem) {
  // Parsing without exceptions gives a discarded value for bad text, which fails the object check.
  const json message = json::parse(line, nullptr, false);
  if (!message.is_object() || !message.contains("type") || !message["type"].is_string()) {
    problem = "not a message of the room";
    return std::nullopt;
  }
  const std::string type = message["type"].get<std::string>();
  RoomQuestion question;
  const auto number = [&message](const char* key) -> std::optional<std::int64_t> {
    const auto found = message.find(key);
    if (found == message.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<std::int64_t>();
  };
  const auto text = [&message](const char* key) -> std::optional<std::string> {
    const auto found = message.find(key);
    if (found == message.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  // Listening, counts and errors need no question number; every other type needs an integer "q".
  if (type == "listening") {
    question.type = RoomQuestion::Type::kListening;
    question.text = text("address").value_or("");
    // A missing address gives "", and a missing port gives 0.
    question.number = number("port").value_or(0);
    return question;
  }
  if (type == "players" || type == "refused-claims") {
    const std::optional<std::int64_t> count = number("count");
    // A missing, non-integer or negative count is refused.
    if (!count || *count < 0) {
      problem = type + ": count is a whole number";
      return std::nullopt;
    }
    question.type =
        type == "players" ? RoomQuestion::Type::kPlayers : RoomQuestion::Type::kRefusedClaims;
    question.number = *count;
    return question;
  }
  if (type == "error") {
    question.type = RoomQuestion::Type::kError;
    question.text = text("text").value_or("");
    return question;
  }
  const std::optional<std::int64_t> q = number("q");
  if (!q) {
    problem = type + ": no question number";
    return std::nullopt;
  }
  question.q = *q;
  if (type == "deal") {
    question.type = RoomQuestion::Type::kDeal;
    return question;
  }
  const std::optional<std::string> serial = text("serial");
  if ((type != "card" && type != "claim") || !serial) {
    problem = type + ": not a question of the room";
    return std::nullopt;
  }
  question.type = type == "card" ? RoomQuestion::Type::kCard : RoomQuestion::Type::kClaim;
  question.serial = *serial;
  // Without "by", a card is looked up by serial and a claim by code.
  question.by = question.type == RoomQuestion::Type::kCard ? RoomQuestion::By::kSerial
                                                           : RoomQuestion::By::kCode;
  if (message.contains("by")) {
    // A card is shown by its serial or token, claimed by its token or code.
    const std::string by = text("by").value_or("");
    const bool card = question.type == RoomQuestion::Type::kCard;
    if (by == "token") {
      question.by = RoomQuestion::By::kToken;
    } else if (by == (card ? "serial" : "code")) {
      question.by = card ? RoomQuestion::By::kSerial : RoomQuestion::By::kCode;
    } else {
      problem = type + ": no such \"by\"";
      return std::nullopt;
    }
  }
  return question;
}

std::string CardAnswer(std::int64_t q, const Game& game, std::string_view serial,
                       RoomQuestion::By by) {
  json answer{{"type", "answer"}, {"q", q}};
  // A dealt card cannot be opened by its serial; it must be asked for by token.
  if (by == RoomQuestion::By::kSerial && game.IsDealt(serial)) {
    answer["error"] = "a card dealt to a phone opens by its own link only";
    answer["dealt"] = true;
    return Line(answer);
  }
  const ClaimCheck check = game.Cards().CheckClaim(serial);
  // Cells are null when no card has the serial, when it is out of play, or when the claim has no
  // entry.
  if (check.claim && !check.claim->out_of_play && check.claim->entry != nullptr) {
    answer["serial"] = check.claim->entry->serial;
    answer["cells"] = CellsOf(check.claim->entry->card);
  } else {
    answer["cells"] = nullptr;
  }
  return Line(answer);
}

std::string ClaimAnswer(std::int64_t q, const ClaimCheck& check) {
  return Line({{"type", "answer"},
               {"q", q},
               {"serial", check.serial},
               {"verdict", VerdictWord(check.verdict)},
               {"text", check.text}});
}

std::string ClaimRefusal(std::int64_t q, std::string_view text) { return DealRefusal(q, text); }

std::optional<std::string> ClaimNotYours(const Game& game, const RoomQuestion& question) {
  // A claim by code is refused for a dealt card and a claim by token for an undealt one; a claim
  // by serial always passes.
  if (question.by == RoomQuestion::By::kCode && game.IsDealt(question.serial)) {
    return "a card dealt to a phone is claimed from that phone";
  }
  if (question.by == RoomQuestion::By::kToken && !game.IsDealt(question.serial)) {
    return "this card was not dealt to a phone";
  }
  return std::nullopt;
}

std::string NotYoursRefusal(std::int64_t q, std::string_view text) {
  return DealRefusal(q, text, "not-yours");
}

std::string DealAnswer(std::int64_t q, const Game& game, std::int32_t card) {
  return Line({{"type", "answer"},
               {"q", q},
               {"serial", game.Serial(card)},
               {"cells", CellsOf(game.Cards().CardAt(card))}});
}

std::string DealRefusal(std::int64_t q, std::string_view text, std::string_view reason) {
  json answer{{"type", "answer"}, {"q", q}, {"error", std::string(text)}};
  // The reason field is left out when it is empty.
  if (!reason.empty()) answer["reason"] = std::string(reason);
  return Line(answer);
}

void LinkLines::Feed(std::string_view bytes, const std::function<void(std::string_view)>& line,
                     const std::function<void()>& overlong) {
  // `partial_` and `skipping_` carry over between feeds, so a line may arrive in many pieces.
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    // While skipping, bytes are dropped until a newline ends the overlong line; nothing further is
    // reported for it.
    if (skipping_) {
      if (end != std::string_view::npos) skipping_ = false;
    } else if (partial_.size() + piece.size() > most_) {
      partial_.clear();
      overlong();
      skipping_ = end == std::string_view::npos;
    } else if (end == std::string_view::npos) {
      partial_.append(piece);
    } else if (partial_.empty()) {
      // A line that arrives whole is passed as a view into `bytes`, and an empty line is passed as
      // "".
      line(piece);
    } else {
      partial_.append(piece);
      line(partial_);
      // A line built across feeds is passed as `partial_`, which is cleared right after, so the
      // view is good only during the call.
      partial_.clear();
    }
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
}

}  // namespace tallumo::caller
