/*
 * The caller's main window: a set-up form that, once it passes its checks, starts a night of
 * games, then a play pane for calling balls, checking claims, ending a game and moving to the
 * next. Every host key, button and players'-screens request calls the current Game and hands the
 * returned Outcome to Report. Report draws it through Draw and DrawState, which also sends a
 * GameView to the board window, and then passes it to each subscribed observer. game_ points into
 * night_ and stays null until Play, so most handlers return at once while it is null. The players'
 * screens server is made once, on the first Play with serving on, and each later game is handed to
 * it.
 */
#include "caller/window/caller_window.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QTextToSpeech>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <utility>

#include "caller/window/confirm.h"
#include "caller/window/set_up_fields.h"
#include "game/pattern.h"
#include "platform/qt/text_bytes.h"
#include "platform/runtime/error_text.h"

namespace tallumo::caller {
namespace {

// The cards panel lists at most this many cards kept out, the rest
// counted: a folder of bad files is fixed outside the game.
constexpr std::size_t kMostListed = 60;
// The alert names at most this many winners, the rest counted: across a
// hall a line of a hundred serials is read by no one.
constexpr std::size_t kMostInBanner = 10;

// Every serial, ball name, mistake and summary that the core gives as bytes reaches the screen
// through this.
QString Text(std::string_view bytes) { return BytesToQString(bytes); }

// The button's text is also its object name and its accessible name, so one string lets the button
// be found by name and read by a screen reader.
QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& tip) {
  auto* button = new QPushButton(name, parent);
  button->setObjectName(name);
  button->setAccessibleName(name);
  button->setToolTip(tip);
  return button;
}

// The field has no text of its own; `name` only names it for lookups and screen readers, and a
// visible label, where there is one, is a buddy QLabel set up by the caller.
QLineEdit* MakeField(QWidget* parent, const QString& name, const QString& tip) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setAccessibleName(name);
  field->setToolTip(tip);
  return field;
}

// A separator is added only once the text is non-empty: {"B 7", "I 20"} with ", " gives "B 7, I
// 20", and a leading empty part adds no separator before the next.
QString Joined(const std::vector<QString>& parts, const QString& between) {
  QString text;
  for (const QString& part : parts) {
    if (!text.isEmpty()) text += between;
    text += part;
  }
  return text;
}

// "BINGO — 0017, 0023", the winners past kMostInBanner counted; empty
// without winners.
QString BannerOf(const Game& game, const std::vector<Winner>& winners) {
  // An empty banner makes DrawState hide the banner and its Dismiss button here, and the board
  // window drops its banner strip.
  if (winners.empty()) return {};
  std::vector<QString> named;
  // Winners are named in the order given, up to kMostInBanner: with 13 winners, 10 serials are
  // listed and " and 3 more" is added.
  for (std::size_t i = 0; i < winners.size() && i < kMostInBanner; ++i) {
    named.push_back(Text(game.Serial(winners[i].card)));
  }
  QString banner = QStringLiteral("BINGO \u2014 ") + Joined(named, QStringLiteral(", "));
  if (winners.size() > named.size()) {
    banner += QStringLiteral(" and %1 more").arg(winners.size() - named.size());
  }
  return banner;
}

// The serial a claim names: a printed card's code holds a link to it
// ("https://hall/?serial=0017"), of which the serial alone is taken;
// anything else is the serial as typed.
QString ClaimedSerial(const QString& typed) {
  // The text is trimmed only for parsing. A plain serial such as "0017" has no scheme, so it falls
  // through and is returned untrimmed, exactly as typed.
  const QUrl link(typed.trimmed(), QUrl::StrictMode);
  if (!link.isValid() || link.scheme().isEmpty() || !link.hasQuery()) return typed;
  const QUrlQuery query(link);
  // A link with a query but no serial item is passed on whole, as if typed.
  if (!query.hasQueryItem(QStringLiteral("serial"))) return typed;
  // Percent-escapes in the value are decoded before it is handed on as the serial.
  return query.queryItemValue(QStringLiteral("serial"), QUrl::FullyDecoded);
}

// Shows `mistake` beside `field`, and to a screen reader on the field.
void ShowMistake(QWidget* field, QLabel* beside, const QString& mistake) {
  // An empty mistake clears the label, hides it and clears the field's accessible description.
  // StartFromSetUp later finds the first field in error by that description, so the two must stay
  // set together.
  ShowText(beside, mistake);
  beside->setVisible(!mistake.isEmpty());
  field->setAccessibleDescription(mistake);
}

// Splits on commas, trims each part and drops empty ones: "line, , full house" gives "line" and
// "full house". Empty text gives no stages, which ShownSetUp replaces with the default stages,
// while NextGameClicked leaves it for SetUpProblem to judge.
std::vector<std::string> StagesOf(const QString& text) {
  std::vector<std::string> stages;
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString stage = part.trimmed();
    if (!stage.isEmpty()) stages.push_back(QStringToBytes(stage));
  }
  return stages;
}

}  // namespace

// With `game` given, an open game is resumed at once as a night wrapped around it by Night::Of.
// Without one, only the set-up form shows until Start game. In both cases the form's fields are
// first filled from `setup` and `serve`.
CallerWindow::CallerWindow(std::string game_path, std::string seed_folder, std::optional<Game> game,
                           const GameSetup& setup, const ServeSetup& serve)
    : game_path_(std::move(game_path)),
      seed_folder_(std::move(seed_folder)),
      board_window_(std::make_unique<BoardWindow>()),
      serve_(serve) {
  setWindowTitle(QStringLiteral("Tallumo Caller"));
  setObjectName(QStringLiteral("Tallumo Caller"));
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  setCentralWidget(central);
  resize(1200, 860);
  BuildSetUp();
  BuildGame();
  layout->addWidget(setup_);
  layout->addWidget(pane_, 1);
  // BuildKeys runs after both builders, since it installs filters on fields made by BuildSetUp and
  // by BuildNextGame, which BuildGame calls.
  BuildKeys();
  // The combo's index is the BingoKind value, items 75, 80 and 90 in that order; ShownSetUp and
  // NextGameClicked cast the index back the same way.
  kind_choice_->setCurrentIndex(static_cast<int>(setup.kind));
  // Index 1 is "typed"; any other draw shows as "random".
  draw_choice_->setCurrentIndex(setup.draw == Draw::kTyped ? 1 : 0);
  cards_field_->setText(Text(setup.cards));
  std::vector<QString> stages;
  for (const std::string& stage : setup.stages) stages.push_back(Text(stage));
  stages_field_->setText(Joined(stages, QStringLiteral(", ")));
  serve_switch_->setChecked(serve.on);
  port_field_->setText(serve.listen);
  deal_switch_->setChecked(serve.deal_during_game);
  if (game) {
    // SettlePort comes before Play, because Play starts serving when serve_.on is set, and
    // SettlePort may change the port or turn serving off after asking the host.
    SettlePort();
    night_.emplace(Night::Of(game_path_, seed_folder_, std::move(*game)));
    Play();
  } else {
    pane_->hide();
  }
}

