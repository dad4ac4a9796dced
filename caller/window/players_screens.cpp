#include "caller/window/players_screens.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <utility>

#include "caller/window/join_code.h"
#include "platform/qt/text_bytes.h"

namespace tallumo::caller {
namespace {

// A room that ran this long before it died was up and serving: it starts
// again after the first back-off. Only a room that dies sooner, again and
// again, waits longer each time.
constexpr qint64 kSteadyMs = 2000;

void Log(const std::string& text) { std::fprintf(stderr, "tallumo-caller: %s\n", text.c_str()); }

}  // namespace

PlayersScreens::PlayersScreens(QObject* parent, ServeSetup setup, std::string state_folder,
                               Hooks hooks)
    : QObject(parent),
      setup_(std::move(setup)),
      state_folder_(std::move(state_folder)),
      hooks_(std::move(hooks)),
      program_(FindRoomProgram(QStringToBytes(QCoreApplication::applicationFilePath()))) {
  restart_.setSingleShot(true);
  connect(&restart_, &QTimer::timeout, this, [this] { Launch(); });
}

PlayersScreens::~PlayersScreens() {
  read_notifier_.reset();
  write_notifier_.reset();
  room_.Stop();
}

bool PlayersScreens::Journal(const Game& game) {
  game_ = &game;
  journal_.clear();
  journal_.push_back(GameLine(game));
  try {
    for (std::string& line : ReplayLines(game.Record(), game.DealtCards())) {
      journal_.push_back(std::move(line));
    }
  } catch (const std::exception& error) {
    SetStatus(QStringLiteral("Players' screens: ") + BytesToQString(error.what()));
    return false;
  }
  return true;
}

void PlayersScreens::Start(const Game& game) {
  if (Journal(game)) Launch();
}

void PlayersScreens::NewGame(const Game& game) {
  // The room running serves the new game from its game line on; one
  // starting again is told the journal, the new game's alone.
  if (!Journal(game)) return;
  for (const std::string& line : journal_) Send(line);
}

void PlayersScreens::Tell(const Game& game, const Outcome& outcome) {
  if (game_ == nullptr) return;
  for (std::string& line : OutcomeLines(game, outcome)) {
    journal_.push_back(line);
    Send(std::move(line));
  }
}

void PlayersScreens::Launch() {
  if (program_.empty()) {
    SetStatus(
        QStringLiteral("Players' screens: tallumo-room is neither beside tallumo-caller "
                       "nor on PATH."));
    return;
  }
  QString address;
  int port = 0;
  SplitListen(setup_.listen, address, port);
  if (port_ >= 0) port = port_;
  const QString listen =
      address.isEmpty() ? QString::number(port) : QStringLiteral("%1:%2").arg(address).arg(port);
  RoomOptions options{program_, QStringToBytes(listen), state_folder_, {}};
  if (port != 0) options.join_url = QStringToBytes(JoinUrl(setup_.listen, port));
  options.extra_args = setup_.room_args;
  try {
    room_.Start(options);
  } catch (const std::exception& error) {
    SetStatus(QStringLiteral("Players' screens: the room cannot start: ") +
              BytesToQString(error.what()));
    return;
  }
  lines_ = LinkLines();
  running_.start();
  read_notifier_ = std::make_unique<QSocketNotifier>(room_.LinkFd(), QSocketNotifier::Read);
  connect(read_notifier_.get(), &QSocketNotifier::activated, this, [this] { Readable(); });
  write_notifier_ = std::make_unique<QSocketNotifier>(room_.LinkFd(), QSocketNotifier::Write);
  write_notifier_->setEnabled(false);
  connect(write_notifier_.get(), &QSocketNotifier::activated, this, [this] { Writable(); });
  for (const std::string& line : journal_) Send(line);
}

void PlayersScreens::Send(std::string line) {
  if (!room_.Running()) return;  // the room started again is told the journal
  if (!room_.Send(std::move(line))) Log("the room reads nothing; a line to it was dropped");
  if (write_notifier_) write_notifier_->setEnabled(room_.Waiting());
}

void PlayersScreens::Writable() {
  if (write_notifier_) write_notifier_->setEnabled(room_.Flush());
}

void PlayersScreens::Readable() {
  std::string bytes;
  const bool open = room_.Read(bytes);
  lines_.Feed(
      bytes, [this](std::string_view line) { Line(line); },
      [] { Log("an overlong line from the room was dropped"); });
  if (!open) Ended();
}

void PlayersScreens::Line(std::string_view line) {
  std::string problem;
  const std::optional<RoomQuestion> question = ParseRoomLine(line, problem);
  if (!question) {
    Log("a line from the room was dropped: " + problem);
    return;
  }
  switch (question->type) {
    case RoomQuestion::Type::kListening:
      listened_ = true;
      port_ = static_cast<int>(question->number);
      join_address_ = JoinUrl(setup_.listen, port_);
      // The address itself is shown once, beside this.
      SetStatus(QStringLiteral("Players' screens are on; players join at"));
      break;
    case RoomQuestion::Type::kPlayers:
      players_ = static_cast<int>(question->number);
      if (hooks_.changed) hooks_.changed();
      break;
    case RoomQuestion::Type::kError:
      Log("the room: " + question->text);
      break;
    case RoomQuestion::Type::kDeal: {
      const Outcome outcome = hooks_.deal();
      Send(outcome.refusal ? DealRefusal(question->q, outcome.refusal->message)
                           : DealAnswer(question->q, *game_, outcome.card));
      break;
    }
    case RoomQuestion::Type::kCard:
      Send(CardAnswer(question->q, *game_, question->serial));
      break;
    case RoomQuestion::Type::kClaim: {
      const Outcome outcome = hooks_.claim(question->serial);
      Send(outcome.claim ? ClaimAnswer(question->q, *outcome.claim)
                         : ClaimRefusal(question->q, outcome.refusal->message));
      break;
    }
  }
}

void PlayersScreens::Ended() {
  read_notifier_.reset();
  write_notifier_.reset();
  const std::string words = room_.Stop();
  players_ = 0;
  QString reason = BytesToQString(words).trimmed();
  if (!listened_) {
    // It never listened: the port is in use or the address not the
    // machine's. Starting it again would fail the same way.
    SetStatus(QStringLiteral("Players' screens: the room did not start: ") +
              (reason.isEmpty() ? QStringLiteral("it ended") : reason));
    Log(QStringToBytes(status_));
    return;
  }
  if (running_.elapsed() >= kSteadyMs) back_off_ms_ = kFirstBackOffMs;
  SetStatus(QStringLiteral("Players' screens: the room stopped; starting it again"));
  if (!reason.isEmpty()) Log("the room: " + QStringToBytes(reason));
  restart_.start(back_off_ms_);
  back_off_ms_ = std::min(back_off_ms_ * 2, kLongestBackOffMs);
}

void PlayersScreens::SetStatus(const QString& status) {
  status_ = status;
  if (hooks_.changed) hooks_.changed();
}

}  // namespace tallumo::caller
