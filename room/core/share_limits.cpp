/*
 * Keeps per-key token buckets and per-key counts in maps that stop growing at a key limit.
 * RateLimit refills a bucket lazily from the time handed to each call, so no timer runs; once the
 * map is at its bound, full buckets are swept out, and keys that still find no room share one
 * overflow bucket. ShareCount counts up and down and refuses only a new key at the bound.
 */
#include "room/core/share_limits.h"

#include <algorithm>
#include <iterator>

#include "room/core/token_register.h"

namespace tallumo::room {

RateLimit::RateLimit(double burst, SteadyClock::duration every, std::size_t most_keys)
    : burst_(burst), every_(every), most_keys_(most_keys), overflow_{burst, {}} {}

void RateLimit::Refill(Bucket& bucket, SteadyClock::time_point now) const {
  // A `now` at or before the last refill leaves the bucket as it is, so the gain is never
  // negative.
  if (now <= bucket.at) return;
  // The tokens gained are the elapsed time over `every`: with `every` at 2 s, a call 3 s later
  // adds 1.5 tokens, capped at `burst`.
  const double gained =
      std::chrono::duration<double>(now - bucket.at) / std::chrono::duration<double>(every_);
  bucket.tokens = std::min(burst_, bucket.tokens + gained);
  bucket.at = now;
}

void RateLimit::DropFullOnes(SteadyClock::time_point now) {
  // At most once a second: a flood of fresh keys would otherwise look
  // through every bucket at each one.
  if (now - dropped_at_ < std::chrono::seconds(1)) return;
  // The sweep runs when this call sees a second or more since the last one; `dropped_at_` starts
  // at the clock's epoch, so the first call always sweeps.
  dropped_at_ = now;
  for (auto at = buckets_.begin(); at != buckets_.end();) {
    Refill(at->second, now);
    // A full bucket is what a new key would get anyway, so erasing it loses nothing.
    at = at->second.tokens >= burst_ ? buckets_.erase(at) : std::next(at);
  }
}

RateLimit::Bucket& RateLimit::BucketOf(std::string_view key, SteadyClock::time_point now) {
  auto found = buckets_.find(std::string(key));
  if (found == buckets_.end()) {
    if (buckets_.size() >= most_keys_) DropFullOnes(now);
    if (buckets_.size() >= most_keys_) {
      Refill(overflow_, now);
      return overflow_;
    }
    // A new key starts with a full burst, and the Refill below then adds nothing.
    found = buckets_.emplace(std::string(key), Bucket{burst_, now}).first;
  }
  Refill(found->second, now);
  return found->second;
}

bool RateLimit::Has(std::string_view key, SteadyClock::time_point now) {
  // Refills the bucket as a side effect but takes nothing from it.
  return BucketOf(key, now).tokens >= 1;
}

bool RateLimit::Take(std::string_view key, SteadyClock::time_point now) {
  Bucket& bucket = BucketOf(key, now);
  // A fraction below one is not enough: 0.5 tokens refuses.
  if (bucket.tokens < 1) return false;
  bucket.tokens -= 1;
  return true;
}

std::size_t ShareCount::Of(std::string_view key) const {
  const auto found = counts_.find(std::string(key));
  return found == counts_.end() ? 0 : found->second;
}

bool ShareCount::Add(std::string_view key) {
  const auto found = counts_.find(std::string(key));
  // A known key is counted even when the map is at its bound.
  if (found != counts_.end()) {
    ++found->second;
    return true;
  }
  if (counts_.size() >= most_keys_) return false;
  counts_.emplace(std::string(key), 1);
  return true;
}

void ShareCount::Remove(std::string_view key) {
  const auto found = counts_.find(std::string(key));
  if (found == counts_.end()) return;
  // Erasing at zero gives its room back to new keys; an unknown key does nothing.
  if (--found->second == 0) counts_.erase(found);
}

std::string NewPhoneId() { return NewTokenText(); }

// Only 32 lower-case hex digits pass, the shape NewPhoneId writes.
bool IsPhoneId(std::string_view text) { return TokenBytes(text).has_value(); }

}  // namespace tallumo::room
