// The room's request handling: the input is what one phone sends on one
// connection, read request after request by Beast's parser under the
// room's limits and answered by the room's routes, on a room that the
// caller told a small game (a stage, four calls, a winner) and that dealt
// three cards with tokens known here. The caller's part is played here:
// each question the room asks is answered over the link's lines, but one
// serial's, which waits until it is too late.
//
// Held to: every request gets one answer or one stream; every answer has a
// status the room gives and, but for a page, a JSON object for its body
// (an error's with its "error" text); no request changes the game or
// tells the caller anything but a question; a dealt card's cells, its
// stream and its claims' verdicts go only to a request holding its token.

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "game/claim_code.h"
#include "room/routes.h"

namespace tallumo::room {
namespace {

using nlohmann::json;
namespace beast = boost::beast;

// The dealt cards: tokens fixed here, so that seeds can hold them.
struct Dealt {
  std::string token;
  std::string serial;
};
const std::vector<Dealt> kDealt = {{"0123456789abcdef0123456789abcdef", "r0001"},
                                   {"fedcba9876543210fedcba9876543210", "r0002"},
                                   {"00000000000000000000000000000001", "r0003"}};
// The printed cards in play, and the serial whose questions go unanswered.
const std::vector<std::string> kPrinted = {"0017", "0042"};
constexpr std::string_view kSilentSerial = "99";
constexpr std::string_view kCode = "K7Q2PX";

[[noreturn]] void Broken(const std::string& rule, std::string_view request) {
  std::fprintf(stderr, "rule broken: %s\nrequest: %.*s\n", rule.c_str(),
               static_cast<int>(std::min<std::size_t>(request.size(), 2000)), request.data());
  std::abort();
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < size; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0x0F];
  }
  return hex;
}

// The state folder's token file, as the room writes it, for kDealt.
std::string TokenFile() {
  std::string text = "# tallumo room tokens 1\n";
  for (const Dealt& dealt : kDealt) {
    std::array<unsigned char, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<unsigned char>(std::stoi(dealt.token.substr(2 * i, 2), nullptr, 16));
    }
    std::array<unsigned char, 32> digest{};
    crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
    text += Hex(digest.data(), digest.size()) + ' ' + dealt.serial + '\n';
  }
  return text + "# end " + std::to_string(kDealt.size()) + '\n';
}

// In memory where there is a place for it: the room syncs each deal.
// Kept to the very end, for the removal at exit.
const std::string& StateFolder() {
  static const std::string* const folder = [] {
    const char* base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    auto* name = new std::string(std::string(base) + "/tallumo-room-fuzz-XXXXXX");
    if (mkdtemp(name->data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(StateFolder()); });
    return name;
  }();
  return *folder;
}

// The folder as the three deals left it; a deal by an input is undone.
void ResetState() {
  if (sodium_init() < 0) std::abort();
  static const std::string file = TokenFile();
  for (const auto& entry : std::filesystem::directory_iterator(StateFolder())) {
    std::filesystem::remove(entry.path());
  }
  std::ofstream(StateFolder() + "/tokens-0000.txt") << file;
}

json CardCells(int first) {
  json rows = json::array();
  for (int r = 0; r < 5; ++r) {
    json row = json::array();
    for (int c = 0; c < 5; ++c) row.push_back(r == 2 && c == 2 ? 0 : c * 15 + 1 + first + r);
    rows.push_back(row);
  }
  return rows;
}

// The caller's side: its cards, and its answers to the room's questions.
class FakeCaller {
 public:
  FakeCaller() {
    for (const auto& serial : kPrinted) Add(serial);
    for (const Dealt& dealt : kDealt) Add(dealt.serial);
  }

  // The answer line to `question`, or nullopt for one left unanswered.
  std::optional<std::string> Answer(const json& question) {
    const std::string type = question.value("type", "");
    json answer = {{"type", "answer"}, {"q", question.at("q")}};
    if (type == "deal") {
      const std::string serial = "r" + std::to_string(1000 + dealt_++);
      Add(serial);
      answer["serial"] = serial;
      answer["cells"] = cards_[SerialKey(serial)].second;
      return answer.dump();
    }
    const std::string serial = question.at("serial").get<std::string>();
    if (SerialKey(serial) == kSilentSerial) return std::nullopt;
    const auto found = cards_.find(SerialKey(serial));
    if (type == "card") {
      if (found == cards_.end()) {
        answer["cells"] = nullptr;
      } else {
        answer["serial"] = found->second.first;
        answer["cells"] = found->second.second;
      }
    } else if (found == cards_.end()) {
      answer.update({{"serial", serial}, {"verdict", "not-in-play"}, {"text", "not in play"}});
    } else {
      answer.update({{"serial", found->second.first},
                     {"verdict", "not-yet"},
                     {"text", "not yet \u2014 needs 5"}});
    }
    return answer.dump();
  }

