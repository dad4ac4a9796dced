#include "caller/window/line_list.h"

#include <QFont>

#include <utility>

#include "platform/qt/text_bytes.h"

namespace tallumo::caller {

LineListModel::LineListModel(QObject* parent, std::function<std::size_t()> count,
                             std::function<std::string(std::size_t row)> line,
                             std::function<bool(std::size_t row)> heading)
    : QAbstractListModel(parent),
      count_(std::move(count)),
      line_(std::move(line)),
      heading_(std::move(heading)) {}

void LineListModel::Appended() {
  const int rows = static_cast<int>(count_());
  if (rows < rows_) {
    Reset();
    return;
  }
  if (rows == rows_) return;
  beginInsertRows({}, rows_, rows - 1);
  rows_ = rows;
  endInsertRows();
}

void LineListModel::Reset() {
  beginResetModel();
  rows_ = static_cast<int>(count_());
  endResetModel();
}

int LineListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

QVariant LineListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  if (role == Qt::FontRole && heading_ && heading_(static_cast<std::size_t>(index.row()))) {
    QFont bold;
    bold.setBold(true);
    return bold;
  }
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  return BytesToQString(line_(static_cast<std::size_t>(index.row())));
}

QListView* MakeLineList(QWidget* parent, const QString& name, LineListModel* model) {
  auto* list = new QListView(parent);
  list->setObjectName(name);
  list->setAccessibleName(name);
  list->setModel(model);
  // Rows of one height are laid out without asking each row.
  list->setUniformItemSizes(true);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}

}  // namespace tallumo::caller
