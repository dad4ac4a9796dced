#pragma once

// How much of the room one phone may take: rates by key (a client's
// address, a card), token buckets that hold a burst and then refill one
// at a time; and the cards dealt by key (an address, a browser). Both are
// bounded, so a flood of fresh keys costs a bounded memory.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tallumo::room {

using SteadyClock = std::chrono::steady_clock;

class RateLimit {
 public:
  static constexpr std::size_t kMostKeys = 20000;

  // `burst` at once, then one each `every`.
  RateLimit(double burst, SteadyClock::duration every, std::size_t most_keys = kMostKeys);

  // Whether the key has one to take now.
  bool Has(std::string_view key, SteadyClock::time_point now);
  // Takes one when there is one; false when there is none.
  bool Take(std::string_view key, SteadyClock::time_point now);

  std::size_t Keys() const { return buckets_.size(); }

 private:
  struct Bucket {
    double tokens = 0;
    SteadyClock::time_point at;
  };
  Bucket& BucketOf(std::string_view key, SteadyClock::time_point now);
  void Refill(Bucket& bucket, SteadyClock::time_point now) const;
  void DropFullOnes(SteadyClock::time_point now);

  double burst_;
  SteadyClock::duration every_;
  std::size_t most_keys_;
  std::unordered_map<std::string, Bucket> buckets_;
  // Keys beyond the bound share this one: a flood of fresh keys gets no
  // more than one key's rate, and the known keys keep theirs.
  Bucket overflow_;
  SteadyClock::time_point dropped_at_{};
};

// A count by key, for cards dealt in this game.
class ShareCount {
 public:
  static constexpr std::size_t kMostKeys = 100000;

  explicit ShareCount(std::size_t most_keys = kMostKeys) : most_keys_(most_keys) {}

  std::size_t Of(std::string_view key) const;
  // False, and nothing counted, when a new key finds no room.
  bool Add(std::string_view key);
  void Remove(std::string_view key);
  void Clear() { counts_.clear(); }
  std::size_t Keys() const { return counts_.size(); }

 private:
  std::size_t most_keys_;
  std::unordered_map<std::string, std::size_t> counts_;
};

// A browser's id for its cookie: 128 bits from the system's random source,
// as 32 lower-case hex digits (a token's shape, never a token).
std::string NewPhoneId();
bool IsPhoneId(std::string_view text);

}  // namespace tallumo::room
