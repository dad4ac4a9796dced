#include "room/core/game_log.h"

#include <algorithm>

namespace tallumo::room {

using nlohmann::json;

Frame MakeFrame(std::int64_t id, std::string_view type, const json& data) {
  std::string frame;
  if (id >= 0) frame += "id: " + std::to_string(id) + '\n';
  frame += "event: ";
  frame += type;
  frame += "\ndata: ";
  frame += data.dump();
  frame += "\n\n";
  return std::make_shared<const std::string>(std::move(frame));
}

std::optional<std::string> GameLog::SetFacts(const GameFacts& given, bool* new_game) {
  if (new_game != nullptr) *new_game = false;
  GameFacts facts = given;
  if (facts.game_id.empty()) facts.game_id = facts.draw == "random" ? facts.commitment : "typed";
  if (has_facts_) {
    if (facts.game_id == facts_.game_id && facts.number == facts_.number) {
      if (facts.kind == facts_.kind && facts.draw == facts_.draw &&
          facts.commitment == facts_.commitment && facts.size == facts_.size) {
        return std::nullopt;
      }
      return "game: another game's facts under the same game";
    }
    if (facts.number <= facts_.number) {
      return "game: game " + std::to_string(facts.number) + " does not come after game " +
             std::to_string(facts_.number);
    }
  }
  const bool after_another = has_facts_;
  facts_ = facts;
  has_facts_ = true;
  calls_.clear();
  stage_ = nullptr;
  winners_ = json::array();
  ended_ = false;
  seed_ = nullptr;
  ball_mark_ = 0;
  game_events_ = 0;
  state_.reset();
  if (after_another) {
    // The new game's first frame, in the log like any event: a stream
    // reading on gets it in its turn, never a mix of the two games.
    events_.push_back(MakeFrame(GameBase(), "state", StateData()));
    ids_.push_back(GameBase());
    if (new_game != nullptr) *new_game = true;
  }
  return std::nullopt;
}

bool GameLog::InThisGame(std::int64_t id) const {
  return has_facts_ && id >= GameBase() && id < GameBase() + kIdsAGame;
}

json GameLog::GameJson() const { return {{"number", facts_.number}, {"id", facts_.game_id}}; }

std::optional<std::string> GameLog::Check(const GameEvent& event) const {
  if (event.id <= LastId()) {
    return event.type + ": id " + std::to_string(event.id) + " is not above the last, " +
           std::to_string(LastId());
  }
  if (!InThisGame(event.id) || event.id == GameBase()) {
    return event.type + ": id " + std::to_string(event.id) + " is not of game " +
           std::to_string(facts_.number);
  }
  if (game_events_ >= kMaxEvents) return event.type + ": the game holds too many events";
  if (ended_) return event.type + ": the game has ended";
  if (event.type == "call") {
    const int ball = event.data["ball"].get<int>();
    if (std::find(calls_.begin(), calls_.end(), ball) != calls_.end()) {
      return "call: ball " + std::to_string(ball) + " is called already";
    }
  } else if (event.type == "undo") {
    if (calls_.empty() || calls_.back() != event.data["ball"].get<int>()) {
      return "undo: only the last ball is taken back";
    }
  } else if (event.type == "end") {
    if ((facts_.draw == "random") == event.data["seed"].is_null()) {
      return "end: a random game ends with its seed, a typed one without";
    }
  }
  return std::nullopt;
}

std::optional<std::string> GameLog::Apply(const GameEvent& event) {
  if (auto problem = Check(event)) return problem;
  json data = event.data;
  if (has_facts_) data["game"] = GameJson();
  if (event.type == "call") {
    calls_.push_back(data["ball"].get<int>());
    data["count"] = calls_.size();
    ball_mark_ = event.id;
  } else if (event.type == "undo") {
    calls_.pop_back();
    data["count"] = calls_.size();
    ball_mark_ = event.id;
  } else if (event.type == "stage") {
    stage_ = data;
  } else if (event.type == "winners") {
    for (const auto& winner : data["winners"]) {
      json listed = winner;
      listed["stage"] = data["stage"];
      // A page that comes in later knows only the stage now: each winner
      // names its own pattern.
      if (stage_.is_object() && stage_["stage"] == data["stage"]) {
        listed["pattern"] = stage_["pattern"];
      }
      winners_.push_back(std::move(listed));
    }
  } else if (event.type == "end") {
    ended_ = true;
    seed_ = data["seed"];
  }
  events_.push_back(MakeFrame(event.id, event.type, data));
  ids_.push_back(event.id);
  ++game_events_;
  state_.reset();
  return std::nullopt;
}

std::size_t GameLog::FirstAfter(std::int64_t id) const {
  return static_cast<std::size_t>(std::upper_bound(ids_.begin(), ids_.end(), id) - ids_.begin());
}

json GameLog::StateData() const {
  json state = {{"ready", has_facts_}, {"calls", calls_}, {"stage", stage_},
                {"winners", winners_}, {"ended", ended_}, {"seed", seed_}};
  if (has_facts_) {
    state["kind"] = facts_.kind;
    state["draw"] = facts_.draw;
    state["commitment"] = facts_.commitment.empty() ? json(nullptr) : json(facts_.commitment);
    state["size"] = facts_.size;
    state["game"] = GameJson();
  }
  return state;
}

const Frame& GameLog::StateFrame() {
  // Before the game's first event, the id just below its own.
  if (!state_) state_ = MakeFrame(std::max(LastId(), GameBase()), "state", StateData());
  return state_;
}

}  // namespace tallumo::room
