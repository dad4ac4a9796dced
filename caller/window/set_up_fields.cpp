#include "caller/window/set_up_fields.h"

#include <QDialogButtonBox>
#include <QHostAddress>
#include <QPushButton>
#include <QStringListModel>
#include <QTcpServer>
#include <QVBoxLayout>

#include "caller/window/join_code.h"
#include "caller/window/shown_text.h"
#include "game/pattern.h"
#include "platform/qt/text_bytes.h"

namespace tallumo::caller {
namespace {

QStringList PatternNames() {
  QStringList names;
  for (const std::string_view name : Pattern::Names()) names.push_back(BytesToQString(name));
  return names;
}

// Everything up to and with the last comma of `text`.
QString BeforeLastStage(const QString& text) {
  const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
  return comma < 0 ? QString() : text.left(comma + 1);
}

}  // namespace

StageCompleter::StageCompleter(QObject* parent)
    : QCompleter(new QStringListModel(PatternNames(), parent), parent) {
  setCaseSensitivity(Qt::CaseInsensitive);
  setCompletionMode(QCompleter::PopupCompletion);
}

QStringList StageCompleter::splitPath(const QString& path) const {
  return {path.mid(BeforeLastStage(path).size()).trimmed()};
}

QString StageCompleter::pathFromIndex(const QModelIndex& index) const {
  const auto* field = qobject_cast<QLineEdit*>(widget());
  const QString before = field != nullptr ? BeforeLastStage(field->text()) : QString();
  const QString name = QCompleter::pathFromIndex(index);
  return before.isEmpty() ? name : before + QLatin1Char(' ') + name;
}

QString ListenProblem(const QString& listen) {
  QString address;
  int port = 0;
  if (!SplitListen(listen, address, port) || port == 0) return {};
  const QHostAddress host =
      address.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(address);
  if (host.isNull()) return {};
  // Bound as the room binds (Qt reuses the address on Unix, as the room
  // does), and let go at once.
  QTcpServer probe;
  if (probe.listen(host, static_cast<quint16>(port))) return {};
  if (probe.serverError() == QAbstractSocket::AddressInUseError) {
    return QStringLiteral("port %1 is in use").arg(port);
  }
  if (probe.serverError() == QAbstractSocket::SocketAddressNotAvailableError) {
    return QStringLiteral("%1 is not an address of this machine").arg(address);
  }
  // Anything else (no IPv6 here, say) is the room's to try and tell.
  return {};
}

PortDialog::PortDialog(QWidget* parent, const QString& listen, const QString& problem)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Port in use"));
  setObjectName(QStringLiteral("Port in use"));
  auto* layout = new QVBoxLayout(this);
  auto* said = MakeShownLabel(
      this, QStringLiteral("Port problem"),
      QStringLiteral("The players' screens cannot start: %1. Play on another port, or without "
                     "players' screens?")
          .arg(problem));
  said->setWordWrap(true);
  port_ = new QLineEdit(listen, this);
  port_->setObjectName(QStringLiteral("Other port"));
  port_->setAccessibleName(QStringLiteral("Other port"));
  port_->setToolTip(QStringLiteral("The port to serve on, or ADDRESS:PORT"));
  auto* port_label = new QLabel(QStringLiteral("&Other port"), this);
  port_label->setBuddy(port_);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* other =
      buttons->addButton(QStringLiteral("Use this port"), QDialogButtonBox::AcceptRole);
  QPushButton* without = buttons->addButton(QStringLiteral("Play without players' screens"),
                                            QDialogButtonBox::RejectRole);
  for (QPushButton* button : {other, without}) {
    button->setObjectName(button->text());
    button->setAccessibleName(button->text());
  }
  other->setDefault(true);
  connect(other, &QPushButton::clicked, this, [this] {
    chosen_ = port_->text().trimmed();
    accept();
  });
  connect(without, &QPushButton::clicked, this, [this] {
    chosen_.clear();
    reject();
  });
  layout->addWidget(said);
  layout->addWidget(port_label);
  layout->addWidget(port_);
  layout->addWidget(buttons);
  port_->setFocus();
  port_->selectAll();
}

}  // namespace tallumo::caller
