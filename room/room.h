#pragma once

// The room's whole state, without a socket: the game as the caller tells
// it, the tokens, the claims, the cards' cells as the caller gave them,
// and the questions waiting for the caller's answer. The server feeds it
// the link's lines and the clock, and is told through three callbacks
// what to send: a line to the caller, an event to every stream, a verdict
// to one card's streams.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "room/core/claim_book.h"
#include "room/core/game_log.h"
#include "room/core/link_codec.h"
#include "room/core/share_limits.h"
#include "room/core/token_register.h"

namespace tallumo::room {

using Clock = std::chrono::steady_clock;

// What each phone may take of the room (see share_limits.h).
struct PhoneShares {
  static constexpr std::size_t kCardsPerPhone = 4;
  static constexpr std::chrono::seconds kDealEvery{3};

  std::size_t cards_per_phone = kCardsPerPhone;
  // Cards dealt in this game, or being dealt, by client address and by browser.
  ShareCount dealt_by_address;
  ShareCount dealt_by_phone;
  // Deals asked of the caller by address: the per-phone cards at once, then
  // one every few seconds.
  RateLimit deals{kCardsPerPhone, kDealEvery};
  // Claims by address, and wrong claim codes by card: a code is not to be
  // found by trying them all.
  RateLimit claims{10, std::chrono::seconds(1)};
  RateLimit wrong_codes{10, std::chrono::seconds(3)};
};

// Why a question got no answer: too many wait already (try again soon),
// or the caller did not answer in time.
enum class NoAnswer { kBusy, kLate };

// A card as the room shows it.
struct KnownCard {
  std::string serial;  // as the caller writes it
  Cells cells;
};

class Room {
 public:
  // How long a question waits for the caller, and how many may wait.
  static constexpr std::chrono::seconds kAnswerWait{5};
  static constexpr std::size_t kMostWaiting = 1000;
  // The cards whose cells are kept, so that a phone's reload asks nothing.
  static constexpr std::size_t kMostKnownCards = 200000;

  struct Sinks {
    std::function<void(std::string line)> to_caller;
    std::function<void()> event_added;
    std::function<void(const std::string& card_key, const Frame& verdict)> verdict;
  };

  Room(std::string state_folder, Sinks sinks);

  // One line from the caller; what cannot be taken is told back to it.
  void OnLinkLine(std::string_view line);
  void OnOverlongLine();

  // Asks the caller; `answered` gets its answer's fields, or nullopt and
  // why: none came in time, or too many questions wait already (then at
  // once). `by` is what the asker holds: "serial", "token" or "code".
  using Answered = std::function<void(const std::optional<nlohmann::json>& answer, NoAnswer why)>;
  void AskDeal(Answered answered, Clock::time_point now);
  void AskCard(std::string_view serial, std::string_view by, Answered answered,
               Clock::time_point now);
  void AskClaim(std::string_view serial, std::string_view by, Answered answered,
                Clock::time_point now);
  // Gives up on every question asked before `now` - kAnswerWait.
  void ExpireQuestions(Clock::time_point now);

  GameLog& Log() { return log_; }
  TokenRegister& Tokens() { return tokens_; }
  ClaimBook& Claims() { return claims_; }
  PhoneShares& Shares() { return shares_; }
  void SetCardsPerPhone(std::size_t cards);

  // Whether a serial is a printed card in play, once the caller has told
  // them all (its "in-play" lines); kUnknown before: ask the caller.
  enum class Printed { kUnknown, kNo, kYes };
  Printed InPlay(std::string_view serial) const;
  // The digest of a printed card's claim code; empty when it has none.
  std::string CodeDigest(std::string_view serial) const;
  // The printed cards the room keeps at most.
  static constexpr std::size_t kMostPrinted = 200000;

  // A claim the room refused itself, counted for the caller.
  void CountRefusedClaim() { ++refused_claims_; }

  // Cards by serial (leading zeros ignored), as the caller last gave them.
  const KnownCard* FindCard(std::string_view serial) const;
  void Remember(KnownCard card);

  // The event streams open now, told the caller when they changed; the
  // server counts them once a second. The refused claims go with them.
  void CountPlayers(std::size_t streams);

  // A verdict of the card's claim, kept for its streams and sent to them.
  void AddVerdict(const std::string& serial, const nlohmann::json& verdict);

 private:
  struct Waiting {
    Clock::time_point asked;
    Answered answered;
  };
  void Ask(std::string line, std::int64_t q, Answered answered, Clock::time_point now);
  void TakeAnswer(const Answer& answer);
  void TakeInPlay(const InPlayLine& line);
  void StartGame();

  GameLog log_;
  TokenRegister tokens_;
  ClaimBook claims_;
  Sinks sinks_;
  std::unordered_map<std::string, KnownCard> cards_;
  std::map<std::int64_t, Waiting> waiting_;  // by q, so the oldest first
  std::int64_t next_q_ = 1;
  std::size_t players_told_ = 0;
  PhoneShares shares_;
  std::unordered_map<std::string, std::string> in_play_;  // serial key -> code digest
  bool in_play_whole_ = false;
  std::size_t refused_claims_ = 0;
  std::size_t refused_told_ = 0;
};

}  // namespace tallumo::room
