#pragma once

#include <QColor>
#include <QRect>

#include <cstdint>
#include <memory>
#include <string_view>

#include "card/card.h"
#include "platform/qt/draw_grid.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/form.h"
#include "platform/qt/status_bar.h"
#include "platform/qt/tool_bar.h"

class QLineEdit;
class QToolButton;

namespace tallumo {

// The main window: a tool bar with Read, Save, the called-numbers box and
// Check; the card drawn in a grid; two status panels for what was checked
// and what was hit. It sizes itself to the card.
class TForm1 : public Form {
 public:
  TForm1();

  // The controls, named as the form names them.
  ToolBar* ToolBar1;
  QToolButton* SpeedButton1;  // Read
  QToolButton* SpeedButton2;  // Save
  QWidget* ToolButton1;       // separator
  QLineEdit* Edit1;           // the called numbers
  QToolButton* SpeedButton3;  // Check
  StatusBar* StatusBar1;
  DrawGrid* DrawGrid1;
  std::unique_ptr<FileDialog> OpenDialog1;
  std::unique_ptr<FileDialog> SaveDialog1;

  // Event handlers.
  void FormCreate();
  void FormClose();
  void FormPaint();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void DrawGrid1DrawCell(std::int32_t col, std::int32_t row, const QRect& rect);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void FitStatusPanels();
  void ResizeCard(std::int32_t cols, std::int32_t rows);
  bool GridFitsCard() const;
  void PaintCell(std::int32_t col, std::int32_t row, const QColor& background,
                 const QColor& disc, std::string_view text);
  void PaintCardCell(std::int32_t col, std::int32_t row);
  void PaintEmptyCardCell();
};

// The main window, set before its FormCreate runs.
extern TForm1* Form1;
// The one card, for the whole run.
extern Card the_card;
// Raised: the grid's next cell-draw event draws the whole card.
extern bool RedrawPending;

}  // namespace tallumo
