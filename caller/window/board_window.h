#pragma once

// "Tallumo Board": the board, the last ball, the count and the current
// stage with its pattern, for a projector or TV across the hall.

#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <vector>

#include "caller/core/ball.h"
#include "caller/window/board_view.h"
#include "caller/window/card_views.h"
#include "caller/window/shown_text.h"

class QBoxLayout;

namespace tallumo::caller {

// What both windows show of a game at a moment.
struct GameView {
  Kind kind = Kind::k75;
  std::vector<int> calls;
  QString last_ball;  // "B 7", empty before the first call
  QString count;      // "ball 28 of 75"
  QString stage;      // "Stage 1 of 2: line"
  Card pattern;       // the stage's pattern as a small card
  QString banner;     // "BINGO — 0017", empty when dismissed
  QString proof;      // "commitment HEX", later "seed HEX"
};

class BoardWindow : public QWidget {
 public:
  BoardWindow();

  void Show(const GameView& view);
  // Full screen on the screen the control window is not on, when there is
  // one; else a window beside it.
  void Place(const QWidget& control);
  void ToggleFullScreen();

  BoardView& Board() { return *board_; }
  QLabel& LastBall() { return *last_ball_; }

 private:
  void LayOut(Kind kind);
  void ScreenRemoved(QScreen* screen);

  QBoxLayout* main_layout_ = nullptr;
  BoardView* board_ = nullptr;
  FittedLabel* last_ball_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* stage_ = nullptr;
  CardView* pattern_ = nullptr;
  FittedLabel* banner_ = nullptr;
  QLabel* proof_ = nullptr;
  Kind kind_ = Kind::k75;
  QPointer<QScreen> placed_on_;  // the screen Place() chose
};

}  // namespace tallumo::caller
