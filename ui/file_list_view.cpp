/*
 * Shows one file pane's rows in two Qt views stacked in CFileListCtrl: a four-column report and a
 * wrapping names list. Both views sit on one FileRowsModel and one QItemSelectionModel, so they
 * share rows and selection. FileRowsModel turns the core FileRows change reports into Qt model
 * signals. Selection is kept both in the core rows and in the Qt selection model.
 * onQtSelectionChanged passes user changes into the pane, mirrorCoreSelection copies the core
 * state back, and mirroring_ stops each from echoing the other. Mouse and key events go from the
 * views to CFileListCtrl, which handles click marking, drags, drops, double clicks and context
 * menus, and ignores most input while App().busy is set.
 */
#include "ui/file_list_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "explorer/drop.h"
#include "explorer/main_doc.h"
#include "explorer/pane_layout.h"
#include "model/program_state.h"
#include "profile/app_settings.h"
#include "ui/folder_drag.h"
#include "ui/text.h"

namespace trelvo::ui {

namespace {

// Must agree with kHeaders and with the column switch in FileRowsModel::data.
constexpr int kColumns = 4;
// The names list's cells: measured on this many of the longest names, at
// least kGridMinWidth and at most kGridMaxChars average characters wide,
// with kGridGap pixels between columns.
constexpr std::size_t kGridSample = 32;
constexpr int kGridMinWidth = 60;
constexpr int kGridMaxChars = 48;
constexpr int kGridGap = 12;
const char* const kHeaders[kColumns] = {"Name", "Size", "Last Modified", "Attributes"};
// Columns fitted to their text grow up to this width; a longer name is cut.
constexpr int kColumnCap = 320;
// CX11 and CX21 are read into a buffer of this size.
constexpr std::size_t kColumnWidthBuffer = 4;

// Tree 0 is stored under Columns1; any other tree is stored under Columns2.
QString ColumnsKey(int tree) { return tree == 0 ? "Columns1" : "Columns2"; }

// One runner is shared by every list. It is empty by default, which makes startDrag use a real
// QDrag.
CFileListCtrl::DragRunner& Runner() {
  static CFileListCtrl::DragRunner runner;
  return runner;
}

}  // namespace

// Registers as the observer of rows so that the core's change calls reach this model. The
// destructor unregisters it, so no call arrives after the model is gone.
FileRowsModel::FileRowsModel(FileRows& rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows) {
  rows_.setObserver(this);
}

FileRowsModel::~FileRowsModel() { rows_.setObserver(nullptr); }

int FileRowsModel::rowCount(const QModelIndex& parent) const {
  // The model is flat: only the invisible root has children.
  return parent.isValid() ? 0 : rows_.count();
}

int FileRowsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant FileRowsModel::data(const QModelIndex& index, int role) const {
  // Rows the core no longer holds give an empty value, so a view that asks before a reset arrives
  // draws nothing.
  if (!index.isValid() || !rows_.valid(index.row())) return {};
  // Only the Size column, column 1, is right aligned; all others are left aligned.
  if (role == Qt::TextAlignmentRole)
    return index.column() == 1 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                               : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  const FileRow& r = rows_.at(index.row());
  switch (index.column()) {
    case 0:
      // Only the name goes through Shown; size, date and attributes go through Q alone.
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

void FileRowsModel::rowsInserting(int first, int count) {
  // Qt wants the last row, not a count: inserting 3 rows at 5 announces rows 5 to 7. A zero count
  // sends nothing, and rowsInserted then skips the matching end.
  if (count > 0) beginInsertRows({}, first, first + count - 1);
}

void FileRowsModel::rowsInserted(int, int count) {
  if (count > 0) endInsertRows();
}

// A removal is reported as a reset, so the views refit and reselect through the modelReset
// handler.
void FileRowsModel::rowsRemoved(int, int) { rowsReset(); }

// Changed rows are passed on as a signal that the control mirrors into the Qt selection.
void FileRowsModel::rowsChanged(int first, int last) { emit coreSelectionChanged(first, last); }

// Report mode: a flat tree with whole-row selection and no editing. It accepts drops but has no
// built-in dragging, because CFileListCtrl starts drags itself.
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
  // While busy the press is dropped entirely, so neither Qt's selection nor the pane's click
  // marking changes.
  if (App().busy) return;
  // The order matters. pressBegin comes before the base handler, whose selection changes reach
  // onQtSelectionChanged while it runs. pressed comes after, once Qt has set the current row.
  owner_.pressBegin();
  QTreeView::mousePressEvent(e);
  owner_.pressed(this, e);
}
// Move events never reach QTreeView, so its own drag selection and drag start do not run; only
// CFileListCtrl::moved sees them.
void FileReportView::mouseMoveEvent(QMouseEvent* e) { owner_.moved(this, e); }
void FileReportView::mouseReleaseEvent(QMouseEvent* e) {
  if (App().busy) return;
  QTreeView::mouseReleaseEvent(e);
  owner_.released();
}
void FileReportView::mouseDoubleClickEvent(QMouseEvent* e) { owner_.doubleClicked(this, e); }
void FileReportView::keyPressEvent(QKeyEvent* e) {
  if (App().busy) return;
  // Tab leaves the list through tabFromList, carrying the owner's tree number, instead of moving
  // to the next widget.
  if (e->key() == Qt::Key_Tab) {
    emit owner_.tabFromList(owner_.tree());
    return;
  }
  // keyBegin and keyEnd bracket the base handler, so the selection changes a key makes happen
  // between them.
  owner_.keyBegin();
  QTreeView::keyPressEvent(e);
  owner_.keyEnd();
}
// Forward focus moves from Qt's own Tab handling go the same way; backward moves keep Qt's
// default.
bool FileReportView::focusNextPrevChild(bool next) {
  if (next) {
    emit owner_.tabFromList(owner_.tree());
    return true;
  }
  return QTreeView::focusNextPrevChild(next);
}
void FileReportView::dragEnterEvent(QDragEnterEvent* e) {
  // Only drags that acceptsDrag allows are taken, and they are always shown as a copy.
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
void FileReportView::contextMenuEvent(QContextMenuEvent* e) { owner_.contextMenu(this, e); }

// Names mode: names are laid out top to bottom and wrapped into columns. Every cell has the same
// grid size, so one measurement serves all rows.
FileNamesView::FileNamesView(CFileListCtrl& owner) : owner_(owner) {
  setViewMode(QListView::ListMode);
  setFlow(QListView::TopToBottom);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(true);
  setLayoutMode(QListView::SinglePass);
  setTextElideMode(Qt::ElideMiddle);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  setDropIndicatorShown(false);
}

void FileNamesView::fitGrid() {
  if (!model()) return;
  // The longest names in bytes are nearly always the widest on the screen.
  const FileRows& rows = owner_.pane().rows();
  std::vector<std::pair<std::size_t, int>> lengths;
  lengths.reserve(static_cast<std::size_t>(rows.count()));
  for (int r = 0; r < rows.count(); ++r) lengths.emplace_back(rows.at(r).name.size(), r);
  // At most kGridSample names are measured: with 1000 rows the 32 longest are, and with 10 rows
  // all 10 are.
  const auto sample = std::min(lengths.size(), kGridSample);
  // With greater, the longest names come first; equal lengths go by row number, larger rows first.
  std::partial_sort(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(sample),
                    lengths.end(), std::greater<>());
  // Starts one text line high and zero wide, so an empty list still gets a cell kGridMinWidth
  // wide.
  QSize cell(0, fontMetrics().height());
  for (std::size_t i = 0; i < sample; ++i) cell = cell.expandedTo(cellFor(lengths[i].second));
  setCell(cell);
}

void FileNamesView::widenFor(int first, int last) {
  // Grows the current grid to fit the inserted rows and never shrinks it; shrinking happens only
  // in fitGrid.
  QSize cell = gridSize();
  for (int r = first; r <= last; ++r) cell = cell.expandedTo(cellFor(r));
  setCell(cell);
}

QSize FileNamesView::cellFor(int row) const {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex index = model()->index(row, 0);
  const QSize hint = itemDelegateForIndex(index)->sizeHint(option, index);
  // kGridGap is added to the width only, as space between columns.
  return {hint.width() + kGridGap, hint.height()};
}

void FileNamesView::setCell(QSize cell) {
  // With an average character of 7 pixels the cap is 336. The max keeps the cap from dropping
  // below kGridMinWidth with a tiny font, which would give clamp a low bound above its high one.
  const int cap = fontMetrics().averageCharWidth() * kGridMaxChars;
  cell.setWidth(std::clamp(cell.width(), kGridMinWidth, std::max(cap, kGridMinWidth)));
  // setGridSize is skipped when nothing changed, which spares a relayout.
  if (cell != gridSize()) setGridSize(cell);
}

void FileNamesView::changeEvent(QEvent* e) {
  QListView::changeEvent(e);
  // A font change alters every cell's size, so the grid is measured again.
  if (e->type() == QEvent::FontChange) fitGrid();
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
void FileNamesView::contextMenuEvent(QContextMenuEvent* e) { owner_.contextMenu(this, e); }

// Both views share model_ and selection_, so switching between long and short format keeps the
// selection and the current row.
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
  // Focus given to the control goes to the report view until setLongFormat points it at the view
  // shown.
  setFocusProxy(report_);

  initColumns();
  setHeadersShown(ColumnHeadersShown(tree));
  // displayMode holds one entry per tree parity. The kDisplayShort bit set means the names list;
  // clear means the report.
  setLongFormat((Settings().displayMode[static_cast<std::size_t>(tree & 1)] & kDisplayShort) == 0);

  connect(selection_, &QItemSelectionModel::selectionChanged, this,
          &CFileListCtrl::onQtSelectionChanged);
  connect(model_, &FileRowsModel::coreSelectionChanged, this, &CFileListCtrl::mirrorCoreSelection);
  // After each reset the grid is measured again, the Qt selection is rebuilt from the core rows
  // and the columns are refitted.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    names_->fitGrid();
    // A refill starts with no selection.
    mirrorCoreSelection(0, model_->rowCount() - 1);
    fitColumns();
  });
  connect(model_, &QAbstractItemModel::rowsInserted, names_,
          [this](const QModelIndex&, int first, int last) { names_->widenFor(first, last); });
}

FileListPane& CFileListCtrl::pane() const { return doc_.list(tree_); }

QAbstractItemView* CFileListCtrl::currentView() const {
  return longFormat() ? static_cast<QAbstractItemView*>(report_) : names_;
}

void CFileListCtrl::setLongFormat(bool on) {
  setCurrentWidget(on ? static_cast<QWidget*>(report_) : names_);
  // The focus proxy follows the shown view, so focus never lands in the hidden one.
  setFocusProxy(currentWidget());
  fitColumns();
}

void CFileListCtrl::setHeadersShown(bool on) {
  headersShown_ = on;
  report_->setHeaderHidden(!on);
}

void CFileListCtrl::setColumnWidths(int width) {
  // sizing_ marks these as the control's own resizes, so the sectionResized handler does not count
  // them as the user's.
  sizing_ = true;
  for (int c = 0; c < kColumns; ++c) report_->setColumnWidth(c, width);
  sizing_ = false;
}

void CFileListCtrl::initColumns() {
  QHeaderView* header = report_->header();
  const QByteArray stored = QSettings(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo"))
                                .value(ColumnsKey(tree_))
                                .toByteArray();
  sizing_ = true;
  // restoreState is tried only on non-empty stored data. If it fails, the columns count as not
  // user sized.
  userSized_ = !stored.isEmpty() && header->restoreState(stored);
  sizing_ = false;
  if (!userSized_) {
    // CX11 / CX21 give every column one width; without them the columns
    // follow their text.
    userSized_ = ReadRegistryString(tree_ == 0 ? "CX11" : "CX21", kColumnWidthBuffer).has_value();
    // Without CX11 or CX21 the columns still start at ColumnWidth(tree_), but userSized_ stays
    // false, so fitColumns later resizes them to their text.
    setColumnWidths(ColumnWidth(tree_));
  }
  // Any later resize outside sizing_ is taken as the user's: fitColumns stops fitting and
  // saveColumns keeps the header layout.
  connect(header, &QHeaderView::sectionResized, this, [this] {
    if (!sizing_) userSized_ = true;
  });
}

void CFileListCtrl::fitColumns() {
  // Also skipped while the names list is shown; setLongFormat calls this again on switching back.
  if (userSized_ || !longFormat()) return;
  sizing_ = true;
  QHeaderView* header = report_->header();
  // The widest text of the rows laid out (QTreeView keeps it protected).
  const QAbstractItemView* view = report_;
  for (int c = 0; c < kColumns; ++c)
    report_->setColumnWidth(
        c, FittedColumnWidth(view->sizeHintForColumn(c), header->sectionSizeHint(c), kColumnCap));
  sizing_ = false;
}

void CFileListCtrl::saveColumns(QSettings& registry) const {
  // Only user-set widths are stored; otherwise the key is removed, so the next start sets the
  // columns up again from CX11 or CX21 or fits them.
  if (userSized_)
    registry.setValue(ColumnsKey(tree_), report_->header()->saveState());
  else
    registry.remove(ColumnsKey(tree_));
}

void CFileListCtrl::setDragRunner(DragRunner runner) { Runner() = std::move(runner); }

void CFileListCtrl::onQtSelectionChanged(const QItemSelection& selected,
                                         const QItemSelection& deselected) {
  // Changes made by mirrorCoreSelection itself are not sent back to the core.
  if (mirroring_) return;
  const bool byUser = inPress_ || inKey_;
  // A change made neither by mouse nor key while busy is undone on the next event loop turn, after
  // this signal has returned.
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
  // Does nothing while already mirroring, for an empty or reversed range, or on an empty model.
  if (mirroring_ || first > last || model_->rowCount() == 0) return;
  mirroring_ = true;
  const FileRows& rows = pane().rows();
  // last is clipped to the rows the core holds. The modelReset handler passes rowCount() - 1.
  last = std::min(last, rows.count() - 1);
  QItemSelection on;
  int runStart = -1;
  // The loop runs one past last so that a run reaching the end gets closed: selected rows 2, 3, 4
  // and 7 in 0..7 give the ranges 2-4 and 7-7.
  for (int row = first; row <= last + 1; ++row) {
    const bool sel = row <= last && rows.at(row).selected;
    if (sel && runStart < 0) runStart = row;
    if (!sel && runStart >= 0) {
      on.select(model_->index(runStart, 0), model_->index(row - 1, kColumns - 1));
      runStart = -1;
    }
  }
  QItemSelection range(model_->index(first, 0), model_->index(last, kColumns - 1));
  // The whole span is deselected first and the runs selected after, so rows that lost their core
  // selection lose it in Qt too. Each run covers all four columns.
  selection_->select(range, QItemSelectionModel::Deselect);
  if (!on.isEmpty()) selection_->select(on, QItemSelectionModel::Select);
  mirroring_ = false;
}

void CFileListCtrl::pressed(QAbstractItemView* view, QMouseEvent* event) {
  dragRow_ = -1;
  // A press on empty space passes -1 to ClickMark. A drag start is recorded only for a left press
  // on a row that ClickMark allows.
  QModelIndex i = view->indexAt(event->position().toPoint());
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool mayDrag = pane().ClickMark(i.isValid() ? i.row() : -1, shift);
  if (mayDrag && event->button() == Qt::LeftButton && i.isValid()) {
    dragRow_ = i.row();
    pressPoint_ = event->position().toPoint();
  }
}

void CFileListCtrl::moved(QAbstractItemView*, QMouseEvent* event) {
  // A drag needs a recorded start and the left button still held.
  if (dragRow_ < 0 || !(event->buttons() & Qt::LeftButton)) return;
  // Below Qt's start distance nothing happens: with a distance of 10, a move of 4 across and 5
  // down (9 in all) waits.
  if ((event->position().toPoint() - pressPoint_).manhattanLength() <
      QApplication::startDragDistance())
    return;
  const int row = dragRow_;
  // The start is cleared first so a second move cannot begin another drag. inPress_ is cleared
  // because the release happens inside the drag loop.
  dragRow_ = -1;
  inPress_ = false;
  startDrag(row);
}

// Ends a press or a key change by telling the pane once that the selection changed, rather than
// for every row set.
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
  // Plain text and folder drags are both accepted, but none while busy.
  return mime && (mime->hasFormat("text/plain") || IsFolderDrag(mime)) && !App().busy;
}

void CFileListCtrl::dropped(QDropEvent* event) {
  // A folder line dropped here goes into the folder this list shows.
  if (!App().busy && DropFolder(event->mimeData(), tree_, App().trees[tree_].current)) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return;
  }
  if (!acceptsDrag(event->mimeData()) || event->mimeData()->text().isEmpty()) {
    event->ignore();
    return;
  }
  // Only records the drop on doc_'s transfer request, with this list as the target; nothing is
  // copied here.
  RecordDrop(doc_.transferRequest(), tree_ == 0 ? DropTarget::UpperList : DropTarget::LowerList, -1,
             {});
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void CFileListCtrl::contextMenu(QAbstractItemView* view, QContextMenuEvent* event) {
  if (App().busy) return;
  // A mouse menu on an unselected row first selects just that row, as a click would; a keyboard
  // menu keeps the current selection.
  if (event->reason() == QContextMenuEvent::Mouse) {
    const QModelIndex i = view->indexAt(event->pos());
    if (i.isValid() && !pane().rows().at(i.row()).selected) {
      // inPress_ makes the select count as the user's, and released then clears it and reports the
      // change to the pane.
      inPress_ = true;
      selection_->select(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      selection_->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
      pane().ClickMark(i.row(), false);
      released();
    }
  }
  emit contextMenuRequested(tree_, event->globalPos());
}

void CFileListCtrl::startDrag(int row) {
  const FileRows& rows = pane().rows();
  // A row without a name starts no drag.
  if (!rows.valid(row) || rows.at(row).name.empty()) return;
  TransferRequest& request = doc_.transferRequest();
  // The request is marked as a drag from this tree before the mime data is built.
  StartDrag(request, tree_);
  auto* mime = new QMimeData;
  mime->setText(Q(rows.at(row).name));
  Qt::DropAction result;
  if (Runner()) {
    // A set runner replaces QDrag::exec and does not take the mime data, so it is deleted here; a
    // QDrag takes ownership of its mime data.
    result = Runner()(currentView(), mime);
    delete mime;
  } else {
    auto* drag = new QDrag(currentView());
    drag->setMimeData(mime);
    // Copy and move are offered, with copy as the default. exec returns only when the drag ends.
    result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  }
  // Only a copy or move result counts as dropped; IgnoreAction does not.
  request.dropped = result == Qt::CopyAction || result == Qt::MoveAction;
  // The button came up inside the drag: the release runs now, once the
  // drag loop has ended, and carries the order out.
  QTimer::singleShot(0, this, [this] {
    released();
    // dropped is reset after released has run, so it never carries into the next press.
    doc_.transferRequest().dropped = false;
  });
}

}  // namespace trelvo::ui
