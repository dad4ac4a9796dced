#pragma once

// The game as the players' screens see it: the caller's events in order
// (the night's, each later game starting with its "state" frame),
// each kept once as the Server-Sent Events frame every client is sent (one
// shared buffer an event, however many clients), and the whole game so far
// as one "state" frame for a client that comes in fresh.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "room/core/link_codec.h"

namespace tallumo::room {

using Frame = std::shared_ptr<const std::string>;

// "id: ID\nevent: TYPE\ndata: JSON\n\n"; no id line for a negative id.
Frame MakeFrame(std::int64_t id, std::string_view type, const nlohmann::json& data);

class GameLog {
 public:
  // A game holds at most this many events (a 90-ball game needs a few
  // hundred); the caller is told when it sends more.
  static constexpr std::size_t kMaxEvents = 100000;

  // The game's facts; the same facts again (a caller starting a room
  // anew) change nothing. Another game's, a later one of the night, starts
  // it: its "state" frame is the next event, so that every stream starts
  // the new game afresh. Gives the problem, or nullopt; `new_game` says
  // whether a game after another one began.
  std::optional<std::string> SetFacts(const GameFacts& facts, bool* new_game = nullptr);
  const GameFacts* Facts() const { return has_facts_ ? &facts_ : nullptr; }
  // Whether the events after `id` are the current game's: a stream
  // resumed with the id of another game starts from the state instead.
  bool InThisGame(std::int64_t id) const;

  // Applies the caller's next event: its id above every one before, and a
  // move the game allows (a ball not called yet, the last ball taken back,
  // nothing after the end). Gives the problem, or nullopt.
  std::optional<std::string> Apply(const GameEvent& event);

  std::int64_t LastId() const { return events_.empty() ? 0 : ids_.back(); }
  // The id of the call or undo that made the calls what they are (0 before
  // the first): a claim counts once a card at each.
  std::int64_t BallMark() const { return ball_mark_; }
  const std::vector<int>& Calls() const { return calls_; }
  bool Ended() const { return ended_; }

  // The events in order, and where the events after `id` begin.
  std::size_t Size() const { return events_.size(); }
  const Frame& At(std::size_t index) const { return events_[index]; }
  std::int64_t IdAt(std::size_t index) const { return ids_[index]; }
  std::size_t FirstAfter(std::int64_t id) const;

  // The whole game so far as a "state" event with the last event's id.
  nlohmann::json StateData() const;
  const Frame& StateFrame();

 private:
  std::optional<std::string> Check(const GameEvent& event) const;
  // The ids of the current game: above this, and below it + kIdsAGame.
  std::int64_t GameBase() const { return std::int64_t{facts_.number - 1} * kIdsAGame; }
  nlohmann::json GameJson() const;

  bool has_facts_ = false;
  GameFacts facts_;
  std::vector<Frame> events_;
  std::vector<std::int64_t> ids_;
  std::size_t game_events_ = 0;  // of the current game
  std::vector<int> calls_;
  nlohmann::json stage_;  // null before the first stage
  nlohmann::json winners_ = nlohmann::json::array();
  bool ended_ = false;
  nlohmann::json seed_;
  std::int64_t ball_mark_ = 0;
  Frame state_;  // rebuilt after a change, when asked for
};

}  // namespace tallumo::room
