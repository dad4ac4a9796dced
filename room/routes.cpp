#include "room/routes.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "game/claim_code.h"
#include "platform/cmdline/options.h"
#include "room/pages.h"
#include "room/qr_svg.h"

namespace tallumo::room {
namespace {

using nlohmann::json;

constexpr std::size_t kMostVerdictText = 500;

Response Reply(http::status status, std::string_view content_type, std::string body,
               const Request& request) {
  Response response{status, request.version()};
  response.set(http::field::content_type, content_type);
  response.set(http::field::cache_control, "no-store");
  response.set("X-Content-Type-Options", "nosniff");
  response.keep_alive(request.keep_alive());
  response.body() = std::move(body);
  response.prepare_payload();
  return response;
}

Response JsonAnswer(http::status status, const json& body, const Request& request) {
  return Reply(status, "application/json", body.dump(), request);
}

Response Error(http::status status, std::string_view text, const Request& request) {
  return ErrorResponse(status, text, request.version(), request.keep_alive());
}

// The path without its query, cut at each "/".
std::vector<std::string_view> Segments(std::string_view target) {
  target = target.substr(0, target.find('?'));
  std::vector<std::string_view> segments;
  while (!target.empty()) {
    if (target.front() == '/') {
      target.remove_prefix(1);
      continue;
    }
    const auto end = target.find('/');
    segments.push_back(target.substr(0, end));
    target = end == std::string_view::npos ? std::string_view{} : target.substr(end);
  }
  return segments;
}

// The id a client has seen: its Last-Event-ID, or "?after=ID" from a page
// that had to open its stream anew (a browser gives up on a 503).
std::optional<std::int64_t> LastEventId(const Request& request) {
  std::string_view text;
  const auto field = request.find("Last-Event-ID");
  if (field != request.end()) {
    text = field->value();
  } else {
    const std::string_view target = request.target();
    const auto query = target.find("?after=");
    if (query == std::string_view::npos) return std::nullopt;
    text = target.substr(query + 7);
  }
  const auto value = ParseUnsigned(text, std::uint64_t{1} << 53);
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

json CardJson(const KnownCard& card) { return {{"serial", card.serial}, {"cells", card.cells}}; }

// The caller's answer with a card: its serial and cells, checked.
std::optional<KnownCard> CardOfAnswer(const json& answer, const GameFacts& facts) {
  const auto serial = answer.find("serial");
  const auto cells = answer.find("cells");
  if (serial == answer.end() || !serial->is_string() || cells == answer.end()) {
    return std::nullopt;
  }
  const auto& text = serial->get_ref<const std::string&>();
  auto parsed = ParseCells(*cells, facts.size, facts.kind);
  if (!IsSerial(text) || !parsed) return std::nullopt;
  return KnownCard{text, std::move(*parsed)};
}

// A dealt card's serial shows nothing: its token alone opens it. The answer
// says so, so that a page can send the player to the phone that holds it.
Response DealtSerial(const Request& request) {
  return JsonAnswer(
      http::status::forbidden,
      {{"error", "a card dealt to a phone opens by its own link only"}, {"dealt", true}}, request);
}

// No answer from the caller: 503 to try again at once when too many
// questions wait, 504 when the caller took too long.
Response Unanswered(NoAnswer why, std::string_view late, const Request& request) {
  if (why == NoAnswer::kLate) return Error(http::status::gateway_timeout, late, request);
  Response response =
      Error(http::status::service_unavailable, "the room is busy: try again", request);
  response.set(http::field::retry_after, "1");
  return response;
}

// The caller's refusal text, or `otherwise`.
std::string RefusalText(const json& answer, std::string_view otherwise) {
  const auto refusal = answer.find("error");
  return refusal != answer.end() && refusal->is_string() ? refusal->get<std::string>()
                                                         : std::string(otherwise);
}

std::string ReasonOf(const json& answer) {
  const auto reason = answer.find("reason");
  return reason != answer.end() && reason->is_string() ? reason->get<std::string>() : std::string{};
}

bool SameCard(std::string_view a, std::string_view b) {
  return ClaimBook::Key(a) == ClaimBook::Key(b);
}

// Shows the card of `serial`, asked for by what the client holds (`by`:
// "serial" or "token"): from what the room knows, or from the caller. The
// caller's answer is checked when it comes, so that a card dealt while the
// question waited never shows by its serial.
void ShowCard(Room& room, const std::string& serial, const std::string& by, const Request& asked,
              const Respond& respond, Clock::time_point now) {
  if (const KnownCard* known = room.FindCard(serial)) {
    return respond(JsonAnswer(http::status::ok, CardJson(*known), asked));
  }
  room.AskCard(
      serial, by,
      [&room, serial, by, kept = std::make_shared<const Request>(asked), respond](
          const std::optional<json>& answer, NoAnswer why) {
        const Request& request = *kept;
        if (!answer) return respond(Unanswered(why, "the caller did not answer in time", request));
        if (by == "serial" && (answer->value("dealt", false) || room.Tokens().IsDealt(serial))) {
          return respond(DealtSerial(request));
        }
        const GameFacts* facts = room.Log().Facts();
        auto card = facts ? CardOfAnswer(*answer, *facts) : std::nullopt;
        if (!card || !SameCard(card->serial, serial)) {
          return respond(
              Error(http::status::not_found, "no card " + serial + " is in play", request));
        }
        room.Remember(std::move(*card));
        respond(JsonAnswer(http::status::ok, CardJson(*room.FindCard(serial)), request));
      },
      now);
}

constexpr std::string_view kPhoneCookie = "tallumo-phone";

// The browser's id from its cookie; empty when it sent none (or another).
std::string PhoneIdOf(const Request& request) {
  const auto [first, last] = request.equal_range(http::field::cookie);
  for (auto field = first; field != last; ++field) {
    std::string_view rest = field->value();
    while (!rest.empty()) {
      const auto end = rest.find(';');
      std::string_view pair = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      if (pair.starts_with(kPhoneCookie) && pair.substr(kPhoneCookie.size()).starts_with('=')) {
        const std::string_view id = pair.substr(kPhoneCookie.size() + 1);
        if (IsPhoneId(id)) return std::string(id);
      }
    }
  }
  return {};
}

std::string PhoneCookie(std::string_view id) {
  // A night's length: the browser keeps its share after a restart too.
  return std::string(kPhoneCookie) + "=" + std::string(id) +
         "; Path=/; HttpOnly; SameSite=Strict; Max-Age=86400";
}

std::string HasItsCards(std::size_t cards) {
  return cards == 1 ? "This phone has its card"
                    : "This phone has its " + std::to_string(cards) + " cards";
}

// Deals a card to this phone within its share: cards_per_phone in this game
// for its address and for its browser (the cookie set here), and a rate of
// deals for its address.
void DealCard(Room& room, const Request& asked, const Peer& peer, const Respond& respond_now,
              Clock::time_point now) {
  std::string phone = PhoneIdOf(asked);
  Respond respond = respond_now;
  if (phone.empty()) {
    phone = NewPhoneId();
    respond = [respond_now, cookie = PhoneCookie(phone)](Response response) {
      response.set(http::field::set_cookie, cookie);
      respond_now(std::move(response));
    };
  }
  PhoneShares& shares = room.Shares();
  const std::string& address = peer.address;
  const auto refuse = [&](std::string_view text) {
    respond(Error(http::status::too_many_requests, text, asked));
  };
  if (shares.dealt_by_address.Of(address) >= shares.cards_per_phone ||
      shares.dealt_by_phone.Of(phone) >= shares.cards_per_phone) {
    return refuse(HasItsCards(shares.cards_per_phone));
  }
  if (!shares.deals.Take(address, now)) {
    return refuse("Too many cards asked for at once: try again in a few seconds");
  }
  // Counted while the deal is on its way, so that requests sent together
  // take no more than the share; given back when no card comes.
  if (!shares.dealt_by_address.Add(address)) return refuse("The room has dealt all it can");
  if (!shares.dealt_by_phone.Add(phone)) {
    shares.dealt_by_address.Remove(address);
    return refuse("The room has dealt all it can");
  }
  room.AskDeal(
      [&room, address, phone, kept = std::make_shared<const Request>(asked), respond](
          const std::optional<json>& answer, NoAnswer why) {
        const Request& request = *kept;
        const auto give_back = [&] {
          room.Shares().dealt_by_address.Remove(address);
          room.Shares().dealt_by_phone.Remove(phone);
        };
        if (!answer) {
          give_back();
          return respond(Unanswered(why, "the caller did not deal a card in time", request));
        }
        const GameFacts* facts = room.Log().Facts();
        auto card = facts ? CardOfAnswer(*answer, *facts) : std::nullopt;
        if (!card) {
          give_back();
          const std::string reason = ReasonOf(*answer);
          const http::status status = reason == "closed" ? http::status::forbidden
                                      : reason == "full" ? http::status::too_many_requests
                                                         : http::status::service_unavailable;
          return respond(Error(status, RefusalText(*answer, "the caller dealt no card"), request));
        }
        std::string token;
        try {
          token = room.Tokens().Issue(card->serial);
        } catch (const std::exception&) {
          give_back();
          return respond(
              Error(http::status::internal_server_error, "the card could not be kept", request));
        }
        json body = CardJson(*card);
        body["token"] = token;
        room.Remember(std::move(*card));
        respond(JsonAnswer(http::status::created, body, request));
      },
      now);
}

// The caller's verdict, checked: {"serial", "verdict", "text"}.
std::optional<json> VerdictOfAnswer(const json& answer) {
  static const std::vector<std::string> kVerdicts = {"bingo", "late", "not-yet", "not-in-play"};
  const auto serial = answer.find("serial");
  const auto verdict = answer.find("verdict");
  const auto text = answer.find("text");
  if (serial == answer.end() || !serial->is_string() || verdict == answer.end() ||
      !verdict->is_string() || text == answer.end() || !text->is_string() ||
      text->get_ref<const std::string&>().size() > kMostVerdictText ||
      std::find(kVerdicts.begin(), kVerdicts.end(), verdict->get<std::string>()) ==
          kVerdicts.end() ||
      !IsSerial(serial->get_ref<const std::string&>())) {
    return std::nullopt;
  }
  return json{{"serial", *serial}, {"verdict", *verdict}, {"text", *text}};
}

// The body of a claim's not-in-play verdict, as the caller gives it.
json NotInPlay(const std::string& serial) {
  const std::string text = serial + ": not in play";
  return {{"serial", serial}, {"verdict", "not-in-play"}, {"text", text}, {"error", text}};
}

// Asks the caller's verdict of a claim that passed the room's checks (`by`
// its token, or its serial and the right code): such a claim alone opens
// the card's claim at this ball.
void Claim(Room& room, const std::string& serial, const std::string& by, const Request& request,
           const Respond& respond, Clock::time_point now) {
  const std::int64_t mark = room.Log().BallMark();
  if (!room.Claims().Open(serial, mark)) {
    return respond(JsonAnswer(http::status::ok, AlreadyClaimed(serial), request));
  }
  room.AskClaim(
      serial, by,
      [&room, serial, by, mark, kept = std::make_shared<const Request>(request), respond](
          const std::optional<json>& answer, NoAnswer why) {
        const Request& request = *kept;
        // Dealt while the claim waited: its serial claims nothing any more.
        const bool not_yours = (by == "code" && room.Tokens().IsDealt(serial)) ||
                               (answer && ReasonOf(*answer) == "not-yours");
        auto verdict = answer && !not_yours ? VerdictOfAnswer(*answer) : std::nullopt;
        if (verdict && !SameCard((*verdict)["serial"].get<std::string>(), serial)) verdict.reset();
        if (!verdict) {
          room.Claims().Reopen(serial, mark);
          if (not_yours) {
            return respond(Error(http::status::forbidden,
                                 RefusalText(answer.value_or(json::object()),
                                             "a card dealt to a phone is claimed from that phone"),
                                 request));
          }
          // The caller refused the claim (its game file could not take it),
          // saying why: the claim may be made again.
          if (answer) {
            return respond(Error(http::status::service_unavailable,
                                 RefusalText(*answer, "the caller gave no verdict"), request));
          }
          return respond(Unanswered(why, "the caller gave no verdict in time", request));
        }
        if ((*verdict)["verdict"] == "not-in-play") {
          room.Claims().Reopen(serial, mark);
          json body = *verdict;
          body["error"] = (*verdict)["text"];
          return respond(JsonAnswer(http::status::not_found, body, request));
        }
        room.AddVerdict((*verdict)["serial"].get<std::string>(), *verdict);
        respond(JsonAnswer(http::status::ok, *verdict, request));
      },
      now);
}

// A claim of a printed card by its serial and code: the room checks it
// against the cards in play, and refuses what cannot be the holder's
// without asking the caller.
void ClaimBySerial(Room& room, const std::string& serial, const json& body, const Request& request,
                   const Respond& respond, Clock::time_point now) {
  const auto refuse = [&](http::status status, std::string_view text) {
    room.CountRefusedClaim();
    respond(Error(status, text, request));
  };
  if (room.Tokens().IsDealt(serial)) {
    return refuse(http::status::forbidden, "a card dealt to a phone is claimed from that phone");
  }
  switch (room.InPlay(serial)) {
    case Room::Printed::kUnknown: {
      // The codes come with the cards in play, right after the game: until
      // they have all come no code can be checked, and a claim unchecked
      // could take the holder's place at this ball.
      Response response = Error(http::status::service_unavailable,
                                "the room is being told the cards in play: try again", request);
      response.set(http::field::retry_after, "1");
      return respond(std::move(response));
    }
    case Room::Printed::kNo:
      room.CountRefusedClaim();
      return respond(JsonAnswer(http::status::not_found, NotInPlay(serial), request));
    case Room::Printed::kYes:
      break;
  }
  const std::string digest = room.CodeDigest(serial);
  if (digest.empty()) return refuse(http::status::forbidden, "claim this card in the hall");
  PhoneShares& shares = room.Shares();
  const std::string key = ClaimBook::Key(serial);
  if (!shares.wrong_codes.Has(key, now)) {
    return refuse(http::status::too_many_requests,
                  "too many wrong codes for this card: wait a minute, or claim it in the hall");
  }
  const auto code = body.find("code");
  if (code == body.end() || !code->is_string() ||
      !ClaimCodeMatches(digest, code->get_ref<const std::string&>())) {
    shares.wrong_codes.Take(key, now);
    return refuse(http::status::forbidden, "this card is claimed with the code printed on it");
  }
  Claim(room, serial, "code", request, respond, now);
}

void ClaimRequest(Room& room, const Request& request, const Peer& peer, const Respond& respond,
                  Clock::time_point now) {
  constexpr std::string_view kClaimShape =
      "a claim is {\"token\": ...} or {\"serial\": ..., \"code\": ...}";
  const json body = json::parse(request.body(), nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    return respond(Error(http::status::bad_request, kClaimShape, request));
  }
  if (!room.Shares().claims.Take(peer.address, now)) {
    room.CountRefusedClaim();
    return respond(Error(http::status::too_many_requests,
                         "too many claims from this phone: wait a moment", request));
  }
  const auto token = body.find("token");
  const auto serial = body.find("serial");
  if (token != body.end() && token->is_string()) {
    const auto found = room.Tokens().Find(token->get_ref<const std::string&>());
    if (!found) return respond(Error(http::status::not_found, "no card has this token", request));
    return Claim(room, *found, "token", request, respond, now);
  }
  if (serial != body.end() && serial->is_string() &&
      IsSerial(serial->get_ref<const std::string&>())) {
    return ClaimBySerial(room, serial->get<std::string>(), body, request, respond, now);
  }
  respond(Error(http::status::bad_request, kClaimShape, request));
}

// "http://HOST/" from the request's Host, when it is a plain host and port.
std::string JoinUrlOf(const Request& request) {
  const std::string_view host = request[http::field::host];
  const bool plain =
      !host.empty() && host.size() <= 255 && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' ||
               c == ':' || c == '[' || c == ']';
      });
  return plain ? "http://" + std::string(host) + "/" : std::string{};
}

bool IsMethod(const Request& request, http::verb verb, const Respond& respond,
              std::string_view allow) {
  if (request.method() == verb) return true;
  Response response =
      Error(http::status::method_not_allowed, std::string(allow) + " only", request);
  response.set(http::field::allow, allow);
  respond(std::move(response));
  return false;
}

// A HEAD request gets the answer's header alone: its body would be read
// as the start of the next answer.
Respond ForMethod(const Request& request, const Respond& respond) {
  if (request.method() != http::verb::head) return respond;
  return [respond](Response response) {
    response.content_length(response.body().size());
    response.body().clear();
    respond(std::move(response));
  };
}

std::optional<StreamRequest> RouteRequest(Site& site, const Request& request, const Peer& peer,
                                          const Respond& respond, Clock::time_point now);

// A Host's name without its port: "name", "name:port", "1.2.3.4:port",
// "[::1]:port"; nullopt when it is none of them.
struct HostName {
  std::string_view name;
  bool address = false;  // an IP address, not a name
};

std::optional<HostName> SplitHost(std::string_view host) {
  std::string_view name = host;
  std::string_view port;
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    name = host.substr(1, close - 1);
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
    if (!rest.empty()) port = rest.substr(1);
  } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    port = host.substr(colon + 1);
  }
  if (!port.empty() && !ParseUnsigned(port, 65535)) return std::nullopt;
  boost::system::error_code error;
  if (host.starts_with('[')) {
    boost::asio::ip::make_address_v6(std::string(name), error);
    if (error) return std::nullopt;
    return HostName{name, true};
  }
  boost::asio::ip::make_address_v4(std::string(name), error);
  if (!error) return HostName{name, true};
  if (!IsHostName(name)) return std::nullopt;
  // "hall.example." is the name "hall.example".
  if (name.ends_with('.')) name.remove_suffix(1);
  return HostName{name, false};
}

