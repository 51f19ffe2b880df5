/*
 * Shows one queue list as a seven-column table. setItems replaces the rows and keeps the view's
 * selection when the ids are unchanged. data formats each cell from the item, with sizes and rates
 * passed through QueueSizeText.
 */
#include "ui/queue_model.h"

#include <algorithm>

namespace trelvo::ui {

using queue::QueueItem;

QString QueueSizeText(std::int64_t bytes) {
  if (bytes < 0) return {};
  if (bytes < 1024) return QString("%1 bytes").arg(bytes);
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
  double v = static_cast<double>(bytes);
  int unit = -1;
  // Divides by 1024 until the value is below 1024 or the unit is TB: 1536 bytes gives "1.5 KB",
  // and past TB the number just grows, as in "2048.0 TB".
  while (v >= 1024 && unit < 3) {
    v /= 1024;
    ++unit;
  }
  return QString("%1 %2").arg(v, 0, 'f', 1).arg(kUnits[unit]);
}

void QueueTableModel::setItems(std::vector<QueueItem> items) {
  // Same rows in the same order (the common case while items run): only
  // their cells change, and selections stay.
  const bool sameRows =
      std::equal(items.begin(), items.end(), items_.begin(), items_.end(),
                 [](const QueueItem& a, const QueueItem& b) { return a.id == b.id; });
  if (sameRows) {
    items_ = std::move(items);
    // Two empty lists also count as the same rows and emit nothing.
    if (!items_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1));
    return;
  }
  beginResetModel();
  items_ = std::move(items);
  endResetModel();
}

const QueueItem* QueueTableModel::itemAt(int row) const {
  return row >= 0 && row < rowCount() ? &items_[static_cast<std::size_t>(row)] : nullptr;
}

int QueueTableModel::rowOf(queue::ItemId id) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].id == id) return static_cast<int>(i);
  return -1;
}

int QueueTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int QueueTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant QueueTableModel::data(const QModelIndex& index, int role) const {
  const QueueItem* it = index.isValid() ? itemAt(index.row()) : nullptr;
  if (!it || index.column() >= kColumns) return {};
  // Size, Progress and Rate, the columns from kSize to kRate, are right-aligned.
  if (role == Qt::TextAlignmentRole && index.column() >= kSize && index.column() <= kRate)
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  // The display, accessible text and tooltip roles all get the same cell text.
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole)
    return {};
  switch (index.column()) {
    case kDirection:
      return QString::fromUtf8(queue::DirectionName(it->direction));
    case kSource:
      return QString::fromUtf8(it->source);
    case kTarget:
      return QString::fromUtf8(it->target);
    case kSize:
      return QueueSizeText(it->size);
    case kProgress:
      if (it->size > 0)
        return QString("%1 %").arg(std::min<std::int64_t>(100, it->bytesDone * 100 / it->size));
      // With a size of zero or below, only a done item shows any progress.
      return it->state == queue::ItemState::kDone ? QString("100 %") : QString();
    case kRate:
      // The rate shows only while the item runs; a rate of 2048 per second reads "2.0 KB/s".
      return it->state == queue::ItemState::kRunning && it->rate > 0
                 ? QueueSizeText(static_cast<std::int64_t>(it->rate)) + "/s"
                 : QString();
    case kState: {
      QString state = QString::fromUtf8(queue::StateName(it->state));
      // Any reason is appended to the state name after ": ".
      if (!it->reason.empty()) state += ": " + QString::fromUtf8(it->reason);
      return state;
    }
  }
  return {};
}

QVariant QueueTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only column titles are given; row headers get nothing.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kHeaders[] = {"Direction", "Source", "Target", "Size",
                                         "Progress",  "Rate",   "State"};
  return section >= 0 && section < kColumns ? QString(kHeaders[section]) : QVariant();
}

}  // namespace trelvo::ui
