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

  // The answer to `method target`, when it came at once.
  std::optional<Response> Ask(http::verb method, const std::string& target,
                              const std::string& body = "",
                              const std::string& type = "application/json") {
    Request request{method, target, 11};
    if (!body.empty()) request.set(http::field::content_type, type);
    request.body() = body;
    request.prepare_payload();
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

}  // namespace
}  // namespace tallumo::room
