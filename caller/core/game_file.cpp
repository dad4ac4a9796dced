#include "caller/core/game_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "caller/core/draw.h"
#include "card/card.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/error_text.h"
#include "platform/runtime/text_file.h"

namespace tallumo::caller {
namespace {

constexpr std::string_view kFirstLine = "# tallumo game 1";
constexpr std::string_view kClaimStart = "# claim ";
constexpr std::string_view kDealtStart = "# dealt ";

// A line cut short of `start` and what follows it, or of the start itself.
bool IsCutShort(std::string_view line, std::string_view start) {
  return !line.empty() && (start.starts_with(line) || line.starts_with(start));
}

constexpr std::array<Verdict, 4> kVerdicts = {Verdict::kBingo, Verdict::kLate, Verdict::kNotYet,
                                              Verdict::kNotInPlay};

std::string_view DrawName(Draw draw) { return draw == Draw::kRandom ? "random" : "typed"; }

// Digits alone, as a call is written (and as much of one as a crash leaves).
bool IsDigits(std::string_view text) { return ParseUnsigned(text, UINT64_MAX).has_value(); }

bool IsHex64(std::string_view text) { return SeedFromHex(text).has_value(); }

// A comment line cut into its first word and the rest, both trimmed.
struct Comment {
  std::string_view key;
  std::string_view value;
};

Comment CutComment(std::string_view line) {
  std::string_view rest = TrimText(line.substr(1));
  const std::size_t blank = rest.find_first_of(" \t");
  if (blank == std::string_view::npos) return {rest, {}};
  return {rest.substr(0, blank), TrimText(rest.substr(blank))};
}

// Reads the lines one by one, holding what the file has said so far.
class GameParser {
 public:
  void Line(std::size_t number, std::string_view raw) {
    number_ = number;
    const std::string_view line = TrimText(raw);
    if (number == 1) {
      if (line != kFirstLine)
        Fail("not a Tallumo game file: it does not start with " + InQuotes(kFirstLine));
      return;
    }
    if (line.empty()) return;
    if (line.front() == '#' && LaterGame(CutComment(line))) return;
    if (!record_.later_games.empty()) Fail("only the later games may follow \"# next game\"");
    if (seen_seed_) Fail("nothing may follow the seed");
    if (line.front() == '#') {
      Commented(CutComment(line), line);
    } else {
      Called(line);
    }
  }

  GameRecord Finish(std::size_t lines) {
    number_ = std::max<std::size_t>(lines, 1);
    if (lines == 0) Fail("not a Tallumo game file: it is empty");
    if (!in_body_) RequireHeader();
    for (const GameEvent& call : standing_) {
      if (call.type == GameEvent::Type::kTakenBack) {
        Fail("ball " + BallText(call.ball) + " is taken back but has no \"# undo " +
             BallText(call.ball) + "\"");
      }
    }
    if (record_.ended && record_.draw == Draw::kRandom && !seen_seed_) {
      Fail("a random game that has ended needs its seed (\"# seed HEX\") after \"# end\"");
    }
    return record_;
  }

 private:
  [[noreturn]] void Fail(const std::string& message) const {
    throw GameFileError(number_, message);
  }

  // "# next game FILE": a later game of the night, once this one has ended.
  bool LaterGame(const Comment& comment) {
    if (comment.key != "next" || !comment.value.starts_with("game ")) return false;
    const std::string_view file = TrimText(comment.value.substr(5));
    if (!record_.ended) Fail("a later game comes after \"# end\"");
    if (record_.draw == Draw::kRandom && !seen_seed_) Fail("a later game comes after the seed");
    if (record_.number != 1) Fail("only the night's first game names its later games");
    if (file.empty() || file.find('/') != std::string_view::npos) {
      Fail("a later game is a file beside this one");
    }
    record_.later_games.emplace_back(file);
    return true;
  }

