// The rows of one list of the transfer queue (the queue itself, its failed
// items or its done items) as a Qt table: direction, source, target, size,
// progress, rate, state. The view re-reads a list from the queue after each
// drain; rows are matched by item id so selections survive.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "queue/queue_item.h"

namespace trelvo::ui {

class QueueTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { kDirection, kSource, kTarget, kSize, kProgress, kRate, kState, kColumns };
  using QAbstractTableModel::QAbstractTableModel;

  // The list as the queue gives it now.
  void setItems(std::vector<queue::QueueItem> items);
  const queue::QueueItem* itemAt(int row) const;
  int rowOf(queue::ItemId id) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  std::vector<queue::QueueItem> items_;
};

// "12.4 MB", "512 bytes": sizes and rates as the pane shows them.
QString QueueSizeText(std::int64_t bytes);

}  // namespace trelvo::ui
