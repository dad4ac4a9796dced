// The room's answers without a socket: each route called on a parsed
// request, the caller's side played by answering the questions the room
// sends, and the clock moved by hand.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/claim_code.h"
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

  // The game, and its printed cards in play: 17 claimed with its code, 18
  // in the hall only.
  void Start(bool cards_told = true) {
    room.OnLinkLine(R"({"type":"game","kind":75,"draw":"typed","size":2})");
    room.OnLinkLine(
        R"({"type":"stage","id":1,"stage":0,"pattern":"line","masks":[[[0,0],[1,0]]]})");
    if (cards_told) TellCards(true);
  }

  void TellCards(bool last) {
    room.OnLinkLine(json{
        {"type", "in-play"},
        {"cards", {{{"serial", "0017"}, {"code", ClaimCodeDigest(kCode)}}, {{"serial", "18"}}}},
        {"last", last}}.dump());
  }

  static constexpr std::string_view kCode = "K7Q2PX";
  static std::string ClaimOf(std::string_view serial, std::string_view code = kCode) {
    return json{{"serial", serial}, {"code", code}}.dump();
  }

  // The answer to `method target`, when it came at once. A POST is JSON, as
  // the pages send it: "{}" when it says nothing.
  std::optional<Response> Ask(http::verb method, const std::string& target,
                              const std::string& body = "",
                              const std::string& type = "application/json",
                              const std::string& cookie = "") {
    Request request{method, target, 11};
    const bool post = method == http::verb::post;
    if (!body.empty() || post) request.set(http::field::content_type, type);
    if (!cookie.empty()) request.set(http::field::cookie, cookie);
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
  Ask(http::verb::post, "/claims", ClaimOf("17"));
  ASSERT_EQ(to_caller.back(),
            json({{"type", "claim"}, {"q", 1}, {"serial", "17"}, {"by", "code"}}));
  Answer({{"serial", "0017"}, {"verdict", "not-yet"}, {"text", "not yet — needs 2"}});
  EXPECT_EQ(Body(*answer)["text"], "not yet — needs 2");
  const auto again = Ask(http::verb::post, "/claims", ClaimOf("0017", "k7q2px"));
  ASSERT_TRUE(again);
  EXPECT_EQ(Body(*again)["text"], "already claimed at this ball");
  EXPECT_EQ(to_caller.size(), 1U);
  room.OnLinkLine(R"({"type":"call","id":2,"ball":2})");
  EXPECT_FALSE(Ask(http::verb::post, "/claims", ClaimOf("17")));
  EXPECT_EQ(to_caller.size(), 2U);
  // A claim the caller did not judge in time may be made again at once.
  room.ExpireQuestions(now + Room::kAnswerWait);
  EXPECT_EQ(answer->result(), http::status::gateway_timeout);
  EXPECT_FALSE(Ask(http::verb::post, "/claims", ClaimOf("17")));
  EXPECT_EQ(to_caller.size(), 3U);
}

