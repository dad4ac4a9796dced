#pragma once

// The players' screens of a game: tallumo-room started beside the caller,
// told every outcome, and its questions answered from the game. The room
// runs in its own process on a socket pair read and written from the
// window's event loop, never waiting on it: lines out go through the room
// process's bounded queue. A room that dies is started again after a
// back-off that doubles up to kLongestBackOff, told the game from the
// start, with the same event numbers, on the same port.

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "caller/core/game.h"
#include "caller/core/room_link.h"
#include "caller/core/room_process.h"

namespace tallumo::caller {

// What the host chose for the players' screens.
struct ServeSetup {
  bool on = false;
  QString listen = QStringLiteral("8080");  // [ADDRESS:]PORT
  bool deal_during_game = false;
  std::vector<std::string> room_args;  // more of tallumo-room's options
};

class PlayersScreens : public QObject {
 public:
  static constexpr int kFirstBackOffMs = 250;
  static constexpr int kLongestBackOffMs = 8000;

  struct Hooks {
    // Deals a card in the game, shown as the host's own actions are.
    std::function<Outcome()> deal;
    // A phone's claim of a serial, made in the game and shown as the
    // host's own claims are.
    std::function<Outcome(const std::string& serial)> claim;
    // The status, the address or the count of players changed.
    std::function<void()> changed;
  };

  PlayersScreens(QObject* parent, ServeSetup setup, std::string state_folder, Hooks hooks);
  ~PlayersScreens() override;

  // Starts the room for `game`, which outlives this.
  void Start(const Game& game);
  // The night's next game, which outlives this, in place of the last.
  void NewGame(const Game& game);
  // Tells the room an outcome of the game.
  void Tell(const Game& game, const Outcome& outcome);

  // "Players' screens are on; players join at", or what went wrong: empty
  // before the room listens.
  QString Status() const { return status_; }
  QString JoinAddress() const { return join_address_; }
  int Players() const { return players_; }
  // The room's process, for what it costs the machine; -1 when none runs.
  pid_t RoomPid() const { return room_.Running() ? room_.Pid() : -1; }

 private:
  // The journal of `game` from its start; false, saying why, when its
  // lines cannot be made.
  bool Journal(const Game& game);
  void Launch();
  void Readable();
  void Writable();
  void Line(std::string_view line);
  void Ended();
  void Send(std::string line);
  void SetStatus(const QString& status);

  ServeSetup setup_;
  std::string state_folder_;
  Hooks hooks_;
  std::string program_;
  const Game* game_ = nullptr;
  std::vector<std::string> journal_;  // the game line and every event line so far
  RoomProcess room_;
  LinkLines lines_;
  std::unique_ptr<QSocketNotifier> read_notifier_;
  std::unique_ptr<QSocketNotifier> write_notifier_;
  QTimer restart_;
  QElapsedTimer running_;
  int back_off_ms_ = kFirstBackOffMs;
  int port_ = -1;  // where the room listened; a room started again keeps it
  bool listened_ = false;
  QString status_;
  QString join_address_;
  int players_ = 0;
};

}  // namespace tallumo::caller
