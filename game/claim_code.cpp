#include "game/claim_code.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "card/card.h"

namespace tallumo {
namespace {

constexpr std::string_view kCodeLineStart = "# code";

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

void StartSodium() {
  // Safe to call again and from any thread; fails only without a random
  // source, which nothing here needs.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

}  // namespace

std::string MakeClaimCode(std::string_view seed, std::string_view serial) {
  StartSodium();
  // BLAKE2b takes keys of 16 to 64 bytes; a seed of any length becomes one
  // through an unkeyed hash of its bytes.
  std::array<unsigned char, crypto_generichash_KEYBYTES> key{};
  crypto_generichash(key.data(), key.size(), Bytes(seed), seed.size(), nullptr, 0);
  std::array<unsigned char, 8> hash{};
  crypto_generichash(hash.data(), hash.size(), Bytes(serial), serial.size(), key.data(),
                     key.size());
  sodium_memzero(key.data(), key.size());
  std::uint64_t value = 0;
  for (const unsigned char byte : hash) value = (value << 8) | byte;
  // 31^6 is far below 2^64: the remainders are as good as uniform.
  std::string code;
  for (std::size_t k = 0; k < kClaimCodeLength; ++k) {
    code += kClaimCodeAlphabet[value % kClaimCodeAlphabet.size()];
    value /= kClaimCodeAlphabet.size();
  }
  return code;
}

std::string NormalClaimCode(std::string_view typed) {
  typed = TrimText(typed);
  if (typed.size() != kClaimCodeLength) return {};
  std::string code;
  for (char byte : typed) {
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
    if (kClaimCodeAlphabet.find(byte) == std::string_view::npos) return {};
    code += byte;
  }
  return code;
}

std::string ClaimCodeDigest(std::string_view code) {
  StartSodium();
  const std::string normal = NormalClaimCode(code);
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), Bytes(normal), normal.size());
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return {hex.data(), digest.size() * 2};
}

bool ClaimCodeMatches(std::string_view digest_hex, std::string_view typed) {
  if (NormalClaimCode(typed).empty() || digest_hex.size() != crypto_hash_sha256_BYTES * 2) {
    return false;
  }
  const std::string digest = ClaimCodeDigest(typed);
  return sodium_memcmp(digest.data(), digest_hex.data(), digest.size()) == 0;
}

std::string ClaimCodeLine(std::string_view code) {
  return std::string(kCodeLineStart) + " " + std::string(code);
}

bool IsClaimCodeLine(std::string_view line) {
  line = TrimText(line);
  if (!line.starts_with(kCodeLineStart)) return false;
  line.remove_prefix(kCodeLineStart.size());
  // "# codes" is some other comment.
  return line.empty() || static_cast<unsigned char>(line.front()) <= 0x20;
}

std::string ClaimCodeOfLine(std::string_view line) {
  if (!IsClaimCodeLine(line)) return {};
  return NormalClaimCode(TrimText(line).substr(kCodeLineStart.size()));
}

}  // namespace tallumo