// The host of an "http://HOST[:PORT]/..." address; empty for none.
std::string_view HostOfUrl(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view authority = url.substr(scheme + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  authority = authority.substr(authority.rfind('@') + 1);
  const auto host = SplitHost(authority);
  return host ? host->name : std::string_view{};
}

bool ServesName(const Site& site, std::string_view name) {
  const auto same = [name](std::string_view served) {
    if (served.ends_with('.')) served.remove_suffix(1);
    return boost::beast::iequals(name, served);
  };
  return same("localhost") || same(HostOfUrl(site.join_url)) ||
         std::any_of(site.hosts.begin(), site.hosts.end(), same);
}

// A Host fit to be said back: visible ASCII, and not too long.
bool IsShowable(std::string_view text) {
  return !text.empty() && text.size() <= 255 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// "application/json", its parameters (a charset) allowed.
bool IsJsonType(std::string_view type) {
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  return boost::beast::iequals(type, "application/json");
}

// What the gate refuses before any route sees the request; nullopt when
// the request passes. A request without Host (HTTP/1.0's) has no name to
// be misdirected by: a browser always sends one.
std::optional<Response> Refusal(const Site& site, const Request& request) {
  if (request.version() != 10 && request.version() != 11) {
    return ErrorResponse(http::status::http_version_not_supported, "HTTP/1.1 or HTTP/1.0 only", 11,
                         false);
  }
  if (request.count(http::field::host) > 1) {
    return Error(http::status::bad_request, "a request has one Host", request);
  }
  const std::string_view host = request[http::field::host];
  if (request.find(http::field::host) != request.end()) {
    const auto name = SplitHost(host);
    if (!name || (!name->address && !ServesName(site, name->name))) {
      return Error(http::status::misdirected_request,
                   "this room does not serve " +
                       (IsShowable(host) ? std::string(host) : std::string("this Host")),
                   request);
    }
  }
  if (request.method() != http::verb::post) return std::nullopt;
  const auto origin = request.find(http::field::origin);
  if (origin != request.end() &&
      !boost::beast::iequals(origin->value(), "http://" + std::string(host))) {
    return Error(http::status::forbidden, "this room takes a POST from its own pages only",
                 request);
  }
  if (!IsJsonType(request[http::field::content_type])) {
    return Error(http::status::unsupported_media_type, "a request's body is application/json",
                 request);
  }
  return std::nullopt;
}

}  // namespace

void LimitParser(http::request_parser<http::string_body>& parser) {
  parser.header_limit(kHeaderLimit);
  parser.body_limit(kBodyLimit);
}

std::optional<Response> ReadErrorResponse(boost::beast::error_code error) {
  if (error == http::error::body_limit) {
    return ErrorResponse(http::status::payload_too_large, "a request body is 4 KB at most", 11,
                         false);
  }
  if (error == http::error::header_limit || error == http::error::buffer_overflow) {
    return ErrorResponse(http::status::request_header_fields_too_large,
                         "request headers are 8 KB at most", 11, false);
  }
  // The parser takes HTTP/1.0 and 1.1 alone: any other version (HTTP/2.0's
  // preface, HTTP/1.2) stops it at the request line.
  if (error == http::error::bad_version) {
    return ErrorResponse(http::status::http_version_not_supported, "HTTP/1.1 or HTTP/1.0 only", 11,
                         false);
  }
  // A client that closed between requests is owed nothing; nor is one that
  // went, or ran out of time.
  if (error == http::error::end_of_stream ||
      &error.category() != &http::make_error_code(http::error::bad_target).category()) {
    return std::nullopt;
  }
  return ErrorResponse(http::status::bad_request, "not an HTTP request", 11, false);
}

Response ErrorResponse(http::status status, std::string_view text, unsigned version,
                       bool keep_alive) {
  Response response{status, version};
  response.set(http::field::content_type, "application/json");
  response.set(http::field::cache_control, "no-store");
  response.set("X-Content-Type-Options", "nosniff");
  response.keep_alive(keep_alive);
  response.body() = json{{"error", text}}.dump();
  response.prepare_payload();
  return response;
}

std::optional<StreamRequest> Route(Site& site, const Request& request, const Peer& peer,
                                   const Respond& respond, Clock::time_point now) {
  const Respond answer = ForMethod(request, respond);
  if (auto refusal = Refusal(site, request)) {
    answer(std::move(*refusal));
    return std::nullopt;
  }
  return RouteRequest(site, request, peer, answer, now);
}

namespace {

std::optional<StreamRequest> RouteRequest(Site& site, const Request& request, const Peer& peer,
                                          const Respond& respond, Clock::time_point now) {
  Room& room = site.room;
  const std::string_view target = request.target();
  const auto segments = Segments(target);
  const std::string_view path = target.substr(0, target.find('?'));

  if (const auto page = FindPage(path)) {
    if (!IsMethod(request, http::verb::get, respond, "GET")) return std::nullopt;
    Response response =
        Reply(http::status::ok, page->content_type, std::string(page->bytes), request);
    response.set(http::field::cache_control, "no-cache");
    response.set("Content-Security-Policy",
                 "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'");
    respond(std::move(response));
    return std::nullopt;
  }
  if (path == "/join.svg") {
    if (!IsMethod(request, http::verb::get, respond, "GET")) return std::nullopt;
    const std::string url = site.join_url.empty() ? JoinUrlOf(request) : site.join_url;
    const auto svg = url.empty() ? std::nullopt : QrSvg(url);
    if (!svg)
      respond(Error(http::status::bad_request, "no address to join", request));
    else
      respond(Reply(http::status::ok, "image/svg+xml", *svg, request));
    return std::nullopt;
  }
  if (segments.size() == 1 && segments[0] == "events") {
    if (!IsMethod(request, http::verb::get, respond, "GET")) return std::nullopt;
    return StreamRequest{{}, LastEventId(request)};
  }

  const bool ready = room.Log().Facts() != nullptr;
  const auto not_ready = [&] {
    respond(Error(http::status::service_unavailable, "the game has not started", request));
  };

  if (segments.size() == 1 && segments[0] == "cards") {
    if (!IsMethod(request, http::verb::post, respond, "POST")) return std::nullopt;
    if (!ready) return not_ready(), std::nullopt;
    DealCard(room, request, peer, respond, now);
    return std::nullopt;
  }
  if (segments.size() >= 2 && segments.size() <= 3 && segments[0] == "cards" &&
      (segments.size() == 2 || segments[2] == "events")) {
    if (!IsMethod(request, http::verb::get, respond, "GET")) return std::nullopt;
    const auto serial = room.Tokens().Find(segments[1]);
    if (!serial) {
      respond(Error(http::status::not_found, "no card has this token", request));
      return std::nullopt;
    }
    if (segments.size() == 3) return StreamRequest{ClaimBook::Key(*serial), LastEventId(request)};
    if (!ready) return not_ready(), std::nullopt;
    ShowCard(room, *serial, "token", request, respond, now);
    return std::nullopt;
  }
  if (segments.size() == 2 && segments[0] == "printed") {
    if (!IsMethod(request, http::verb::get, respond, "GET")) return std::nullopt;
    if (!IsSerial(segments[1])) {
      respond(Error(http::status::not_found, "no card has this serial", request));
      return std::nullopt;
    }
    if (room.Tokens().IsDealt(segments[1])) {
      respond(DealtSerial(request));
      return std::nullopt;
    }
    if (!ready) return not_ready(), std::nullopt;
    const std::string serial(segments[1]);
    if (room.InPlay(serial) == Room::Printed::kNo) {
      respond(Error(http::status::not_found, "no card " + serial + " is in play", request));
      return std::nullopt;
    }
    ShowCard(room, serial, "serial", request, respond, now);
    return std::nullopt;
  }
  if (segments.size() == 1 && segments[0] == "claims") {
    if (!IsMethod(request, http::verb::post, respond, "POST")) return std::nullopt;
    if (!ready) return not_ready(), std::nullopt;
    ClaimRequest(room, request, peer, respond, now);
    return std::nullopt;
  }
  if (request.method() != http::verb::get && request.method() != http::verb::post) {
    IsMethod(request, http::verb::get, respond, "GET, POST");
    return std::nullopt;
  }
  respond(Error(http::status::not_found, "nothing here", request));
  return std::nullopt;
}

}  // namespace

}  // namespace tallumo::room
