#include "ui/file_list_view.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

#include "app/app_settings.h"
#include "app/session_model.h"
#include "explorer/drop.h"
#include "explorer/main_doc.h"
#include "ui/text.h"

namespace trelvo::ui {

namespace {

constexpr int kColumns = 4;
const char* const kHeaders[kColumns] = {"Name", "Size", "Last Modified", "Attributes"};

CFileListCtrl::DragRunner& Runner() {
  static CFileListCtrl::DragRunner runner;
  return runner;
}

}  // namespace

FileRowsModel::FileRowsModel(FileRows& rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows) {
  rows_.setObserver(this);
}

FileRowsModel::~FileRowsModel() { rows_.setObserver(nullptr); }

int FileRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_.count();
}

int FileRowsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant FileRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !rows_.valid(index.row())) return {};
  if (role == Qt::TextAlignmentRole)
    return index.column() == 1 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                               : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  const FileRow& r = rows_.at(index.row());
  switch (index.column()) {
    case 0:
      return Shown(r.name);
    case 1:
      return Q(r.size);
    case 2:
      return Q(r.date);
    case 3:
      return Q(r.attributes);
    default:
      return {};
  }
}

QVariant FileRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
  if (role == Qt::DisplayRole) return QString(kHeaders[section]);
  if (role == Qt::TextAlignmentRole && section == 1)
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

// The core reports after the change; a reset is always safe for that, and
// for a refill (the common case) it is what a view needs anyway.
void FileRowsModel::rowsReset() {
  beginResetModel();
  endResetModel();
}

void FileRowsModel::rowsInserted(int first, int count) {
  if (count <= 0) return;
  beginInsertRows({}, first, first + count - 1);
  endInsertRows();
}

void FileRowsModel::rowsRemoved(int, int) { rowsReset(); }

void FileRowsModel::rowsChanged(int first, int last) { emit coreSelectionChanged(first, last); }

FileReportView::FileReportView(CFileListCtrl& owner) : owner_(owner) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  setDropIndicatorShown(false);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
}

void FileReportView::mousePressEvent(QMouseEvent* e) {
  if (App().busy) return;
  owner_.pressBegin();
  QTreeView::mousePressEvent(e);
  owner_.pressed(this, e);
}
void FileReportView::mouseMoveEvent(QMouseEvent* e) { owner_.moved(this, e); }
void FileReportView::mouseReleaseEvent(QMouseEvent* e) {
  if (App().busy) return;
  QTreeView::mouseReleaseEvent(e);
  owner_.released();
}
void FileReportView::mouseDoubleClickEvent(QMouseEvent* e) { owner_.doubleClicked(this, e); }
void FileReportView::keyPressEvent(QKeyEvent* e) {
  if (App().busy) return;
  if (e->key() == Qt::Key_Tab) {
    emit owner_.tabFromList(owner_.tree());
    return;
  }
  owner_.keyBegin();
  QTreeView::keyPressEvent(e);
  owner_.keyEnd();
}
bool FileReportView::focusNextPrevChild(bool next) {
  if (next) {
    emit owner_.tabFromList(owner_.tree());
    return true;
  }
  return QTreeView::focusNextPrevChild(next);
}
void FileReportView::dragEnterEvent(QDragEnterEvent* e) {
  if (!owner_.acceptsDrag(e->mimeData())) return e->ignore();
  e->setDropAction(Qt::CopyAction);
  e->accept();
}
void FileReportView::dragMoveEvent(QDragMoveEvent* e) {
  if (!owner_.acceptsDrag(e->mimeData())) return e->ignore();
  e->setDropAction(Qt::CopyAction);
  e->accept();
}
void FileReportView::dropEvent(QDropEvent* e) { owner_.dropped(e); }

FileNamesView::FileNamesView(CFileListCtrl& owner) : owner_(owner) {
  setViewMode(QListView::ListMode);
  setFlow(QListView::TopToBottom);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(true);
  setLayoutMode(QListView::Batched);
  setBatchSize(2000);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  setDropIndicatorShown(false);
}

