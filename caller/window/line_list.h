#pragma once

// A complete list of the game's lines (the winners, the cards one to go) as
// a Qt model: a row is asked of the game only when it is drawn or read out,
// so ten thousand rows cost nothing at a call.

#include <QAbstractListModel>
#include <QListView>

#include <cstddef>
#include <functional>
#include <string>

namespace tallumo::caller {

class LineListModel : public QAbstractListModel {
 public:
  // `count` and `line`: the rows as the game has them now; `heading`, when
  // given, which of them head the rows below, drawn bold.
  LineListModel(QObject* parent, std::function<std::size_t()> count,
                std::function<std::string(std::size_t row)> line,
                std::function<bool(std::size_t row)> heading = {});

  // The game's rows grew at the end (a call's winners).
  void Appended();
  // The game's rows changed anywhere.
  void Reset();

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::function<std::size_t()> count_;
  std::function<std::string(std::size_t)> line_;
  std::function<bool(std::size_t)> heading_;
  int rows_ = 0;  // as last told to the view
};

// A list named `name` for screen readers, one row a line, that scrolls.
QListView* MakeLineList(QWidget* parent, const QString& name, LineListModel* model);

}  // namespace tallumo::caller
