#include "caller/window/board_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace tallumo::caller {

namespace {

// The rows of a column of texts: each text the share of `column`'s height
// given, in order, a small gap between them; the last takes what is left.
std::vector<QRect> Stacked(const QRect& column, const std::vector<double>& shares, int gap) {
  std::vector<QRect> rows;
  int top = column.top();
  for (std::size_t i = 0; i < shares.size(); ++i) {
    const int height = i + 1 == shares.size() ? column.bottom() + 1 - top
                                              : static_cast<int>(column.height() * shares[i]);
    rows.emplace_back(column.left(), top, column.width(), std::max(0, height));
    top += height + gap;
  }
  return rows;
}

// 75-ball's board of five rows is wide: it takes the window's width, and
// the rest stands in a strip under it, the join code at its right.
void PlaceUnderWideBoard(BoardPlaces& places, const QRect& room, int gap, bool join) {
  // Higher cells would not take larger numbers: two digits fill a cell's
  // width first.
  const int board_height = static_cast<int>(std::min(room.height() * 0.55, room.width() * 0.4));
  places.board = QRect(room.left(), room.top(), room.width(), board_height);
  const QRect strip(room.left(), places.board.bottom() + 1 + gap, room.width(),
                    room.bottom() - places.board.bottom() - gap);
  const int side = strip.height();
  int right = strip.right();
  if (join) {
    // A quarter of a 1080-line screen's height and a little more.
    const int code = std::min(side, (room.height() + 2 * gap) * 28 / 100);
    places.join_code = QRect(right + 1 - code, strip.top() + (side - code) / 2, code, code);
    right = places.join_code.left() - 1 - gap;
  }
  const int rest = right + 1 - strip.left();
  // "O 75" is three times as wide as high: the ball takes most of the width.
  places.last_ball = QRect(strip.left(), strip.top(), std::min(side * 3, rest * 68 / 100), side);
  const QRect info(places.last_ball.right() + 1 + gap, strip.top(),
                   right - places.last_ball.right() - gap, side);
  const std::vector<QRect> rows = Stacked(
      info, join ? std::vector{0.15, 0.15, 0.52, 0.18} : std::vector{0.18, 0.18, 0.64}, gap / 2);
  places.count = rows[0];
  places.stage = rows[1];
  places.pattern = rows[2];
  if (join) places.join_address = rows[3];
}

// 80-ball's eight rows and 90-ball's nine need the whole height: the rest
// stands beside the board, the last ball on top, the join code under it.
void PlaceBesideTallBoard(BoardPlaces& places, const QRect& room, int gap, bool join, int rows,
                          int columns) {
  // Cells up to a third wider than high: the numbers' height is what reads.
  const int board_width = static_cast<int>(
      std::min(room.width() * 0.6, room.height() * 1.35 * columns / std::max(1, rows)));
  places.board = QRect(room.left(), room.top(), board_width, room.height());
  const QRect side(places.board.right() + 1 + gap, room.top(),
                   room.right() - places.board.right() - gap, room.height());
  places.last_ball = QRect(side.left(), side.top(), side.width(), side.height() * 4 / 10);
  QRect below(side.left(), places.last_ball.bottom() + 1 + gap, side.width(),
              side.bottom() - places.last_ball.bottom() - gap);
  if (join) {
    const int address = std::max(12, side.height() * 6 / 100);
    places.join_address = QRect(side.left(), side.bottom() + 1 - address, side.width(), address);
    below.setBottom(places.join_address.top() - 1 - gap);
    const int code = std::min(below.height(), side.width() / 2);
    places.join_code = QRect(below.right() + 1 - code, below.top(), code, code);
    below.setRight(places.join_code.left() - 1 - gap);
  }
  const std::vector<QRect> texts = Stacked(below, {0.15, 0.15, 0.7}, gap / 2);
  places.count = texts[0];
  places.stage = texts[1];
  places.pattern = texts[2];
}

// The largest 16:9 size within `room`, at most 960 x 540.
QSize Wide(const QSize& room) {
  int width = std::min(room.width(), 960);
  int height = width * 9 / 16;
  if (height > room.height()) {
    height = room.height();
    width = height * 16 / 9;
  }
  return {std::max(0, width), std::max(0, height)};
}

// The part of the control window that shows what the board repeats, its
// board and last ball, on the screen; empty when it has none.
QRect RepeatedPart(const QWidget& control) {
  QRect part;
  // By name: BoardView has no meta-object of its own to find it by type.
  for (const QString& name : {QStringLiteral("Board"), QStringLiteral("Last ball")}) {
    const auto* shown = control.findChild<QWidget*>(name);
    if (shown == nullptr || !shown->isVisible()) continue;
    part |= QRect(shown->mapToGlobal(QPoint(0, 0)), shown->size());
  }
  return part;
}

}  // namespace

