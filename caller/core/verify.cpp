#include "caller/core/verify.h"

#include "caller/core/draw.h"

namespace tallumo::caller {

Verification VerifyRecord(const GameRecord& record) {
  if (record.draw != Draw::kRandom) {
    throw std::runtime_error("a typed game has no draw to verify");
  }
  if (!record.ended) throw std::runtime_error("the game has not ended: its seed is not revealed");
  // The reader takes only 64 hex digits as a seed.
  const Seed seed = *SeedFromHex(record.seed);
  Verification result;
  result.seed_matches = Commitment(seed) == record.commitment;
  result.report = result.seed_matches ? "commitment: matches the seed's SHA-256\n"
                                      : "commitment: does not match the seed's SHA-256 (" +
                                            Commitment(seed) + ")\n";
  const std::vector<int> order = DrawOrder(seed, BallCount(record.kind));
  const std::vector<int> calls = record.Calls();
  result.calls_match = true;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] != order[i]) {
      result.calls_match = false;
      result.report += "calls: call " + std::to_string(i + 1) + " is " + BallText(calls[i]) +
                       ", the seed's ball " + std::to_string(i + 1) + " is " + BallText(order[i]) +
                       "\n";
      break;
    }
  }
  if (result.calls_match) {
    result.report += "calls: the " + std::to_string(calls.size()) +
                     " calls are the first balls of the seed's draw\n";
  }
  return result;
}

}  // namespace tallumo::caller