  void Commented(const Comment& comment, std::string_view line) {
    const std::string_view key = comment.key;
    const std::string_view value = comment.value;
    if (key == "kind" || key == "draw" || key == "commitment" || key == "cards" || key == "stage" ||
        key == "game") {
      if (in_body_) Fail(InQuotes(line) + " belongs before the first call");
      Header(key, value);
    } else if (key == "next" && value == "stage") {
      Body();
      if (record_.CurrentStage() + 1 >= record_.stages.size()) {
        Fail("a stage change past the last stage");
      }
      record_.events.push_back({GameEvent::Type::kNextStage, 0});
    } else if (key == "taken" && value.substr(0, 5) == "back ") {
      Body();
      if (record_.draw == Draw::kRandom) Fail("a random game has no undo");
      Standing(TrimText(value.substr(5)), GameEvent::Type::kTakenBack);
    } else if (key == "undo") {
      Body();
      if (record_.draw == Draw::kRandom) Fail("a random game has no undo");
      Undone(value);
    } else if (key == "dealt") {
      Body();
      Dealt(value, line);
    } else if (key == "claim") {
      Body();
      Claimed(value, line);
    } else if (key == "end" && value.empty()) {
      Body();
      record_.ended = true;
    } else if (key == "seed") {
      if (!record_.ended) Fail("the seed comes after \"# end\"");
      if (record_.draw != Draw::kRandom) Fail("a typed game has no seed");
      if (!IsHex64(value)) Fail("the seed is not 64 hex digits");
      record_.seed = std::string(value);
      seen_seed_ = true;
    } else {
      Fail("cannot read " + InQuotes(line));
    }
  }

  void Header(std::string_view key, std::string_view value) {
    if (key == "kind") {
      Once(seen_kind_, line_text("kind"));
      const std::optional<BingoKind> kind = ParseKind(value);
      if (!kind) Fail("the kind " + InQuotes(value) + " is none of 75, 80, 90");
      record_.kind = *kind;
    } else if (key == "draw") {
      Once(seen_draw_, line_text("draw"));
      if (value == "random") {
        record_.draw = Draw::kRandom;
      } else if (value == "typed") {
        record_.draw = Draw::kTyped;
      } else {
        Fail("the draw " + InQuotes(value) + " is neither random nor typed");
      }
    } else if (key == "commitment") {
      Once(seen_commitment_, line_text("commitment"));
      if (!IsHex64(value)) Fail("the commitment is not 64 hex digits");
      record_.commitment = std::string(value);
    } else if (key == "game") {
      Once(seen_number_, line_text("game"));
      const std::optional<std::uint64_t> number = ParseUnsigned(value, 1000000);
      if (!number || *number < 1) Fail("the game's number is a whole number from 1");
      record_.number = static_cast<int>(*number);
    } else if (key == "cards") {
      Once(seen_cards_, line_text("cards"));
      if (value.empty()) Fail("the cards folder is empty");
      record_.cards = std::string(value);
    } else {
      if (value.empty()) Fail("a stage without a pattern");
      record_.stages.emplace_back(value);
    }
  }

  // "P7K2QX9M at 12": a card dealt after 12 calls (P0001 in older files).
  void Dealt(std::string_view value, std::string_view line) {
    const std::size_t space = value.find(' ');
    const std::string_view serial = value.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view{} : value.substr(space + 1);
    const std::optional<std::uint64_t> calls =
        rest.substr(0, 3) == "at " ? ParseUnsigned(rest.substr(3), 999) : std::nullopt;
    if (serial.empty() || !calls || *calls != standing_.size()) {
      Fail("cannot read " + InQuotes(line));
    }
    record_.events.push_back({GameEvent::Type::kDealt, static_cast<int>(*calls)});
    record_.dealt.emplace_back(serial);
  }

