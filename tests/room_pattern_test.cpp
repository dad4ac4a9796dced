// The pattern's picture on the players' pages (room/pages/common.js, run
// here under node) is the board window's: the same ways to win shown and
// the same words, for every named pattern, turned, moved and given
// together, on cards of 2 x 2 to 6 x 6.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "caller/window/pattern_picture.h"
#include "game/pattern.h"

namespace tallumo::caller {
namespace {

using json = nlohmann::json;

json MasksJson(const std::vector<Mask>& masks) {
  json listed = json::array();
  for (const Mask& mask : masks) {
    json cells = json::array();
    for (const Cell& cell : mask) cells.push_back({cell.col, cell.row});
    listed.push_back(std::move(cells));
  }
  return listed;
}

// What common.js's patternShown gives for each case, as JSON.
json RunNode(const json& cases) {
  const std::string script =
      "const G = require(\"" TALLUMO_COMMON_JS
      "\"); const cases = JSON.parse(require(\"fs\").readFileSync(0, \"utf8\")); "
      "console.log(JSON.stringify(cases.map((c) => G.patternShown(c.masks, c.size))));";
  const std::string input = cases.dump();
  char name[] = "/tmp/tallumo-pattern-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) return {};
  const bool written =
      ::write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
  ::close(fd);
  std::string out;
  if (written) {
    const std::string command = "node -e '" + script + "' < " + name;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::array<char, 4096> chunk{};
    while (const std::size_t n = pipe ? std::fread(chunk.data(), 1, chunk.size(), pipe.get()) : 0) {
      out.append(chunk.data(), n);
    }
  }
  ::unlink(name);
  return json::parse(out, nullptr, false);
}

TEST(RoomPatternScript, ShowsWhatTheBoardWindowShows) {
  const std::vector<std::vector<std::string>> given = {
      {"line"},           {"corners"},         {"x"},
      {"plus"},           {"frame"},           {"blackout"},
      {"two-lines"},      {"stamp"},           {"crazy:x"},
      {"anywhere:stamp"}, {"line", "corners"}, {"corners", "anywhere:stamp"}};
  json cases = json::array();
  std::vector<PatternShown> expected;
  std::vector<std::string> names;
  for (const auto& words : given) {
    Pattern pattern = *ReadPattern(words.front()).pattern;
    for (std::size_t i = 1; i < words.size(); ++i) pattern.Add(*ReadPattern(words[i]).pattern);
    for (std::int32_t size = 2; size <= 6; ++size) {
      if (!pattern.Fits(size)) continue;
      const std::vector<Mask> masks = pattern.Masks(size);
      cases.push_back({{"size", size}, {"masks", MasksJson(masks)}});
      expected.push_back(ShowPattern(size, masks));
      names.push_back(words.front() + (words.size() > 1 ? " and more" : "") + " on " +
                      std::to_string(size));
    }
  }
  const json shown = RunNode(cases);
  ASSERT_TRUE(shown.is_array()) << "node printed no answer";
  ASSERT_EQ(shown.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(shown[i]["words"], expected[i].words) << names[i];
    EXPECT_EQ(shown[i]["pictures"], MasksJson(expected[i].pictures)) << names[i];
  }
}

}  // namespace
}  // namespace tallumo::caller
