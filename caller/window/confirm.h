#pragma once

// The one question asked before an action that cannot be taken back.

#include <QString>
#include <QWidget>

namespace tallumo::caller {

// The text of the button that keeps the game as it is: the default, and
// what Escape chooses.
inline constexpr char kKeepGameText[] = "Keep the game";

// Asks `question`, with a button `action_button_text` for the action and
// kKeepGameText beside it; true only when the host chose the action.
bool ConfirmIrreversible(QWidget* parent, const QString& question,
                         const QString& action_button_text);

}  // namespace tallumo::caller