  // "0017 at 23 bingo from hall": read from the right, so that a serial
  // typed with a blank in it is read whole.
  void Claimed(std::string_view value, std::string_view line) {
    std::array<std::string_view, 5> words;  // at N VERDICT from SOURCE
    std::string_view rest = value;
    for (auto word = words.rbegin(); word != words.rend(); ++word) {
      const std::size_t blank = rest.find_last_of(' ');
      if (blank == std::string_view::npos) Fail("cannot read " + InQuotes(line));
      *word = rest.substr(blank + 1);
      rest = TrimText(rest.substr(0, blank));
    }
    ClaimRecord claim;
    claim.serial = std::string(rest);
    const std::optional<std::uint64_t> calls = ParseUnsigned(words[1], 999);
    const auto verdict = std::find_if(kVerdicts.begin(), kVerdicts.end(),
                                      [&](Verdict v) { return VerdictWord(v) == words[2]; });
    const bool from_known = words[4] == "phone" || words[4] == "hall";
    if (claim.serial.empty() || words[0] != "at" || !calls || *calls != standing_.size() ||
        verdict == kVerdicts.end() || words[3] != "from" || !from_known) {
      Fail("cannot read " + InQuotes(line));
    }
    claim.calls = static_cast<int>(*calls);
    claim.verdict = *verdict;
    claim.source = words[4] == "phone" ? ClaimSource::kPhone : ClaimSource::kHall;
    record_.events.push_back({GameEvent::Type::kClaim, claim.calls});
    record_.claims.push_back(std::move(claim));
  }

  static std::string line_text(std::string_view key) { return "# " + std::string(key); }

  void Once(bool& seen, const std::string& what) {
    if (seen) Fail(InQuotes(what) + " is given twice");
    seen = true;
  }

  // The first line after the header: it must be whole by now.
  void Body() {
    if (record_.ended) Fail("nothing but the seed may follow \"# end\"");
    if (!in_body_) RequireHeader();
    in_body_ = true;
  }

  void RequireHeader() const {
    if (!seen_kind_) Fail("the game has no \"# kind\" before its first call");
    if (!seen_draw_) Fail("the game has no \"# draw\" before its first call");
    if (record_.draw == Draw::kRandom && !seen_commitment_) {
      Fail("a random game has no \"# commitment\" before its first call");
    }
    if (record_.draw == Draw::kTyped && seen_commitment_) Fail("a typed game has no commitment");
    if (record_.stages.empty()) Fail("the game has no \"# stage\" before its first call");
  }

  int Ball(std::string_view text) const {
    const std::string shown = InQuotes(text);
    const auto number = text.size() > 3 ? std::nullopt : ParseUnsigned(text, 999);
    if (!number) Fail("cannot read " + shown);
    const int ball = static_cast<int>(*number);
    if (BallText(ball) != text) Fail(shown + " is not written as the cards write it");
    const int count = BallCount(record_.kind);
    if (ball < 1 || ball > count) {
      Fail(shown + " is not a ball of " + KindName(record_.kind) + "-ball bingo (1 to " +
           std::to_string(count) + ")");
    }
    return ball;
  }

  void Called(std::string_view line) {
    Body();
    Standing(line, GameEvent::Type::kCall);
  }

  // A call, or one later taken back: a ball not standing already.
  void Standing(std::string_view text, GameEvent::Type type) {
    const int ball = Ball(text);
    if (StandingAt(ball) != standing_.end()) Fail(std::string(text) + " is called twice");
    record_.events.push_back({type, ball});
    standing_.push_back({type, ball});
  }

  // The undo of the last call standing, written as taken back; or, in a
  // file written before calls were kept, of a call whose line is gone.
  void Undone(std::string_view value) {
    const int ball = Ball(value);
    const auto call = StandingAt(ball);
    if (call != standing_.end() && call->type == GameEvent::Type::kCall) {
      Fail("ball " + std::string(value) + " is taken back but still called");
    }
    if (call != standing_.end() && call + 1 != standing_.end()) {
      Fail("ball " + std::string(value) + " is taken back after a later call");
    }
    if (call != standing_.end()) standing_.pop_back();
    record_.events.push_back({GameEvent::Type::kUndo, ball});
  }

  std::vector<GameEvent>::iterator StandingAt(int ball) {
    return std::find_if(standing_.begin(), standing_.end(),
                        [ball](const GameEvent& call) { return call.ball == ball; });
  }

