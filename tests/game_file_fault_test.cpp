// Fails, one at a time, every system call of a call's append to the game
// file and of an undo's rewrite of it, with a disk error, a full disk and an
// interrupting signal, and checks what the host is left with each time: the
// change refused and saying why, the file holding exactly the game shown,
// and the same change going through once the fault has cleared.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "caller/core/game_file.h"
#include "caller/core/game_session.h"
#include "platform/runtime/io_error.h"
#include "platform/runtime/system_calls.h"
#include "platform/runtime/text_file.h"
#include "tests/fault_tally.h"
#include "tests/temp_dir.h"

namespace tallumo::caller {
namespace {

using testing::ReadBytes;
using testing::TempDir;

constexpr int kInjectedErrors[] = {EIO, ENOSPC, EINTR};

std::string Joined(const std::vector<int>& balls) {
  std::string text;
  for (const int ball : balls) text += (text.empty() ? "" : ",") + std::to_string(ball);
  return text;
}

// The bytes of the game file for `record`, as the caller writes them.
std::string FileBytes(const GameRecord& record) {
  std::string bytes;
  for (const std::string& line : GameLines(record)) bytes += line + "\r\n";
  return bytes;
}

// Fails the `occurrence`-th system call (from 1) with `error`.
class OneFault {
 public:
  OneFault(int occurrence, int error) : occurrence_(occurrence), error_(error) {}

  int operator()(SystemCall call) {
    if (++calls_ != occurrence_) return 0;
    call_ = call;
    return error_;
  }

  bool Injected() const { return calls_ >= occurrence_; }
  SystemCall Call() const { return call_; }
  std::string Where() const {
    return std::string(SystemCallName(call_)) + " #" + std::to_string(occurrence_) + " with " +
           strerrorname_np(error_);
  }

 private:
  int occurrence_;
  int error_;
  int calls_ = 0;
  SystemCall call_ = SystemCall::kOpen;
};

using testing::FaultTally;

// A typed game that has called 7 and 23, alone in a folder of its own.
struct TypedGame {
  TempDir dir;
  std::string path = dir.File("game.txt");
  std::optional<GameSession> session;

  TypedGame() {
    GameSetup setup;
    setup.draw = Draw::kTyped;
    session.emplace(GameSession::Start(path, setup, dir.File("seeds")));
    std::get<int>(session->CallTyped("7"));
    std::get<int>(session->CallTyped("23"));
  }

