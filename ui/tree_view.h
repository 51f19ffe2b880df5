// A tree pane on the screen: a list view over the core's tree lines
// (TreeItems) without copying them. The delegate draws each line's picture
// and its text 5 pixels to the right. The core owns the selection: clicks
// and keys go to TreePane::SelectItem, and the view only shows the row the
// core selected. The tree is a drop target for file names (text/plain).
// The view's selection model mirrors the core's selected line, so
// assistive technology sees it; a selection made there (AT-SPI selection or
// the line's Toggle action, also on the selected line) is carried out as a
// click on that line.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTimer>

#include "explorer/tree_items.h"

namespace trelvo {
class CMainDoc;
class TreePane;
}  // namespace trelvo

namespace trelvo::ui {

// The core's lines as a Qt list model. Changes arrive after they happened,
// so the model resets (the lines of a tree are few); while the core has
// redrawing off, the reset waits until it is switched on again.
class TreeItemsModel : public QAbstractListModel, public TreeItemsObserver {
  Q_OBJECT
 public:
  static constexpr int kImageRole = Qt::UserRole + 1;
  static constexpr int kSelectedRole = Qt::UserRole + 2;

  explicit TreeItemsModel(TreeItems& items, QObject* parent = nullptr);
  ~TreeItemsModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  void itemsInserted(int first, int count) override;
  void itemsRemoved(int first, int count) override;
  void itemChanged(int row) override;
  void selectionMoved(int row) override;
  void redrawSwitched(bool on) override;

 signals:
  void selectedRowChanged(int row);

 private:
  void changed();

  TreeItems& items_;
  bool pending_ = false;
};

class TreeItemDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kTextGap = 5;
  static constexpr int kLineHeight = 16;
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CTreeListBox : public QListView {
  Q_OBJECT
 public:
  CTreeListBox(CMainDoc& doc, int tree, QWidget* parent = nullptr);

  int tree() const { return tree_; }
  TreePane& pane() const;
  TreeItemsModel* itemsModel() const { return model_; }
  // The row drawn at the top.
  int topLine() const;
  // The rectangle of a row in viewport coordinates (tests click there).
  QRect rowRect(int row) const;

 signals:
  // Tab: the file list of the same half.
  void tabToList(int tree);
  // The right-click menu; `row` is the line it is for (-1: none).
  void contextMenuRequested(int tree, int row, const QPoint& globalPos);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void showSelected(int row);
  void mirrorSelection(int row);
  void viewSelectionChanged();
  void selectFromView();
  bool acceptsDrag(const QMimeData* mime) const;
  void trackDrop(const QPoint& pos);

  CMainDoc& doc_;
  const int tree_;
  TreeItemsModel* model_;
  int dropLine_ = -1;
  // A left press on a line: where, to start a folder drag from it.
  QPoint pressPos_;
  int pressRow_ = -1;
  bool mirroring_ = false;
  // Runs selectFromView once the caller of a selection change is done.
  QTimer viewSelection_;
};

}  // namespace trelvo::ui
