#pragma once

#include <QFont>
#include <QRect>

#include <cstdint>
#include <memory>
#include <string>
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
  // Clears Form1 when it is this window.
  ~TForm1() override;

  // The controls, named as the form names them; the window owns them.
  ToolBar* ToolBar1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;  // Read
  QToolButton* SpeedButton2 = nullptr;  // Save
  QWidget* ToolButton1 = nullptr;       // separator
  QLineEdit* Edit1 = nullptr;           // the called numbers
  QToolButton* SpeedButton3 = nullptr;  // Check
  StatusBar* StatusBar1 = nullptr;
  DrawGrid* DrawGrid1 = nullptr;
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
  // Cell (col, row) drawn as holding `text`, when in view.
  void PaintCell(std::int32_t col, std::int32_t row, std::string_view text);
  void PaintEmptyCardCell();

  QFont cell_font_;  // the drawing's font, DefaultRowHeight div 2 high
};

// The main window, set before its FormCreate runs and cleared when it goes.
extern TForm1* Form1;
// The one card, for the whole run.
extern Card the_card;
// Raised: the grid's next cell-draw event draws the whole card.
extern bool RedrawPending;

}  // namespace tallumo