// Resumes a night. Delegating with no game first builds the window with the pane hidden; the body
// then takes the night and plays its current game. The night's first path is read in the
// initializer list, before the night is moved in the body.
CallerWindow::CallerWindow(std::string seed_folder, Night night, const GameSetup& setup,
                           const ServeSetup& serve)
    : CallerWindow(night.FirstPath(), std::move(seed_folder), std::nullopt, setup, serve) {
  night_.emplace(std::move(night));
  SettlePort();
  Play();
}

// Only the widgets whose BuildSetUp connections call CheckSetUp are listed. draw_choice_ and
// deal_switch_ have no connection to this window, so they are not disconnected.
CallerWindow::~CallerWindow() {
  // The fields tell of their focus lost as the widgets go, when this window
  // is no more.
  for (QWidget* field : std::initializer_list<QWidget*>{cards_field_, stages_field_, port_field_,
                                                        kind_choice_, serve_switch_}) {
    QObject::disconnect(field, nullptr, this, nullptr);
  }
}

// Report calls the observers in order of subscription, each after this window has drawn the
// outcome.
void CallerWindow::Subscribe(OutcomeObserver observer) {
  observers_.push_back(std::move(observer));
}

// The mistake labels start hidden and are filled and shown only by CheckSetUp; setup_message_
// gathers them all when Start game is refused.
void CallerWindow::BuildSetUp() {
  setup_ = new QGroupBox(QStringLiteral("Set-up"), this);
  setup_->setAccessibleName(QStringLiteral("Set-up"));
  auto* form = new QFormLayout(setup_);
  kind_choice_ = new QComboBox(setup_);
  kind_choice_->setObjectName(QStringLiteral("Kind"));
  kind_choice_->setAccessibleName(QStringLiteral("Kind"));
  kind_choice_->addItems({QStringLiteral("75"), QStringLiteral("80"), QStringLiteral("90")});
  draw_choice_ = new QComboBox(setup_);
  draw_choice_->setObjectName(QStringLiteral("Draw"));
  draw_choice_->setAccessibleName(QStringLiteral("Draw"));
  draw_choice_->addItems({QStringLiteral("random"), QStringLiteral("typed")});
  cards_field_ = MakeField(setup_, QStringLiteral("Cards folder"),
                           QStringLiteral("The folder of the card files in play; empty for none"));
  auto* choose =
      MakeButton(setup_, QStringLiteral("Choose..."), QStringLiteral("Choose the cards folder"));
  // A cancelled dialog gives an empty string and leaves the field alone. A chosen folder is
  // checked at once, because setText does not emit editingFinished.
  connect(choose, &QPushButton::clicked, this, [this] {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Cards folder"),
                                                             cards_field_->text());
    if (folder.isEmpty()) return;
    cards_field_->setText(folder);
    CheckSetUp();
  });
  auto* cards_row = new QHBoxLayout;
  cards_row->addWidget(cards_field_, 1);
  cards_row->addWidget(choose);
  QString patterns;
  // The tooltip lists every pattern name the core knows, joined with ", ".
  for (const std::string_view name : Pattern::Names()) {
    patterns += (patterns.isEmpty() ? QString() : QStringLiteral(", ")) + Text(name);
  }
  stages_field_ = MakeField(setup_, QStringLiteral("Stages"),
                            QStringLiteral("The stages' patterns in order, comma-separated "
                                           "(line, full house): ") +
                                patterns + QStringLiteral(", or a pattern file"));
  stages_field_->setCompleter(new StageCompleter(stages_field_));
  cards_mistake_ = MakeShownLabel(setup_, QStringLiteral("Cards folder mistake"));
  stages_mistake_ = MakeShownLabel(setup_, QStringLiteral("Stages mistake"));
  port_mistake_ = MakeShownLabel(setup_, QStringLiteral("Port mistake"));
  setup_message_ = MakeShownLabel(setup_, QStringLiteral("Set-up message"));
  for (QLabel* label : {cards_mistake_, stages_mistake_, port_mistake_, setup_message_}) {
    label->setWordWrap(true);
    label->hide();
  }
  start_button_ = MakeButton(setup_, QStringLiteral("Start game"),
                             QStringLiteral("Start the game with this set-up"));
  connect(start_button_, &QPushButton::clicked, this, [this] { StartFromSetUp(); });
  form->addRow(QStringLiteral("Kind"), kind_choice_);
  form->addRow(QStringLiteral("Draw"), draw_choice_);
  auto* cards_column = new QVBoxLayout;
  cards_column->addLayout(cards_row);
  cards_column->addWidget(cards_mistake_);
  auto* cards_label = new QLabel(QStringLiteral("Cards folder"), setup_);
  cards_label->setBuddy(cards_field_);
  form->addRow(cards_label, cards_column);
  auto* stages_column = new QVBoxLayout;
  stages_column->addWidget(stages_field_);
  stages_column->addWidget(stages_mistake_);
  auto* stages_label = new QLabel(QStringLiteral("Stages"), setup_);
  stages_label->setBuddy(stages_field_);
  form->addRow(stages_label, stages_column);
  serve_switch_ = new QCheckBox(QStringLiteral("Players' screens"), setup_);
  serve_switch_->setObjectName(QStringLiteral("Players' screens"));
  serve_switch_->setAccessibleName(QStringLiteral("Players' screens"));
  serve_switch_->setToolTip(QStringLiteral("Put the game on the players' phones and a TV"));
  port_field_ = MakeField(setup_, QStringLiteral("Port"),
                          QStringLiteral("The port to serve on, or ADDRESS:PORT "
                                         "(127.0.0.1:PORT keeps it on this machine)"));
  deal_switch_ = new QCheckBox(QStringLiteral("Deal during the game"), setup_);
  deal_switch_->setAccessibleName(QStringLiteral("Deal during the game"));
  deal_switch_->setToolTip(QStringLiteral("Deal cards to phones after the first ball too"));
  auto* port_label = new QLabel(QStringLiteral("Port"), setup_);
  port_label->setBuddy(port_field_);
  auto* port_column = new QVBoxLayout;
  port_column->addWidget(port_field_);
  port_column->addWidget(port_mistake_);
  // The row's widgets stay level with the port field above its mistake.
  for (QWidget* widget : std::initializer_list<QWidget*>{serve_switch_, port_label, deal_switch_}) {
    widget->setMinimumHeight(port_field_->sizeHint().height());
  }
  // The switch names the row: "Players' screens" once.
  auto* serve_row = new QHBoxLayout;
  serve_row->addWidget(serve_switch_, 0, Qt::AlignTop);
  serve_row->addWidget(port_label, 0, Qt::AlignTop);
  serve_row->addLayout(port_column, 1);
  serve_row->addWidget(deal_switch_, 0, Qt::AlignTop);
  form->addRow(serve_row);
  form->addRow(start_button_);
  form->addRow(setup_message_);

  // Each mistake is shown as soon as the host leaves its field.
  for (QLineEdit* field : {cards_field_, stages_field_, port_field_}) {
    connect(field, &QLineEdit::editingFinished, this, [this] {
      // Once Play has set game_, the set-up is hidden and is no longer checked.
      if (!game_) CheckSetUp();
    });
  }
  // The kind combo and the serve switch are checked when they change, since they have no
  // editingFinished signal as the line fields do.
  connect(kind_choice_, &QComboBox::currentIndexChanged, this, [this] {
    if (!game_) CheckSetUp();
  });
  connect(serve_switch_, &QCheckBox::toggled, this, [this] {
    if (!game_) CheckSetUp();
  });
}

