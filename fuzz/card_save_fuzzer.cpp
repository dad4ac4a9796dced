// The card file end to end through real files: the input's bytes as a card
// file, read, checked with a called list taken from the input, saved, and
// read back. The card, the status texts and the saved bytes must be what
// the rules make of the input, the old card must survive a read given up
// between the passes, and no file but the two must ever be left in the
// folder. fuzz_card_file holds the reader to the rules faster, in memory.

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "card/card.h"
#include "card/card_file.h"
#include "card/number_check.h"
#include "fuzz/card_rules.h"
#include "platform/runtime/io_error.h"
#include "platform/runtime/system_calls.h"
#include "platform/runtime/text_file.h"

namespace tallumo::fuzz {
namespace {

// Larger cards take long to check and tell nothing new.
constexpr std::int32_t kLargestCard = 32;

struct CardTooLarge {};

std::string& WorkFolder() {
  static std::string folder;
  return folder;
}

void RemoveWorkFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(WorkFolder(), ignored);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Require(fd >= 0, "cannot write the input file");
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    Require(count > 0, "cannot write the input file");
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  ::close(fd);
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  Require(fd >= 0, "cannot read a saved file");
  char buffer[65536];
  for (ssize_t count; (count = ::read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return bytes;
}

std::vector<std::string> FilesInWorkFolder() {
  std::vector<std::string> names;
  DIR* dir = ::opendir(WorkFolder().c_str());
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

Card OldCard() {
  Card card(1);
  card.SetCardCell(0, 0, "old!");
  return card;
}

bool EveryCellHasFourBytes(const Card& card) {
  for (std::int32_t col = 0; col < card.CardCols(); ++col) {
    for (std::int32_t row = 0; row < card.CardRows(); ++row) {
      if (card.CardCells(col, row).size() != kCellBytes) return false;
    }
  }
  return true;
}

// Reads `path` as the Read command does; false when the card was too large
// to go on with (and the old card must then be untouched).
bool ReadCard(const std::string& path, Card& card, std::int32_t expected_size) {
  TextFile file;
  try {
    RunThenClose(file, [&] {
      LoadCardLines(file, path, card, [&](std::int32_t size) {
        Require(size == expected_size, "the size handed over");
        if (size > kLargestCard) throw CardTooLarge{};
      });
    });
  } catch (const CardTooLarge&) {
    return false;
  } catch (const IoError& error) {
    std::fprintf(stderr, "read failed: %s\n", error.what());
    Require(false, "a readable file read without an error");
  }
  return true;
}

void SaveCard(const std::string& path, const Card& card) {
  TextFile file;
  try {
    RunThenClose(file, [&] { SaveCardText(file, path, card); });
  } catch (const IoError& error) {
    std::fprintf(stderr, "save failed: %s\n", error.what());
    Require(false, "a save into a writable folder without an error");
  }
}

}  // namespace
}  // namespace tallumo::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using tallumo::fuzz::WorkFolder;
  // Memory-backed when there is /dev/shm: the test is the code, not the disk.
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/tallumo-fuzz-XXXXXX";
  tallumo::fuzz::Require(::mkdtemp(pattern.data()) != nullptr, "no work folder");
  WorkFolder() = pattern;
  std::atexit(tallumo::fuzz::RemoveWorkFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tallumo;
  using namespace tallumo::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string card_path = WorkFolder() + "/card.txt";
  const std::string saved_path = WorkFolder() + "/saved.txt";
  WriteFile(card_path, input);

  // Half the inputs are read in pieces of 1 to 8 bytes, so that lines and
  // their CR LF come cut at every place.
  std::optional<ScopedShortReads> short_reads;
  if (input.size() % 2 == 1) short_reads.emplace(1 + input.size() / 2 % 8);

  const std::vector<std::string> card_lines = CardLinesOf(input);
  const auto card_size = static_cast<std::int32_t>(card_lines.size());
  Card card = OldCard();
  if (!ReadCard(card_path, card, card_size)) {
    Require(card_size > kLargestCard, "only a large card is given up");
    Require(card == OldCard(), "a read given up keeps the old card");
    return 0;
  }
  ModelCard expected = CutModel(card_lines);
  Require(SameCard(card, expected), "the card the rules cut from the file");

  CheckAgainstModel(card, expected, CalledListOf(input));

  SaveCard(saved_path, card);
  const std::string saved = ReadFile(saved_path);
  Require(saved == SavedBytesOf(expected), "the saved bytes");

  Card read_back;
  const ModelCard saved_model = ReadModel(saved);
  Require(ReadCard(saved_path, read_back, saved_model.size),
          "a saved card is never too large to read back");
  Require(SameCard(read_back, saved_model), "the card read back");
  if (EveryCellHasFourBytes(card)) {
    Require(read_back == card, "a card of 4-byte cells reads back the same");
  }
  Require(FilesInWorkFolder() == std::vector<std::string>{"card.txt", "saved.txt"},
          "nothing but the card and the saved file in the folder");
  return 0;
}
