#include "game/card_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "game/read_card.h"

namespace tallumo {
namespace {

constexpr std::string_view kCardSuffix = ".txt";

bool IsBorderLine(std::string_view line) {
  line = TrimText(line);
  return !line.empty() &&
         std::ranges::all_of(line, [](char byte) { return byte == '+' || byte == '-'; });
}

}  // namespace

std::string CardSerial(std::string_view first_line, std::string_view path) {
  const std::string_view title = TrimText(first_line);
  if (!title.empty() && title.find('|') == std::string_view::npos && !IsBorderLine(title)) {
    // The last word: what follows the last byte a trim would drop.
    std::size_t start = title.size();
    while (start > 0 && static_cast<unsigned char>(title[start - 1]) > 0x20) --start;
    return std::string(title.substr(start));
  }
  std::string name = std::filesystem::path(path).filename().string();
  if (name.ends_with(kCardSuffix)) name.resize(name.size() - kCardSuffix.size());
  return name;
}

std::optional<std::string> ReadCardEntry(const std::string& path, CardEntry& entry) {
  CardHead head;
  if (auto failure = ReadCardAndHead(path, entry.card, head)) return failure;
  entry.path = path;
  entry.serial = CardSerial(head.title, path);
  entry.code = std::move(head.code);
  return std::nullopt;
}

FolderCards ReadCardFolder(const std::string& folder) {
  FolderCards read;
  std::vector<std::string> paths;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::filesystem::path& path = it->path();
    // A folder named "x.txt" is no card, and no failure to read one.
    std::error_code kind_error;
    if (path.extension() == kCardSuffix && !it->is_directory(kind_error)) {
      paths.push_back(path.string());
    }
  }
  if (error) {
    read.folder_problem = error.message();
    return read;
  }
  std::ranges::sort(paths);
  for (const std::string& path : paths) {
    CardEntry entry;
    if (auto problem = ReadCardEntry(path, entry)) {
      read.problems.push_back({path, std::move(*problem)});
    } else {
      read.cards.push_back(std::move(entry));
    }
  }
  return read;
}

bool IsPlainSerial(std::string_view serial) {
  if (serial.empty() || serial.size() > kMostSerialBytes) return false;
  for (const char byte : serial) {
    const bool letter_or_digit = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                                 (byte >= '0' && byte <= '9');
    if (!letter_or_digit && byte != '-' && byte != '_' && byte != '.') return false;
  }
  return true;
}

std::string SerialKey(std::string_view serial) {
  while (serial.size() > 1 && serial.front() == '0') serial.remove_prefix(1);
  return std::string(serial);
}

}  // namespace tallumo