// Reads the form without checking it. Empty stages fall back to a default GameSetup's stages, and
// fields the form does not hold keep GameSetup's defaults.
GameSetup CallerWindow::ShownSetUp() const {
  GameSetup setup;
  setup.kind = static_cast<BingoKind>(kind_choice_->currentIndex());
  setup.draw = draw_choice_->currentIndex() == 1 ? Draw::kTyped : Draw::kRandom;
  setup.cards = QStringToBytes(cards_field_->text().trimmed());
  setup.stages = StagesOf(stages_field_->text());
  if (setup.stages.empty()) setup.stages = GameSetup().stages;
  return setup;
}

// The port is checked only with the players' screens on, and only for its form through
// SplitListen; whether it can actually be listened on is left to SettlePort.
bool CallerWindow::CheckSetUp() {
  const SetUpMistakes mistakes = SetUpMistakesOf(ShownSetUp());
  QString port;
  QString address;
  int number = 0;
  // The parsed address and number are not used here; only whether the text splits matters.
  if (serve_switch_->isChecked() && !SplitListen(port_field_->text().trimmed(), address, number)) {
    port = QStringLiteral("The port is a number from 0 to 65535, or ADDRESS:PORT");
  }
  ShowMistake(cards_field_, cards_mistake_, Text(mistakes.cards));
  ShowMistake(stages_field_, stages_mistake_, Text(mistakes.stages));
  ShowMistake(port_field_, port_mistake_, port);
  return mistakes.None() && port.isEmpty();
}

// Loops until serve_.listen has no problem or serving is off. Each round prints the problem to
// stderr and asks through PortDialog. An empty choice turns serving off, which ends the loop. With
// serving off from the start, the first problem is worked out but never shown.
void CallerWindow::SettlePort() {
  // Gives an empty string when the text parses and ListenProblem finds nothing. A text that does
  // not parse is reported without asking ListenProblem.
  const auto problem_of = [](const QString& listen) {
    QString address;
    int port = 0;
    if (!SplitListen(listen, address, port)) {
      return QStringLiteral("\"%1\" is no port: give a number from 0 to 65535, or ADDRESS:PORT")
          .arg(listen);
    }
    return ListenProblem(listen);
  };
  for (QString problem = problem_of(serve_.listen); serve_.on && !problem.isEmpty();
       problem = problem_of(serve_.listen)) {
    std::fprintf(stderr, "tallumo-caller: players' screens: %s\n", QStringToBytes(problem).c_str());
    PortDialog dialog(this, serve_.listen, problem);
    dialog.exec();
    if (dialog.Chosen().isEmpty()) {
      serve_.on = false;
    } else {
      serve_.listen = dialog.Chosen();
    }
  }
  // The form is set to the result, so it shows the port and serving state actually in use.
  serve_switch_->setChecked(serve_.on);
  port_field_->setText(serve_.listen);
}

