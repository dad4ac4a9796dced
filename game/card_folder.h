#pragma once

// The card files of a hall: a folder of them read for play, and the serial
// each card is known by.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/card.h"

namespace tallumo {

// A card file read for play.
struct CardEntry {
  std::string serial;  // the last word of the title line, or the file name
  std::string path;    // as read
  Card card;           // as read, before any call
  // The claim code printed beside the serial ("# code K7Q2PX" before the
  // table): what a phone shows to claim this printed card. Empty: none.
  std::string code = {};
};

// A file of a folder that could not be read.
struct FileProblem {
  std::string path;
  std::string problem;  // in the system's words
};

struct FolderCards {
  std::vector<CardEntry> cards;  // by file name
  std::vector<FileProblem> problems;
  std::optional<std::string> folder_problem;  // the folder itself
};

// The serial of a card file: the last word of its first non-empty line when
// that holds no "|" and is no border line of "+" and "-" ("card 0017" gives
// "0017"); else the file name without ".txt".
std::string CardSerial(std::string_view first_line, std::string_view path);
// Reads one card file and its serial; gives why it could not, or nullopt.
std::optional<std::string> ReadCardEntry(const std::string& path, CardEntry& entry);
// Every "*.txt" file of `folder`, in the order of their names.
FolderCards ReadCardFolder(const std::string& folder);

// Serials compare with leading zeros dropped: "17" is "0017".
std::string SerialKey(std::string_view serial);

// The longest serial a card in play may have.
inline constexpr std::size_t kMostSerialBytes = 32;
// Whether a card's serial can go wherever a card in play goes (a phone's
// address, a page, a file name, the room's link): 1 to kMostSerialBytes
// ASCII letters and digits, "-", "_" and ".". The one rule for every program.
bool IsPlainSerial(std::string_view serial);

}  // namespace tallumo
