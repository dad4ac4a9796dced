#include "caller/window/confirm.h"

#include <QMessageBox>
#include <QPushButton>

namespace tallumo::caller {

bool ConfirmIrreversible(QWidget* parent, const QString& question,
                         const QString& action_button_text) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Tallumo Caller"), question,
                  QMessageBox::NoButton, parent);
  box.setAccessibleName(QStringLiteral("Tallumo Caller"));
  box.setAccessibleDescription(question);
  QPushButton* act = box.addButton(action_button_text, QMessageBox::DestructiveRole);
  act->setAccessibleName(action_button_text);
  QPushButton* keep = box.addButton(QString::fromUtf8(kKeepGameText), QMessageBox::RejectRole);
  keep->setAccessibleName(QString::fromUtf8(kKeepGameText));
  // A key pressed in haste keeps the game: Enter takes the default, Escape
  // the escape button, and both are to keep it.
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  box.exec();
  return box.clickedButton() == act;
}

}  // namespace tallumo::caller