// A claim the caller refused (its game file could not be written) gets
// the caller's words, and may be made again at once.
TEST_F(RoomRoutes, AClaimTheCallerRefusedSaysWhyAndMayBeMadeAgain) {
  Start();
  Ask(http::verb::post, "/claims", ClaimOf("17"));
  Answer({{"error", "Cannot write the game file g.txt: No space left on device."}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->result(), http::status::service_unavailable);
  EXPECT_EQ(Body(*answer)["error"], "Cannot write the game file g.txt: No space left on device.");
  EXPECT_FALSE(Ask(http::verb::post, "/claims", ClaimOf("17")));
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

TEST_F(RoomRoutes, APhoneIsDealtItsShareByAddressAndByBrowser) {
  Start();
  room.SetCardsPerPhone(2);
  // The first deal sets the browser's id; the next ones carry it.
  Ask(http::verb::post, "/cards", "{}");
  Answer({{"serial", "r1"}, {"cells", {{1, 16}, {2, 0}}}});
  ASSERT_EQ(answer->result(), http::status::created);
  const std::string set = std::string((*answer)[http::field::set_cookie]);
  for (const char* part : {"tallumo-phone=", "; Path=/", "; HttpOnly", "; SameSite=Strict"}) {
    EXPECT_NE(set.find(part), std::string::npos) << set;
  }
  const std::string cookie = set.substr(0, set.find(';'));
  EXPECT_FALSE(Ask(http::verb::post, "/cards", "{}", "application/json", "other=1; " + cookie));
  Answer({{"serial", "r2"}, {"cells", {{1, 16}, {2, 0}}}});
  ASSERT_EQ(answer->result(), http::status::created);
  EXPECT_TRUE((*answer)[http::field::set_cookie].empty());  // it has one
  const std::size_t asked = to_caller.size();
  // Over the share: from its address with any cookie, and with its cookie
  // from any address; no question.
  const auto full = Ask(http::verb::post, "/cards", "{}", "application/json", cookie);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->result(), http::status::too_many_requests);
  EXPECT_EQ(Body(*full)["error"], "This phone has its 2 cards");
  EXPECT_EQ(Ask(http::verb::post, "/cards", "{}")->result(), http::status::too_many_requests);
  peer.address = "127.0.0.2";
  EXPECT_EQ(Ask(http::verb::post, "/cards", "{}", "application/json", cookie)->result(),
            http::status::too_many_requests);
  EXPECT_EQ(to_caller.size(), asked);
  // Another phone is dealt; and a new game deals everyone again.
  EXPECT_FALSE(Ask(http::verb::post, "/cards", "{}"));
  peer.address = "127.0.0.1";
  room.OnLinkLine(R"({"type":"game","kind":75,"draw":"typed","size":2,)"
                  R"("game":{"number":2,"id":"second"}})");
  now += PhoneShares::kDealEvery * 2;
  EXPECT_FALSE(Ask(http::verb::post, "/cards", "{}", "application/json", cookie));
}

TEST_F(RoomRoutes, DealsAreRatedAndTheCallersRefusalsSayWhy) {
  Start();
  struct Case {
    json answer;
    http::status status;
  };
  const std::vector<Case> cases = {
      {{{"error", "Dealing is closed"}, {"reason", "closed"}}, http::status::forbidden},
      {{{"error", "All 2000 cards are dealt"}, {"reason", "full"}},
       http::status::too_many_requests},
      {{{"error", "The game file cannot be written"}}, http::status::service_unavailable},
      {json::object(), http::status::service_unavailable},
  };
  for (const auto& c : cases) {
    Ask(http::verb::post, "/cards", "{}");
    Answer(c.answer);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result(), c.status) << c.answer.dump();
    EXPECT_TRUE(Body(*answer)["error"].is_string());
    if (c.answer.contains("error")) {
      EXPECT_EQ(Body(*answer)["error"], c.answer["error"]);
    }
  }
  // Refused deals gave their share back, but the burst is spent: the next
  // waits its turn, unasked.
  const std::size_t asked = to_caller.size();
  EXPECT_EQ(Ask(http::verb::post, "/cards", "{}")->result(), http::status::too_many_requests);
  EXPECT_EQ(to_caller.size(), asked);
  now += PhoneShares::kDealEvery;
  EXPECT_FALSE(Ask(http::verb::post, "/cards", "{}"));
  EXPECT_EQ(to_caller.back()["type"], "deal");
}

// The caller answers in order, but a card dealt while a question about its
// serial waited must not show, nor be claimed, by that serial.
TEST_F(RoomRoutes, ACardDealtWhileItsSerialWasAskedShowsByItsTokenOnly) {
  Start(false);  // no set yet: the serial is asked of the caller
  Ask(http::verb::get, "/printed/P7K2QX9M");
  const json card_question = to_caller.back();
  EXPECT_EQ(card_question["by"], "serial");
  std::optional<Response> shown;
  std::swap(shown, answer);
  Ask(http::verb::post, "/cards", "{}");
  Answer({{"serial", "P7K2QX9M"}, {"cells", {{1, 16}, {2, 0}}}});
  ASSERT_EQ(answer->result(), http::status::created);
  answer.reset();
  room.OnLinkLine(json{{"type", "answer"},
                       {"q", card_question["q"]},
                       {"serial", "P7K2QX9M"},
                       {"cells", {{1, 16}, {2, 0}}}}
                      .dump());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->result(), http::status::forbidden);
  EXPECT_FALSE(Body(*answer).contains("cells"));
  // The caller's own word is taken too.
  Ask(http::verb::get, "/printed/P2222222");
  Answer({{"error", "a card dealt to a phone opens by its own link only"}, {"dealt", true}});
  EXPECT_EQ(answer->result(), http::status::forbidden);
  EXPECT_TRUE(Body(*answer)["dealt"]);
}

