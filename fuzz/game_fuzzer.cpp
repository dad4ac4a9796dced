// The game core: the input picks a pattern (a named one or a pattern file
// it holds, with crazy: and anywhere:), draws a few small cards, and then
// calls and takes calls back. The pattern file's masks must be what its
// cells make, turned and moved by a plain model, and after every step the
// register's winners, cards one to go and marks must be what checking every
// card from the start makes of them.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "card/card.h"
#include "fuzz/card_rules.h"
#include "game/card_register.h"
#include "game/pattern.h"
#include "tests/slow_game.h"

namespace tallumo::fuzz {
namespace {

constexpr std::string_view kCells[] = {"  1 ", "  2 ", " 3  ", "4", "FREE", " ** ",
                                       "**",   "free", "    ", "",  " 5 ",  "  6 "};
constexpr std::string_view kCalls[] = {"1", " 2", "3", "4 ", "5", "6", "", "**", "FREE", "7"};
constexpr const char* kWords[] = {"line",  "corners",  "x",         "plus",
                                  "frame", "blackout", "two-lines", "stamp"};
constexpr std::int32_t kMostSize = 5;
constexpr std::size_t kMostCards = 4;
// The slow reference checks every card again for each call at each step:
// more steps than a short game would only slow the fuzzer down.
constexpr std::size_t kMostSteps = 16;

std::string& PatternPath() {
  static std::string path;
  return path;
}

// The masks of the cells a pattern file covers, turned and moved, plainly.
TALLUMO_MODEL std::set<std::set<std::pair<int, int>>> DrawnMasksModel(const ModelCard& card,
                                                                      bool crazy, bool anywhere) {
  const int n = card.size;
  std::set<std::pair<int, int>> drawn;
  for (int col = 0; col < n; ++col) {
    for (int row = 0; row < n; ++row) {
      const std::string_view text = Trimmed(card.At(col, row));
      if (text == "**" || text == "FREE") drawn.insert({col, row});
    }
  }
  std::set<std::set<std::pair<int, int>>> masks = {drawn};
  if (crazy) {
    std::set<std::pair<int, int>> turned = drawn;
    for (int turn = 1; turn < 4; ++turn) {
      std::set<std::pair<int, int>> next;
      for (const auto& [col, row] : turned) next.insert({n - 1 - row, col});
      masks.insert(next);
      turned = next;
    }
  }
  if (!anywhere) return masks;
  std::set<std::set<std::pair<int, int>>> moved;
  for (const auto& mask : masks) {
    for (int dc = -n; dc <= n; ++dc) {
      for (int dr = -n; dr <= n; ++dr) {
        std::set<std::pair<int, int>> placed;
        for (const auto& [col, row] : mask) {
          if (col + dc >= 0 && col + dc < n && row + dr >= 0 && row + dr < n) {
            placed.insert({col + dc, row + dr});
          }
        }
        if (placed.size() == mask.size()) moved.insert(placed);
      }
    }
  }
  return moved;
}

TALLUMO_MODEL std::set<std::set<std::pair<int, int>>> AsSets(const std::vector<Mask>& masks) {
  std::set<std::set<std::pair<int, int>>> sets;
  for (const Mask& mask : masks) {
    std::set<std::pair<int, int>> cells;
    for (const Cell cell : mask) cells.insert({cell.col, cell.row});
    sets.insert(cells);
  }
  return sets;
}

// Reads the byte at `at`, or 0 past the end.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;

  bool Done() const { return at >= size; }
  std::uint8_t Next() { return at < size ? data[at++] : 0; }
};

}  // namespace
}  // namespace tallumo::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  tallumo::fuzz::PatternPath() =
      std::string(base) + "/tallumo-game-fuzz-" + std::to_string(::getpid()) + ".txt";
  std::atexit([] { ::unlink(tallumo::fuzz::PatternPath().c_str()); });
  return 0;
}

// Input: a pattern byte (bits 0-3: a word, or from 8 a file; bit 4 crazy:,
// bit 5 anywhere:, bit 6 line besides); for a file, its length and bytes;
// the number of cards, each a size byte and a byte a cell, column by
// column; then a byte a step: from 0xF0 an undo, else a call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tallumo;
  using namespace tallumo::fuzz;
  Input input{data, size};
  const std::uint8_t choice = input.Next();
  const bool crazy = (choice & 0x10) != 0;
  const bool anywhere = (choice & 0x20) != 0;
  std::string text = (crazy ? "crazy:" : "") + std::string(anywhere ? "anywhere:" : "");
  std::optional<ModelCard> file;
  if ((choice & 0x0F) < std::size(kWords)) {
    text += kWords[choice & 0x0F];
  } else {
    const std::size_t length = std::min<std::size_t>(input.Next(), size - input.at);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + input.at, length);
    input.at += length;
    std::ofstream(PatternPath(), std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file = ReadModel(bytes);
    text += PatternPath();
  }
  const PatternRead read = ReadPattern(text);
  if (!read.pattern) {
    Require(file.has_value(), "a named pattern is read");
    Require(DrawnMasksModel(*file, false, false).begin()->empty(),
            "a pattern file is refused only when it marks no cell");
    return 0;
  }
  Pattern pattern = *read.pattern;
  if (file) {
    Require(pattern.Fits(file->size), "a pattern file fits its own size");
    Require(AsSets(pattern.Masks(file->size)) == DrawnMasksModel(*file, crazy, anywhere),
            "a pattern file's masks");
    if (file->size > kMostSize) return 0;
  }
  if ((choice & 0x40) != 0) pattern.Add(*Pattern::Named("line"));

  std::vector<CardEntry> cards(1 + input.Next() % kMostCards);
  for (CardEntry& entry : cards) {
    const std::int32_t card_size = input.Next() % (kMostSize + 1);
    entry.card = Card(card_size);
    for (std::int32_t col = 0; col < card_size; ++col) {
      for (std::int32_t row = 0; row < card_size; ++row) {
        entry.card.SetCardCell(col, row, kCells[input.Next() % std::size(kCells)]);
      }
    }
  }
  CardRegister game;
  for (const CardEntry& entry : cards) game.Add(entry);
  game.SetStages({pattern});
  std::vector<std::string> calls;
  for (std::size_t steps = 0; steps < kMostSteps && !input.Done(); ++steps) {
    const std::uint8_t step = input.Next();
    if (step >= 0xF0) {
      Require(game.Undo() == !calls.empty(), "an undo when there is a call");
      if (!calls.empty()) calls.pop_back();
    } else {
      calls.emplace_back(kCalls[step % std::size(kCalls)]);
      game.Call(calls.back());
    }
    const testing::SlowGame slow = testing::PlaySlowly(cards, pattern, calls);
    Require(game.Winners() == slow.winners, "the winners in winning order");
    Require(game.OneToGoCards() == slow.one_to_go, "the cards one to go");
    Require(game.OneToGoCount() == static_cast<std::int32_t>(slow.one_to_go.size()),
            "the count of the cards one to go");
    for (std::int32_t card = 0; card < game.CardCount(); ++card) {
      const Card now =
          testing::CheckedCard(cards[static_cast<std::size_t>(card)].card, calls, calls.size());
      for (std::int32_t col = 0; col < now.CardCols(); ++col) {
        for (std::int32_t row = 0; row < now.CardRows(); ++row) {
          Require(game.MarkOf(card, {col, row}).covered == testing::Covered(now, {col, row}),
                  "the marks");
        }
      }
    }
  }
  return 0;
}
