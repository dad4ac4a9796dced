#pragma once

// What the room answers each request: one function from a parsed request
// to its answer, with no socket, so that tests and fuzzing call it as the
// server does.
//
//   GET  /  /board  and their scripts and style    the pages
//   GET  /join.svg                                 the join address as a QR code
//   GET  /events                                   the game's event stream
//   POST /cards                                    deals a card to this phone
//   GET  /cards/TOKEN                              that card
//   GET  /cards/TOKEN/events                       the stream with its verdicts
//   GET  /printed/SERIAL                           a printed card in play
//   POST /claims  {"token"} or {"serial"}          Bingo!: the verdict

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/beast/http.hpp>

#include "room/room.h"

namespace tallumo::room {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// The start of an event stream: which card's verdicts it adds (its key,
// empty for none), and the id its client has seen (Last-Event-ID).
struct StreamRequest {
  std::string card_key;
  std::optional<std::int64_t> after;
};

using Respond = std::function<void(Response)>;

// Who sent a request: the client's address as text ("127.0.0.1", "::1"),
// by which the room holds each client to its share.
struct Peer {
  std::string address;
};

// What a request may hold: the parser stops at these, and the answer is
// 431 or 413.
inline constexpr std::size_t kHeaderLimit = std::size_t{8} * 1024;
inline constexpr std::size_t kBodyLimit = std::size_t{4} * 1024;

// A parser for one request, held to the limits.
void LimitParser(http::request_parser<http::string_body>& parser);

// The answer to a request the parser refused (431, 413, 505 or 400; the
// connection then closes), or nullopt when there is none to give: the
// client went, or its time ran out.
std::optional<Response> ReadErrorResponse(boost::beast::error_code error);

struct Site {
  Room& room;
  std::string join_url;  // the address in the board's QR code; empty: from Host
  // The Host names answered beside any IP address, "localhost" and the join
  // address's host (--host); a request for another name is 421.
  std::vector<std::string> hosts{};
};

// Answers `request` through `respond`, now or once the caller has answered
// the room's question, exactly once; or gives the stream to start instead.
// A request first passes the gate: HTTP/1.0 or 1.1 (else 505), a Host the
// room serves (else 421: a page of another site reaching the room through
// DNS rebinding names its own), and for a POST no Origin but the room's
// own (else 403) and a JSON body (else 415): what another site's page can
// send without the room's leave is neither.
std::optional<StreamRequest> Route(Site& site, const Request& request, const Peer& peer,
                                   const Respond& respond, Clock::time_point now);

// An error answer: {"error": TEXT}.
Response ErrorResponse(http::status status, std::string_view text, unsigned version,
                       bool keep_alive);

}  // namespace tallumo::room