BoardPlaces PlaceBoardParts(QSize size, BingoKind kind, bool banner, bool join) {
  BoardPlaces places;
  const int gap = std::max(6, size.height() / 90);
  QRect room(gap, gap, size.width() - 2 * gap, size.height() - 2 * gap);
  if (banner) {
    places.banner = QRect(room.left(), room.top(), room.width(), size.height() * 11 / 100);
    room.setTop(places.banner.bottom() + 1 + gap);
  }
  const int proof = std::max(14, size.height() / 36);
  places.proof = QRect(room.left(), room.bottom() + 1 - proof, room.width(), proof);
  room.setBottom(places.proof.top() - 1 - gap);
  const auto& rules = RulesOf(kind);
  if (kind == BingoKind::k75) {
    PlaceUnderWideBoard(places, room, gap, join);
  } else {
    PlaceBesideTallBoard(places, room, gap, join, rules.board_rows, rules.board_columns);
  }
  return places;
}

QRect OneScreenPlace(const QRect& available, const QRect& control, const QRect& repeated,
                     const QMargins& frame) {
  // A board smaller than this reads poorly: the host's own board is then
  // better covered, as it shows the same.
  const QSize least(480, 270);
  const QRect inside = available.marginsRemoved(frame);
  struct Beside {
    QRect strip;
    bool align_top;  // beside it left or right: level with its top
  };
  const Beside sides[] = {
      {{control.right() + 1 + frame.left(), inside.top(),
        inside.right() - control.right() - frame.left(), inside.height()},
       true},
      {{inside.left(), inside.top(), control.left() - frame.right() - inside.left(),
        inside.height()},
       true},
      {{inside.left(), control.bottom() + 1 + frame.top(), inside.width(),
        inside.bottom() - control.bottom() - frame.top()},
       false},
      {{inside.left(), inside.top(), inside.width(), control.top() - frame.bottom() - inside.top()},
       false},
  };
  QRect best;
  for (const Beside& beside : sides) {
    const QSize size = Wide(beside.strip.size());
    if (size.width() < least.width() || size.height() < least.height() ||
        size.width() <= best.width()) {
      continue;
    }
    const QRect& strip = beside.strip;
    QPoint at = strip.topLeft();
    if (beside.align_top) {
      at.setY(
          std::clamp(control.top() + frame.top(), strip.top(), strip.bottom() + 1 - size.height()));
      if (strip.right() < control.left()) at.setX(strip.right() + 1 - size.width());
    } else {
      at.setX(std::clamp(control.left() + frame.left(), strip.left(),
                         strip.right() + 1 - size.width()));
      if (strip.bottom() < control.top()) at.setY(strip.bottom() + 1 - size.height());
    }
    best = QRect(at, size);
  }
  if (best.isValid()) return best;
  const QRect over = repeated.marginsRemoved(frame);
  if (over.isValid()) {
    const QSize size = Wide(over.size());
    return {QPoint(over.left() + (over.width() - size.width()) / 2, over.top()), size};
  }
  // Nothing known of the control window: beside it, as far as it fits.
  const QSize size = Wide(inside.size());
  return {QPoint(std::min(control.right() + 1 + frame.left(),
                          std::max(inside.left(), inside.right() + 1 - size.width())),
                 control.top() + frame.top()),
          size};
}

BoardWindow::BoardWindow() {
  setWindowTitle(QStringLiteral("Tallumo Board"));
  setObjectName(QStringLiteral("Tallumo Board"));
  setAccessibleName(QStringLiteral("Tallumo Board"));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);

  board_ = new BoardView(this, BingoKind::k75);
  last_ball_ = new FittedLabel(this, QStringLiteral("Last ball"), 0.8, QStringLiteral("O 75"));
  count_ = new FittedLabel(this, QStringLiteral("Count"), 0.7, QStringLiteral("ball 88 of 88"));
  stage_ = new FittedLabel(this, QStringLiteral("Stage"), 0.7);
  pattern_ = new PatternPicture(this, QStringLiteral("Pattern"));
  banner_ = new FittedLabel(this, QStringLiteral("Bingo"), 0.7);
  proof_ = new FittedLabel(this, QStringLiteral("Commitment"), 0.7);
  proof_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  banner_->setAutoFillBackground(true);
  banner_->setBackgroundRole(QPalette::Highlight);
  banner_->setForegroundRole(QPalette::HighlightedText);
  banner_->hide();
  join_address_ = new FittedLabel(this, QStringLiteral("Join address"), 0.7);
  join_address_->hide();
  join_code_ = new JoinCode(this, QStringLiteral("Join code"));
  join_code_->setMinimumSize(0, 0);  // PlaceParts() sizes it with the rest
  join_code_->hide();
  setMinimumSize(480, 270);
  resize(960, 540);
  PlaceParts();

  connect(qApp, &QGuiApplication::screenRemoved, this,
          [this](QScreen* screen) { ScreenRemoved(screen); });
}

