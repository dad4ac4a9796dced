#pragma once

// The control window of tallumo-caller: the set-up pane before the first
// call, then the calls, the board, the stage, the winners, one to go and
// the claims; it drives the "Tallumo Board" window beside it.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

#include <memory>
#include <optional>
#include <string>

#include "caller/core/game_session.h"
#include "caller/core/hall.h"
#include "caller/window/board_view.h"
#include "caller/window/board_window.h"
#include "caller/window/card_views.h"
#include "caller/window/shown_text.h"

class QTextToSpeech;

namespace tallumo::caller {

class CallerWindow : public QMainWindow {
 public:
  // `game_path`: the game file; `session`: the game in it, when it was
  // resumed or started from the command line; without one the set-up pane
  // shows, set up from `setup`.
  // `hall`: the session's cards, when read already.
  CallerWindow(std::string game_path, std::string seed_folder, std::optional<GameSession> session,
               std::optional<Hall> hall, const GameSetup& setup);
  ~CallerWindow() override;

  BoardWindow& Board() { return *board_window_; }
  // Shows this window and places the board.
  void ShowBoth();

  // What the host does, as the keys and buttons do it.
  void StartFromSetUp();
  void CallClicked();
  void BallEntered();
  void UndoClicked();
  void NextStageClicked();
  void EndClicked();
  void ClaimEntered();
  void DismissAlert();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildSetUp();
  void BuildGame();
  void BuildKeys();
  // Starts playing `session`: reads its cards and shows it.
  void Play(GameSession session);
  // A ball on the disk: into the hall, on the screens, spoken.
  void Called(int ball);
  void Refresh();
  void ShowMessage(const QString& text);
  void Speak(const QString& text);

  std::string game_path_;
  std::string seed_folder_;
  std::optional<GameSession> session_;
  std::optional<Hall> hall_;
  QString banner_text_;

  std::unique_ptr<BoardWindow> board_window_;

  // Set-up.
  QGroupBox* setup_ = nullptr;
  QComboBox* kind_choice_ = nullptr;
  QComboBox* draw_choice_ = nullptr;
  QLineEdit* cards_field_ = nullptr;
  QLineEdit* stages_field_ = nullptr;
  QPushButton* start_button_ = nullptr;

  // The game.
  QWidget* game_ = nullptr;
  QPushButton* call_button_ = nullptr;
  QLineEdit* ball_field_ = nullptr;
  QLabel* message_ = nullptr;
  FittedLabel* banner_ = nullptr;
  QPushButton* dismiss_button_ = nullptr;
  FittedLabel* last_ball_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* last_five_ = nullptr;
  QLabel* calls_ = nullptr;
  QLabel* stage_ = nullptr;
  QLabel* proof_ = nullptr;
  BoardView* board_ = nullptr;
  QPushButton* undo_button_ = nullptr;
  QPushButton* next_stage_button_ = nullptr;
  QPushButton* end_button_ = nullptr;
  QCheckBox* voice_switch_ = nullptr;
  QLabel* winners_ = nullptr;
  QLabel* one_to_go_ = nullptr;
  QLabel* cards_ = nullptr;
  QLineEdit* claim_field_ = nullptr;
  QLabel* verdict_ = nullptr;
  CardView* claim_view_ = nullptr;

  QTextToSpeech* speech_ = nullptr;  // none when the desktop has no engine
};

}  // namespace tallumo::caller
