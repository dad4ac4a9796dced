#pragma once

// The tokens of the cards dealt to phones. A token is 128 bits from the
// system's random source, written as 32 lower-case hex digits, and gives
// its own card and nothing else. The register keeps only each token's
// SHA-256 beside its card's serial, so its folder holds no token; it is
// written in files of kTokensAFile entries ("tokens-0000.txt", ...), each
// replaced atomically and synced before a new token is handed out, so a
// deal costs one small file however many cards are out. A file that does
// not read exactly as written is refused, never half read. Every write goes
// through one descriptor of the folder, opened when the register is made,
// so that the room still saves where its writes are held to that
// descriptor (the seccomp sandbox).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tallumo::room {

inline constexpr std::size_t kTokensAFile = 256;

class StateDamaged : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TokenRegister {
 public:
  // Reads every token file in `folder` (made when missing). Throws
  // StateDamaged for a damaged file, IoError when the folder cannot be read.
  explicit TokenRegister(std::string folder);
  ~TokenRegister();
  TokenRegister(const TokenRegister&) = delete;
  TokenRegister& operator=(const TokenRegister&) = delete;

  // The folder's descriptor, which every save goes through: the one to hold
  // the process's writes to.
  int FolderFd() const { return folder_fd_; }

  // A new token for the card `serial`, on the disk before it is given.
  // Throws IoError when it cannot be saved (and then gives no token).
  std::string Issue(const std::string& serial);

  // The serial of the token's card; nullopt for a token not given here,
  // or text that is no token. Compared in constant time.
  std::optional<std::string> Find(std::string_view token) const;

  std::size_t Count() const { return entries_.size(); }

  // Whether the card `serial` (leading zeros ignored) was dealt to a phone:
  // its token alone shows or claims it.
  bool IsDealt(std::string_view serial) const;

 private:
  using Digest = std::array<unsigned char, 32>;
  struct Entry {
    Digest digest;
    std::string serial;
  };

  void ReadFiles();
  void ReadFile(const std::string& name, std::size_t number);
  void SaveFile(std::size_t number) const;
  static std::string BaseName(std::size_t number);
  std::string FileName(std::size_t number) const;
  static Digest DigestOf(const std::array<unsigned char, 16>& token);

  std::string folder_;
  int folder_fd_ = -1;
  std::vector<Entry> entries_;                              // in the order given
  std::unordered_map<std::string, std::size_t> by_digest_;  // digest bytes -> entry
  std::unordered_set<std::string> dealt_;                   // serial keys
};

// The 16 bytes a token's 32 hex digits stand for; nullopt for other text.
std::optional<std::array<unsigned char, 16>> TokenBytes(std::string_view token);
// 128 new bits from the system's random source, written as a token is.
std::string NewTokenText();

}  // namespace tallumo::room