 private:
  void Add(const std::string& serial) {
    cards_[SerialKey(serial)] = {serial, CardCells(static_cast<int>(cards_.size()) % 11)};
  }
  std::map<std::string, std::pair<std::string, json>> cards_;
  int dealt_ = 0;
};

// The game the room is told, over the link's lines.
void TellGame(Room& room) {
  json masks = json::array();
  for (int r = 0; r < 5; ++r) {
    json mask = json::array();
    for (int c = 0; c < 5; ++c) mask.push_back({c, r});
    masks.push_back(mask);
  }
  room.OnLinkLine(R"({"type":"game","kind":75,"draw":"typed","size":5})");
  room.OnLinkLine(
      json{{"type", "stage"}, {"id", 1}, {"stage", 0}, {"pattern", "line"}, {"masks", masks}}
          .dump());
  for (int ball = 1; ball <= 4; ++ball) {
    room.OnLinkLine(json{{"type", "call"}, {"id", 1 + ball}, {"ball", ball}}.dump());
  }
  room.OnLinkLine(R"({"type":"winners","id":6,"stage":0,)"
                  R"("winners":[{"serial":"0042","call":4,"ball":4}]})");
  // The printed cards in play: 0017 and the silent one claimed with their
  // code, 0042 in the hall only.
  const std::string digest = ClaimCodeDigest(kCode);
  room.OnLinkLine(json{
      {"type", "in-play"},
      {"cards",
       {{{"serial", "0017"}, {"code", digest}},
        {{"serial", "0042"}},
        {{"serial", std::string(kSilentSerial)}, {"code", digest}}}},
      {"last", true}}.dump());
}

// What the game is, for "nothing changes it".
std::string GameNow(Room& room) {
  return room.Log().StateData().dump() + ' ' + std::to_string(room.Log().Size());
}

// The dealt card a request holds the token of, if any.
std::optional<std::string> TokenHeld(const Request& request) {
  const json body = json::parse(request.body(), nullptr, false);
  std::string body_token;
  if (body.is_object() && body.contains("token") && body["token"].is_string()) {
    body_token = body["token"].get<std::string>();
  }
  for (const Dealt& dealt : kDealt) {
    if (request.target().find(dealt.token) != std::string_view::npos || body_token == dealt.token) {
      return SerialKey(dealt.serial);
    }
  }
  return std::nullopt;
}

bool IsDealtKey(const std::string& key) {
  for (const Dealt& dealt : kDealt) {
    if (SerialKey(dealt.serial) == key) return true;
  }
  return false;
}

bool IsStatusGiven(unsigned status) {
  static constexpr std::array<unsigned, 14> kGiven = {200, 201, 400, 403, 404, 405, 413,
                                                      415, 421, 429, 431, 503, 504, 505};
  return std::find(kGiven.begin(), kGiven.end(), status) != kGiven.end();
}

// The rules every answer keeps, whatever it answers.
void CheckAnswer(const Response& response, bool head, std::string_view shown) {
  const unsigned status = response.result_int();
  if (!IsStatusGiven(status)) Broken("status " + std::to_string(status), shown);
  const std::string_view type = response[http::field::content_type];
  const std::string_view length = response[http::field::content_length];
  if (length.empty()) Broken("no Content-Length", shown);
  if (head != response.body().empty())
    Broken("a HEAD answer with a body, or another without", shown);
  if (!head && length != std::to_string(response.body().size())) {
    Broken("Content-Length is not the body's", shown);
  }
  if (status == 405 && response[http::field::allow].empty()) Broken("405 without Allow", shown);
  std::ostringstream bytes;
  bytes << response;
  if (type != "application/json") {
    if (status != 200) Broken("an error that is not JSON", shown);
    return;
  }
  if (head) return;
  const json body = json::parse(response.body(), nullptr, false);
  if (!body.is_object()) Broken("a JSON answer that is no object", shown);
  if (status >= 400 && (!body.contains("error") || !body["error"].is_string())) {
    Broken("an error without its text", shown);
  }
}

