#pragma once

// The control window of tallumo-caller: the set-up pane before the first
// call, then the calls, the board, the stage, the winners, one to go and
// the claims; it drives the "Tallumo Board" window beside it. Each action
// goes to the game, and its outcome to every screen that draws the game.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "caller/core/game.h"
#include "caller/core/night.h"
#include "caller/window/board_view.h"
#include "caller/window/board_window.h"
#include "caller/window/card_views.h"
#include "caller/window/claim_list.h"
#include "caller/window/join_code.h"
#include "caller/window/line_list.h"
#include "caller/window/players_screens.h"
#include "caller/window/shown_text.h"

class QTextToSpeech;

namespace tallumo::caller {

class CallerWindow : public QMainWindow {
 public:
  // `game_path`: the game file; `game`: the game in it, when it was
  // resumed or started from the command line; without one the set-up pane
  // shows, set up from `setup`.
  // `serve`: the players' screens, started with the game when on.
  CallerWindow(std::string game_path, std::string seed_folder, std::optional<Game> game,
               const GameSetup& setup, const ServeSetup& serve = {});
  // The same at the current game of `night`, its earlier games listed.
  CallerWindow(std::string seed_folder, Night night, const GameSetup& setup,
               const ServeSetup& serve = {});
  ~CallerWindow() override;

  BoardWindow& Board() { return *board_window_; }
  // The players' screens; none until a game serves them.
  const PlayersScreens* Screens() const { return screens_; }
  PlayersScreens* Screens() { return screens_; }
  // One more screen told each outcome, after this window and the board.
  void Subscribe(OutcomeObserver observer);
  // Shows this window and places the board.
  void ShowBoth();

  // What the host does, as the keys and buttons do it.
  void StartFromSetUp();
  void CallClicked();
  void BallEntered();
  void UndoClicked();
  void NextStageClicked();
  void EndClicked();
  // Ends the game when it has not ended and starts the night's next one,
  // set up by the next-game pane.
  void NextGameClicked();
  void ClaimEntered();
  void DismissAlert();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildSetUp();
  // The set-up as the pane shows it.
  GameSetup ShownSetUp() const;
  // Shows each mistake of the set-up beside its field; true when there is
  // none.
  bool CheckSetUp();
  // While the players' screens' port is in use, asks the host for another
  // or to play without them.
  void SettlePort();
  void BuildGame();
  void BuildNextGame(QWidget* parent);
  // The next-game pane and the night pane, from the night as it stands.
  void DrawNight();
  void BuildKeys();
  // Starts playing the night's current game and shows it.
  void Play();
  // Gives `outcome` to every screen.
  void Report(const Outcome& outcome);
  // This window's and the board's part of an outcome.
  void Draw(const Outcome& outcome);
  // Adds the game's newest claim to the top of "Claims" and shows it.
  void ListClaim();
  // Selects the newest claim and shows it.
  void ShowNewestClaim();
  // The verdict and the card of the claim in row `row` of "Claims".
  void ShowClaimRow(int row);
  void StartServing();
  void DrawServing();
  // "Dealt: N of M" and "Dealing open", as the game stands.
  void DrawDealing();
  // The calls, stage, proof and buttons, and the board, as the game stands.
  void DrawState();
  void DrawCards();
  void ShowMessage(const QString& text);
  void Speak(const QString& text);

  std::string game_path_;
  std::string seed_folder_;
  std::optional<Night> night_;
  Game* game_ = nullptr;  // the night's current game
  std::vector<OutcomeObserver> observers_;
  QString banner_text_;

  std::unique_ptr<BoardWindow> board_window_;

  // Set-up.
  QGroupBox* setup_ = nullptr;
  QComboBox* kind_choice_ = nullptr;
  QComboBox* draw_choice_ = nullptr;
  QLineEdit* cards_field_ = nullptr;
  QLineEdit* stages_field_ = nullptr;
  QPushButton* start_button_ = nullptr;
  QCheckBox* serve_switch_ = nullptr;
  QLineEdit* port_field_ = nullptr;
  QCheckBox* deal_switch_ = nullptr;
  QLabel* cards_mistake_ = nullptr;
  QLabel* stages_mistake_ = nullptr;
  QLabel* port_mistake_ = nullptr;
  QLabel* setup_message_ = nullptr;

  // The game.
  QWidget* pane_ = nullptr;
  QPushButton* call_button_ = nullptr;
  QLineEdit* ball_field_ = nullptr;
  QLabel* ball_label_ = nullptr;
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
  QPushButton* next_game_button_ = nullptr;
  // The next game's set-up, the current one's unless changed.
  QComboBox* next_kind_ = nullptr;
  QLineEdit* next_cards_ = nullptr;
  QLineEdit* next_stages_ = nullptr;
  QLabel* game_number_ = nullptr;
  QListWidget* night_list_ = nullptr;  // the earlier games
  QCheckBox* voice_switch_ = nullptr;
  QLabel* winners_heading_ = nullptr;
  QListView* winners_ = nullptr;
  LineListModel* winners_model_ = nullptr;
  QLabel* one_to_go_heading_ = nullptr;
  QListView* one_to_go_ = nullptr;
  LineListModel* one_to_go_model_ = nullptr;
  QLabel* cards_ = nullptr;
  QLineEdit* claim_field_ = nullptr;
  QLabel* verdict_ = nullptr;
  CardView* claim_view_ = nullptr;
  QListView* claims_ = nullptr;  // the game's Claims(), newest first
  ClaimListModel* claims_model_ = nullptr;
  QLabel* refused_claims_ = nullptr;  // those the room refused itself

  // The players' screens.
  ServeSetup serve_;
  PlayersScreens* screens_ = nullptr;
  QLabel* serving_status_ = nullptr;
  QLabel* join_address_ = nullptr;
  JoinCode* join_code_ = nullptr;
  QLabel* players_ = nullptr;
  QLabel* dealt_ = nullptr;
  QCheckBox* dealing_switch_ = nullptr;

  QTextToSpeech* speech_ = nullptr;  // none when the desktop has no engine
};

}  // namespace tallumo::caller
