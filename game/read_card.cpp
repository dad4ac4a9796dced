#include "game/read_card.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>

#include "card/card_file.h"
#include "game/card_register.h"
#include "platform/runtime/io_error.h"
#include "platform/runtime/text_file.h"

namespace tallumo {
namespace {

constexpr std::string_view kCardSuffix = ".txt";

// Keeps the first line of a file that is not empty once trimmed.
class TitleLine final : public CardLineObserver {
 public:
  void LinePiece(std::string_view bytes) override {
    if (!found_) line_ += bytes;
  }
  void LineEnded() override {
    if (!found_ && TrimText(line_).empty()) line_.clear();
    if (!line_.empty()) found_ = true;
  }
  const std::string& Line() const { return line_; }

 private:
  std::string line_;
  bool found_ = false;
};

std::optional<std::string> ReadWithObserver(const std::string& path, Card& card,
                                            CardLineObserver* observer) {
  TextFile file;
  std::optional<std::string> failure;
  try {
    LoadCardLines(file, path, card, [](std::int32_t) {}, observer);
  } catch (const std::exception& error) {
    failure = ReadFailureText(error);
  }
  if (file.IsOpen()) {
    try {
      file.Close();
    } catch (const std::exception& error) {
      if (!failure) failure = ReadFailureText(error);
    }
  }
  return failure;
}

bool IsBorderLine(std::string_view line) {
  line = TrimText(line);
  return !line.empty() &&
         std::ranges::all_of(line, [](char byte) { return byte == '+' || byte == '-'; });
}

}  // namespace

std::string ReadFailureText(const std::exception& error) {
  if (const auto* io = dynamic_cast<const IoError*>(&error)) {
    if (io->SystemError() != 0) return std::generic_category().message(io->SystemError());
  }
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return std::generic_category().message(ENOMEM);
  }
  return error.what();
}

std::optional<std::string> ReadCardOnly(const std::string& path, Card& card) {
  return ReadWithObserver(path, card, nullptr);
}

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
  TitleLine title;
  if (auto failure = ReadWithObserver(path, entry.card, &title)) return failure;
  entry.path = path;
  entry.serial = CardSerial(title.Line(), path);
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

std::string SerialKey(std::string_view serial) {
  while (serial.size() > 1 && serial.front() == '0') serial.remove_prefix(1);
  return std::string(serial);
}

}  // namespace tallumo
