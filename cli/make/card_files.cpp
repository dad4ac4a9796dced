#include "cli/make/card_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "card/card_file.h"
#include "game/claim_code.h"
#include "platform/cmdline/options.h"
#include "platform/runtime/error_text.h"

namespace tallumo {
namespace {

constexpr std::size_t kSerialDigits = 4;

bool EntryExists(const std::string& path, int& error) {
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0) return true;
  error = errno == ENOENT ? 0 : errno;
  return false;
}

}  // namespace

std::string SerialText(std::size_t serial, std::size_t count) {
  const std::size_t width = std::max(kSerialDigits, std::to_string(count).size());
  std::string digits = std::to_string(serial);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::string CardFileName(std::size_t serial, std::size_t count) {
  return "card-" + SerialText(serial, count) + ".txt";
}

std::string CardTitle(std::size_t serial, std::size_t count) {
  return "card " + SerialText(serial, count);
}

void WriteCardLines(TextFile& file, std::string_view title, std::string_view code,
                    const Card& card) {
  file.WriteLine(title);
  if (!code.empty()) file.WriteLine(ClaimCodeLine(code));
  WriteCardText(file, card);
}

CardFileWriter::CardFileWriter(std::string dir, std::size_t count)
    : dir_(std::move(dir)), count_(count) {}

std::string CardFileWriter::PathOf(std::size_t index) const {
  return (std::filesystem::path(dir_) / CardFileName(index + 1, count_)).string();
}

void CardFileWriter::RequireNoTargets() const {
  int error = 0;
  struct stat info;
  if (::stat(dir_.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) throw WriteFailure(dir_, ErrnoText(ENOTDIR));
  } else if (errno == ENOENT) {
    return;  // a folder still to be made holds nothing
  } else {
    throw WriteFailure(dir_, ErrnoText(errno));
  }
  for (std::size_t index = 0; index < count_; ++index) {
    const std::string path = PathOf(index);
    if (EntryExists(path, error)) {
      throw WriteFailure(path, ErrnoText(EEXIST));
    }
    if (error != 0) throw WriteFailure(path, ErrnoText(error));
  }
}

void CardFileWriter::CreateDir() {
  // The missing folders, innermost first, up to the first one that exists.
  std::vector<std::filesystem::path> missing;
  std::filesystem::path folder = std::filesystem::path(dir_).lexically_normal();
  if (folder.filename().empty()) folder = folder.parent_path();  // "a/b/"
  int error = 0;
  while (!folder.empty() && !EntryExists(folder.string(), error)) {
    if (error != 0) throw WriteFailure(folder.string(), ErrnoText(error));
    missing.push_back(folder);
    folder = folder.parent_path();
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0777) == 0) {
      made_dirs_.push_back(it->string());
    } else if (errno != EEXIST) {
      throw WriteFailure(it->string(), ErrnoText(errno));
    }
  }
}

void CardFileWriter::WriteAll(std::span<const Card> cards, std::span<const std::string> codes) {
  CreateDir();
  for (std::size_t index = 0; index < cards.size(); ++index) {
    const std::string path = PathOf(index);
    try {
      // Dropped unless Close() puts it in place whole; the whole batch is
      // made to last at once below, since a disk flush per card would cost
      // far more than making it.
      TextFile file;
      file.BeginWriting(path, TextFile::Durability::kBatch);
      WriteCardLines(file, CardTitle(index + 1, count_), codes[index], cards[index]);
      file.Close();
    } catch (const std::exception& error) {
      throw WriteFailure(path, ExceptionText(error, OwnWords::kAsTheBoxShows));
    }
    made_files_.push_back(path);
  }
  try {
    SyncFolder(dir_);
  } catch (const std::exception& error) {
    throw WriteFailure(dir_, ExceptionText(error, OwnWords::kAsTheBoxShows));
  }
}

void CardFileWriter::Undo() {
  for (const std::string& path : made_files_) ::unlink(path.c_str());
  made_files_.clear();
  for (auto it = made_dirs_.rbegin(); it != made_dirs_.rend(); ++it) {
    ::rmdir(it->c_str());
  }
  made_dirs_.clear();
}

}  // namespace tallumo