// Builds the play pane as two columns, play and claims. Each button is wired to one handler,
// which, apart from Dismiss and the board toggle, acts on the game and hands any Outcome to
// Report.
void CallerWindow::BuildGame() {
  pane_ = new QWidget(this);

  call_button_ =
      MakeButton(pane_, QStringLiteral("Call"), QStringLiteral("Call the next ball (Space)"));
  ball_field_ = MakeField(pane_, QStringLiteral("Ball"),
                          QStringLiteral("Type the ball drawn (7 or B7) and press Enter; "
                                         "Ctrl+Z takes the last call back"));
  ball_label_ = new QLabel(QStringLiteral("Ball"), pane_);
  ball_label_->setBuddy(ball_field_);
  message_ = MakeShownLabel(pane_, QStringLiteral("Message"));
  message_->setWordWrap(true);
  banner_ = new FittedLabel(pane_, QStringLiteral("Bingo"), 0.6);
  banner_->setAutoFillBackground(true);
  banner_->setBackgroundRole(QPalette::Highlight);
  banner_->setForegroundRole(QPalette::HighlightedText);
  banner_->setMinimumHeight(48);
  dismiss_button_ =
      MakeButton(pane_, QStringLiteral("Dismiss"), QStringLiteral("Dismiss the alert (Escape)"));
  last_ball_ = new FittedLabel(pane_, QStringLiteral("Last ball"), 0.8, QStringLiteral("O 75"));
  last_ball_->setMinimumSize(200, 140);
  count_ = MakeShownLabel(pane_, QStringLiteral("Count"));
  last_five_ = MakeShownLabel(pane_, QStringLiteral("Last five"));
  stage_ = MakeShownLabel(pane_, QStringLiteral("Stage"));
  proof_ = MakeShownLabel(pane_, QStringLiteral("Commitment"));
  proof_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  proof_->setWordWrap(true);
  calls_ = MakeShownLabel(pane_, QStringLiteral("Calls"));
  calls_->setWordWrap(true);
  board_ = new BoardView(pane_, BingoKind::k75);
  board_->setMinimumSize(400, 160);
  undo_button_ =
      MakeButton(pane_, QStringLiteral("Undo"), QStringLiteral("Take back the last call (Ctrl+Z)"));
  next_stage_button_ = MakeButton(pane_, QStringLiteral("Next stage"),
                                  QStringLiteral("Go on to the next stage (Ctrl+N)"));
  end_button_ = MakeButton(pane_, QStringLiteral("End game"),
                           QStringLiteral("End the game; a random game shows its seed"));
  next_game_button_ =
      MakeButton(pane_, QStringLiteral("Next game"),
                 QStringLiteral("End this game and start the next one of the night (Ctrl+G)"));
  voice_switch_ = new QCheckBox(QStringLiteral("Voice"), pane_);
  voice_switch_->setAccessibleName(QStringLiteral("Voice"));
  voice_switch_->setToolTip(QStringLiteral("Speak each ball"));
  voice_switch_->setChecked(true);
  auto* board_button =
      MakeButton(pane_, QStringLiteral("Board full screen"),
                 QStringLiteral("Show the board full screen or in a window (F11)"));
  // The lists read the game as it stands: a row is asked for when shown.
  winners_model_ = new LineListModel(
      this, [this] { return game_ ? game_->WinnerRowCount() : std::size_t{0}; },
      [this](std::size_t row) { return game_->WinnerRow(row); },
      [this](std::size_t row) { return game_->IsStageRow(row); });
  one_to_go_model_ = new LineListModel(
      this, [this] { return game_ ? game_->OneToGoCount() : std::size_t{0}; },
      [this](std::size_t row) { return game_->OneToGoLine(row); });
  winners_ = MakeLineList(pane_, QStringLiteral("Winners"), winners_model_);
  one_to_go_ = MakeLineList(pane_, QStringLiteral("One to go"), one_to_go_model_);
  winners_heading_ = new QLabel(pane_);
  winners_heading_->setBuddy(winners_);
  one_to_go_heading_ = new QLabel(pane_);
  one_to_go_heading_->setBuddy(one_to_go_);
  cards_ = MakeShownLabel(pane_, QStringLiteral("Cards"));
  cards_->setWordWrap(true);
  claim_field_ = MakeField(pane_, QStringLiteral("Claim"),
                           QStringLiteral("Type or scan a claimed card's serial and press Enter"));
  verdict_ = MakeShownLabel(pane_, QStringLiteral("Verdict"));
  verdict_->setWordWrap(true);
  claim_view_ = new CardView(pane_, QStringLiteral("Claimed card"));
  claim_view_->setMinimumSize(240, 240);
  // The function-local static gives a reference that stays valid when there is no game.
  claims_model_ = new ClaimListModel(this, [this]() -> const std::vector<MadeClaim>& {
    static const std::vector<MadeClaim> none;
    return game_ ? game_->Claims() : none;
  });
  claims_ = MakeClaimList(pane_, claims_model_);
  refused_claims_ = MakeShownLabel(pane_, QStringLiteral("Refused claims"));
  refused_claims_->setToolTip(
      QStringLiteral("Claims the players' screens refused themselves: of cards not in play, "
                     "without the card's code, or too many at once"));
  // DrawServing shows the refused count only once it is above zero.
  refused_claims_->hide();
  serving_status_ = MakeShownLabel(pane_, QStringLiteral("Players' screens"));
  serving_status_->setWordWrap(true);
  join_address_ = MakeShownLabel(pane_, QStringLiteral("Join address"));
  join_address_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  join_code_ = new JoinCode(pane_, QStringLiteral("Join code"));
  // DrawServing shows the join code once a server is running.
  join_code_->hide();
  players_ = MakeShownLabel(pane_, QStringLiteral("Players"));
  dealt_ = MakeShownLabel(pane_, QStringLiteral("Dealt"));
  dealing_switch_ = new QCheckBox(QStringLiteral("Dealing open"), pane_);
  dealing_switch_->setObjectName(QStringLiteral("Dealing open"));
  dealing_switch_->setAccessibleName(QStringLiteral("Dealing open"));
  dealing_switch_->setToolTip(QStringLiteral("Deal cards to the players' phones that ask"));
  // Dealing starts open; Play passes the switch's state to each game of the night.
  dealing_switch_->setChecked(true);

  auto* call_row = new QHBoxLayout;
  call_row->addWidget(call_button_);
  call_row->addWidget(ball_label_);
  call_row->addWidget(ball_field_);
  call_row->addWidget(message_, 1);
  auto* banner_row = new QHBoxLayout;
  banner_row->addWidget(banner_, 1);
  banner_row->addWidget(dismiss_button_);
  auto* facts = new QVBoxLayout;
  facts->addWidget(count_);
  facts->addWidget(last_five_);
  facts->addWidget(stage_);
  facts->addWidget(proof_);
  facts->addStretch(1);
  auto* ball_row = new QHBoxLayout;
  ball_row->addWidget(last_ball_, 1);
  ball_row->addLayout(facts, 1);
  auto* buttons = new QHBoxLayout;
  for (QWidget* widget :
       std::initializer_list<QWidget*>{undo_button_, next_stage_button_, end_button_,
                                       next_game_button_, voice_switch_, board_button}) {
    buttons->addWidget(widget);
  }
  buttons->addStretch(1);
  auto* next_game = new QWidget(pane_);
  // BuildNextGame also makes game_number_ and night_list_, which the claim column adds further
  // down, so it must run before those addWidget calls.
  BuildNextGame(next_game);
  auto* lists = new QGridLayout;
  lists->addWidget(winners_heading_, 0, 0);
  lists->addWidget(winners_, 1, 0);
  lists->addWidget(one_to_go_heading_, 0, 1);
  lists->addWidget(one_to_go_, 1, 1);
  auto* panels = new QVBoxLayout;
  panels->addLayout(lists, 1);
  panels->addWidget(cards_);

  auto* play = new QVBoxLayout;
  play->addLayout(call_row);
  play->addLayout(banner_row);
  // Stretch shares of 2, 3 and 2 give the board the largest part of the column's height.
  play->addLayout(ball_row, 2);
  play->addWidget(board_, 3);
  play->addWidget(calls_);
  play->addLayout(buttons);
  play->addWidget(next_game);
  play->addLayout(panels, 2);
  auto* claim = new QVBoxLayout;
  claim->addWidget(new QLabel(QStringLiteral("Claim:"), pane_));
  claim->addWidget(claim_field_);
  claim->addWidget(verdict_);
  claim->addWidget(claim_view_, 1);
  auto* claims_row = new QHBoxLayout;
  claims_row->addWidget(new QLabel(QStringLiteral("Claims:"), pane_));
  claims_row->addStretch(1);
  claims_row->addWidget(refused_claims_);
  claim->addLayout(claims_row);
  claim->addWidget(claims_, 1);
  claim->addWidget(serving_status_);
  claim->addWidget(join_address_);
  claim->addWidget(join_code_);
  claim->addWidget(players_);
  auto* dealing_row = new QHBoxLayout;
  dealing_row->addWidget(dealt_);
  dealing_row->addStretch(1);
  dealing_row->addWidget(dealing_switch_);
  claim->addLayout(dealing_row);
  claim->addWidget(game_number_);
  claim->addWidget(night_list_);
  // The play column takes three parts of the width to the claim column's one.
  auto* columns = new QHBoxLayout(pane_);
  columns->addLayout(play, 3);
  columns->addLayout(claim, 1);

  connect(call_button_, &QPushButton::clicked, this, [this] { CallClicked(); });
  connect(ball_field_, &QLineEdit::returnPressed, this, [this] { BallEntered(); });
  connect(undo_button_, &QPushButton::clicked, this, [this] { UndoClicked(); });
  connect(next_stage_button_, &QPushButton::clicked, this, [this] { NextStageClicked(); });
  connect(end_button_, &QPushButton::clicked, this, [this] { EndClicked(); });
  connect(next_game_button_, &QPushButton::clicked, this, [this] { NextGameClicked(); });
  connect(claim_field_, &QLineEdit::returnPressed, this, [this] { ClaimEntered(); });
  connect(dismiss_button_, &QPushButton::clicked, this, [this] { DismissAlert(); });
  // A row changed by a click or by ShowNewestClaim shows that claim's verdict and card.
  connect(claims_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& row) { ShowClaimRow(row.row()); });
  // With no game the choice is only kept on the switch; Play applies it when a game starts.
  connect(dealing_switch_, &QCheckBox::toggled, this, [this](bool open) {
    if (game_) game_->SetDealingOpen(open);
  });
  connect(board_button, &QPushButton::clicked, this, [this] { board_window_->ToggleFullScreen(); });
}

