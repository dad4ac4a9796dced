#include "caller/core/draw.h"

#include <sodium.h>

#include <cerrno>
#include <cstddef>
#include <utility>

#include "platform/runtime/io_error.h"
#include "platform/runtime/system_calls.h"

namespace tallumo::caller {
namespace {

// Enough bytes of the stream for any kind but with a bad run of rejections;
// a longer stream is asked for then.
constexpr std::size_t kFirstStreamBytes = 1024;

// The seed's stream of bytes, read 4 at a time.
class SeedStream {
 public:
  explicit SeedStream(const Seed& seed) : seed_(seed) { Extend(kFirstStreamBytes); }

  std::uint32_t NextWord() {
    if (next_ + 4 > bytes_.size()) Extend(bytes_.size() * 2);
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      word |= static_cast<std::uint32_t>(bytes_[next_ + i]) << (8 * i);
    }
    next_ += 4;
    return word;
  }

 private:
  void Extend(std::size_t size) {
    bytes_.resize(size);
    randombytes_buf_deterministic(bytes_.data(), bytes_.size(), seed_.data());
  }

  const Seed& seed_;
  std::vector<unsigned char> bytes_;
  std::size_t next_ = 0;
};

// Uniform in [0, bound) by rejection: the words at or above the largest
// multiple of `bound` are thrown away, so that every remainder is as likely.
std::uint32_t Uniform(SeedStream& stream, std::uint32_t bound) {
  const std::uint64_t words = std::uint64_t{1} << 32;
  const std::uint64_t limit = words - words % bound;
  for (;;) {
    const std::uint32_t word = stream.NextWord();
    if (word < limit) return word % bound;
  }
}

constexpr std::string_view kHexDigits = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
  std::string hex;
  hex.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    hex += kHexDigits[bytes[i] >> 4];
    hex += kHexDigits[bytes[i] & 0x0F];
  }
  return hex;
}

}  // namespace

Seed DrawSeed() {
  Seed seed{};
  std::size_t got = 0;
  while (got < seed.size()) {
    const ssize_t n = sys::GetRandom(seed.data() + got, seed.size() - got);
    if (n < 0) ThrowIoErrorFromErrno(errno);
    got += static_cast<std::size_t>(n);
  }
  return seed;
}

std::string Commitment(const Seed& seed) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> hash{};
  crypto_hash_sha256(hash.data(), seed.data(), seed.size());
  return Hex(hash.data(), hash.size());
}

std::string Sha256Hex(std::string_view bytes) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> hash{};
  crypto_hash_sha256(hash.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size());
  return Hex(hash.data(), hash.size());
}

std::string SeedHex(const Seed& seed) { return Hex(seed.data(), seed.size()); }

std::optional<Seed> SeedFromHex(std::string_view hex) {
  Seed seed{};
  if (hex.size() != 2 * seed.size()) return std::nullopt;
  for (std::size_t i = 0; i < seed.size(); ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    seed[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return seed;
}

std::vector<int> DrawOrder(const Seed& seed, int count) {
  static_assert(randombytes_SEEDBYTES == std::tuple_size_v<Seed>);
  std::vector<int> balls;
  for (int ball = 1; ball <= count; ++ball) balls.push_back(ball);
  SeedStream stream(seed);
  for (int i = count - 1; i >= 1; --i) {
    const std::uint32_t j = Uniform(stream, static_cast<std::uint32_t>(i + 1));
    std::swap(balls[static_cast<std::size_t>(i)], balls[j]);
  }
  return balls;
}

}  // namespace tallumo::caller
