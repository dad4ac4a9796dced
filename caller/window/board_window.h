#pragma once

// "Tallumo Board": the board, the last ball, the count and the current
// stage with its pattern, for a projector or TV across the hall.

#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <optional>
#include <vector>

#include "caller/core/ball.h"
#include "caller/window/board_view.h"
#include "caller/window/join_code.h"
#include "caller/window/pattern_picture.h"
#include "caller/window/shown_text.h"

namespace tallumo::caller {

// What both windows show of a game at a moment.
struct GameView {
  BingoKind kind = BingoKind::k75;
  std::vector<int> calls;
  QString last_ball;  // "B 7", empty before the first call
  QString count;      // "ball 28 of 75"
  QString stage;      // "Stage 1 of 2: line"
  QString banner;     // "BINGO — 0017", empty when dismissed
  QString proof;      // "commitment HEX", later "seed HEX"
  // The stage's ways to win, on a card of card_size.
  std::int32_t card_size = 0;
  std::vector<Mask> pattern;
};

// Where each part of the board window goes in a window of `size`: the
// board of numbers the largest, the last ball, the texts, the pattern and
// the join code fitted around it; the banner over all when `banner`, the
// join address and code only when `join`.
struct BoardPlaces {
  QRect banner;
  QRect board;
  QRect last_ball;
  QRect count;
  QRect stage;
  QRect pattern;
  QRect join_address;
  QRect join_code;
  QRect proof;
};
BoardPlaces PlaceBoardParts(QSize size, BingoKind kind, bool banner, bool join);

// Where the board window goes on the control window's screen, of
// `available` room, when there is no other screen: beside the control
// window (`control`) where the screen has room for it, at most 960 x 540;
// else over `repeated`, the part of the control window that shows what the
// board repeats (its board and last ball), so that the board covers none of
// the control window's controls. A 16:9 window either way; `frame` is what
// the desktop adds around a window, its title bar above. Gives the
// window's own geometry, inside its frame.
QRect OneScreenPlace(const QRect& available, const QRect& control, const QRect& repeated,
                     const QMargins& frame);

// Of screens with these geometries, the one for the board: the first that
// does not hold `control_centre`, the control window's centre; none when
// every screen holds it, as the one screen of a laptop does.
std::optional<std::size_t> BoardScreenIndex(const std::vector<QRect>& screens,
                                            QPoint control_centre);

class BoardWindow : public QWidget {
 public:
  BoardWindow();

  void Show(const GameView& view);
  // The address to join the players' screens, as text and as a QR code (a
  // quarter of the window's height at least at 1920 x 1080); hidden when
  // empty.
  void ShowJoin(const QString& address);
  // Full screen on the screen the control window is not on, when there is
  // one; else a window where it covers none of the control window's
  // controls (OneScreenPlace). `gone`: a screen being unplugged, which
  // is not counted.
  void Place(const QWidget& control, const QScreen* gone = nullptr);
  void ToggleFullScreen();

  BoardView& Board() { return *board_; }
  QLabel& LastBall() { return *last_ball_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceParts();
  // Kept above `below`, a window of this application, or above none.
  void KeepAbove(QWindow* below);
  void ScreenRemoved(QScreen* screen);

  BoardView* board_ = nullptr;
  FittedLabel* last_ball_ = nullptr;
  FittedLabel* count_ = nullptr;
  FittedLabel* stage_ = nullptr;
  PatternPicture* pattern_ = nullptr;
  FittedLabel* banner_ = nullptr;
  FittedLabel* proof_ = nullptr;
  FittedLabel* join_address_ = nullptr;
  JoinCode* join_code_ = nullptr;
  BingoKind kind_ = BingoKind::k75;
  QPointer<QScreen> placed_on_;       // the screen Place() chose
  const QWidget* control_ = nullptr;  // the control window, which owns the board
};

}  // namespace tallumo::caller