struct Exchange {
  Room& room;
  FakeCaller& caller;
  std::deque<std::string>& to_caller;
  std::vector<std::string>& verdict_keys;
  Clock::time_point now;
};

// Plays the caller's part until no question waits: each answered over the
// link, and those left unanswered given up on once their time is out.
void AnswerQuestions(Exchange& exchange, std::string_view shown) {
  while (!exchange.to_caller.empty()) {
    const json question = json::parse(exchange.to_caller.front(), nullptr, false);
    exchange.to_caller.pop_front();
    const std::string type = question.is_object() ? question.value("type", "") : "";
    if (type != "deal" && type != "card" && type != "claim") {
      Broken("the caller was told more than a question: " + question.dump(), shown);
    }
    if (auto line = exchange.caller.Answer(question)) exchange.room.OnLinkLine(*line);
  }
  exchange.room.ExpireQuestions(exchange.now + Room::kAnswerWait);
}

// One parsed request: routed, answered, checked. Gives whether the
// connection would go on to read another.
bool Serve(Exchange& exchange, Site& site, const Request& request, std::string_view shown) {
  const std::string before = GameNow(exchange.room);
  std::vector<Response> answers;
  exchange.verdict_keys.clear();
  const auto stream = Route(
      site, request, Peer{"127.0.0.1"},
      [&answers](Response response) { answers.push_back(std::move(response)); }, exchange.now);
  AnswerQuestions(exchange, shown);
  if (answers.size() + (stream ? 1 : 0) != 1) {
    Broken(std::to_string(answers.size()) + " answers to one request", shown);
  }
  if (GameNow(exchange.room) != before) Broken("a request changed the game", shown);

  const auto held = TokenHeld(request);
  const auto only_its_own = [&](const std::string& key, const char* what) {
    if (IsDealtKey(key) && held != key) Broken(std::string(what) + " of a card to another", shown);
  };
  for (const auto& key : exchange.verdict_keys) only_its_own(key, "a verdict");
  if (stream) {
    if (!stream->card_key.empty()) only_its_own(stream->card_key, "the stream");
    return false;
  }
  const Response& response = answers.front();
  CheckAnswer(response, request.method() == http::verb::head, shown);
  if (response.result_int() < 300 && response[http::field::content_type] == "application/json") {
    const json body = json::parse(response.body(), nullptr, false);
    if (body.contains("serial") && body["serial"].is_string()) {
      const std::string key = SerialKey(body["serial"].get<std::string>());
      const bool dealt_now = response.result() == http::status::created;
      if (!dealt_now) only_its_own(key, "an answer");
    }
  }
  return response.keep_alive();
}

}  // namespace
}  // namespace tallumo::room

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tallumo::room;
  ResetState();
  std::deque<std::string> to_caller;
  std::vector<std::string> verdict_keys;
  std::size_t events_added = 0;
  Room room(
      StateFolder(),
      {[&to_caller](std::string line) { to_caller.push_back(std::move(line)); },
       [&events_added] { ++events_added; },
       [&verdict_keys](const std::string& key, const Frame&) { verdict_keys.push_back(key); }});
  TellGame(room);
  if (!to_caller.empty()) std::abort();  // the game above was refused
  events_added = 0;
  FakeCaller caller;
  Site site{room, ""};
  Exchange exchange{room, caller, to_caller, verdict_keys, Clock::now()};

  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const std::string_view shown = rest;
    http::request_parser<http::string_body> parser;
    LimitParser(parser);
    parser.eager(true);
    boost::beast::error_code error;
    while (!parser.is_done() && !error) {
      const std::size_t used = parser.put(boost::asio::buffer(rest.data(), rest.size()), error);
      rest.remove_prefix(used);
      if (error == http::error::need_more) error = {};
      // Cut off: the connection waits for the rest until its deadline.
      if (!error && !parser.is_done() && (rest.empty() || used == 0)) return 0;
    }
    if (error) {
      const auto refusal = ReadErrorResponse(error);
      if (!refusal) Broken("a malformed request unanswered: " + error.message(), shown);
      CheckAnswer(*refusal, false, shown);
      if (refusal->keep_alive()) Broken("a malformed request's connection kept", shown);
      break;
    }
    if (!Serve(exchange, site, parser.release(), shown)) break;
  }
  if (events_added != 0) Broken("the players' streams were sent an event", "");
  return 0;
}
