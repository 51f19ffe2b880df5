// The transfer queue's pane, docked at the bottom of the window: the queue,
// its Failed and Done lists on tabs, a summary line, and the commands on
// the items (Remove, Retry, Move Up, Move Down, Pause, Resume, and the whole
// queue's Pause Queue / Resume Queue) as buttons and on a right-click menu.
#pragma once

#include <QDockWidget>
#include <vector>

#include "queue/queue_item.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;

namespace trelvo::ui {

class QueueController;
class QueueTableModel;

class QueuePane : public QDockWidget {
  Q_OBJECT
 public:
  enum List { kQueued, kFailed, kDone, kLists };

  QueuePane(QueueController& controller, QWidget* parent = nullptr);

  QueueTableModel* model(List list) const { return models_[list]; }
  QTableView* view(List list) const { return views_[list]; }
  QTabWidget* tabs() const { return tabs_; }
  QLabel* summary() const { return summary_; }
  QPushButton* button(const QString& accessibleName) const;

  // The items selected in the list in front.
  std::vector<queue::ItemId> selectedItems() const;
  // Runs a command on the selected items, by the button's name ("Remove",
  // "Retry", "Move Up", "Move Down", "Pause", "Resume") or the whole
  // queue's ("Pause Queue", "Resume Queue").
  void run(const QString& command);

 public slots:
  void refresh();

 private:
  void showMenu(const QPoint& pos);
  void updateButtons();

  QueueController& controller_;
  QTabWidget* tabs_ = nullptr;
  QLabel* summary_ = nullptr;
  QueueTableModel* models_[kLists]{};
  QTableView* views_[kLists]{};
  std::vector<QPushButton*> buttons_;
};

}  // namespace trelvo::ui
