#pragma once

// The card files of one run: DIR/card-0001.txt and on, each a title line,
// the claim code's line and the card as the card writer lays it out,
// written all or none.

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "card/card.h"
#include "platform/runtime/text_file.h"

namespace tallumo {

// Serial `serial` (from 1) of a run of `count` cards: zero-padded to the
// width of `count`, at least 4 digits ("0007", "00007" for 12000 cards).
std::string SerialText(std::size_t serial, std::size_t count);

// "card-0007.txt".
std::string CardFileName(std::size_t serial, std::size_t count);
// "card 0007": no "|", so a reader takes it for no card line.
std::string CardTitle(std::size_t serial, std::size_t count);

// Writes `title`, then the line of the claim code `code` ("# code K7Q2PX",
// none when empty), then `card` as border lines and row lines, to `file`,
// which is open for writing.
void WriteCardLines(TextFile& file, std::string_view title, std::string_view code,
                    const Card& card);

// A file that could not be made, and why (a message for a person).
class WriteFailure : public std::runtime_error {
 public:
  WriteFailure(std::string path, const std::string& message)
      : std::runtime_error(message), path_(std::move(path)) {}
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Writes the cards of one run into `dir`, creating it (and its missing
// parents) when missing; replaces nothing, and can take back all it made.
class CardFileWriter {
 public:
  CardFileWriter(std::string dir, std::size_t count);
  CardFileWriter(const CardFileWriter&) = delete;
  CardFileWriter& operator=(const CardFileWriter&) = delete;

  // The file of card `index` (from 0).
  std::string PathOf(std::size_t index) const;

  // Throws WriteFailure for the first target that exists already (any kind
  // of entry, a dangling link too) or cannot be looked at, or for a `dir`
  // that is not a folder.
  void RequireNoTargets() const;

  // Writes card i of `cards`, with claim code i of `codes`, to PathOf(i),
  // each file in place only once written whole. Throws WriteFailure for the
  // first file that failed; the files written before it stay until Undo().
  void WriteAll(std::span<const Card> cards, std::span<const std::string> codes);

  // Removes every file and folder this writer made.
  void Undo();

 private:
  void CreateDir();

  std::string dir_;
  std::size_t count_;
  std::vector<std::string> made_files_;
  std::vector<std::string> made_dirs_;  // outermost first
};

}  // namespace tallumo