void FileNamesView::mousePressEvent(QMouseEvent* e) {
  if (App().busy) return;
  owner_.pressBegin();
  QListView::mousePressEvent(e);
  owner_.pressed(this, e);
}
void FileNamesView::mouseMoveEvent(QMouseEvent* e) { owner_.moved(this, e); }
void FileNamesView::mouseReleaseEvent(QMouseEvent* e) {
  if (App().busy) return;
  QListView::mouseReleaseEvent(e);
  owner_.released();
}
void FileNamesView::mouseDoubleClickEvent(QMouseEvent* e) { owner_.doubleClicked(this, e); }
void FileNamesView::keyPressEvent(QKeyEvent* e) {
  if (App().busy) return;
  if (e->key() == Qt::Key_Tab) {
    emit owner_.tabFromList(owner_.tree());
    return;
  }
  owner_.keyBegin();
  QListView::keyPressEvent(e);
  owner_.keyEnd();
}
bool FileNamesView::focusNextPrevChild(bool next) {
  if (next) {
    emit owner_.tabFromList(owner_.tree());
    return true;
  }
  return QListView::focusNextPrevChild(next);
}
void FileNamesView::dragEnterEvent(QDragEnterEvent* e) {
  if (!owner_.acceptsDrag(e->mimeData())) return e->ignore();
  e->setDropAction(Qt::CopyAction);
  e->accept();
}
void FileNamesView::dragMoveEvent(QDragMoveEvent* e) {
  if (!owner_.acceptsDrag(e->mimeData())) return e->ignore();
  e->setDropAction(Qt::CopyAction);
  e->accept();
}
void FileNamesView::dropEvent(QDropEvent* e) { owner_.dropped(e); }

CFileListCtrl::CFileListCtrl(CMainDoc& doc, int tree, QWidget* parent)
    : QStackedWidget(parent), doc_(doc), tree_(tree) {
  setObjectName(tree == 0 ? "upperList" : "lowerList");
  model_ = new FileRowsModel(pane().rows(), this);
  selection_ = new QItemSelectionModel(model_, this);
  report_ = new FileReportView(*this);
  report_->setAccessibleName(tree == 0 ? "Upper file list" : "Lower file list");
  report_->setModel(model_);
  report_->setSelectionModel(selection_);
  names_ = new FileNamesView(*this);
  names_->setAccessibleName(report_->accessibleName());
  names_->setModel(model_);
  names_->setSelectionModel(selection_);
  addWidget(report_);
  addWidget(names_);
  setFocusProxy(report_);

  setColumnWidths(ColumnWidth(tree));
  setHeadersShown(ColumnHeadersShown(tree));
  setLongFormat((Settings().displayMode[static_cast<std::size_t>(tree & 1)] & kDisplayShort) == 0);

  connect(selection_, &QItemSelectionModel::selectionChanged, this,
          &CFileListCtrl::onQtSelectionChanged);
  connect(model_, &FileRowsModel::coreSelectionChanged, this, &CFileListCtrl::mirrorCoreSelection);
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    // A refill starts with no selection.
    mirrorCoreSelection(0, model_->rowCount() - 1);
  });
}

FileListPane& CFileListCtrl::pane() const { return doc_.list(tree_); }

QAbstractItemView* CFileListCtrl::currentView() const {
  return longFormat() ? static_cast<QAbstractItemView*>(report_) : names_;
}

void CFileListCtrl::setLongFormat(bool on) {
  setCurrentWidget(on ? static_cast<QWidget*>(report_) : names_);
  setFocusProxy(currentWidget());
}

void CFileListCtrl::setHeadersShown(bool on) {
  headersShown_ = on;
  report_->setHeaderHidden(!on);
}

void CFileListCtrl::setColumnWidths(int width) {
  for (int c = 0; c < kColumns; ++c) report_->setColumnWidth(c, width);
}

void CFileListCtrl::setDragRunner(DragRunner runner) { Runner() = std::move(runner); }

