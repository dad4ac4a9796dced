/*
 * Exposes a StatusBar's fixed set of panels to Qt accessibility as read-only static texts.
 * ExposeStatusPanels records the panel names in a registry built with StatusBarFactory, which
 * creates an AccessibleStatusBar only for recorded bars. That bar makes and registers one
 * AccessiblePanel per panel up front and deletes them in its destructor. Each panel reads the
 * bar's shown text on every query through a QPointer, so it reads empty once the bar is gone.
 * AnnounceStatusPanels has each panel compare its text with what it last announced and send events
 * only on a difference.
 */
#include "platform/qt/accessible_status_bar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <utility>

#include "platform/qt/exposed_widgets.h"

namespace tallumo {
namespace {

using PanelNames = std::array<QString, StatusBar::kPanelCount>;

// Declared ahead because the registry below needs the factory before AccessibleStatusBar is
// defined.
QAccessibleInterface* StatusBarFactory(const QString& class_name, QObject* object);

// The panel names of each exposed bar.
ExposedWidgets<PanelNames>& ExposedBars() {
  // A function-local static, built on first use, whatever the order of static initialization.
  static ExposedWidgets<PanelNames> bars(StatusBarFactory);
  return bars;
}

// One panel: a read-only text without a widget of its own.
class AccessiblePanel final : public QAccessibleInterface, public QAccessibleTextInterface {
 public:
  AccessiblePanel(StatusBar* bar, int panel, QString name)
      : bar_(bar), panel_(panel), name_(std::move(name)), announced_(Shown()) {}

  // The QPointer reads null once the bar is destroyed.
  bool isValid() const override { return bar_ != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return bar_ ? QAccessible::queryAccessibleInterface(bar_) : nullptr;
  }
  QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
  QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }

  QString text(QAccessible::Text kind) const override {
    // The name is the fixed label given at exposure; the description is what the panel shows now.
    if (kind == QAccessible::Name) return name_;
    if (kind == QAccessible::Description) return Shown();
    return {};
  }
  void setText(QAccessible::Text /*kind*/, const QString& /*text*/) override {}
  QRect rect() const override {
    if (!bar_) return {};
    // PanelRect is in the bar's coordinates and is moved to the screen.
    const QRect panel = bar_->PanelRect(panel_);
    return {bar_->mapToGlobal(panel.topLeft()), panel.size()};
  }
  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.readOnly = true;
    return state;
  }
  // Only the text interface is offered.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return nullptr;
  }

  // No selection: always an empty range at 0.
  void selection(int /*selectionIndex*/, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = 0;
  }
  int selectionCount() const override { return 0; }
  void addSelection(int /*startOffset*/, int /*endOffset*/) override {}
  void removeSelection(int /*selectionIndex*/) override {}
  void setSelection(int /*selectionIndex*/, int /*startOffset*/, int /*endOffset*/) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int /*position*/) override {}
  QString text(int startOffset, int endOffset) const override {
    const QString shown = Shown();
    // Offsets are clamped into the text, a negative end meaning its end, and the end never before
    // the start. With "Ready", text(2, -1) gives "ady" and text(4, 2) gives "" since the end
    // clamps to 4.
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, shown.size());
    const qsizetype end =
        endOffset < 0 ? shown.size() : std::clamp<qsizetype>(endOffset, start, shown.size());
    return shown.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(Shown().size()); }
  QRect characterRect(int /*offset*/) const override { return {}; }
  int offsetAtPoint(const QPoint& /*point*/) const override { return -1; }
  void scrollToSubstring(int /*startIndex*/, int /*endIndex*/) override {}
  // One run over the whole text, with no attributes.
  QString attributes(int /*offset*/, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

  // Tells what changed since the last call, if anything did.
  void AnnounceText() {
    const QString shown = Shown();
    // Unchanged text sends nothing.
    if (shown == announced_) return;
    // The whole old text at position 0 is reported replaced by the new.
    QAccessibleTextUpdateEvent updated(this, 0, announced_, shown);
    QAccessible::updateAccessibility(&updated);
    // The description is the shown text too, so its change is announced separately.
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
    // Updated last, so the next call compares against what was just announced.
    announced_ = shown;
  }

 private:
  QString Shown() const { return bar_ ? bar_->ShownText(panel_) : QString(); }

  QPointer<StatusBar> bar_;
  int panel_;
  QString name_;
  QString announced_;
};

// The bar, whose children are its panels.
class AccessibleStatusBar final : public QAccessibleWidget {
 public:
  AccessibleStatusBar(StatusBar* bar, const PanelNames& names)
      : QAccessibleWidget(bar, QAccessible::StatusBar) {
    // The panel count is fixed, so every panel is made and registered at once.
    for (int panel = 0; panel < StatusBar::kPanelCount; ++panel) {
      panels_[panel] =
          QAccessible::registerAccessibleInterface(new AccessiblePanel(bar, panel, names[panel]));
    }
  }
  ~AccessibleStatusBar() override {
    // Deletes each panel registered in the constructor.
    for (const QAccessible::Id id : panels_) QAccessible::deleteAccessibleInterface(id);
  }
  AccessibleStatusBar(const AccessibleStatusBar&) = delete;
  AccessibleStatusBar& operator=(const AccessibleStatusBar&) = delete;

  int childCount() const override { return StatusBar::kPanelCount; }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= StatusBar::kPanelCount) return nullptr;
    return QAccessible::accessibleInterface(panels_[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int panel = 0; panel < StatusBar::kPanelCount; ++panel) {
      if (QAccessible::accessibleInterface(panels_[panel]) == child) return panel;
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int panel = 0; panel < StatusBar::kPanelCount; ++panel) {
      QAccessibleInterface* found = child(panel);
      // Points are in screen coordinates, like each panel's rect(); the first panel containing the
      // point wins.
      if (found->rect().contains(x, y)) return found;
    }
    return nullptr;
  }

  void AnnounceTexts() {
    for (const QAccessible::Id id : panels_) {
      // The static_cast holds because panels_ holds only ids of AccessiblePanels registered in the
      // constructor.
      static_cast<AccessiblePanel*>(QAccessible::accessibleInterface(id))->AnnounceText();
    }
  }

 private:
  std::array<QAccessible::Id, StatusBar::kPanelCount> panels_{};
};

QAccessibleInterface* StatusBarFactory(const QString& /*class_name*/, QObject* object) {
  // Objects other than exposed bars get null and are left to Qt's own interfaces.
  auto* bar = dynamic_cast<StatusBar*>(object);
  if (bar == nullptr) return nullptr;
  const PanelNames* names = ExposedBars().Find(bar);
  if (names == nullptr) return nullptr;
  return new AccessibleStatusBar(bar, *names);
}

}  // namespace

void ExposeStatusPanels(StatusBar* bar, PanelNames names) {
  // Only records the names; Qt builds the AccessibleStatusBar through the factory on its first
  // query.
  ExposedBars().Expose(bar, std::move(names));
}

void AnnounceStatusPanels(StatusBar* bar) {
  // Skipped while no assistive technology is active; the cast fails for a bar never exposed.
  if (!QAccessible::isActive()) return;
  if (auto* exposed =
          dynamic_cast<AccessibleStatusBar*>(QAccessible::queryAccessibleInterface(bar))) {
    exposed->AnnounceTexts();
  }
}

}  // namespace tallumo