// DrawNight fills these fields with the current game's set-up, so Next game repeats it unless the
// host edits them.
void CallerWindow::BuildNextGame(QWidget* parent) {
  // One short row: the next game is the current one's again unless changed.
  auto* row = new QHBoxLayout(parent);
  row->setContentsMargins(0, 0, 0, 0);
  next_kind_ = new QComboBox(parent);
  next_kind_->setAccessibleName(QStringLiteral("Next kind"));
  next_kind_->setToolTip(QStringLiteral("The next game's kind"));
  next_kind_->addItems({QStringLiteral("75"), QStringLiteral("80"), QStringLiteral("90")});
  next_cards_ = MakeField(parent, QStringLiteral("Next cards folder"),
                          QStringLiteral("The next game's cards folder; empty for none"));
  next_stages_ = MakeField(parent, QStringLiteral("Next stages"),
                           QStringLiteral("The next game's stages, comma-separated"));
  row->addWidget(new QLabel(QStringLiteral("Next game:"), parent));
  row->addWidget(next_kind_);
  row->addWidget(next_cards_, 2);
  row->addWidget(next_stages_, 1);
  game_number_ = MakeShownLabel(pane_, QStringLiteral("Game"));
  night_list_ = new QListWidget(pane_);
  night_list_->setObjectName(QStringLiteral("Night"));
  night_list_->setAccessibleName(QStringLiteral("Night"));
  night_list_->setToolTip(QStringLiteral("The night's earlier games: stages, winners, calls"));
}

// ApplicationShortcut lets the keys work while any window of the application is active, the board
// window included.
void CallerWindow::BuildKeys() {
  const auto key = [this](const QKeySequence& sequence, auto action) {
    auto* shortcut = new QShortcut(sequence, this);
    shortcut->setContext(Qt::ApplicationShortcut);
    connect(shortcut, &QShortcut::activated, this, action);
  };
  // In a typed game CallClicked returns at once, so Space calls a ball only in a random draw.
  key(QKeySequence(Qt::Key_Space), [this] { CallClicked(); });
  key(QKeySequence::Undo, [this] { UndoClicked(); });
  key(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { NextStageClicked(); });
  key(QKeySequence(Qt::CTRL | Qt::Key_G), [this] { NextGameClicked(); });
  key(QKeySequence(Qt::Key_F11), [this] { board_window_->ToggleFullScreen(); });
  key(QKeySequence(Qt::Key_Escape), [this] { DismissAlert(); });
  // A text field takes Ctrl+Z for its own undo; here it takes back a call.
  ball_field_->installEventFilter(this);
  claim_field_->installEventFilter(this);
  cards_field_->installEventFilter(this);
  stages_field_->installEventFilter(this);
  next_cards_->installEventFilter(this);
  next_stages_->installEventFilter(this);
}

