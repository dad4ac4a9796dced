#include "room/core/link_codec.h"

#include <algorithm>
#include <cctype>

namespace tallumo::room {
namespace {

using nlohmann::json;

// Enough for every mask of a stage on a large card, bounded all the same.
constexpr std::size_t kMaxMasks = 20000;
constexpr std::size_t kMaxWinners = 100000;
constexpr std::size_t kMaxPatternName = 200;
constexpr std::size_t kMaxGameId = 80;
constexpr int kMaxSize = 15;
// As many games as a night's ids have room for.
constexpr std::int64_t kMostGames = 1000000;

bool IsHex64(const json& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

// A code digest as ClaimCodeDigest writes it: 64 lower-case hex digits.
bool IsCodeDigest(const json& value) {
  if (!IsHex64(value)) return false;
  const auto& text = value.get_ref<const std::string&>();
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; });
}

// A commitment, or letters, digits and "-": safe in a page as it is.
bool IsGameId(const json& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  return !text.empty() && text.size() <= kMaxGameId &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
         });
}

std::optional<std::int64_t> Integer(const json& object, const char* name, std::int64_t low,
                                    std::int64_t high) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  const auto value = found->get<std::int64_t>();
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::optional<json> ParseMasks(const json& masks, int size) {
  if (!masks.is_array() || masks.size() > kMaxMasks) return std::nullopt;
  for (const auto& mask : masks) {
    if (!mask.is_array() || mask.empty()) return std::nullopt;
    for (const auto& cell : mask) {
      if (!cell.is_array() || cell.size() != 2) return std::nullopt;
      for (const auto& at : cell) {
        if (!at.is_number_integer() || at.get<int>() < 0 || at.get<int>() >= size) {
          return std::nullopt;
        }
      }
    }
  }
  return masks;
}

CallerMessage ParseFacts(const json& message) {
  GameFacts facts;
  const auto kind = Integer(message, "kind", 75, 90);
  if (!kind || (*kind != 75 && *kind != 80 && *kind != 90)) {
    return LinkProblem{"game: kind is 75, 80 or 90"};
  }
  facts.kind = static_cast<int>(*kind);
  const auto draw = message.find("draw");
  if (draw == message.end() || !draw->is_string() || (*draw != "random" && *draw != "typed")) {
    return LinkProblem{"game: draw is random or typed"};
  }
  facts.draw = draw->get<std::string>();
  const auto commitment = message.find("commitment");
  if (facts.draw == "random") {
    if (commitment == message.end() || !IsHex64(*commitment)) {
      return LinkProblem{"game: a random draw needs its commitment, 64 hex digits"};
    }
    facts.commitment = commitment->get<std::string>();
  }
  const auto size = Integer(message, "size", 1, kMaxSize);
  if (!size) return LinkProblem{"game: size is 1 to 15"};
  facts.size = static_cast<int>(*size);
  facts.game_id = facts.draw == "random" ? facts.commitment : "typed";
  const auto game = message.find("game");
  if (game != message.end()) {
    const auto number = game->is_object() ? Integer(*game, "number", 1, kMostGames) : std::nullopt;
    const auto id = game->is_object() ? game->find("id") : game->end();
    if (!number || id == game->end() || !IsGameId(*id)) {
      return LinkProblem{"game: game is {\"number\": 1 or more, \"id\": a name}"};
    }
    facts.number = static_cast<int>(*number);
    facts.game_id = id->get<std::string>();
  }
  return facts;
}

// The good winners; each bad one is left out and named in `dropped`, so
// that one card the room cannot show hides no other winner.
std::optional<json> ParseWinners(const json& winners, std::vector<std::string>& dropped) {
  if (!winners.is_array() || winners.size() > kMaxWinners) return std::nullopt;
  json out = json::array();
  for (std::size_t i = 0; i < winners.size(); ++i) {
    const json& winner = winners[i];
    const auto serial = winner.is_object() ? winner.find("serial") : winner.end();
    const auto call = winner.is_object() ? Integer(winner, "call", 1, 90) : std::nullopt;
    const auto ball = winner.is_object() ? Integer(winner, "ball", 1, 90) : std::nullopt;
    if (serial == winner.end() || !serial->is_string() ||
        !IsSerial(serial->get_ref<const std::string&>()) || !call || !ball) {
      dropped.push_back("winners: winner " + std::to_string(i + 1) +
                        " left out: a serial, its call and its ball");
      continue;
    }
    out.push_back({{"serial", *serial}, {"call", *call}, {"ball", *ball}});
  }
  return out;
}

CallerMessage ParseInPlay(const json& message) {
  const auto cards = message.find("cards");
  const auto last = message.find("last");
  if (cards == message.end() || !cards->is_array() || cards->size() > kMostInPlayALine) {
    return LinkProblem{"in-play: cards is a list of at most " + std::to_string(kMostInPlayALine)};
  }
  if (last == message.end() || !last->is_boolean())
    return LinkProblem{"in-play: last is true or false"};
  InPlayLine line{{}, last->get<bool>()};
  for (std::size_t i = 0; i < cards->size(); ++i) {
    const json& card = (*cards)[i];
    const auto serial = card.is_object() ? card.find("serial") : card.end();
    const auto code = card.is_object() ? card.find("code") : card.end();
    if (serial == card.end() || !serial->is_string() ||
        !IsSerial(serial->get_ref<const std::string&>()) ||
        (code != card.end() && !IsCodeDigest(*code))) {
      line.dropped.push_back("in-play: card " + std::to_string(i + 1) +
                             " left out: a serial, and a code of 64 lower-case hex digits");
      continue;
    }
    line.cards.push_back({serial->get<std::string>(),
                          code == card.end() ? std::string{} : code->get<std::string>()});
  }
  return line;
}

