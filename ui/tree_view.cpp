/*
 * Shows one of the explorer's two folder trees as a Qt list view over the core's TreeItems.
 * TreeItemsModel registers itself as the items' observer and turns their notices into model resets
 * or row updates; while the items have redraw off it only remembers that something changed, and
 * catches up once redraw comes back on. TreeItemDelegate paints each row as its tree picture
 * followed by the text, taking the selected state from the items rather than from Qt. CTreeListBox
 * keeps Qt's own input away from the selection: mouse and keys call the pane's SelectItem, the
 * core's choice comes back through selectedRowChanged, and mirrorSelection copies it into the
 * selection model. Selections made from outside, such as by assistive technology, are queued on a
 * zero-interval timer and then replayed as a click. Folder drags start from a pressed line, and
 * drops take either a folder drag or plain text, with the target line shown by selecting it in the
 * items.
 */
#include "ui/tree_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include "explorer/drop.h"
#include "explorer/main_doc.h"
#include "explorer/tree_pane.h"
#include "model/program_state.h"
#include "ui/folder_drag.h"
#include "ui/text.h"
#include "ui/tree_images.h"

namespace trelvo::ui {

TreeItemsModel::TreeItemsModel(TreeItems& items, QObject* parent)
    : QAbstractListModel(parent), items_(items) {
  // Registered here and cleared in the destructor, so the items never call a destroyed model; the
  // referenced items must outlive the model.
  items_.setObserver(this);
}

TreeItemsModel::~TreeItemsModel() { items_.setObserver(nullptr); }

int TreeItemsModel::rowCount(const QModelIndex& parent) const {
  // A flat list: only the invisible root has rows.
  return parent.isValid() ? 0 : items_.count();
}

QVariant TreeItemsModel::data(const QModelIndex& index, int role) const {
  // A row the items do not hold yields an empty value instead of reaching at().
  if (!index.isValid() || !items_.valid(index.row())) return {};
  const TreeItem& item = items_.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return Shown(item.text);
    case kImageRole:
      return item.image;
    case kSelectedRole:
      // The selection is read from the core's items, which is what the delegate paints.
      return index.row() == items_.selected();
    default:
      return {};
  }
}

// Inserts and removals are not forwarded as row ranges; any change resets the whole model. With
// redraw off only pending_ is set, and the reset waits for redrawSwitched.
void TreeItemsModel::changed() {
  if (!items_.redraw()) {
    pending_ = true;
    return;
  }
  beginResetModel();
  endResetModel();
  pending_ = false;
  // After a reset Qt's selection is empty, so the core's selected row is sent out for the view to
  // mirror again.
  emit selectedRowChanged(items_.selected());
}

void TreeItemsModel::itemsInserted(int, int) { changed(); }
void TreeItemsModel::itemsRemoved(int, int) { changed(); }

void TreeItemsModel::itemChanged(int row) {
  // A single-row update that cannot be shown now is upgraded to a full reset later.
  if (!items_.redraw()) {
    pending_ = true;
    return;
  }
  QModelIndex i = index(row);
  emit dataChanged(i, i);
}

void TreeItemsModel::selectionMoved(int row) {
  // While a reset is pending the view's rows may not match the items, so nothing is sent; the
  // reset emits the selection itself. Every row is marked because the previously selected row is
  // not known here.
  if (pending_ || !items_.redraw()) return;
  emit dataChanged(index(0), index(rowCount() - 1), {kSelectedRole});
  emit selectedRowChanged(row);
}

void TreeItemsModel::redrawSwitched(bool on) {
  // Switching redraw on either performs the missed reset or repaints the selection; switching it
  // off needs nothing.
  if (on && pending_)
    changed();
  else if (on)
    selectionMoved(items_.selected());
}

void TreeItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const int image = index.data(TreeItemsModel::kImageRole).toInt();
  const QPixmap& pm = TreeImagePixmap(image);
  const QRect r = option.rect;
  painter->save();
  // The picture sits at the row's left edge, centred vertically.
  painter->drawPixmap(r.left(), r.top() + (r.height() - pm.height()) / 2, pm);
  const QString text = index.data(Qt::DisplayRole).toString();
  const int textLeft = r.left() + pm.width() + kTextGap;
  // The text starts kTextGap after the picture; for an 80-pixel picture at left 0 that is 80 +
  // kTextGap. Only this text-wide rectangle, 4 pixels wider than the text, gets the highlight.
  QRect textRect(textLeft, r.top(), option.fontMetrics.horizontalAdvance(text) + 4, r.height());
  const bool selected = index.data(TreeItemsModel::kSelectedRole).toBool();
  if (selected) {
    painter->fillRect(textRect, option.palette.brush(QPalette::Highlight));
    painter->setPen(option.palette.color(QPalette::HighlightedText));
  } else {
    painter->setPen(option.palette.color(QPalette::Text));
  }
  painter->setFont(option.font);
  painter->drawText(textRect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
  // The dotted focus frame appears only on the selected line while the view has focus.
  if (selected && (option.state & QStyle::State_HasFocus)) {
    painter->setPen(QPen(option.palette.color(QPalette::HighlightedText), 1, Qt::DotLine));
    painter->drawRect(textRect.adjusted(0, 0, -1, -1));
  }
  painter->restore();
}

QSize TreeItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const int image = index.data(TreeItemsModel::kImageRole).toInt();
  const QString text = index.data(Qt::DisplayRole).toString();
  // The width comes from the core's TreeImageWidth rather than the pixmap, and every row is
  // kLineHeight high, matching setUniformItemSizes.
  return {TreeImageWidth(image) + kTextGap + option.fontMetrics.horizontalAdvance(text) + 8,
          kLineHeight};
}

CTreeListBox::CTreeListBox(CMainDoc& doc, int tree, QWidget* parent)
    : QListView(parent), doc_(doc), tree_(tree) {
  // Tree 0 is the upper tree; any other value is treated as the lower one.
  setObjectName(tree == 0 ? "upperTree" : "lowerTree");
  setAccessibleName(tree == 0 ? "Upper folder tree" : "Lower folder tree");
  model_ = new TreeItemsModel(pane().items(), this);
  setModel(model_);
  setItemDelegate(new TreeItemDelegate(this));
  // Mouse and keys never reach the selection model (the handlers below go
  // to the core); only the mirror and assistive technology change it.
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DropOnly);
  setFocusPolicy(Qt::StrongFocus);
  connect(model_, &TreeItemsModel::selectedRowChanged, this, &CTreeListBox::showSelected);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CTreeListBox::viewSelectionChanged);
  viewSelection_.setSingleShot(true);
  viewSelection_.setInterval(0);
  connect(&viewSelection_, &QTimer::timeout, this, &CTreeListBox::selectFromView);
  // New lines: a selection waiting for its turn named a line that is gone.
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, &viewSelection_, &QTimer::stop);
}

TreePane& CTreeListBox::pane() const { return doc_.tree(tree_); }

int CTreeListBox::topLine() const {
  // The row at the viewport's top-left pixel; 0 for an empty view.
  QModelIndex top = indexAt(QPoint(1, 1));
  return top.isValid() ? top.row() : 0;
}

QRect CTreeListBox::rowRect(int row) const { return visualRect(model_->index(row)); }

void CTreeListBox::showSelected(int row) {
  mirrorSelection(row);
  // Only a row that exists is scrolled to; the whole viewport repaints because the delegate draws
  // selection from kSelectedRole.
  if (row >= 0 && row < model_->rowCount()) scrollTo(model_->index(row));
  viewport()->update();
}

void CTreeListBox::mirrorSelection(int row) {
  // mirroring_ lets viewSelectionChanged tell this copy apart from a change made from outside.
  mirroring_ = true;
  if (row >= 0 && row < model_->rowCount())
    selectionModel()->select(model_->index(row), QItemSelectionModel::ClearAndSelect);
  else
    selectionModel()->clearSelection();
  mirroring_ = false;
}