void BoardWindow::PlaceParts() {
  const BoardPlaces places =
      PlaceBoardParts(size(), kind_, !banner_->isHidden(), !join_code_->isHidden());
  banner_->setGeometry(places.banner);
  board_->setGeometry(places.board);
  last_ball_->setGeometry(places.last_ball);
  count_->setGeometry(places.count);
  stage_->setGeometry(places.stage);
  pattern_->setGeometry(places.pattern);
  proof_->setGeometry(places.proof);
  join_address_->setGeometry(places.join_address);
  join_code_->setGeometry(places.join_code);
}

void BoardWindow::Show(const GameView& view) {
  const bool banner = !view.banner.isEmpty();
  const bool moved = view.kind != kind_ || banner == banner_->isHidden();
  if (view.kind != kind_) {
    kind_ = view.kind;
    board_->SetKind(view.kind);
    last_ball_->SetWidest(view.kind == BingoKind::k75 ? QStringLiteral("O 75")
                                                      : QStringLiteral("88"));
  }
  board_->SetCalled(view.calls);
  ShowText(last_ball_, view.last_ball);
  ShowText(count_, view.count);
  ShowText(stage_, view.stage);
  ShowText(proof_, view.proof);
  ShowText(banner_, view.banner);
  banner_->setVisible(banner);
  pattern_->Show(view.card_size, view.pattern);
  if (moved) PlaceParts();
}

void BoardWindow::ShowJoin(const QString& address) {
  const bool shown = !join_code_->isHidden();
  ShowText(join_address_, address);
  join_code_->SetText(address);
  join_address_->setVisible(!join_code_->isHidden());
  if (shown != !join_code_->isHidden()) PlaceParts();
}

void BoardWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceParts();
}

std::optional<std::size_t> BoardScreenIndex(const std::vector<QRect>& screens,
                                            QPoint control_centre) {
  for (std::size_t i = 0; i < screens.size(); ++i) {
    if (!screens[i].contains(control_centre)) return i;
  }
  return std::nullopt;
}

void BoardWindow::Place(const QWidget& control, const QScreen* gone) {
  control_ = &control;
  std::vector<QScreen*> screens;
  std::vector<QRect> geometries;
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen == gone) continue;
    screens.push_back(screen);
    geometries.push_back(screen->geometry());
  }
  const QRect control_frame = control.frameGeometry();
  if (const auto index = BoardScreenIndex(geometries, control_frame.center())) {
    QScreen* screen = screens[*index];
    placed_on_ = screen;
    setScreen(screen);
    KeepAbove(nullptr);
    setGeometry(screen->geometry());
    showFullScreen();
    return;
  }
  // One screen: a window where it covers none of the control window's
  // controls.
  placed_on_ = nullptr;
  QScreen* home = control.screen();
  if (home == gone) home = screens.empty() ? nullptr : screens.front();
  if (home != nullptr) setScreen(home);
  if (isFullScreen()) showNormal();
  const QRect room = home != nullptr ? home->availableGeometry() : control_frame;
  const QRect inside = control.geometry();
  const QMargins frame(inside.left() - control_frame.left(), inside.top() - control_frame.top(),
                       control_frame.right() - inside.right(),
                       control_frame.bottom() - inside.bottom());
  setGeometry(OneScreenPlace(room, control_frame, RepeatedPart(control), frame));
  // Over the control window, it would go under it at the host's first
  // click: the desktop keeps a window above the one it is transient for.
  KeepAbove(control.window()->windowHandle());
  show();
}

void BoardWindow::KeepAbove(QWindow* below) {
  // A window made here would take the screen it is made on: made only when
  // there is something to keep it above.
  if (windowHandle() == nullptr && below == nullptr) return;
  if (windowHandle() == nullptr) create();
  windowHandle()->setTransientParent(below);
}

void BoardWindow::ToggleFullScreen() {
  if (isFullScreen()) {
    showNormal();
  } else {
    showFullScreen();
  }
}

void BoardWindow::ScreenRemoved(QScreen* screen) {
  // The board's screen unplugged: on to another, or beside the control
  // window when only its screen is left. The screen is left out by hand,
  // listed by Qt or not while it signals.
  if (screen != placed_on_ || control_ == nullptr) return;
  Place(*control_, screen);
}

}  // namespace tallumo::caller
