/*
 * Builds the Transfer Queue dock: three tabs of tables for the queue, failed and done lists, each
 * over its own QueueTableModel, plus a summary label and one button per command. Every changed()
 * from the controller refreshes all three models, the tab counts, the summary and the buttons. A
 * button or context menu entry passes its command name to run. run applies the command to the
 * selected items of the current tab, then drains and refreshes at once.
 */
#include "ui/queue_pane.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/queue_controller.h"
#include "ui/queue_model.h"

namespace trelvo::ui {

namespace {

// run and updateButtons match on name, which is also set as the button's accessible name; text is
// what the button shows.
struct Command {
  const char* name;
  const char* text;  // with its mnemonic
};

constexpr Command kCommands[] = {
    {"Remove", "Re&move"},
    {"Retry", "Re&try"},
    {"Move Up", "Move &Up"},
    {"Move Down", "Move Do&wn"},
    {"Pause", "&Pause"},
    {"Resume", "Res&ume"},
    {"Pause Queue", "Pause &Queue"},
    {"Resume Queue", "Resume Q&ueue"},
};

}  // namespace

QueuePane::QueuePane(QueueController& controller, QWidget* parent)
    : QDockWidget("Transfer Queue", parent), controller_(controller) {
  setObjectName("TransferQueue");
  setAccessibleName("Transfer Queue");
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(2, 2, 2, 2);
  tabs_ = new QTabWidget(body);
  tabs_->setAccessibleName("Queue lists");
  // Tab l holds views_[l] and models_[l], so the current tab index doubles as the list index in
  // selectedItems.
  const char* const kNames[kLists] = {"Queue", "Failed", "Done"};
  for (int l = 0; l < kLists; ++l) {
    models_[l] = new QueueTableModel(this);
    auto* v = new QTableView(tabs_);
    v->setModel(models_[l]);
    v->setAccessibleName(QString(kNames[l]) + " list");
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    v->verticalHeader()->hide();
    // One text line a row, so a pane of modest height shows several.
    v->setWordWrap(false);
    // The row height fits one line of the view's font plus 6 pixels of padding.
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 6);
    v->horizontalHeader()->setStretchLastSection(true);
    v->setColumnWidth(QueueTableModel::kSource, 260);
    v->setColumnWidth(QueueTableModel::kTarget, 260);
    connect(v, &QWidget::customContextMenuRequested, this, &QueuePane::showMenu);
    connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QueuePane::updateButtons);
    views_[l] = v;
    tabs_->addTab(v, kNames[l]);
  }
  layout->addWidget(tabs_);
  auto* row = new QHBoxLayout;
  summary_ = new QLabel(body);
  summary_->setAccessibleName("Queue summary");
  row->addWidget(summary_, 1);
  for (const Command& c : kCommands) {
    auto* b = new QPushButton(c.text, body);
    b->setAccessibleName(c.name);
    // The name is captured as a QString copy, so each button runs its own command.
    connect(b, &QPushButton::clicked, this, [this, name = QString(c.name)] { run(name); });
    row->addWidget(b);
    buttons_.push_back(b);
  }
  layout->addLayout(row);
  setWidget(body);
  connect(tabs_, &QTabWidget::currentChanged, this, &QueuePane::updateButtons);
  connect(&controller_, &QueueController::changed, this, &QueuePane::refresh);
  // Filled once here, because changed() only arrives after the next drain.
  refresh();
}

QPushButton* QueuePane::button(const QString& accessibleName) const {
  for (QPushButton* b : buttons_)
    if (b->accessibleName() == accessibleName) return b;
  return nullptr;
}

void QueuePane::refresh() {
  queue::TransferQueue& q = controller_.queue();
  models_[kQueued]->setItems(q.items());
  models_[kFailed]->setItems(q.failed());
  models_[kDone]->setItems(q.done());
  // Only Failed and Done show counts in their tab text; the Queue tab keeps its plain name.
  tabs_->setTabText(kFailed, QString("Failed (%1)").arg(models_[kFailed]->rowCount()));
  tabs_->setTabText(kDone, QString("Done (%1)").arg(models_[kDone]->rowCount()));
  summary_->setText(controller_.summary() + (q.paused() ? " (paused)" : ""));
  updateButtons();
}

std::vector<queue::ItemId> QueuePane::selectedItems() const {
  const int list = tabs_->currentIndex();
  std::vector<queue::ItemId> ids;
  // Rows whose index no longer maps to an item are skipped.
  for (const QModelIndex& i : views_[list]->selectionModel()->selectedRows())
    if (const queue::QueueItem* it = models_[list]->itemAt(i.row())) ids.push_back(it->id);
  return ids;
}

void QueuePane::run(const QString& command) {
  queue::TransferQueue& q = controller_.queue();
  if (command == "Pause Queue") {
    q.pause();
  } else if (command == "Resume Queue") {
    // Servers are synced before resuming, so items that wait for a server connected since the last
    // tick can start.
    controller_.syncServers();
    q.resume();
  } else {
    std::vector<queue::ItemId> ids = selectedItems();
    // Moving down goes from the last, so neighbours do not trade places back.
    if (command == "Move Down") std::reverse(ids.begin(), ids.end());
    for (queue::ItemId id : ids) {
      if (command == "Remove")
        q.remove(id);
      else if (command == "Retry")
        q.retry(id);
      else if (command == "Move Up")
        q.moveUp(id);
      else if (command == "Move Down")
        q.moveDown(id);
      else if (command == "Pause")
        q.pauseItem(id);
      else if (command == "Resume")
        q.resumeItem(id);
    }
  }
  // Drained and refreshed here at once, instead of waiting for the queue's notify.
  controller_.drain();
  refresh();
}

void QueuePane::updateButtons() {
  const int list = tabs_->currentIndex();
  const bool any = !selectedItems().empty();
  const bool queued = list == kQueued;
  const bool paused = controller_.queue().paused();
  for (QPushButton* b : buttons_) {
    const QString n = b->accessibleName();
    // Remove needs only a selection. Retry applies outside the Queue tab. The moves and the
    // per-item pause and resume apply only inside it. The queue-wide pair toggles with the paused
    // state.
    bool on = any;
    if (n == "Retry")
      on = any && !queued;
    else if (n == "Move Up" || n == "Move Down" || n == "Pause" || n == "Resume")
      on = any && queued;
    else if (n == "Pause Queue")
      on = !paused;
    else if (n == "Resume Queue")
      on = paused;
    b->setEnabled(on);
  }
}

void QueuePane::showMenu(const QPoint& pos) {
  auto* view = qobject_cast<QTableView*>(sender());
  if (!view) return;
  const QModelIndex at = view->indexAt(pos);
  // Right-clicking an unselected row selects it first, so the menu acts on that row; on an already
  // selected row the selection is kept.
  if (at.isValid() && !view->selectionModel()->isRowSelected(at.row(), {}))
    view->selectRow(at.row());
  QMenu menu(this);
  menu.setAccessibleName("Queue menu");
  for (QPushButton* b : buttons_) {
    QAction* a = menu.addAction(b->text());
    // The menu copies each button's text and enabled state as they are when the menu opens.
    a->setEnabled(b->isEnabled());
    connect(a, &QAction::triggered, this, [this, n = b->accessibleName()] { run(n); });
  }
  menu.exec(view->viewport()->mapToGlobal(pos));
}

}  // namespace trelvo::ui
