#pragma once

#include <QAccessible>
#include <QObject>

#include <unordered_map>
#include <utility>

namespace tallumo {

// The widgets of one kind that assistive technology meets through an
// accessible interface of our own, each with what its interface needs, for
// as long as the widget lives. The interface factory is installed with the
// first widget exposed.
template <typename Info>
class ExposedWidgets {
 public:
  explicit ExposedWidgets(QAccessible::InterfaceFactory factory) : factory_(factory) {}

  void Expose(QObject* widget, Info info) {
    if (!installed_) {
      QAccessible::installFactory(factory_);
      installed_ = true;
    }
    infos_[widget] = std::move(info);
    QObject::connect(widget, &QObject::destroyed, [this, widget] { infos_.erase(widget); });
  }

  // What `widget` was exposed with, or nullptr when it was not.
  const Info* Find(const QObject* widget) const {
    const auto found = infos_.find(widget);
    return found == infos_.end() ? nullptr : &found->second;
  }

 private:
  QAccessible::InterfaceFactory factory_;
  bool installed_ = false;
  std::unordered_map<const QObject*, Info> infos_;
};

}  // namespace tallumo
