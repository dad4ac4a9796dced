#include "caller/core/ball.h"

#include <algorithm>
#include <cctype>

#include "card/card.h"

namespace tallumo::caller {
namespace {

constexpr std::string_view kLetters = "BINGO";
constexpr int kBallsPerLetter = 15;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The ball's digits as a number, with leading zeros; nullopt for anything
// else or a number too long to be a ball.
std::optional<int> NumberOf(std::string_view digits) {
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  int number = 0;
  for (const char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::string Quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

int BallCount(Kind kind) {
  switch (kind) {
    case Kind::k75:
      return 75;
    case Kind::k80:
      return 80;
    case Kind::k90:
      return 90;
  }
  return 0;
}

std::string KindName(Kind kind) { return std::to_string(BallCount(kind)); }

std::optional<Kind> ParseKind(std::string_view text) {
  for (const Kind kind : {Kind::k75, Kind::k80, Kind::k90}) {
    if (text == KindName(kind)) return kind;
  }
  return std::nullopt;
}

char BallLetter(Kind kind, int ball) {
  if (kind != Kind::k75) return '\0';
  return kLetters[static_cast<std::size_t>((ball - 1) / kBallsPerLetter)];
}

std::string BallText(int ball) { return std::to_string(ball); }

std::string BallName(Kind kind, int ball) {
  const char letter = BallLetter(kind, ball);
  if (letter == '\0') return BallText(ball);
  return std::string(1, letter) + " " + BallText(ball);
}

std::variant<int, Refusal> ParseTypedBall(Kind kind, std::string_view typed,
                                          const std::vector<int>& called) {
  std::string_view text = TrimText(typed);
  if (text.empty()) return Refusal{"Type a ball's number, then press Enter."};
  char letter = '\0';
  if (std::isalpha(static_cast<unsigned char>(text.front())) != 0) {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
    text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  }
  const std::optional<int> number = NumberOf(text);
  if (!number) return Refusal{Quote(TrimText(typed)) + " is not a ball: type its number."};
  const int ball = *number;
  const int count = BallCount(kind);
  if (ball < 1 || ball > count) {
    return Refusal{std::to_string(ball) + " is not a ball of " + KindName(kind) +
                   "-ball bingo (1 to " + std::to_string(count) + ")."};
  }
  if (letter != '\0') {
    if (kind != Kind::k75) {
      return Refusal{KindName(kind) + "-ball bingo has no letters: type the number alone."};
    }
    if (kLetters.find(letter) == std::string_view::npos) {
      return Refusal{Quote(TrimText(typed)) + " is not a ball: the letters are B, I, N, G, O."};
    }
    if (letter != BallLetter(kind, ball)) {
      return Refusal{Quote(TrimText(typed)) + " is refused: " + std::to_string(ball) +
                     " is in column " + BallLetter(kind, ball) + ", not " + letter + "."};
    }
  }
  const auto at = std::find(called.begin(), called.end(), ball);
  if (at != called.end()) {
    return Refusal{BallName(kind, ball) + " was called already, as ball " +
                   std::to_string(at - called.begin() + 1) + "."};
  }
  return ball;
}

}  // namespace tallumo::caller
