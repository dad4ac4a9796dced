#pragma once

// The parts of the set-up pane that help the host get it right: the names
// of the patterns offered in the stages field, and a port in use told and
// settled before the game starts.

#include <QCompleter>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QString>

namespace tallumo::caller {

// Completes the last of the comma-separated stages being typed with the
// names of the patterns ("line, fu" offers "line, full house").
class StageCompleter : public QCompleter {
 public:
  explicit StageCompleter(QObject* parent);
  QStringList splitPath(const QString& path) const override;
  QString pathFromIndex(const QModelIndex& index) const override;
};

// Why the room cannot listen on `listen` ([ADDRESS:]PORT) right now: "port
// 8080 is in use", or an address not the machine's; empty when it can, or
// when only the room can tell (port 0, an address that is a name).
QString ListenProblem(const QString& listen);

// Asks the host what to do about `problem` with the port: play on another
// port, or without players' screens.
class PortDialog : public QDialog {
 public:
  PortDialog(QWidget* parent, const QString& listen, const QString& problem);
  // The port chosen, or empty to play without players' screens.
  QString Chosen() const { return chosen_; }

 private:
  QLineEdit* port_ = nullptr;
  QString chosen_;
};

}  // namespace tallumo::caller