void CTreeListBox::viewSelectionChanged() {
  // Our own mirroring is ignored, and a change arriving while one is already queued adds nothing.
  if (mirroring_ || viewSelection_.isActive()) return;
  // Carried out once the caller is done: a selection over the accessibility
  // bus returns at once instead of waiting for a connection or a dialog,
  // and the clear-then-select of a single selection counts once.
  viewSelection_.start();
}

void CTreeListBox::selectFromView() {
  // As a click on the line. A tree always has its selected line, so the
  // selected line toggled off is a click on it again (a click on the
  // selected line counts too).
  const QModelIndexList chosen = selectionModel()->selectedIndexes();
  TreePane& p = pane();
  // Single selection allows at most one chosen index.
  if (chosen.size() == 1)
    p.SelectItem(chosen.front().row());
  else if (chosen.isEmpty() && p.items().valid(p.items().selected()))
    p.SelectItem(p.items().selected());
  // Whatever the core ends with is copied back, so the view matches the items even when the core
  // kept another line.
  mirrorSelection(p.items().selected());
}

void CTreeListBox::mousePressEvent(QMouseEvent* event) {
  // While the program is busy every click is ignored.
  if (App().busy) return;
  setFocus(Qt::MouseFocusReason);
  // The right button opens the line's menu (contextMenuEvent).
  if (event->button() != Qt::LeftButton) return;
  QModelIndex i = indexAt(event->position().toPoint());
  // A click selects, also on the row already selected (as a list box tells
  // its owner of every click).
  if (i.isValid()) pane().SelectItem(i.row());
  // Remembered for mouseMoveEvent: a press off any line stores -1, which never starts a drag.
  pressPos_ = event->position().toPoint();
  pressRow_ = i.isValid() ? i.row() : -1;
}

// Releasing ends any drag that did not start yet.
void CTreeListBox::mouseReleaseEvent(QMouseEvent*) { pressRow_ = -1; }

void CTreeListBox::mouseMoveEvent(QMouseEvent* event) {
  // A folder line dragged: the folder its press opened, with its section.
  if (pressRow_ < 0 || !(event->buttons() & Qt::LeftButton) || App().busy || !FolderDragEnabled() ||
      (event->position().toPoint() - pressPos_).manhattanLength() <
          QApplication::startDragDistance())
    return;
  const int section = SectionOfLine(pane(), pressRow_);
  // Cleared before the drag runs, so one press starts at most one drag.
  pressRow_ = -1;
  if (section >= App().trees[tree_].count - 1) return;  // "Remote Connections"
  auto* drag = new QDrag(this);
  drag->setMimeData(FolderDragData(tree_, section));
  // exec() runs until the drop or cancel; the drag object is parented to the view.
  drag->exec(Qt::CopyAction);
}
// A double click is handled as a second press, so the core sees one more click on the line.
void CTreeListBox::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CTreeListBox::keyPressEvent(QKeyEvent* event) {
  if (App().busy) return;
  const int count = model_->rowCount();
  const int selected = pane().items().selected();
  // A page is the visible lines minus one, at least 1: a viewport holding 10 lines moves 9.
  const int page = std::max(1, viewport()->height() / TreeItemDelegate::kLineHeight - 1);
  int row = -1;
  switch (event->key()) {
    case Qt::Key_Space:
      // Space reaches the pane only when some line is selected.
      if (selected >= 0) pane().ChangeDrive();
      return;
    case Qt::Key_Tab:
      emit tabToList(tree_);
      return;
    case Qt::Key_Up:
      row = selected - 1;
      break;
    case Qt::Key_Down:
      row = selected + 1;
      break;
    case Qt::Key_Home:
      row = 0;
      break;
    case Qt::Key_End:
      row = count - 1;
      break;
    case Qt::Key_PageUp:
      row = std::max(0, selected - page);
      break;
    case Qt::Key_PageDown:
      row = std::min(count - 1, selected + page);
      break;
    default:
      // Typed characters are swallowed.
      return;
  }
  if (row >= 0 && row < count && row != selected) pane().SelectItem(row);
}

