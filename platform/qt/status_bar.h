#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallumo {

// A status bar of two sunken panels side by side; the last one always
// reaches the bar's right end.
class StatusBar : public QWidget {
 public:
  static constexpr int kPanelCount = 2;

  explicit StatusBar(QWidget* parent = nullptr);

  std::int32_t PanelWidth(int panel) const { return panels_[panel].width; }
  void SetPanelWidth(int panel, std::int32_t width);

  // The panel's whole text, as it was set.
  const std::string& PanelText(int panel) const { return panels_[panel].text; }
  void SetPanelText(int panel, std::string text);
  // What the panel shows: the text's beginning, as much as a screen-wide
  // panel could ever show, so that a text of megabytes costs no more to
  // draw than a short one.
  const QString& ShownText(int panel) const { return panels_[panel].shown; }

  // Panel `panel`'s rectangle in the bar.
  QRect PanelRect(int panel) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Panel {
    std::int32_t width = 50;
    std::string text;
    QString shown;
  };

  std::size_t ShownCharacters() const;

  std::array<Panel, kPanelCount> panels_;
};

}  // namespace tallumo
