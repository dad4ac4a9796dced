// The room's answers without a socket: each route called on a parsed
// request, the caller's side played by answering the questions the room
// sends, and the clock moved by hand.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "room/routes.h"
#include "tests/temp_dir.h"

namespace tallumo::room {
namespace {

using nlohmann::json;

class RoomRoutes : public ::testing::Test {
 protected:
  RoomRoutes()
      : room(dir.File("state"),
             {[this](const std::string& line) { to_caller.push_back(json::parse(line)); }, [] {},
              [](const std::string&, const Frame&) {}}) {}

  void Start() {
    room.OnLinkLine(R"({"type":"game","kind":75,"draw":"typed","size":2})");
    room.OnLinkLine(
        R"({"type":"stage","id":1,"stage":0,"pattern":"line","masks":[[[0,0],[1,0]]]})");
  }

  // The answer to `method target`, when it came at once. A POST is JSON, as
  // the pages send it: "{}" when it says nothing.
  std::optional<Response> Ask(http::verb method, const std::string& target,
                              const std::string& body = "",
                              const std::string& type = "application/json") {
    Request request{method, target, 11};
    const bool post = method == http::verb::post;
    if (!body.empty() || post) request.set(http::field::content_type, type);
    request.body() = body.empty() && post ? "{}" : body;
    request.prepare_payload();
    return Send(request);
  }

  std::optional<Response> Send(const Request& request) {
    answer.reset();
    stream = Route(
        site, request, peer, [this](Response response) { answer = std::move(response); }, now);
    return answer;
  }

  void Answer(const json& fields) {
    json line = fields;
    line["type"] = "answer";
    line["q"] = to_caller.back()["q"];
    room.OnLinkLine(line.dump());
  }

  static json Body(const Response& response) { return json::parse(response.body()); }