TEST_F(RoomRoutes, AClaimByCodeOfACardDealtMeanwhileIsRefused) {
  Start(false);
  room.OnLinkLine(json{
      {"type", "in-play"},
      {"cards",
       {{{"serial", "P3333333"}, {"code", ClaimCodeDigest(kCode)}},
        {{"serial", "17"}, {"code", ClaimCodeDigest(kCode)}}}},
      {"last", true}}.dump());
  Ask(http::verb::post, "/claims", ClaimOf("P3333333"));
  const json claim_question = to_caller.back();
  EXPECT_EQ(claim_question["by"], "code");
  Ask(http::verb::post, "/cards", "{}");
  Answer({{"serial", "P3333333"}, {"cells", {{1, 16}, {2, 0}}}});
  answer.reset();
  room.OnLinkLine(json{{"type", "answer"},
                       {"q", claim_question["q"]},
                       {"serial", "P3333333"},
                       {"verdict", "bingo"},
                       {"text", "bingo at ball 2"}}
                      .dump());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->result(), http::status::forbidden);
  EXPECT_TRUE(room.Claims().Verdicts("P3333333").empty());
  // The caller's refusal of a claim not its asker's is a 403 too.
  Ask(http::verb::post, "/claims", ClaimOf("17"));
  Answer({{"error", "this card is not yours to claim"}, {"reason", "not-yours"}});
  EXPECT_EQ(answer->result(), http::status::forbidden);
  EXPECT_EQ(Body(*answer)["error"], "this card is not yours to claim");
}

TEST_F(RoomRoutes, OnceTheCardsInPlayAreToldTheRoomAnswersForTheRestItself) {
  Start(false);
  TellCards(false);
  // Not whole yet: asked as before.
  Ask(http::verb::get, "/printed/99");
  EXPECT_EQ(to_caller.back()["serial"], "99");
  Answer({{"cells", nullptr}});
  EXPECT_EQ(answer->result(), http::status::not_found);
  // A claim by code waits for the codes: none can be checked yet.
  const std::size_t before = to_caller.size();
  const auto early = Ask(http::verb::post, "/claims", ClaimOf("17"));
  ASSERT_TRUE(early);
  EXPECT_EQ(early->result(), http::status::service_unavailable);
  EXPECT_EQ((*early)[http::field::retry_after], "1");
  EXPECT_EQ(to_caller.size(), before);
  room.OnLinkLine(R"({"type":"in-play","cards":[],"last":true})");
  const std::size_t asked = to_caller.size();
  const auto shown = Ask(http::verb::get, "/printed/99");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->result(), http::status::not_found);
  EXPECT_EQ(Body(*shown)["error"], "no card 99 is in play");
  for (int i = 0; i < 3; ++i) {
    const auto claimed = Ask(http::verb::post, "/claims", ClaimOf("99"));
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->result(), http::status::not_found);
    EXPECT_EQ(Body(*claimed)["verdict"], "not-in-play");
    EXPECT_EQ(Body(*claimed)["serial"], "99");
  }
  EXPECT_EQ(to_caller.size(), asked);
  // The count goes to the caller with the players', once while it stays.
  room.CountPlayers(0);
  ASSERT_EQ(to_caller.size(), asked + 1);
  EXPECT_EQ(to_caller.back(), json({{"type", "refused-claims"}, {"count", 3}}));
  room.CountPlayers(0);
  EXPECT_EQ(to_caller.size(), asked + 1);
  // A card in the set is asked for.
  Ask(http::verb::get, "/printed/17");
  EXPECT_EQ(to_caller.back()["type"], "card");
  // A new game forgets the set: its cards are asked of the caller again.
  room.OnLinkLine(R"({"type":"game","kind":75,"draw":"typed","size":2,)"
                  R"("game":{"number":2,"id":"second"}})");
  Ask(http::verb::get, "/printed/99");
  EXPECT_EQ(to_caller.back()["serial"], "99");
}