  GameRecord record_;
  // The calls not yet undone, in order: the calls, and those taken back
  // whose undo is still to come.
  std::vector<GameEvent> standing_;
  std::size_t number_ = 0;
  bool seen_kind_ = false;
  bool seen_draw_ = false;
  bool seen_commitment_ = false;
  bool seen_cards_ = false;
  bool seen_seed_ = false;
  bool seen_number_ = false;
  bool in_body_ = false;
};

// The file's lines as the run time reads them, each also cut at a lone LF:
// every CR, LF or CR LF ends a line, as when tallumo-check reads the calls.
// TextLines alone keeps a lone LF inside a line of a file that holds a CR,
// and a call added by hand to the caller's CR LF file (`echo 12 >> FILE`)
// ends in one.
struct FileLines {
  std::vector<std::string> lines;
  bool last_line_ended = true;
};

FileLines ReadFileLines(const std::string& path) {
  // A game file is a few hundred short lines; this bound only stops a stray
  // huge file from taking the memory.
  constexpr std::uint64_t kMostGameFileBytes = std::uint64_t{16} << 20;
  FileLines read;
  TextFile file;
  RunThenClose(file, [&] {
    file.OpenForReading(path);
    std::string_view bytes = file.ReadAll(kMostGameFileBytes);
    bytes = bytes.substr(0, bytes.find('\x1a'));
    TextLines lines(bytes);
    for (std::string_view line; lines.Next(line);) {
      std::size_t start = 0;
      for (std::size_t lf = line.find('\n'); lf != std::string_view::npos;
           lf = line.find('\n', start)) {
        read.lines.emplace_back(line.substr(start, lf - start));
        start = lf + 1;
      }
      if (start == 0 || start < line.size()) read.lines.emplace_back(line.substr(start));
    }
    read.last_line_ended = bytes.empty() || bytes.back() == '\n' || bytes.back() == '\r';
  });
  return read;
}

}  // namespace

GameFileError::GameFileError(std::size_t line, const std::string& message)
    : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}

std::vector<int> GameRecord::Calls() const {
  std::vector<int> calls;
  for (const GameEvent& event : events) {
    if (event.type == GameEvent::Type::kCall) calls.push_back(event.ball);
  }
  return calls;
}

std::size_t GameRecord::CurrentStage() const {
  return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const auto& e) {
    return e.type == GameEvent::Type::kNextStage;
  }));
}

std::string_view VerdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::kBingo:
      return "bingo";
    case Verdict::kLate:
      return "late";
    case Verdict::kNotYet:
      return "not-yet";
    case Verdict::kNotInPlay:
      return "not-in-play";
  }
  return {};
}

std::string ClaimLine(const ClaimRecord& claim) {
  return std::string(kClaimStart) + claim.serial + " at " + std::to_string(claim.calls) + " " +
         std::string(VerdictWord(claim.verdict)) + " from " +
         (claim.source == ClaimSource::kPhone ? "phone" : "hall");
}

std::vector<bool> UndoesOfGoneCalls(const GameRecord& record) {
  // The parser has checked that each kept call is undone last standing, so
  // an undo with a kept call of its ball still to pair is that call's.
  std::vector<bool> gone;
  std::vector<int> kept;  // the balls taken back, not yet paired with their undo
  for (const GameEvent& event : record.events) {
    bool of_gone = false;
    if (event.type == GameEvent::Type::kTakenBack) kept.push_back(event.ball);
    if (event.type == GameEvent::Type::kUndo) {
      const auto call = std::find(kept.begin(), kept.end(), event.ball);
      of_gone = call == kept.end();
      if (!of_gone) kept.erase(call);
    }
    gone.push_back(of_gone);
  }
  return gone;
}

std::vector<std::int64_t> EventPlaces(const GameRecord& record) {
  std::vector<std::int64_t> places;
  const std::vector<bool> gone = UndoesOfGoneCalls(record);
  std::int64_t place = 0;
  for (std::size_t at = 0; at < record.events.size(); ++at) {
    place += gone[at] ? 2 : 1;  // also the place of the call line it took away
    places.push_back(place);
  }
  return places;
}

