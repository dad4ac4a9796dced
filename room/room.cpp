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
    if (new_game) StartGame();
    if (!problem) sinks_.event_added();
  } else if (const auto* event = std::get_if<GameEvent>(&message)) {
    problem = log_.Apply(*event);
    if (!problem) sinks_.event_added();
    for (const auto& dropped : event->dropped) sinks_.to_caller(ProblemLine(dropped));
  } else if (const auto* answer = std::get_if<Answer>(&message)) {
    TakeAnswer(*answer);
  } else if (const auto* in_play = std::get_if<InPlayLine>(&message)) {
    TakeInPlay(*in_play);
    for (const auto& dropped : in_play->dropped) sinks_.to_caller(ProblemLine(dropped));
  } else {
    problem = std::get<LinkProblem>(message).text;
  }
  if (problem) sinks_.to_caller(ProblemLine(*problem));
}

void Room::StartGame() {
  // Claims, cards and shares are the game's: a card of the last game, dealt
  // or printed, is asked of the caller again, who knows what plays now.
  claims_ = ClaimBook();
  cards_.clear();
  in_play_.clear();
  in_play_whole_ = false;
  shares_.dealt_by_address.Clear();
  shares_.dealt_by_phone.Clear();
  refused_claims_ = 0;
}

void Room::SetCardsPerPhone(std::size_t cards) {
  shares_.cards_per_phone = cards;
  shares_.deals = RateLimit(static_cast<double>(cards), PhoneShares::kDealEvery);
}

void Room::TakeInPlay(const InPlayLine& line) {
  if (log_.Facts() == nullptr) {
    sinks_.to_caller(ProblemLine("in-play: the game message comes first"));
    return;
  }
  std::size_t left_out = 0;
  for (const auto& card : line.cards) {
    std::string key = ClaimBook::Key(card.serial);
    if (in_play_.size() >= kMostPrinted && !in_play_.contains(key)) {
      ++left_out;
      continue;
    }
    in_play_.insert_or_assign(std::move(key), card.code_digest);
  }
  if (left_out > 0) {
    sinks_.to_caller(ProblemLine("in-play: " + std::to_string(left_out) +
                                 " cards left out, beyond the room's " +
                                 std::to_string(kMostPrinted)));
  }
  if (line.last) in_play_whole_ = true;
}

Room::Printed Room::InPlay(std::string_view serial) const {
  if (!in_play_whole_) return Printed::kUnknown;
  return in_play_.contains(ClaimBook::Key(serial)) ? Printed::kYes : Printed::kNo;
}

std::string Room::CodeDigest(std::string_view serial) const {
  const auto found = in_play_.find(ClaimBook::Key(serial));
  return found == in_play_.end() ? std::string{} : found->second;
}

void Room::CountPlayers(std::size_t streams) {
  if (refused_claims_ != refused_told_) {
    refused_told_ = refused_claims_;
    sinks_.to_caller(RefusedClaimsLine(refused_claims_));
  }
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
    answered(std::nullopt, NoAnswer::kBusy);
    return;
  }
  waiting_.emplace(q, Waiting{now, std::move(answered)});
  sinks_.to_caller(std::move(line));
}

void Room::AskDeal(Answered answered, Clock::time_point now) {
  const std::int64_t q = next_q_++;
  Ask(DealQuestion(q), q, std::move(answered), now);
}

void Room::AskCard(std::string_view serial, std::string_view by, Answered answered,
                   Clock::time_point now) {
  const std::int64_t q = next_q_++;
  Ask(CardQuestion(q, serial, by), q, std::move(answered), now);
}

void Room::AskClaim(std::string_view serial, std::string_view by, Answered answered,
                    Clock::time_point now) {
  const std::int64_t q = next_q_++;
  Ask(ClaimQuestion(q, serial, by), q, std::move(answered), now);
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
  answered(answer.fields, NoAnswer::kLate);
}

void Room::ExpireQuestions(Clock::time_point now) {
  while (!waiting_.empty() && now - waiting_.begin()->second.asked >= kAnswerWait) {
    Answered answered = std::move(waiting_.begin()->second.answered);
    waiting_.erase(waiting_.begin());
    answered(std::nullopt, NoAnswer::kLate);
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
