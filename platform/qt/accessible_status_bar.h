#pragma once

#include <QString>

#include <array>

#include "platform/qt/status_bar.h"

namespace tallumo {

// Exposes `bar`'s panels to accessibility (AT-SPI on Linux) as read-only
// texts named `names`, whose text, and description, is what each panel
// shows. Nothing of the bar's drawing changes.
void ExposeStatusPanels(StatusBar* bar, std::array<QString, StatusBar::kPanelCount> names);

// Tells screen readers that the panels' texts may have changed. Costs
// nothing while no screen reader listens.
void AnnounceStatusPanels(StatusBar* bar);

}  // namespace tallumo
