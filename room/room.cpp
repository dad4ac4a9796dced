#include "room/room.h"

#include <utility>

namespace tallumo::room {

Room::Room(std::string state_folder, Sinks sinks)
    : tokens_(std::move(state_folder)), sinks_(std::move(sinks)) {}

void Room::OnLinkLine(std::string_view line) {
  const CallerMessage message = ParseCallerMessage(line, log_.Facts());
  std::optional<std::string> problem;
  if (const auto* facts = std::get_if<GameFacts>(&message)) {
    bool new_game = false;
    problem = log_.SetFacts(*facts, &new_game);
    if (new_game) {
      // Claims and cards are the game's: a card of the last game, dealt or
      // printed, is asked of the caller again, who knows what plays now.
      claims_ = ClaimBook();
      cards_.clear();
    }
    if (!problem) sinks_.event_added();
  } else if (const auto* event = std::get_if<GameEvent>(&message)) {
    problem = log_.Apply(*event);
    if (!problem) sinks_.event_added();
  } else if (const auto* answer = std::get_if<Answer>(&message)) {
    TakeAnswer(*answer);
  } else {
    problem = std::get<LinkProblem>(message).text;
  }
  if (problem) sinks_.to_caller(ProblemLine(*problem));
}

void Room::CountPlayers(std::size_t streams) {
  if (streams == players_told_) return;
  players_told_ = streams;
  sinks_.to_caller(PlayersLine(streams));
}

void Room::OnOverlongLine() {
  sinks_.to_caller(
      ProblemLine("a line longer than " + std::to_string(kMaxLinkLine) + " bytes, skipped"));
}

void Room::Ask(std::string line, std::int64_t q, Answered answered, Clock::time_point now) {
  if (waiting_.size() >= kMostWaiting) {
    answered(std::nullopt);
    return;
  }
  waiting_.emplace(q, Waiting{now, std::move(answered)});
  sinks_.to_caller(std::move(line));
}

void Room::AskDeal(Answered answered, Clock::time_point now) {
  const std::int64_t q = next_q_++;
  Ask(DealQuestion(q), q, std::move(answered), now);
}

void Room::AskCard(std::string_view serial, Answered answered, Clock::time_point now) {
  const std::int64_t q = next_q_++;
  Ask(CardQuestion(q, serial), q, std::move(answered), now);
}

void Room::AskClaim(std::string_view serial, Answered answered, Clock::time_point now) {
  const std::int64_t q = next_q_++;
  Ask(ClaimQuestion(q, serial), q, std::move(answered), now);
}

void Room::TakeAnswer(const Answer& answer) {
  const auto found = waiting_.find(answer.q);
  if (found == waiting_.end()) {
    sinks_.to_caller(ProblemLine("answer: no question " + std::to_string(answer.q) +
                                 " waits (answered already, or too late)"));
    return;
  }
  Answered answered = std::move(found->second.answered);
  waiting_.erase(found);
  answered(answer.fields);
}

void Room::ExpireQuestions(Clock::time_point now) {
  while (!waiting_.empty() && now - waiting_.begin()->second.asked >= kAnswerWait) {
    Answered answered = std::move(waiting_.begin()->second.answered);
    waiting_.erase(waiting_.begin());
    answered(std::nullopt);
  }
}

const KnownCard* Room::FindCard(std::string_view serial) const {
  const auto found = cards_.find(ClaimBook::Key(serial));
  return found == cards_.end() ? nullptr : &found->second;
}

void Room::Remember(KnownCard card) {
  if (cards_.size() >= kMostKnownCards) cards_.clear();
  std::string key = ClaimBook::Key(card.serial);
  cards_.insert_or_assign(std::move(key), std::move(card));
}

void Room::AddVerdict(const std::string& serial, const nlohmann::json& verdict) {
  claims_.Record(serial, verdict);
  sinks_.verdict(ClaimBook::Key(serial), MakeFrame(-1, "verdict", verdict));
}

}  // namespace tallumo::room