  tallumo::testing::TempDir dir;
  std::vector<json> to_caller;
  Room room;
  Site site{room, "http://hall.example/"};
  Peer peer{"127.0.0.1"};
  Clock::time_point now = Clock::now();
  std::optional<Response> answer;
  std::optional<StreamRequest> stream;
};

TEST_F(RoomRoutes, CardRoutesWaitForTheGameAndMethodsAreHeldToTheirs) {
  EXPECT_EQ(Ask(http::verb::post, "/cards")->result(), http::status::service_unavailable);
  Start();
  const auto wrong = Ask(http::verb::delete_, "/claims");
  EXPECT_EQ(wrong->result(), http::status::method_not_allowed);
  EXPECT_EQ((*wrong)[http::field::allow], "POST");
  EXPECT_TRUE(Body(*wrong).contains("error"));
  EXPECT_TRUE(to_caller.empty());
}

TEST_F(RoomRoutes, ADealIsAnsweredOnceTheCallerDealsAndItsCardIsKept) {
  Start();
  EXPECT_FALSE(Ask(http::verb::post, "/cards"));
  ASSERT_EQ(to_caller.back()["type"], "deal");
  Answer({{"serial", "r1"}, {"cells", {{1, 16}, {2, 0}}}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->result(), http::status::created);
  const json card = Body(*answer);
  const std::size_t asked = to_caller.size();
  // The card again by its token: known, so the caller is not asked.
  const auto again = Ask(http::verb::get, "/cards/" + card["token"].get<std::string>());
  ASSERT_TRUE(again);
  EXPECT_EQ(Body(*again)["cells"], card["cells"]);
  EXPECT_EQ(to_caller.size(), asked);
  // Its stream: the card's own.
  Ask(http::verb::get, "/cards/" + card["token"].get<std::string>() + "/events");
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->card_key, "r1");
}

TEST_F(RoomRoutes, ACallersBadAnswerOrNoneIsAnErrorNotACard) {
  Start();
  Ask(http::verb::post, "/cards");
  Answer({{"serial", "r1"}, {"cells", {{1, 16}, {2}}}});  // a short row
  EXPECT_EQ(answer->result(), http::status::service_unavailable);
  Ask(http::verb::get, "/printed/17");
  Answer({{"serial", "17"}, {"cells", {{1, 99}, {2, 0}}}});  // no ball of the kind
  EXPECT_EQ(answer->result(), http::status::not_found);
  Ask(http::verb::get, "/printed/17");
  room.ExpireQuestions(now + Room::kAnswerWait - std::chrono::milliseconds(1));
  EXPECT_FALSE(answer);
  room.ExpireQuestions(now + Room::kAnswerWait);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->result(), http::status::gateway_timeout);
}

TEST_F(RoomRoutes, AClaimAgainAtTheSameBallIsNotAskedAndANewBallCountsAgain) {
  Start();
  Ask(http::verb::post, "/claims", R"({"serial":"17"})");
  ASSERT_EQ(to_caller.back(), json({{"type", "claim"}, {"q", 1}, {"serial", "17"}}));
  Answer({{"serial", "0017"}, {"verdict", "not-yet"}, {"text", "not yet — needs 2"}});
  EXPECT_EQ(Body(*answer)["text"], "not yet — needs 2");
  const auto again = Ask(http::verb::post, "/claims", R"({"serial":"0017"})");
  ASSERT_TRUE(again);
  EXPECT_EQ(Body(*again)["text"], "already claimed at this ball");
  EXPECT_EQ(to_caller.size(), 1U);
  room.OnLinkLine(R"({"type":"call","id":2,"ball":2})");
  EXPECT_FALSE(Ask(http::verb::post, "/claims", R"({"serial":"17"})"));
  EXPECT_EQ(to_caller.size(), 2U);
  // A claim the caller did not judge in time may be made again at once.
  room.ExpireQuestions(now + Room::kAnswerWait);
  EXPECT_EQ(answer->result(), http::status::gateway_timeout);
  EXPECT_FALSE(Ask(http::verb::post, "/claims", R"({"serial":"17"})"));
  EXPECT_EQ(to_caller.size(), 3U);
}

// A claim the caller refused (its game file could not be written) gets
// the caller's words, and may be made again at once.
TEST_F(RoomRoutes, AClaimTheCallerRefusedSaysWhyAndMayBeMadeAgain) {
  Start();
  Ask(http::verb::post, "/claims", R"({"serial":"17"})");
  Answer({{"error", "Cannot write the game file g.txt: No space left on device."}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->result(), http::status::service_unavailable);
  EXPECT_EQ(Body(*answer)["error"], "Cannot write the game file g.txt: No space left on device.");
  EXPECT_FALSE(Ask(http::verb::post, "/claims", R"({"serial":"17"})"));
  EXPECT_EQ(to_caller.size(), 2U);
}

TEST_F(RoomRoutes, StreamsResumeFromTheirHeaderOrTheirQuery) {
  Request request{http::verb::get, "/events", 11};
  request.set("Last-Event-ID", "12");
  Route(
      site, request, peer, [](const Response&) { FAIL(); }, now);
  EXPECT_EQ(Ask(http::verb::get, "/events?after=7"), std::nullopt);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->after, 7);
  Ask(http::verb::get, "/events?after=x");
  EXPECT_EQ(stream->after, std::nullopt);
  const auto qr = Ask(http::verb::get, "/join.svg");
  EXPECT_NE(qr->body().find("<svg"), std::string::npos);
}

// The gate, before any route: the Host names the room serves, and for a
// POST its own Origin and a JSON body; each case a GET of the join code
// (200 when it passes) or a POST of a deal (passed on: the caller is asked).
TEST_F(RoomRoutes, TheGateServesTheRoomsOwnNamesAndPostsOfItsOwnPages) {
  struct Case {
    http::verb method;
    std::string host;  // empty: none
    std::string origin;
    std::string type;
    unsigned expected;  // 0: passed on to the routes
  };
  const std::string json_type = "application/json";
  const std::vector<Case> cases = {
      {http::verb::get, "127.0.0.1", "", "", 200},
      {http::verb::get, "127.0.0.1:8080", "", "", 200},
      {http::verb::get, "192.168.1.20:8080", "", "", 200},
      {http::verb::get, "[::1]:8080", "", "", 200},
      {http::verb::get, "[fe80::1]", "", "", 200},
      {http::verb::get, "localhost", "", "", 200},
      {http::verb::get, "LocalHost.:8080", "", "", 200},
      {http::verb::get, "hall.example:8080", "", "", 200},             // the join URL's host
      {http::verb::get, "Bingo.lan", "", "", 200},                     // --host
      {http::verb::get, "", "", "", 200},                              // HTTP/1.0's: no name at all
      {http::verb::get, "127.0.0.1", "http://evil.example", "", 200},  // a GET changes nothing
      {http::verb::get, "evil.example", "", "", 421},
      {http::verb::get, "evil.example:8080", "", "", 421},
      {http::verb::get, "hall.example.evil.example", "", "", 421},
      {http::verb::get, "127.0.0.1.evil.example", "", "", 421},
      {http::verb::get, "localhost.evil.example:8080", "", "", 421},
      {http::verb::get, "::1", "", "", 421},
      {http::verb::get, "[::1", "", "", 421},
      {http::verb::get, "[evil.example]:8080", "", "", 421},
      {http::verb::get, "localhost:99999", "", "", 421},
      {http::verb::get, "localhost:80x", "", "", 421},
      {http::verb::post, "evil.example", "http://evil.example", json_type, 421},
      {http::verb::post, "127.0.0.1:8080", "", json_type, 0},
      {http::verb::post, "127.0.0.1:8080", "http://127.0.0.1:8080", json_type, 0},
      {http::verb::post, "bingo.lan:8080", "http://bingo.lan:8080", json_type, 0},
      {http::verb::post, "127.0.0.1:8080", "http://evil.example", json_type, 403},
      {http::verb::post, "127.0.0.1:8080", "null", json_type, 403},
      {http::verb::post, "127.0.0.1:8080", "http://127.0.0.1:8081", json_type, 403},
      {http::verb::post, "127.0.0.1:8080", "https://127.0.0.1:8080", json_type, 403},
      {http::verb::post, "127.0.0.1:8080", "http://127.0.0.1", json_type, 403},
      {http::verb::post, "", "http://127.0.0.1", json_type, 403},
      {http::verb::post, "127.0.0.1", "", "application/json; charset=utf-8", 0},
      {http::verb::post, "127.0.0.1", "", "Application/JSON", 0},
      {http::verb::post, "127.0.0.1", "", "", 415},
      {http::verb::post, "127.0.0.1", "", "text/plain", 415},
      {http::verb::post, "127.0.0.1", "", "text/plain; charset=application/json", 415},
      {http::verb::post, "127.0.0.1", "", "application/x-www-form-urlencoded", 415},
      {http::verb::post, "127.0.0.1", "", "multipart/form-data; boundary=x", 415},
      {http::verb::post, "127.0.0.1", "", "application/jsonp", 415},
  };
  site.hosts = {"bingo.lan"};
  Start();
  for (const Case& one : cases) {
    const std::string name = std::string(http::to_string(one.method)) + " Host '" + one.host +
                             "' Origin '" + one.origin + "' " + one.type;
    Request request{one.method, one.method == http::verb::get ? "/join.svg" : "/cards", 11};
    if (!one.host.empty()) request.set(http::field::host, one.host);
    if (!one.origin.empty()) request.set(http::field::origin, one.origin);
    if (!one.type.empty()) request.set(http::field::content_type, one.type);
    if (one.method == http::verb::post) request.body() = "{}";
    request.prepare_payload();
    const std::size_t asked = to_caller.size();
    const auto got = Send(request);
    if (one.expected == 0) {
      EXPECT_FALSE(got) << name;
      EXPECT_EQ(to_caller.size(), asked + 1) << name;
      continue;
    }
    ASSERT_TRUE(got) << name;
    EXPECT_EQ(got->result_int(), one.expected) << name;
    EXPECT_EQ(to_caller.size(), asked) << name;
    if (one.expected != 200) {
      EXPECT_TRUE(Body(*got).contains("error")) << name;
    }
  }
}

TEST_F(RoomRoutes, TheGateSaysWhatItRefusesAndOtherVersionsAre505) {
  Request foreign{http::verb::get, "/", 11};
  foreign.set(http::field::host, "evil.example:8080");
  const auto misdirected = Send(foreign);
  EXPECT_EQ(misdirected->result(), http::status::misdirected_request);
  EXPECT_EQ(Body(*misdirected)["error"], "this room does not serve evil.example:8080");
  // A Host not fit to be said back is not.
  foreign.set(http::field::host, "evil\x7f.example");
  EXPECT_EQ(Body(*Send(foreign))["error"], "this room does not serve this Host");
  // HEAD gets the refusal's header alone.
  foreign.method(http::verb::head);
  const auto head = Send(foreign);
  EXPECT_EQ(head->result(), http::status::misdirected_request);
  EXPECT_TRUE(head->body().empty());
  EXPECT_NE((*head)[http::field::content_length], "0");
  Request twice{http::verb::get, "/", 11};
  twice.insert(http::field::host, "127.0.0.1");
  twice.insert(http::field::host, "evil.example");
  EXPECT_EQ(Send(twice)->result(), http::status::bad_request);
  for (const unsigned version : {9U, 12U, 20U}) {
    const auto answer = Send(Request{http::verb::get, "/", version});
    EXPECT_EQ(answer->result(), http::status::http_version_not_supported) << version;
    EXPECT_EQ(answer->version(), 11U);
  }
}

}  // namespace
}  // namespace tallumo::room