CallerMessage ParseEvent(const json& message, const std::string& type, const GameFacts& facts) {
  const auto id = Integer(message, "id", 1, std::int64_t{1} << 53);
  if (!id) return LinkProblem{type + ": id is a positive whole number"};
  GameEvent event{*id, type, json::object()};
  if (type == "call" || type == "undo") {
    const auto ball = Integer(message, "ball", 1, facts.kind);
    if (!ball) return LinkProblem{type + ": ball is 1 to " + std::to_string(facts.kind)};
    event.data["ball"] = *ball;
  } else if (type == "stage") {
    const auto stage = Integer(message, "stage", 0, 1000);
    const auto pattern = message.find("pattern");
    const auto masks = message.find("masks");
    if (!stage) return LinkProblem{"stage: stage is 0 to 1000"};
    if (pattern == message.end() || !pattern->is_string() ||
        pattern->get_ref<const std::string&>().size() > kMaxPatternName) {
      return LinkProblem{"stage: pattern is a name"};
    }
    std::optional<json> checked;
    if (masks != message.end()) checked = ParseMasks(*masks, facts.size);
    if (!checked) return LinkProblem{"stage: masks are lists of [column, row] cells of the card"};
    event.data = {{"stage", *stage}, {"pattern", *pattern}, {"masks", *checked}};
  } else if (type == "winners") {
    const auto stage = Integer(message, "stage", 0, 1000);
    const auto winners = message.find("winners");
    std::optional<json> checked;
    if (winners != message.end()) checked = ParseWinners(*winners, event.dropped);
    if (!stage || !checked) return LinkProblem{"winners: a stage and its winners"};
    event.data = {{"stage", *stage}, {"winners", *checked}};
  } else {  // end
    const auto seed = message.find("seed");
    if (seed == message.end() || (!seed->is_null() && !IsHex64(*seed))) {
      return LinkProblem{"end: seed is 64 hex digits, or null for a typed game"};
    }
    event.data["seed"] = *seed;
  }
  return event;
}

std::string Line(const json& message) { return message.dump() + '\n'; }

}  // namespace

void LineReader::Feed(std::string_view bytes, const std::function<void(std::string_view)>& line,
                      const std::function<void()>& overlong) {
  while (!bytes.empty()) {
    const auto end = bytes.find('\n');
    const auto piece = bytes.substr(0, end);
    if (!skipping_) {
      if (partial_.size() + piece.size() > max_line_) {
        partial_.clear();
        skipping_ = true;
        overlong();
      } else {
        partial_.append(piece);
      }
    }
    if (end == std::string_view::npos) return;
    if (!skipping_) line(partial_);
    partial_.clear();
    skipping_ = false;
    bytes.remove_prefix(end + 1);
  }
}

std::optional<Cells> ParseCells(const json& cells, int size, int kind) {
  if (!cells.is_array() || cells.size() != static_cast<std::size_t>(size)) return std::nullopt;
  Cells out;
  for (const auto& row : cells) {
    if (!row.is_array() || row.size() != static_cast<std::size_t>(size)) return std::nullopt;
    auto& numbers = out.emplace_back();
    for (const auto& cell : row) {
      if (!cell.is_number_integer()) return std::nullopt;
      const int number = cell.get<int>();
      if (number < 0 || number > kind) return std::nullopt;
      numbers.push_back(number);
    }
  }
  return out;
}

CallerMessage ParseCallerMessage(std::string_view line, const GameFacts* facts) {
  const json message = json::parse(line, nullptr, false);
  if (message.is_discarded() || !message.is_object()) {
    return LinkProblem{"not a JSON object"};
  }
  const auto type_field = message.find("type");
  if (type_field == message.end() || !type_field->is_string()) {
    return LinkProblem{"no type"};
  }
  const auto& type = type_field->get_ref<const std::string&>();
  if (type == "game") return ParseFacts(message);
  if (type == "answer") {
    const auto q = Integer(message, "q", 1, std::int64_t{1} << 53);
    if (!q) return LinkProblem{"answer: q is the question's number"};
    return Answer{*q, message};
  }
  if (type == "in-play") return ParseInPlay(message);
  if (type == "call" || type == "undo" || type == "stage" || type == "winners" || type == "end") {
    if (facts == nullptr) return LinkProblem{type + ": the game message comes first"};
    return ParseEvent(message, type, *facts);
  }
  return LinkProblem{"unknown type " + json(type).dump()};
}

std::string ListeningLine(std::string_view address, int port) {
  return Line({{"type", "listening"}, {"address", address}, {"port", port}});
}

std::string DealQuestion(std::int64_t q) { return Line({{"type", "deal"}, {"q", q}}); }

std::string CardQuestion(std::int64_t q, std::string_view serial, std::string_view by) {
  return Line({{"type", "card"}, {"q", q}, {"serial", serial}, {"by", by}});
}

std::string ClaimQuestion(std::int64_t q, std::string_view serial, std::string_view by) {
  return Line({{"type", "claim"}, {"q", q}, {"serial", serial}, {"by", by}});
}

std::string RefusedClaimsLine(std::size_t count) {
  return Line({{"type", "refused-claims"}, {"count", count}});
}

std::string PlayersLine(std::size_t count) {
  return json{{"type", "players"}, {"count", count}}.dump() + "\n";
}

std::string ProblemLine(std::string_view text) { return Line({{"type", "error"}, {"text", text}}); }

}  // namespace tallumo::room