void CFileListCtrl::onQtSelectionChanged(const QItemSelection& selected,
                                         const QItemSelection& deselected) {
  if (mirroring_) return;
  const bool byUser = inPress_ || inKey_;
  if (!byUser && App().busy) {
    // Nothing is selected while busy (the mouse and the keys are ignored
    // then too): the view shows the core's selection again.
    QTimer::singleShot(0, this, [this] { mirrorCoreSelection(0, model_->rowCount() - 1); });
    return;
  }
  // Qt already shows this change: the core's echo is not mirrored back.
  mirroring_ = true;
  FileListPane& p = pane();
  for (const QItemSelectionRange& r : deselected)
    for (int row = r.top(); row <= r.bottom(); ++row) p.SetRowSelected(row, false);
  for (const QItemSelectionRange& r : selected)
    for (int row = r.top(); row <= r.bottom(); ++row) {
      // Selected from outside (assistive technology): marked as a click.
      if (byUser)
        p.SetRowSelected(row, true);
      else
        p.ClickMark(row, false);
    }
  mirroring_ = false;
  // Keyboard changes end here; a mouse press ends at its release.
  if (!inPress_) released();
}

void CFileListCtrl::mirrorCoreSelection(int first, int last) {
  if (mirroring_ || first > last || model_->rowCount() == 0) return;
  mirroring_ = true;
  const FileRows& rows = pane().rows();
  last = std::min(last, rows.count() - 1);
  QItemSelection on;
  int runStart = -1;
  for (int row = first; row <= last + 1; ++row) {
    const bool sel = row <= last && rows.at(row).selected;
    if (sel && runStart < 0) runStart = row;
    if (!sel && runStart >= 0) {
      on.select(model_->index(runStart, 0), model_->index(row - 1, kColumns - 1));
      runStart = -1;
    }
  }
  QItemSelection range(model_->index(first, 0), model_->index(last, kColumns - 1));
  selection_->select(range, QItemSelectionModel::Deselect);
  if (!on.isEmpty()) selection_->select(on, QItemSelectionModel::Select);
  mirroring_ = false;
}

void CFileListCtrl::pressed(QAbstractItemView* view, QMouseEvent* event) {
  dragRow_ = -1;
  QModelIndex i = view->indexAt(event->position().toPoint());
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool mayDrag = pane().ClickMark(i.isValid() ? i.row() : -1, shift);
  if (mayDrag && event->button() == Qt::LeftButton && i.isValid()) {
    dragRow_ = i.row();
    pressPoint_ = event->position().toPoint();
  }
}

void CFileListCtrl::moved(QAbstractItemView*, QMouseEvent* event) {
  if (dragRow_ < 0 || !(event->buttons() & Qt::LeftButton)) return;
  if ((event->position().toPoint() - pressPoint_).manhattanLength() <
      QApplication::startDragDistance())
    return;
  const int row = dragRow_;
  dragRow_ = -1;
  inPress_ = false;
  startDrag(row);
}

void CFileListCtrl::released() {
  dragRow_ = -1;
  inPress_ = false;
  if (App().busy) return;
  pane().SelectionChanged();
}

void CFileListCtrl::doubleClicked(QAbstractItemView* view, QMouseEvent* event) {
  if (App().busy) return;
  QModelIndex i = view->indexAt(event->position().toPoint());
  if (i.isValid()) emit viewRequested(tree_, i.row());
}

bool CFileListCtrl::acceptsDrag(const QMimeData* mime) const {
  return mime && mime->hasFormat("text/plain") && !App().busy;
}

void CFileListCtrl::dropped(QDropEvent* event) {
  if (!acceptsDrag(event->mimeData()) || event->mimeData()->text().isEmpty()) {
    event->ignore();
    return;
  }
  RecordDrop(doc_.transferRequest(), tree_ == 0 ? DropTarget::UpperList : DropTarget::LowerList, -1,
             {});
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void CFileListCtrl::startDrag(int row) {
  const FileRows& rows = pane().rows();
  if (!rows.valid(row) || rows.at(row).name.empty()) return;
  TransferRequest& request = doc_.transferRequest();
  StartDrag(request, tree_);
  auto* mime = new QMimeData;
  mime->setText(Q(rows.at(row).name));
  Qt::DropAction result;
  if (Runner()) {
    result = Runner()(currentView(), mime);
    delete mime;
  } else {
    auto* drag = new QDrag(currentView());
    drag->setMimeData(mime);
    result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  }
  request.dropped = result == Qt::CopyAction || result == Qt::MoveAction;
  // The button came up inside the drag: the release runs now, once the
  // drag loop has ended, and carries the order out.
  QTimer::singleShot(0, this, [this] {
    released();
    doc_.transferRequest().dropped = false;
  });
}

}  // namespace trelvo::ui
