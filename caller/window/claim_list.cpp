#include "caller/window/claim_list.h"

#include <utility>

#include "platform/qt/text_bytes.h"

namespace tallumo::caller {

QString ClaimRowText(const MadeClaim& made) {
  QString text = BytesToQString(made.check.Line());
  if (made.source == ClaimSource::kPhone) text += QStringLiteral(" \u2014 from a phone");
  return text;
}

ClaimListModel::ClaimListModel(QObject* parent,
                               std::function<const std::vector<MadeClaim>&()> claims)
    : QAbstractListModel(parent), claims_(std::move(claims)) {}

void ClaimListModel::Appended() {
  const int rows = static_cast<int>(claims_().size());
  if (rows < rows_) {
    Reset();
    return;
  }
  if (rows == rows_) return;
  beginInsertRows({}, 0, rows - rows_ - 1);
  rows_ = rows;
  endInsertRows();
}

void ClaimListModel::Reset() {
  beginResetModel();
  rows_ = static_cast<int>(claims_().size());
  endResetModel();
}

const MadeClaim* ClaimListModel::ClaimAt(int row) const {
  if (row < 0 || row >= rows_) return nullptr;
  return &claims_()[PlaceOf(row)];
}

int ClaimListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

QVariant ClaimListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole) {
    return {};
  }
  const MadeClaim* made = index.isValid() ? ClaimAt(index.row()) : nullptr;
  if (made == nullptr) return {};
  return ClaimRowText(*made);
}

ClaimRowDelegate::ClaimRowDelegate(ClaimListModel* model)
    : QStyledItemDelegate(model), model_(model) {
  // Another game's claims have places of their own.
  connect(model, &QAbstractItemModel::modelReset, this, [this] { sizes_.clear(); });
}

QSize ClaimRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  if (option.font != font_) {
    sizes_.clear();
    font_ = option.font;
  }
  // The view asks at more than one width (its layout's, its viewport's,
  // none): each keeps its own sizes, or one would clear another's.
  auto sizes = sizes_.find(option.rect.width());
  if (sizes == sizes_.end()) {
    if (sizes_.size() >= kMostWidths) sizes_.clear();
    sizes = sizes_.try_emplace(option.rect.width()).first;
  }
  const std::size_t place = model_->PlaceOf(index.row());
  if (place >= sizes->second.size()) sizes->second.resize(place + 1);
  QSize& size = sizes->second[place];
  if (!size.isValid()) size = QStyledItemDelegate::sizeHint(option, index);
  return size;
}

QListView* MakeClaimList(QWidget* parent, ClaimListModel* model) {
  auto* list = new QListView(parent);
  list->setObjectName(QStringLiteral("Claims"));
  list->setAccessibleName(QStringLiteral("Claims"));
  list->setToolTip(QStringLiteral("Every claim, newest first; select one to see its card"));
  list->setModel(model);
  list->setItemDelegate(new ClaimRowDelegate(model));
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setWordWrap(true);
  list->setTextElideMode(Qt::ElideMiddle);
  list->setResizeMode(QListView::Adjust);
  return list;
}

}  // namespace tallumo::caller