TEST_F(RoomRoutes, APrintedCardIsClaimedWithItsCodeAndAWrongOneOpensNothing) {
  Start();
  struct Case {
    std::string body;
    http::status status;
    std::string text;
  };
  const std::string with_code = "this card is claimed with the code printed on it";
  const std::vector<Case> cases = {
      {R"({"serial":"17"})", http::status::forbidden, with_code},
      {ClaimOf("17", "K7Q2PY"), http::status::forbidden, with_code},
      {ClaimOf("17", ""), http::status::forbidden, with_code},
      {R"({"serial":"17","code":7})", http::status::forbidden, with_code},
      {ClaimOf("18"), http::status::forbidden, "claim this card in the hall"},
  };
  for (const auto& c : cases) {
    const auto refused = Ask(http::verb::post, "/claims", c.body);
    ASSERT_TRUE(refused) << c.body;
    EXPECT_EQ(refused->result(), c.status) << c.body;
    EXPECT_EQ(Body(*refused)["error"], c.text) << c.body;
  }
  EXPECT_TRUE(to_caller.empty());
  // The holder's claim, typed in lower case with spaces, is judged.
  Ask(http::verb::post, "/claims", ClaimOf("0017", " k7q2px "));
  ASSERT_FALSE(answer);
  EXPECT_EQ(to_caller.back()["by"], "code");
  Answer({{"serial", "0017"}, {"verdict", "not-yet"}, {"text", "not yet — needs 2"}});
  EXPECT_EQ(Body(*answer)["verdict"], "not-yet");
}

TEST_F(RoomRoutes, WrongCodesForACardAreRatedAndClaimsByAddress) {
  Start();
  // Wrong codes, from many addresses: ten are told so, then the card waits.
  int refused = 0;
  for (int i = 0; i < 12; ++i) {
    peer.address = "127.0.0." + std::to_string(i + 2);
    const auto wrong = Ask(http::verb::post, "/claims", ClaimOf("17", "222222"));
    if (wrong->result() == http::status::too_many_requests) ++refused;
  }
  EXPECT_EQ(refused, 2);
  // The right code waits its turn too: no right answer is told apart.
  EXPECT_EQ(Ask(http::verb::post, "/claims", ClaimOf("17"))->result(),
            http::status::too_many_requests);
  now += std::chrono::seconds(3);
  EXPECT_FALSE(Ask(http::verb::post, "/claims", ClaimOf("17")));
  EXPECT_EQ(to_caller.back()["type"], "claim");
  // One address's claims, whatever they claim.
  peer.address = "127.0.1.1";
  int rated = 0;
  for (int i = 0; i < 30; ++i) {
    const auto claimed = Ask(http::verb::post, "/claims", ClaimOf("99"));
    if (claimed && claimed->result() == http::status::too_many_requests) ++rated;
  }
  EXPECT_EQ(rated, 20);
}

TEST_F(RoomRoutes, QuestionPlacesFullIsTryAgainAndNoAnswerInTimeIsATimeout) {
  Start();
  for (std::size_t i = 0; i < Room::kMostWaiting; ++i)
    ASSERT_FALSE(Ask(http::verb::get, "/printed/17"));
  const auto busy = Ask(http::verb::get, "/printed/17");
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->result(), http::status::service_unavailable);
  EXPECT_EQ((*busy)[http::field::retry_after], "1");
  EXPECT_EQ(Body(*busy)["error"], "the room is busy: try again");
  room.ExpireQuestions(now + Room::kAnswerWait);
  const auto timed_out = Ask(http::verb::get, "/printed/17");
  EXPECT_FALSE(timed_out);  // places free again
  room.ExpireQuestions(now + Room::kAnswerWait * 2);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->result(), http::status::gateway_timeout);
  EXPECT_TRUE((*answer)[http::field::retry_after].empty());
}

TEST_F(RoomRoutes, AWinnersEventWithABadEntryKeepsTheOthersAndTellsTheCaller) {
  Start();
  room.OnLinkLine(R"({"type":"winners","id":2,"stage":0,"winners":[)"
                  R"({"serial":"0017","call":1,"ball":1},{"serial":"a/b","call":1,"ball":1}]})");
  const json winners = room.Log().StateData()["winners"];
  ASSERT_EQ(winners.size(), 1U);
  EXPECT_EQ(winners[0]["serial"], "0017");
  ASSERT_EQ(to_caller.size(), 1U);
  EXPECT_EQ(to_caller.back()["type"], "error");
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
      {http::verb::get, "127.0.0.2:8080", "", "", 200},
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
  int phone = 0;
  for (const Case& one : cases) {
    // Each deal from a phone of its own, so that no share of cards is what refuses it.
    peer.address = "127.0.2." + std::to_string(++phone);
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