bool CTreeListBox::focusNextPrevChild(bool next) {
  // Tab is ours (it goes to the list of the same half).
  if (next) {
    emit tabToList(tree_);
    return true;
  }
  return QListView::focusNextPrevChild(next);
}

void CTreeListBox::contextMenuEvent(QContextMenuEvent* event) {
  if (App().busy) return;
  // From the keyboard the menu is for the selected line; from the mouse it is for the line under
  // the pointer, or -1 over empty space.
  int row = pane().items().selected();
  if (event->reason() == QContextMenuEvent::Mouse) {
    const QModelIndex i = indexAt(event->pos());
    row = i.isValid() ? i.row() : -1;
    // The line under the pointer is selected as a left click selects it;
    // the selected line is left as it is (a second click would fold it).
    if (row >= 0 && row != pane().items().selected()) pane().SelectItem(row);
    setFocus(Qt::MouseFocusReason);
  }
  emit contextMenuRequested(tree_, row, event->globalPos());
}

bool CTreeListBox::acceptsDrag(const QMimeData* mime) const {
  // Plain text or a folder drag is accepted, never while the program is busy.
  return mime && (mime->hasFormat("text/plain") || IsFolderDrag(mime)) && !App().busy;
}

void CTreeListBox::trackDrop(const QPoint& pos) {
  TreePane& p = pane();
  const bool active = App().activeTree == tree_;
  const int top = topLine();
  // The pointer's y becomes a tree line; ScrollForDropLine may scroll near the edges and adjust
  // the line to the new top.
  int line = DropLineAt(p, active, top, pos.y());
  const int visible = VisibleTreeLines(viewport()->height());
  DropScroll s = ScrollForDropLine(line, top, visible, p.items().count());
  if (s.topLine != top) scrollTo(model_->index(s.topLine), QAbstractItemView::PositionAtTop);
  dropLine_ = s.dropLine;
  // The drop target is shown by selecting it in the core's items; dragLeaveEvent selects -1 again.
  p.items().select(dropLine_);
}

void CTreeListBox::dragEnterEvent(QDragEnterEvent* event) {
  if (!acceptsDrag(event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  trackDrop(event->position().toPoint());
}

void CTreeListBox::dragMoveEvent(QDragMoveEvent* event) {
  if (!acceptsDrag(event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  trackDrop(event->position().toPoint());
}

void CTreeListBox::dragLeaveEvent(QDragLeaveEvent*) {
  dropLine_ = -1;
  pane().items().select(-1);
}

void CTreeListBox::dropEvent(QDropEvent* event) {
  const bool folder = IsFolderDrag(event->mimeData());
  // A text drop with no text is refused.
  if (!acceptsDrag(event->mimeData()) || (!folder && event->mimeData()->text().isEmpty())) {
    event->ignore();
    return;
  }
  TreePane& p = pane();
  // The line tracked by the last drag move is used; the pointer position is a fallback when none
  // was tracked.
  const int line = dropLine_ >= 0 ? dropLine_
                                  : DropLineAt(p, App().activeTree == tree_, topLine(),
                                               event->position().toPoint().y());
  if (folder) {
    // Into the folder the section of the line shows.
    dropLine_ = -1;
    // A drop on no line is still accepted but does nothing.
    if (p.items().valid(line)) DropFolder(event->mimeData(), tree_, SectionOfLine(p, line));
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return;
  }
  // The dropped-on line's text, or empty when the line is invalid, goes with the line number into
  // the document's transfer request.
  const std::string text = p.items().valid(line) ? p.items().at(line).text : std::string();
  RecordDrop(doc_.transferRequest(), tree_ == 0 ? DropTarget::UpperTree : DropTarget::LowerTree,
             line, text);
  // Cleared so the next drag starts with no tracked line.
  dropLine_ = -1;
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

}  // namespace trelvo::ui