  // Every name in the folder: the game file alone, never a temporary.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

// The file holds the game as the session shows it, to the byte.
void ExpectFileAsShown(const TypedGame& game, const std::string& where) {
  EXPECT_EQ(game.Names(), std::vector<std::string>{"game.txt"}) << where;
  EXPECT_EQ(ReadBytes(game.path), FileBytes(game.session->Record())) << where;
  const ReadGame read = ReadGameFile(game.path);
  EXPECT_FALSE(read.unfinished_call) << where;
  EXPECT_FALSE(read.unfinished_claim) << where;
  EXPECT_FALSE(read.unfinished_dealt) << where;
  EXPECT_EQ(Joined(read.record.Calls()), Joined(game.session->Calls())) << where;
}

struct Change {
  const char* name;
  std::function<std::variant<int, Refusal>(GameSession&)> make;
  int ball;                 // what it gives when it goes through
  const char* calls_after;  // the calls shown then
};

class GameFileFaultTest : public ::testing::TestWithParam<Change> {};

TEST_P(GameFileFaultTest, RefusesSayingWhyKeepsTheFileAsShownAndGoesThroughAfter) {
  const Change& change = GetParam();
  FaultTally tally;
  for (const int error : kInjectedErrors) {
    for (int occurrence = 1;; ++occurrence) {
      TypedGame game;
      OneFault fault(occurrence, error);
      std::variant<int, Refusal> made;
      {
        ScopedSystemCallFault scope(std::ref(fault));
        made = change.make(*game.session);
      }
      if (!fault.Injected()) break;
      const std::string where = fault.Where();
      ExpectFileAsShown(game, where);
      if (const auto* refusal = std::get_if<Refusal>(&made)) {
        EXPECT_NE(error, EINTR) << where << ": an interrupted call is made again";
        EXPECT_EQ(refusal->message, GameFileFailureText(game.path, error)) << where;
        EXPECT_EQ(Joined(game.session->Calls()), "7,23") << where;
        tally.Count(std::string("refused on ") + SystemCallName(fault.Call()));
        // The fault has cleared: the same change goes through.
        made = change.make(*game.session);
      } else {
        tally.Count(error == EINTR ? "retried" : "ignored, nothing lost");
      }
      ASSERT_TRUE(std::holds_alternative<int>(made)) << where;
      EXPECT_EQ(std::get<int>(made), change.ball) << where;
      EXPECT_EQ(Joined(game.session->Calls()), change.calls_after) << where;
      ExpectFileAsShown(game, where);
      // And the call after it, too.
      EXPECT_EQ(std::get<int>(game.session->CallTyped("60")), 60) << where;
      ExpectFileAsShown(game, where);
      EXPECT_EQ(GameSession::Resume(game.path, game.dir.File("seeds")).Record(),
                game.session->Record())
          << where;
    }
  }
  tally.Print(change.name);
  EXPECT_GT(tally.tried, 3 * static_cast<int>(std::size(kInjectedErrors))) << change.name;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, GameFileFaultTest,
    ::testing::Values(Change{"CallAppended", [](GameSession& s) { return s.CallTyped("41"); }, 41,
                             "7,23,41"},
                      Change{"UndoRewritten", [](GameSession& s) { return s.Undo(); }, 23, "7"},
                      Change{"ClaimAppended",
                             [](GameSession& s) -> std::variant<int, Refusal> {
                               if (auto refusal = s.RecordClaim(
                                       {"0017", 0, Verdict::kNotYet, ClaimSource::kPhone})) {
                                 return *refusal;
                               }
                               return static_cast<int>(s.Record().claims.size());
                             },
                             1, "7,23"},
                      Change{"DealtAppended",
                             [](GameSession& s) -> std::variant<int, Refusal> {
                               if (auto refusal = s.RecordDealt("P7K2QX9M")) return *refusal;
                               return static_cast<int>(s.Record().dealt.size());
                             },
                             1, "7,23"}),
    [](const auto& info) { return std::string(info.param.name); });

// A second fault on the way back, after a call's line went out but was not
// flushed: the cut back fails too, and the file ends in a call never shown.
TEST(GameFileFaultTest, ACallLeftBehindByAFailedCutBackIsWrittenOverByTheNext) {
  TypedGame game;
  {
    ScopedSystemCallFault scope([](SystemCall call) {
      return call == SystemCall::kFdatasync                                 ? EIO
             : call == SystemCall::kTruncate || call == SystemCall::kRename ? ENOSPC
                                                                            : 0;
    });
    EXPECT_TRUE(std::holds_alternative<Refusal>(game.session->CallTyped("41")));
  }
  EXPECT_EQ(Joined(ReadGameFile(game.path).record.Calls()), "7,23,41");
  EXPECT_EQ(Joined(game.session->Calls()), "7,23");
  // Appended once more, 41 would be in the file twice, and the file damaged.
  EXPECT_EQ(std::get<int>(game.session->CallTyped("41")), 41);
  ExpectFileAsShown(game, "after the second fault");
}

TEST(GameFileFaultTest, ShortWritesStillAppendTheWholeLine) {
  TypedGame game;
  {
    ScopedShortWrites one_byte(1);
    EXPECT_EQ(std::get<int>(game.session->CallTyped("41")), 41);
  }
  ExpectFileAsShown(game, "one byte a write");
}

TEST(GameFileFaultTest, APieceWrittenBeforeAFullDiskIsCutOffAgain) {
  TempDir dir;
  const std::string path = dir.File("f.txt");
  testing::WriteBytes(path, "a\r\n");
  int writes = 0;
  ScopedShortWrites one_byte(1);
  ScopedSystemCallFault scope(
      [&](SystemCall call) { return call == SystemCall::kWrite && ++writes == 2 ? ENOSPC : 0; });
  try {
    AppendDurably(path, "bc\r\n");
    ADD_FAILURE() << "the append went through";
  } catch (const IoError& error) {
    EXPECT_EQ(error.SystemError(), ENOSPC);
  }
  EXPECT_EQ(ReadBytes(path), "a\r\n");
}

TEST(GameFileFailureTextTest, NamesTheFileAndGivesTheSystemsOwnWords) {
  struct Row {
    const char* path;
    int error;
    const char* text;
  };
  const Row rows[] = {
      {"/media/usb/friday.txt", EROFS,
       "Cannot write the game file /media/usb/friday.txt: Read-only file system. "
       "Nothing has changed."},
      {"games/game 2.txt", ENOSPC,
       "Cannot write the game file games/game 2.txt: No space left on device. "
       "Nothing has changed."},
      {"/g.txt", EIO,
       "Cannot write the game file /g.txt: Input/output error. Nothing has changed."},
      {"/g.txt", EACCES,
       "Cannot write the game file /g.txt: Permission denied. Nothing has changed."},
      {"/\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0.txt", EDQUOT,
       "Cannot write the game file /\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0.txt: Disk quota "
       "exceeded. Nothing has changed."},
      {"/g.txt", 0, "Cannot write the game file /g.txt. Nothing has changed."},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(GameFileFailureText(row.path, row.error), row.text) << row.path << " " << row.error;
  }
}

}  // namespace
}  // namespace tallumo::caller