// A ShortcutOverride for the Undo keys is ignored and filtered out, so the watched field does not
// claim the key for its own undo and the application-wide Undo shortcut fires, taking back the
// last call. All other events go to the default filter.
bool CallerWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo)) {
    event->ignore();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// Closing during a game that has not ended asks first, and a refusal leaves both windows open. The
// board window is made without a parent, so it is closed here along with this one.
void CallerWindow::closeEvent(QCloseEvent* event) {
  if (game_ && !game_->Ended() &&
      !ConfirmIrreversible(this,
                           QStringLiteral("Close the window during the game? The players' "
                                          "screens stop until the game is opened again."),
                           QStringLiteral("Close"))) {
    event->ignore();
    return;
  }
  board_window_->close();
  QMainWindow::closeEvent(event);
}

// The board is placed only while a game runs; from the set-up form, StartFromSetUp places it once
// the game has started.
void CallerWindow::ShowBoth() {
  show();
  if (game_) board_window_->Place(*this);
}

void CallerWindow::StartFromSetUp() {
  if (game_) return;
  if (!CheckSetUp()) {
    // Refused with every mistake, as shown beside the fields, in order.
    std::vector<QString> mistakes;
    // The mistakes are joined in field order: cards, stages, port.
    for (QLabel* mistake : {cards_mistake_, stages_mistake_, port_mistake_}) {
      if (!mistake->text().isEmpty()) mistakes.push_back(mistake->text());
    }
    ShowText(setup_message_, Joined(mistakes, QStringLiteral("\n")));
    setup_message_->show();
    // Focus goes to the first field whose accessible description ShowMistake left non-empty.
    for (QLineEdit* field : {cards_field_, stages_field_, port_field_}) {
      if (!field->accessibleDescription().isEmpty()) {
        field->setFocus();
        break;
      }
    }
    return;
  }
  ShowText(setup_message_, {});
  setup_message_->hide();
  const GameSetup setup = ShownSetUp();
  // The form's serving choices replace the ones given at construction before the port is settled.
  serve_.on = serve_switch_->isChecked();
  serve_.listen = port_field_->text().trimmed();
  serve_.deal_during_game = deal_switch_->isChecked();
  SettlePort();
  // An exception while starting the night or placing the board shows its text as the set-up
  // message.
  try {
    night_.emplace(Night::Start(game_path_, setup, seed_folder_));
    Play();
    board_window_->Place(*this);
  } catch (const std::exception& error) {
    ShowText(setup_message_, Text(ExceptionText(error)));
    setup_message_->show();
  }
}

// Binds game_ to the night's current game and resets everything held per game, including the
// banner, verdict, claim view and the three models. It runs for the first game and for every next
// one. A server already running gets the new game through NewGame; otherwise serving starts here
// if it is on.
void CallerWindow::Play() {
  game_ = &night_->Current();
  game_->SetMostDealt(serve_.most_dealt);
  setup_->hide();
  pane_->show();
  // A typed draw shows the ball field, its label and Undo, and hides Call; a random draw shows the
  // reverse.
  const bool typed = game_->Record().draw == Draw::kTyped;
  call_button_->setVisible(!typed);
  ball_field_->setVisible(typed);
  ball_label_->setVisible(typed);
  undo_button_->setVisible(typed);
  const BingoKind kind = game_->GameKind();
  board_->SetKind(kind);
  last_ball_->SetWidest(kind == BingoKind::k75 ? QStringLiteral("O 75") : QStringLiteral("88"));
  if (typed) {
    ball_field_->setFocus();
  } else {
    call_button_->setFocus();
  }
  if (game_->DroppedUnfinishedCall()) {
    ShowMessage(
        QStringLiteral("A call being written when the program stopped was never shown; "
                       "it is not in the game."));
  }
  banner_text_.clear();
  ShowText(verdict_, {});
  claim_view_->Clear();
  // The models are reset after game_ changes, so their row counts read the new game.
  claims_model_->Reset();
  winners_model_->Reset();
  one_to_go_model_->Reset();
  // A resumed game may already hold claims; the newest is shown.
  ShowNewestClaim();
  // The host's choice holds for the night's next game too.
  game_->SetDealingOpen(dealing_switch_->isChecked());
  DrawCards();
  DrawState();
  DrawNight();
  if (screens_ != nullptr) {
    screens_->NewGame(*game_);
  } else if (serve_.on) {
    StartServing();
  }
  DrawServing();
}

void CallerWindow::DrawNight() {
  // The shown number comes from the current game's set-up; the earlier games' list hides while the
  // night has none.
  const GameSetup setup = night_->SetupOfCurrent();
  next_kind_->setCurrentIndex(static_cast<int>(setup.kind));
  next_cards_->setText(Text(setup.cards));
  std::vector<QString> stages;
  for (const std::string& stage : setup.stages) stages.push_back(Text(stage));
  next_stages_->setText(Joined(stages, QStringLiteral(", ")));
  ShowText(game_number_, QStringLiteral("Game %1 of the night").arg(setup.number));
  night_list_->clear();
  for (const GameSummary& earlier : night_->Earlier()) {
    night_list_->addItem(Text(SummaryLine(earlier)));
  }
  night_list_->setVisible(!night_->Earlier().empty());
}

// Both hooks report their outcome as a host action would, so this window draws it and every
// observer, the server included, hears of it. The room's state file is the game path with ".room"
// added: "night.game" gives "night.game.room".
void CallerWindow::StartServing() {
  PlayersScreens::Hooks hooks;
  hooks.deal = [this] {
    Outcome outcome = game_->Deal(serve_.deal_during_game);
    Report(outcome);
    return outcome;
  };
  hooks.claim = [this](const std::string& serial) {
    Outcome outcome = game_->Claim(serial, ClaimSource::kPhone);
    Report(outcome);
    return outcome;
  };
  hooks.changed = [this] { DrawServing(); };
  const std::string state = game_path_ + ".room";
  screens_ = new PlayersScreens(this, serve_, state, std::move(hooks));
  // The subscription is made only once, since StartServing runs only while screens_ is null.
  Subscribe([this](const Game& game, const Outcome& outcome) { screens_->Tell(game, outcome); });
  screens_->Start(*game_);
}

// The serving widgets show only while a server exists. The join address goes both to this pane's
// code and to the board window, which hides its own code when the address is empty.
void CallerWindow::DrawServing() {
  const bool on = screens_ != nullptr;
  for (QWidget* widget : std::initializer_list<QWidget*>{serving_status_, join_address_, players_,
                                                         dealt_, dealing_switch_}) {
    widget->setVisible(on);
  }
  if (!on) {
    join_code_->hide();
    refused_claims_->hide();
    return;
  }
  ShowText(serving_status_, screens_->Status());
  ShowText(join_address_, screens_->JoinAddress());
  join_code_->SetText(screens_->JoinAddress());
  board_window_->ShowJoin(screens_->JoinAddress());
  ShowText(players_, QStringLiteral("%1 players connected").arg(screens_->Players()));
  // Counted only once there is one: most nights the room refuses none.
  const int refused = screens_->RefusedClaims();
  ShowText(refused_claims_, QStringLiteral("Refused claims: %1").arg(refused));
  refused_claims_->setVisible(refused > 0);
  DrawDealing();
}

// This needs game_; it is called only while a game is bound.
void CallerWindow::DrawDealing() {
  ShowText(dealt_,
           QStringLiteral("Dealt: %1 of %2").arg(game_->DealtCount()).arg(game_->MostDealt()));
}

void CallerWindow::ListClaim() {
  // The newest claim is row 0, so after the model is told of the new row, row 0 is selected.
  claims_model_->Appended();
  ShowNewestClaim();
}

void CallerWindow::ShowNewestClaim() {
  if (claims_model_->rowCount() == 0) return;
  // When row 0 is already current, setCurrentIndex would emit no currentRowChanged, so the row is
  // shown directly.
  if (claims_->currentIndex().row() == 0) {
    ShowClaimRow(0);
  } else {
    claims_->setCurrentIndex(claims_model_->index(0, 0));  // shown as the row changes
  }
}

void CallerWindow::ShowClaimRow(int row) {
  // A row out of range gives null and leaves the view as it was.
  const MadeClaim* found = claims_model_->ClaimAt(row);
  if (found == nullptr) return;
  const MadeClaim& made = *found;
  ShowText(verdict_, ClaimRowText(made));
  const std::optional<Claim>& claim = made.check.claim;
  // A check without a parsed claim, or a claim of a card out of play, shows only the verdict and
  // clears the card.
  if (claim && !claim->out_of_play) {
    claim_view_->ShowClaim(*claim);
  } else {
    claim_view_->Clear();
  }
}

void CallerWindow::Report(const Outcome& outcome) {
  // This window is drawn first, so the state is on screen before the observers, such as the
  // players' screens, act on it.
  Draw(outcome);
  for (const OutcomeObserver& observer : observers_) observer(*game_, outcome);
}

void CallerWindow::CallClicked() {
  // A typed game calls through BallEntered; this path only draws at random.
  if (!game_ || game_->Record().draw != Draw::kRandom) return;
  Report(game_->Call());
}

void CallerWindow::BallEntered() {
  if (!game_) return;
  const Outcome outcome = game_->CallTyped(QStringToBytes(ball_field_->text()));
  // A refused ball stays selected for retyping, and an accepted one is cleared for the next.
  if (outcome.refusal) {
    ball_field_->selectAll();
  } else {
    ball_field_->clear();
  }
  Report(outcome);
}

void CallerWindow::UndoClicked() {
  if (game_) Report(game_->Undo());
}

void CallerWindow::NextStageClicked() {
  if (game_) Report(game_->NextStage());
}

void CallerWindow::EndClicked() {
  // A game that has already ended is not asked about again; a random draw's question also warns
  // that the seed will be shown.
  if (!game_ || game_->Ended()) return;
  const QString question =
      game_->Record().draw == Draw::kRandom
          ? QStringLiteral("End the game? No ball can be called after it, and the seed is shown.")
          : QStringLiteral("End the game? No ball can be called after it.");
  if (ConfirmIrreversible(this, question, QStringLiteral("End game"))) Report(game_->End());
}

void CallerWindow::NextGameClicked() {
  if (!game_) return;
  // Starts from the current set-up, so the draw and other fields not in the next-game row carry
  // over.
  GameSetup setup = night_->SetupOfCurrent();
  setup.kind = static_cast<BingoKind>(next_kind_->currentIndex());
  setup.cards = QStringToBytes(next_cards_->text().trimmed());
  // Empty stages text stays an empty list here, not the default, and SetUpProblem judges it.
  setup.stages = StagesOf(next_stages_->text());
  // A bad next set-up is refused before anything ends, so the current game goes on untouched.
  if (const std::optional<std::string> problem = SetUpProblem(setup)) {
    ShowMessage(Text(*problem) + QStringLiteral("."));
    return;
  }
  // Ended here as End game ends it, its seed shown and told, before the
  // next game takes its place; asked first, since it cannot be taken back.
  if (!game_->Ended()) {
    const QString question =
        QStringLiteral("End game %1 and start game %2? No ball can be called in it after this%3.")
            .arg(game_->Record().number)
            .arg(game_->Record().number + 1)
            .arg(game_->Record().draw == Draw::kRandom ? QStringLiteral(", and its seed is shown")
                                                       : QString());
    if (!ConfirmIrreversible(this, question, QStringLiteral("Next game"))) return;
    const Outcome end = game_->End();
    Report(end);
    // A refused end leaves the game running, and no next game starts.
    if (end.refusal) return;
  }
  const Night::Next next = night_->NextGame(setup);
  // Here the current game has already ended; the refusal is shown and the pane keeps showing that
  // ended game.
  if (next.refusal) {
    ShowMessage(Text(next.refusal->message));
    return;
  }
  Play();
  ShowMessage(QStringLiteral("Game %1 has started.").arg(game_->Record().number));
}

void CallerWindow::ClaimEntered() {
  if (!game_ || claim_field_->text().trimmed().isEmpty()) return;
  // The claim names no source, whereas the phone hook passes ClaimSource::kPhone.
  Report(game_->Claim(QStringToBytes(ClaimedSerial(claim_field_->text()))));
}

void CallerWindow::DismissAlert() {
  // This only clears the banner and redraws; the winners stay listed.
  if (banner_text_.isEmpty()) return;
  banner_text_.clear();
  DrawState();
}

void CallerWindow::Draw(const Outcome& outcome) {
  // A refusal shows its message and redraws nothing else.
  if (outcome.refusal) {
    ShowMessage(Text(outcome.refusal->message));
    return;
  }
  const BingoKind kind = game_->GameKind();
  switch (outcome.action) {
    case Outcome::Action::kCall:
      ShowMessage({});
      // A call with no new winners keeps a standing banner; a call with winners replaces it.
      if (!outcome.new_winners.empty()) banner_text_ = BannerOf(*game_, outcome.new_winners);
      winners_model_->Appended();
      break;
    case Outcome::Action::kUndo:
      // The banner clears, and the winners list is reset rather than appended, since taking a call
      // back can remove rows.
      banner_text_.clear();
      ShowMessage(QStringLiteral("Took back ") + Text(BallName(kind, outcome.ball)) +
                  QStringLiteral("."));
      winners_model_->Reset();
      break;
    case Outcome::Action::kNextStage:
      // The banner is set even with no new winners, so moving to the next stage then clears any
      // standing banner.
      banner_text_ = BannerOf(*game_, outcome.new_winners);
      ShowMessage({});
      winners_model_->Reset();
      break;
    case Outcome::Action::kEnd:
      ShowMessage(QStringLiteral("The game has ended."));
      break;
    case Outcome::Action::kClaim:
      // A claim returns before DrawState and speech. A hall claim has its field selected, so the
      // next scan or typing replaces it.
      ListClaim();
      if (game_->Claims().back().source == ClaimSource::kHall) claim_field_->selectAll();
      return;
    case Outcome::Action::kCardAdded:
      winners_model_->Reset();
      DrawCards();
      if (screens_ != nullptr) DrawDealing();
      break;
  }
  // The one-to-go list is reset only when the outcome changed who is one to go.
  if (!outcome.now_one_to_go.empty() || !outcome.no_longer_one_to_go.empty()) {
    one_to_go_model_->Reset();
  }
  DrawState();
  // A ball is spoken after the board and board window show it.
  if (outcome.action == Outcome::Action::kCall) Speak(Text(BallName(kind, outcome.ball)));
}

void CallerWindow::ShowMessage(const QString& text) { ShowText(message_, text); }

// The engine is made on the first spoken ball. With no engine at all, the switch is unchecked and
// disabled for the rest of the session, and an engine in an error state stays silent.
void CallerWindow::Speak(const QString& text) {
  if (!voice_switch_->isChecked()) return;
  if (speech_ == nullptr) {
    // No engine, no voice: a desktop without speech is not an error.
    if (QTextToSpeech::availableEngines().isEmpty()) {
      voice_switch_->setChecked(false);
      voice_switch_->setEnabled(false);
      return;
    }
    speech_ = new QTextToSpeech(this);
  }
  if (speech_->state() != QTextToSpeech::Error) speech_->say(text);
}

// Problems past kMostListed are counted, not listed: with 75 problems, 60 are listed and "and 15
// more kept out" is added.
void CallerWindow::DrawCards() {
  const Hall& cards = game_->Cards();
  QString text = QStringLiteral("%1 cards in play").arg(cards.CardsInPlay());
  const std::vector<std::string>& problems = cards.Problems();
  for (std::size_t i = 0; i < problems.size() && i < kMostListed; ++i) {
    text += QStringLiteral("\nkept out: ") + Text(problems[i]);
  }
  if (problems.size() > kMostListed) {
    text += QStringLiteral("\nand %1 more kept out").arg(problems.size() - kMostListed);
  }
  ShowText(cards_, text);
}

// Builds one GameView and draws it both here and on the board window, so the two show the same
// call, count, stage, proof and banner. Here it also fills the last five, the full call list and
// the enabled state of the buttons.
void CallerWindow::DrawState() {
  const BingoKind kind = game_->GameKind();
  const std::vector<int>& calls = game_->Calls();
  const GameRecord& record = game_->Record();
  GameView view;
  view.kind = kind;
  view.calls = calls;
  view.last_ball = calls.empty() ? QString() : Text(BallName(kind, calls.back()));
  view.count = calls.empty()
                   ? QStringLiteral("No ball yet")
                   : QStringLiteral("ball %1 of %2").arg(calls.size()).arg(BallCount(kind));
  const std::size_t stage = game_->CurrentStage();
  // CurrentStage counts from 0, so stage 0 of two stages named "line" and "full house" reads
  // "Stage 1 of 2: line".
  view.stage = QStringLiteral("Stage %1 of %2: %3")
                   .arg(stage + 1)
                   .arg(record.stages.size())
                   .arg(Text(record.stages[stage]));
  const Hall& cards = game_->Cards();
  view.card_size = cards.CardSize();
  view.pattern = cards.StageMasks();
  view.banner = banner_text_;
  // Only a random draw has a proof: the commitment while the game runs, then the seed once it has
  // ended. A typed draw leaves it empty.
  if (record.draw == Draw::kRandom) {
    view.proof = record.ended ? QStringLiteral("seed ") + Text(record.seed)
                              : QStringLiteral("commitment ") + Text(record.commitment);
  }

  board_->SetCalled(calls);
  ShowText(last_ball_, view.last_ball);
  ShowText(count_, view.count);
  std::vector<QString> last_five;
  // The last five are the newest first: calls ending 40, 51, 68 start with 68's ball name.
  for (auto ball = calls.rbegin(); ball != calls.rend() && last_five.size() < 5; ++ball) {
    last_five.push_back(Text(BallName(kind, *ball)));
  }
  ShowText(last_five_, Joined(last_five, QStringLiteral(", ")));
  std::vector<QString> all;
  all.reserve(calls.size());
  // The full list uses bare numbers in call order, without letters, to keep a long game's line
  // short.
  for (const int ball : calls) all.push_back(QString::number(ball));
  ShowText(calls_, Joined(all, QStringLiteral(", ")));
  ShowText(stage_, view.stage);
  ShowText(proof_, view.proof);
  ShowText(banner_, view.banner);
  banner_->setVisible(!view.banner.isEmpty());
  dismiss_button_->setVisible(!view.banner.isEmpty());

  // Each control's enabled state comes from the game, so an ended game or one without a call to
  // undo greys out the matching buttons and field.
  call_button_->setEnabled(game_->CanCall());
  ball_field_->setEnabled(game_->CanCall());
  undo_button_->setEnabled(game_->CanUndo());
  next_stage_button_->setEnabled(game_->HasNextStage());
  end_button_->setEnabled(!game_->Ended());
  winners_heading_->setText(QStringLiteral("Winners: %1").arg(game_->ListedWinnerCount()));
  one_to_go_heading_->setText(QStringLiteral("One to go: %1").arg(game_->OneToGoCount()));

  board_window_->Show(view);
}

}  // namespace tallumo::caller
