#pragma once

// The balls of a game: the three kinds, a ball's name as called ("B 7"),
// and a ball typed by the host ("7", "B7", "b 7").

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tallumo::caller {

enum class Kind { k75, k80, k90 };

// 75, 80 or 90.
int BallCount(Kind kind);
// "75", "80", "90".
std::string KindName(Kind kind);
std::optional<Kind> ParseKind(std::string_view text);

// 1 <= ball <= BallCount(kind). "B 7" for 75-ball, "7" for the others.
std::string BallName(Kind kind, int ball);
// 75-ball: the column's letter of `ball` ('B' for 1 to 15 ... 'O' for 61
// to 75); '\0' for the other kinds.
char BallLetter(Kind kind, int ball);

// The ball's number as written in the game file and held by a card's cell.
std::string BallText(int ball);

// A typed ball that is refused, and why, in words for the host.
struct Refusal {
  std::string message;
};

// Reads what the host typed: a number, in 75-ball optionally after its
// column's letter (either case, blanks allowed between). `called` is the
// balls called so far; one of them, or a ball outside the kind, is refused.
std::variant<int, Refusal> ParseTypedBall(Kind kind, std::string_view typed,
                                          const std::vector<int>& called);

}  // namespace tallumo::caller
