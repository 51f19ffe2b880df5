// A file-list pane on the screen: one Qt table model over the core's rows
// (FileRows), shown as a report with four columns or as a names-only list.
// The model never copies or sorts the rows; the core keeps them in order.
// Clicks go to the core's click marking, selection changes to its
// Selection changed; a press on a named row may start a drag of that name
// as text/plain. The list is also a drop target. A row selected neither by
// the mouse nor by a key (AT-SPI selection, a cell's Toggle action) is
// marked as a click on it marks it.
#pragma once

#include <QAbstractTableModel>
#include <QListView>
#include <QPoint>
#include <QStackedWidget>
#include <QTreeView>
#include <functional>

#include "explorer/file_list.h"

class QItemSelection;
class QSettings;
class QItemSelectionModel;
class QMimeData;

namespace trelvo::ui {

class FileRowsModel : public QAbstractTableModel, public FileRowsObserver {
  Q_OBJECT
 public:
  explicit FileRowsModel(FileRows& rows, QObject* parent = nullptr);
  ~FileRowsModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void rowsReset() override;
  void rowsInserting(int first, int count) override;
  void rowsInserted(int first, int count) override;
  void rowsRemoved(int first, int count) override;
  void rowsChanged(int first, int last) override;

 signals:
  // The core changed the selection of rows first..last.
  void coreSelectionChanged(int first, int last);

 private:
  FileRows& rows_;
};

class CFileListCtrl;

// The two presentations share the model and the selection model; both
// forward the mouse to the control.
class FileReportView : public QTreeView {
  Q_OBJECT
 public:
  explicit FileReportView(CFileListCtrl& owner);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  CFileListCtrl& owner_;
};

// Names in columns, top to bottom. Every cell has one size, taken from the
// widest of a few of the longest names (up to a cap; longer ones are cut
// with an ellipsis), so a folder of any size is laid out in one quick pass
// without measuring each name.
class FileNamesView : public QListView {
  Q_OBJECT
 public:
  explicit FileNamesView(CFileListCtrl& owner);
  // The cell size again, after a refill or a change of font.
  void fitGrid();
  // Wider cells when rows first..last (new ones) need them.
  void widenFor(int first, int last);

 protected:
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The cell row `row`'s name needs, and a cell set within the bounds.
  QSize cellFor(int row) const;
  void setCell(QSize cell);

  CFileListCtrl& owner_;
};

class CFileListCtrl : public QStackedWidget {
  Q_OBJECT
 public:
  CFileListCtrl(CMainDoc& doc, int tree, QWidget* parent = nullptr);

  int tree() const { return tree_; }
  FileListPane& pane() const;
  FileRowsModel* rowsModel() const { return model_; }
  QAbstractItemView* currentView() const;
  FileReportView* reportView() const { return report_; }
  FileNamesView* namesView() const { return names_; }

  // Report with four columns (long) or names only (short).
  void setLongFormat(bool on);
  bool longFormat() const { return currentWidget() == report_; }
  void setHeadersShown(bool on);
  bool headersShown() const { return headersShown_; }
  void setColumnWidths(int width);
  // Column widths the user set are kept at exit; until then the columns
  // follow their text (up to a cap) at each refill.
  void saveColumns(QSettings& registry) const;
  void fitColumns();

  // Runs a drag of `mime` from this list; returns the drop action. The
  // default runs QDrag; tests put a runner that delivers the drop
  // themselves.
  using DragRunner = std::function<Qt::DropAction(QWidget* source, QMimeData* mime)>;
  static void setDragRunner(DragRunner runner);

  // The pieces of the views' handlers.
  void pressBegin() { inPress_ = true; }
  // Around the views' own key handling: what it selects is the keyboard's.
  void keyBegin() { inKey_ = true; }
  void keyEnd() { inKey_ = false; }
  void pressed(QAbstractItemView* view, QMouseEvent* event);
  void moved(QAbstractItemView* view, QMouseEvent* event);
  void released();
  void doubleClicked(QAbstractItemView* view, QMouseEvent* event);
  bool acceptsDrag(const QMimeData* mime) const;
  void dropped(QDropEvent* event);
  // A right click selects the row under the pointer as a left click would
  // (a selected row stays as it is), then asks for the menu.
  void contextMenu(QAbstractItemView* view, QContextMenuEvent* event);

 signals:
  void contextMenuRequested(int tree, const QPoint& globalPos);
  // Tab: where the focus goes next (the frame knows the order).
  void tabFromList(int tree);
  void viewRequested(int tree, int row);

 private:
  void onQtSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  void mirrorCoreSelection(int first, int last);
  void startDrag(int row);
  void initColumns();

  CMainDoc& doc_;
  const int tree_;
  FileRowsModel* model_;
  QItemSelectionModel* selection_;
  FileReportView* report_;
  FileNamesView* names_;
  bool headersShown_ = true;
  bool mirroring_ = false;
  bool inPress_ = false;
  // The widths are the user's (dragged, stored or from CX11/CX21).
  bool userSized_ = false;
  bool sizing_ = false;
  bool inKey_ = false;
  int dragRow_ = -1;
  QPoint pressPoint_;
};

}  // namespace trelvo::ui
