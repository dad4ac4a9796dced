/*
 * Keeps the SHA-256 digests of issued card tokens on disk and in memory. The constructor opens the
 * folder and reads tokens-0000.txt, tokens-0001.txt and on in order, each file parsed whole into a
 * scratch list before its entries join entries_, by_digest_ and dealt_. Issue draws a fresh token,
 * appends its entry, rewrites only the file that entry falls in and registers it once that save
 * has succeeded. Find hashes a presented token and looks its digest up. Entry i lives in file i /
 * kTokensAFile.
 */
#include "room/core/token_register.h"

#include <fcntl.h>
#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/runtime/io_error.h"
#include "platform/runtime/system_calls.h"
#include "platform/runtime/text_file.h"
#include "room/core/link_codec.h"

namespace tallumo::room {
namespace {

// A file is this header, one "digest serial" line per token, and a closing "# end N" line whose N
// counts the tokens above it.
constexpr std::string_view kHeader = "# tallumo room tokens 1";
constexpr std::string_view kEnd = "# end ";
// A token file is a few kilobytes; anything larger is no token file.
constexpr std::uint64_t kMostFileBytes = std::uint64_t{64} * 1024;

// Lower-case only, so text is read back only in the form Hex writes it.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

template <std::size_t N>
std::optional<std::array<unsigned char, N>> FromHex(std::string_view hex) {
  // Exactly two digits a byte: for N = 16 that is 32 digits; "0f" gives 15.
  if (hex.size() != 2 * N) return std::nullopt;
  std::array<unsigned char, N> bytes{};
  for (std::size_t i = 0; i < N; ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return bytes;
}

template <std::size_t N>
std::string Hex(const std::array<unsigned char, N>& bytes) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

std::array<unsigned char, 16> RandomToken() {
  std::array<unsigned char, 16> token{};
  std::size_t got = 0;
  // The random call may fill fewer bytes than asked or be interrupted; the loop keeps drawing
  // until all 16 are filled, and any other failure throws.
  while (got < token.size()) {
    const ssize_t n = sys::GetRandom(token.data() + got, token.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowIoErrorFromErrno(errno);
    }
    got += static_cast<std::size_t>(n);
  }
  return token;
}

std::string DigestKey(const std::array<unsigned char, 32>& digest) {
  // The raw 32 bytes, not their hex, key by_digest_.
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

}  // namespace

std::optional<std::array<unsigned char, 16>> TokenBytes(std::string_view token) {
  return FromHex<16>(token);
}

std::string NewTokenText() { return Hex(RandomToken()); }

TokenRegister::Digest TokenRegister::DigestOf(const std::array<unsigned char, 16>& token) {
  Digest digest{};
  crypto_hash_sha256(digest.data(), token.data(), token.size());
  return digest;
}

std::string TokenRegister::BaseName(std::size_t number) {
  char name[32];
  // At least four digits: 3 gives "tokens-0003.txt", and 10000 gives five.
  std::snprintf(name, sizeof name, "tokens-%04zu.txt", number);
  return name;
}

std::string TokenRegister::FileName(std::size_t number) const {
  return folder_ + '/' + BaseName(number);
}

TokenRegister::TokenRegister(std::string folder) : folder_(std::move(folder)) {
  // libsodium is started before its hash and comparison are used below.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (error) ThrowIoErrorFromErrno(error.value());
  folder_fd_ = sys::Open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ < 0) ThrowIoErrorFromErrno(errno);
  // A throwing constructor runs no destructor, so the descriptor is closed here before the error
  // goes on.
  try {
    ReadFiles();
  } catch (...) {
    sys::Close(folder_fd_);
    throw;
  }
}

TokenRegister::~TokenRegister() { sys::Close(folder_fd_); }

void TokenRegister::ReadFiles() {
  std::error_code error;
  for (std::size_t number = 0;; ++number) {
    const std::string name = FileName(number);
    // Reading stops at the first missing number.
    if (!std::filesystem::exists(name, error)) break;
    // Every earlier file must be full: before file 2 is read, 512 entries must be in, so only the
    // last file may be short.
    if (number > 0 && entries_.size() != number * kTokensAFile) {
      throw StateDamaged(FileName(number - 1) + ": damaged: fewer tokens than a full file");
    }
    ReadFile(name, number);
  }
}

void TokenRegister::ReadFile(const std::string& name, std::size_t number) {
  TextFile file;
  std::vector<Entry> read;
  bool ended = false;
  // Lines are checked into `read` first, so anything wrong throws before the register holds any of
  // this file.
  RunThenClose(file, [&] {
    file.OpenForReading(name);
    TextLines lines(file.ReadAll(kMostFileBytes));
    std::string_view line;
    std::size_t line_number = 0;
    const auto damaged = [&](std::string_view what) {
      throw StateDamaged(name + ": damaged at line " + std::to_string(line_number) + ": " +
                         std::string(what));
    };
    while (lines.Next(line)) {
      ++line_number;
      if (ended) damaged("text after the end");
      // An empty file yields no line, leaves `ended` false and is refused as cut short.
      if (line_number == 1) {
        if (line != kHeader) damaged("not a token file");
        continue;
      }
      if (line.starts_with(kEnd)) {
        if (line.substr(kEnd.size()) != std::to_string(read.size())) damaged("wrong count");
        ended = true;
        continue;
      }
      const auto blank = line.find(' ');
      const auto digest = FromHex<32>(line.substr(0, blank));
      // The serial is everything after the first blank; a line with no blank is refused before its
      // serial is looked at.
      if (blank == std::string_view::npos || !digest || !IsSerial(line.substr(blank + 1))) {
        damaged("not a token's digest and serial");
      }
      if (read.size() == kTokensAFile) damaged("too many tokens");
      read.push_back({*digest, std::string(line.substr(blank + 1))});
    }
    if (!ended) damaged("cut short");
  });
  for (auto& entry : read) {
    const auto key = DigestKey(entry.digest);
    // A digest already read from an earlier file, or earlier in this one, is refused.
    if (by_digest_.count(key) != 0) throw StateDamaged(name + ": damaged: a token twice");
    by_digest_.emplace(key, entries_.size());
    dealt_.insert(SerialKey(entry.serial));
    entries_.push_back(std::move(entry));
  }
  (void)number;
}

void TokenRegister::SaveFile(std::size_t number) const {
  TextFile file;
  RunThenClose(file, [&] {
    // Only the room reads its tokens' digests.
    file.BeginWritingIn(folder_fd_, BaseName(number), TextFile::Durability::kEachFile, 0600);
    file.WriteLine(kHeader);
    // File `number` holds entries from number * kTokensAFile up to the next file's start or the
    // end: with 300 entries, file 1 holds 256 to 299 and closes with "# end 44".
    const std::size_t first = number * kTokensAFile;
    const std::size_t end = std::min(entries_.size(), first + kTokensAFile);
    for (std::size_t i = first; i < end; ++i) {
      file.WriteLine(Hex(entries_[i].digest) + ' ' + entries_[i].serial);
    }
    file.WriteLine(std::string(kEnd) + std::to_string(end - first));
  });
}

std::string TokenRegister::Issue(const std::string& serial) {
  if (!IsSerial(serial)) throw std::invalid_argument("not a serial");
  std::array<unsigned char, 16> token{};
  Digest digest{};
  do {
    token = RandomToken();
    digest = DigestOf(token);
  } while (by_digest_.count(DigestKey(digest)) != 0);
  // The entry goes in before the save because SaveFile writes from entries_; on failure it is
  // taken out again so memory matches disk, and the maps change only after the save succeeded.
  entries_.push_back({digest, serial});
  try {
    // The 257th entry (index 256) gives file 1, a new file.
    SaveFile((entries_.size() - 1) / kTokensAFile);
  } catch (...) {
    entries_.pop_back();
    throw;
  }
  by_digest_.emplace(DigestKey(digest), entries_.size() - 1);
  dealt_.insert(SerialKey(serial));
  // The token leaves only here; the register keeps just its digest.
  return Hex(token);
}

bool TokenRegister::IsDealt(std::string_view serial) const {
  return dealt_.count(SerialKey(serial)) != 0;
}

std::optional<std::string> TokenRegister::Find(std::string_view token) const {
  const auto bytes = TokenBytes(token);
  // Text that is not 32 lower-case hex digits is turned away before any hashing.
  if (!bytes) return std::nullopt;
  const Digest digest = DigestOf(*bytes);
  const auto found = by_digest_.find(DigestKey(digest));
  if (found == by_digest_.end()) return std::nullopt;
  const Entry& entry = entries_[found->second];
  // The digest bytes are compared again with libsodium's constant-time comparison.
  if (sodium_memcmp(entry.digest.data(), digest.data(), digest.size()) != 0) return std::nullopt;
  // The serial as it was issued, leading zeros kept.
  return entry.serial;
}

}  // namespace tallumo::room