std::int64_t LastPlace(const GameRecord& record) {
  const std::vector<std::int64_t> places = EventPlaces(record);
  return places.empty() ? 0 : places.back();
}

std::string EventLine(const GameEvent& event, std::string_view serial) {
  switch (event.type) {
    case GameEvent::Type::kCall:
      return BallText(event.ball);
    case GameEvent::Type::kNextStage:
      return "# next stage";
    case GameEvent::Type::kUndo:
      return "# undo " + BallText(event.ball);
    case GameEvent::Type::kTakenBack:
      return "# taken back " + BallText(event.ball);
    case GameEvent::Type::kDealt:
      return "# dealt " + std::string(serial) + " at " + std::to_string(event.ball);
    case GameEvent::Type::kClaim:
      break;  // a claim's line is its ClaimLine
  }
  return {};
}

std::vector<std::string> GameLines(const GameRecord& record) {
  std::vector<std::string> lines{std::string(kFirstLine)};
  if (record.number != 1) lines.push_back("# game " + std::to_string(record.number));
  lines.push_back("# kind " + KindName(record.kind));
  lines.push_back("# draw " + std::string(DrawName(record.draw)));
  if (record.draw == Draw::kRandom) lines.push_back("# commitment " + record.commitment);
  if (!record.cards.empty()) lines.push_back("# cards " + record.cards);
  for (const std::string& stage : record.stages) lines.push_back("# stage " + stage);
  std::size_t dealt = 0;
  std::size_t claim = 0;
  for (const GameEvent& event : record.events) {
    if (event.type == GameEvent::Type::kClaim && claim < record.claims.size()) {
      lines.push_back(ClaimLine(record.claims[claim++]));
      continue;
    }
    const bool is_dealt = event.type == GameEvent::Type::kDealt && dealt < record.dealt.size();
    lines.push_back(EventLine(event, is_dealt ? std::string_view(record.dealt[dealt++]) : ""));
  }
  if (record.ended) {
    lines.emplace_back("# end");
    if (record.draw == Draw::kRandom) lines.push_back("# seed " + record.seed);
  }
  for (const std::string& file : record.later_games) lines.push_back("# next game " + file);
  return lines;
}

ReadGame ParseGameLines(const std::vector<std::string>& lines, bool last_line_ended) {
  std::vector<std::string> kept = lines;
  ReadGame read;
  // Only a call, a deal or a claim is ever appended; any other line is
  // written whole by the atomic save, so only those can be cut short. "#"
  // alone starts both of the others: it is taken as a claim's.
  if (!last_line_ended && kept.size() > 1) {
    const std::string_view last = TrimText(kept.back());
    if (IsDigits(last)) {
      kept.pop_back();
      read.unfinished_call = true;
    } else if (IsCutShort(last, kClaimStart)) {
      kept.pop_back();
      read.unfinished_claim = true;
    } else if (IsCutShort(last, kDealtStart)) {
      kept.pop_back();
      read.unfinished_dealt = true;
    }
  }
  GameParser parser;
  for (std::size_t i = 0; i < kept.size(); ++i) parser.Line(i + 1, kept[i]);
  read.record = parser.Finish(kept.size());
  return read;
}

ReadGame ReadGameFile(const std::string& path) {
  const FileLines file = ReadFileLines(path);
  return ParseGameLines(file.lines, file.last_line_ended);
}

void SaveGameFile(const std::string& path, const GameRecord& record) {
  TextFile file;
  file.BeginWriting(path);
  for (const std::string& line : GameLines(record)) file.WriteLine(line);
  file.Close();
}

void AppendGameLine(const std::string& path, std::string_view line) {
  AppendDurably(path, std::string(line) + "\r\n");
}

std::string GameFileFailureText(std::string_view path, int error) {
  std::string text = "Cannot write the game file " + std::string(path);
  if (error != 0) text += ": " + ErrnoText(error);
  return text + ". Nothing has changed.";
}

}  // namespace tallumo::caller
