/*
 * Lays out the explorer as nested QSplitters: outer splits the upper pair (tree 0 and list 0) from
 * a vertical splitter that holds the lower pair above the text pane. Layout commands and resizes
 * get a RowChange from the core's row functions, and applyRows turns it into splitter sizes.
 * fitPanes then corrects the lower row and writes every pane's size back into
 * Settings().paneSizes, which is what savedHeights later feeds to the core. started_ keeps resizes
 * from rescaling before startUp, and layoutInProgress_ stops resizeEvent from interfering while a
 * change is being applied. The file also routes explorer commands and moves tab focus between
 * panes.
 */
#include "ui/splitter_frame.h"

#include <QApplication>
#include <QResizeEvent>
#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>

#include "profile/app_settings.h"
#include "model/seams.h"
#include "model/program_state.h"
#include "trace/capture_command.h"
#include "printing/file_print.h"
#include "explorer/command_state.h"
#include "explorer/connection_commands.h"
#include "explorer/file_list.h"
#include "explorer/main_doc.h"
#include "explorer/tree_pane.h"
#include "session/network_trace.h"
#include "transfer/dispatch.h"
#include "transfer/file_commands.h"
#include "transfer/file_view.h"
#include "ui/capture_dlg.h"
#include "ui/file_list_view.h"
#include "ui/main_frame.h"
#include "ui/qt_prompts.h"
#include "ui/text.h"
#include "ui/text_view.h"
#include "ui/tree_view.h"
#include "ui/view_options.h"

namespace trelvo::ui {

namespace {

// Shown by refuse when the core finds no height for another pane or the bottom row.
constexpr std::string_view kMsgNoRoom = "There is not enough room in the window for another pane";

// Pane indices of the saved sizes.
constexpr std::size_t kUpperTreePane = 0;
constexpr std::size_t kUpperListPane = 1;
constexpr std::size_t kLowerTreePane = 2;
constexpr std::size_t kLowerListPane = 3;
// The text pane's slot is recorded only while the bottom row is shown, so it keeps the last open
// height for toggleTrace and toggleViewer to give back on closing.
constexpr std::size_t kTextPane = 4;

// Key for the four splitter states, stored and read in the order outer, upper, lower, lowerPair.
constexpr const char* kSplittersKey = "Splitters";

}  // namespace

// Builds the splitter tree and connects each tree and list to tab focus, the view command and the
// frame's context menus.
C3WaySplitterFrame::C3WaySplitterFrame(CMainDoc& doc, CMainFrame& frame, QtPrompts& prompts,
                                       QWidget* parent)
    : QWidget(parent), doc_(doc), frame_(frame), prompts_(prompts) {
  setObjectName("explorer");
  outer_ = new QSplitter(Qt::Vertical);
  outer_->setHandleWidth(kRowGap);
  outer_->setChildrenCollapsible(true);
  upper_ = new QSplitter(Qt::Horizontal);
  lower_ = new QSplitter(Qt::Vertical);
  lower_->setHandleWidth(kRowGap);
  lowerPair_ = new QSplitter(Qt::Horizontal);
  for (QSplitter* s : {upper_, lower_, lowerPair_}) s->setChildrenCollapsible(true);
  for (int t = 0; t < 2; ++t) {
    trees_[t] = new CTreeListBox(doc_, t);
    lists_[t] = new CFileListCtrl(doc_, t);
    connect(trees_[t], &CTreeListBox::tabToList, this,
            [this](int tree) { lists_[tree]->setFocus(); });
    connect(lists_[t], &CFileListCtrl::tabFromList, this, &C3WaySplitterFrame::focusAfterList);
    // A view request from either list goes through the same check and path as the View menu
    // command.
    connect(lists_[t], &CFileListCtrl::viewRequested, this, [this](int, int) {
      if (handlesCommand(kCmdView)) onCommand(kCmdView);
    });
    connect(lists_[t], &CFileListCtrl::contextMenuRequested, this,
            [this](int tree, const QPoint& at) { frame_.showContextMenu(tree, at); });
    connect(trees_[t], &CTreeListBox::contextMenuRequested, this,
            [this](int tree, int row, const QPoint& at) {
              // A right-click on a tree row passes a callback that makes that row the working
              // folder; a click on empty space (row < 0) passes none.
              std::function<void()> changeFolder;
              if (row >= 0)
                changeFolder = [this, tree, row] { doc_.tree(tree).ChangeWorkingFolder(row); };
              frame_.showContextMenu(tree, at, changeFolder);
            });
  }
  text_ = new CTextView;
  connect(text_, &CTextView::tabFromText, this, [this] { trees_[0]->setFocus(); });
  upper_->addWidget(trees_[0]);
  upper_->addWidget(lists_[0]);
  lowerPair_->addWidget(trees_[1]);
  lowerPair_->addWidget(lists_[1]);
  lower_->addWidget(lowerPair_);
  lower_->addWidget(text_);
  outer_->addWidget(upper_);
  outer_->addWidget(lower_);
  // Rows and columns take the heights the layout gives them, down to
  // nothing; the views' own size hints do not hold them open.
  for (QWidget* w : std::initializer_list<QWidget*>{trees_[0], trees_[1], lists_[0], lists_[1],
                                                    text_, upper_, lower_, lowerPair_})
    w->setMinimumSize(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(outer_);

  // Every handle drag runs fitPanes, so the lower row is corrected and the new sizes reach the
  // settings.
  for (QSplitter* s : {upper_, lowerPair_, outer_, lower_})
    connect(s, &QSplitter::splitterMoved, this, [this] { fitPanes(); });
}

// Switches tracing off on destruction, matching the setTrace(true) calls in startUp and
// toggleTrace.
C3WaySplitterFrame::~C3WaySplitterFrame() { SwitchTrace(false); }

// resizeEvent does nothing until started_ is set here, so the splitter sizes restored above are
// taken as they are. fitPanes records the sizes before the bottom row is reopened, either from the
// saved flags or, when neither flag is set, from the DebugWindow and ViewerWindow registry
// strings.
void C3WaySplitterFrame::startUp() {
  // The lists' display settings as saved become the trees' options.
  for (std::size_t t = 0; t < 2; ++t) {
    App().trees[t].optionBits = Settings().displayMode[t];
    App().trees[t].wildcards = Settings().wildcards[t].view();
  }
  const bool restored = restoreLayout();
  if (!restored) applySavedSizes();
  started_ = true;
  App().activeTree = 0;
  if (!restored) showBothHalvesAtFirstRun();
  // A lower row of 0 means one tree, so the lower pair's saved heights are cleared and
  // savedHeights then reports no lower pair.
  if (lowerRow() == 0) {
    Settings().paneSizes[kLowerTreePane].height = 0;
    Settings().paneSizes[kLowerListPane].height = 0;
    twoTreesShown_ = false;
  }
  fitPanes();
  AppSettings& s = Settings();
  if (s.traceShown) {
    setTrace(true);
    text_->showTrace();
  } else if (s.viewerShown) {
    text_->showViewer();
  } else {
    auto debug = ReadRegistryString("DebugWindow", 512);
    auto viewer = ReadRegistryString("ViewerWindow", 512);
    // Only a value starting with 'Y' opens the pane; a missing or empty value leaves it closed.
    if (debug && !debug->empty() && (*debug)[0] == 'Y') toggleTrace();
    if (viewer && !viewer->empty() && (*viewer)[0] == 'Y') toggleViewer();
  }
  lastHeight_ = height();
}

// Used when no splitter state is stored. The outer split gives the upper row its saved height and
// the rest, less one gap, to the lower splitter; for example, a height of 600 with an upper row of
// 250 leaves 350 − kRowGap.
void C3WaySplitterFrame::applySavedSizes() {
  const auto& p = Settings().paneSizes;
  upper_->setSizes({p[kUpperTreePane].width, p[kUpperListPane].width});
  lowerPair_->setSizes({p[kLowerTreePane].width, p[kLowerListPane].width});
  const int h = height();
  const int upperRow = p[kUpperTreePane].height;
  outer_->setSizes({upperRow, std::max(0, h - upperRow - kRowGap)});
  lower_->setSizes({p[kLowerTreePane].height, p[kTextPane].height});
  // Two trees count as shown only when the lower tree's saved height is over 4; a sliver of 4 or
  // less counts as one tree.
  twoTreesShown_ = p[kLowerTreePane].height > 4;
}

// Any count other than four, or any state a splitter rejects, returns false. The splitters
// restored before the rejection keep their new state.
bool C3WaySplitterFrame::restoreLayout() {
  const QVariantList states =
      QSettings(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo")).value(kSplittersKey).toList();
  if (states.size() != 4) return false;
  int i = 0;
  for (QSplitter* s : {outer_, upper_, lower_, lowerPair_})
    if (!s->restoreState(states[i++].toByteArray())) return false;
  // The same test as applySavedSizes: more than 4 pixels of lower row means two trees.
  twoTreesShown_ = lowerRow() > 4;
  return true;
}

void C3WaySplitterFrame::saveLayout(QSettings& registry) const {
  QVariantList states;
  for (const QSplitter* s : {outer_, upper_, lower_, lowerPair_}) states << s->saveState();
  registry.setValue(kSplittersKey, states);
  // Each list writes its own column widths into the same settings object.
  for (const CFileListCtrl* list : lists_) list->saveColumns(registry);
}

void C3WaySplitterFrame::showBothHalvesAtFirstRun() {
  // Pane sizes other than a new profile's come from an earlier run, which
  // may have chosen one tree.
  const AppSettings builtIn;
  // Returns at the first pane whose saved size differs from a default AppSettings, so only a
  // profile that still holds every built-in size gets the split. The split is computed with the
  // bottom row treated as hidden, and nothing changes if the core finds no room.
  for (std::size_t i = 0; i < builtIn.paneSizes.size(); ++i)
    if (Settings().paneSizes[i].width != builtIn.paneSizes[i].width ||
        Settings().paneSizes[i].height != builtIn.paneSizes[i].height)
      return;
  if (auto rows = ShowTwoTreesRows(height(), savedHeights(), false)) applyRows(*rows);
}

int C3WaySplitterFrame::upperRow() const { return outer_->sizes().value(0); }
// When the outer splitter gives the lower part no height, the lower and bottom rows count as 0,
// whatever the inner splitter still holds.
int C3WaySplitterFrame::lowerRow() const {
  return outer_->sizes().value(1) > 0 ? lower_->sizes().value(0) : 0;
}
int C3WaySplitterFrame::bottomRow() const {
  return outer_->sizes().value(1) > 0 ? lower_->sizes().value(1) : 0;
}

// Taken from the settings flags, not from the text pane's current height.
bool C3WaySplitterFrame::bottomShown() const {
  return Settings().traceShown || Settings().viewerShown;
}

// A snapshot of heights and flags that the core's row arithmetic works from.
RowState C3WaySplitterFrame::rowState() const {
  RowState r;
  r.clientHeight = height();
  r.upperRow = upperRow();
  r.lowerRow = lowerRow();
  r.twoTreesShown = twoTreesShown_;
  r.bottomShown = bottomShown();
  return r;
}

SavedHeights C3WaySplitterFrame::savedHeights() const {
  const auto& p = Settings().paneSizes;
  return {p[kUpperTreePane].height, p[kLowerTreePane].height, p[kTextPane].height};
}

// A negative field keeps the current height. The upper row is clamped to the frame and the lower
// row to what remains after one gap, and the bottom row takes whatever is left after a second gap.
// For example, with h=600, u=200 and l=250: rest=400−kRowGap and b=150−2·kRowGap.
void C3WaySplitterFrame::applyRows(const RowChange& change) {
  const int h = height();
  int u = change.upperRow >= 0 ? change.upperRow : upperRow();
  int l = change.lowerRow >= 0 ? change.lowerRow : lowerRow();
  int b = change.bottomRow >= 0 ? change.bottomRow : bottomRow();
  u = std::clamp(u, 0, h);
  const int rest = std::max(0, h - u - kRowGap);
  l = std::clamp(l, 0, rest);
  b = std::max(0, rest - l - kRowGap);
  outer_->setSizes({u, rest});
  lower_->setSizes({l, b});
  // clearTwoTrees is applied before setTwoTrees, so a change that sets both ends with two trees
  // shown.
  if (change.clearTwoTrees) twoTreesShown_ = false;
  if (change.setTwoTrees) twoTreesShown_ = true;
  if (change.zeroSavedLower) {
    Settings().paneSizes[kLowerTreePane].height = 0;
    Settings().paneSizes[kLowerListPane].height = 0;
  }
}

// Asks the core for the lower row that fits the current height, records each visible pane's size
// (0 for hidden ones), derives twoTreesShown_ from the lower list's height, and closes the bottom
// row once the core judges it hidden.
void C3WaySplitterFrame::fitPanes() {
  const int h = height();
  const int u = upperRow();
  int l = lowerRow();
  const int fitted = FitLowerRow(h, u, l, bottomShown());
  // With no height in the lower part of the outer splitter there is nothing to divide, so the
  // fitted value is not applied.
  if (fitted != l && outer_->sizes().value(1) > 0) {
    const int rest = outer_->sizes().value(1);
    lower_->setSizes({fitted, std::max(0, rest - fitted - kRowGap)});
    l = fitted;
  }
  auto& p = Settings().paneSizes;
  auto record = [&p](std::size_t pane, const QWidget* w) {
    p[pane].width = w->isVisible() ? w->width() : 0;
    p[pane].height = w->isVisible() ? w->height() : 0;
  };
  // Sizes are recorded only while the frame is visible, because record would otherwise store zeros
  // for every pane.
  if (isVisible()) {
    record(kUpperTreePane, trees_[0]);
    record(kUpperListPane, lists_[0]);
    record(kLowerTreePane, trees_[1]);
    record(kLowerListPane, lists_[1]);
    if (bottomShown()) record(kTextPane, text_);
  }
  twoTreesShown_ =
      TwoTreesAfterFit(lists_[1]->isVisible() ? lists_[1]->height() : 0, twoTreesShown_);
  // Clearing both flags and stopping the trace keeps the settings in step with a bottom row that
  // is no longer on screen.
  if (BottomRowHidden(text_->width(), bottomRow())) {
    if (bottomShown()) setTrace(false);
    Settings().traceShown = false;
    Settings().viewerShown = false;
  }
}

// Ignored before startUp, at zero width, when the height is unchanged, and while a layout change
// is running. Otherwise the rows are rescaled by d, the height lost; for example, shrinking from
// 600 to 500 gives d=100.
void C3WaySplitterFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!started_ || event->size().width() <= 0) return;
  // An invalid old size (negative height, as on the first resize) gives d=0, so nothing is
  // rescaled.
  const int d =
      event->oldSize().height() >= 0 ? event->oldSize().height() - event->size().height() : 0;
  if (d == 0 || layoutInProgress_) return;
  layoutInProgress_ = true;
  RowState r = rowState();
  // The splitter has already shared out the new height; the rows are
  // worked out from their heights before it.
  const int total = r.clientHeight + d;
  // Caps the upper row at the height before the resize, which is what RescaleRows starts from.
  r.upperRow = std::min(r.upperRow, total);
  applyRows(RescaleRows(r, d));
  fitPanes();
  layoutInProgress_ = false;
}

// The same rescale for a change that does not come from a resize. Closing the bottom row passes
// minus its saved height, the sign a resize gives when the frame grows.
void C3WaySplitterFrame::rescaleRows(int d) {
  if (!started_) return;
  layoutInProgress_ = true;
  applyRows(RescaleRows(rowState(), d));
  fitPanes();
  layoutInProgress_ = false;
}

void C3WaySplitterFrame::refuse() {
  prompts_.messageBox(kMsgNoRoom, kAppTitle, Icon::Exclamation, Buttons::Ok);
}

// twoTreesShown_ is set after fitPanes, because fitPanes derives it from the lower list's height.
void C3WaySplitterFrame::showOneTree() {
  layoutInProgress_ = true;
  applyRows(ShowOneTreeRows(height(), savedHeights(), bottomShown()));
  fitPanes();
  twoTreesShown_ = false;
  App().activeTree = 0;
  layoutInProgress_ = false;
}

void C3WaySplitterFrame::showTwoTrees() {
  auto rows = ShowTwoTreesRows(height(), savedHeights(), bottomShown());
  // The core returns nothing when the height cannot hold a second pair; the user is told and the
  // layout is left unchanged.
  if (!rows) {
    refuse();
    return;
  }
  layoutInProgress_ = true;
  applyRows(*rows);
  fitPanes();
  twoTreesShown_ = true;
  layoutInProgress_ = false;
}

void C3WaySplitterFrame::setTrace(bool on) { SwitchTrace(on); }

// Three cases. An open trace is closed and its height handed back. An open viewer is swapped for
// the trace without any resizing. With neither open, the core is asked for room for a bottom row.
void C3WaySplitterFrame::toggleTrace() {
  AppSettings& s = Settings();
  if (s.traceShown) {
    setTrace(false);
    s.traceShown = false;
    if (s.paneSizes[kTextPane].height > 0) rescaleRows(-s.paneSizes[kTextPane].height);
    return;
  }
  // The trace is cleared before every path that shows it, including the swap from the viewer.
  text_->clearTrace();
  if (s.viewerShown) {
    setTrace(true);
    s.traceShown = true;
    s.viewerShown = false;
    text_->showTrace();
    return;
  }
  auto rows = OpenBottomRowRows(savedHeights());
  if (!rows) {
    refuse();
    return;
  }
  setTrace(true);
  s.traceShown = true;
  layoutInProgress_ = true;
  applyRows(*rows);
  text_->showTrace();
  fitPanes();
  layoutInProgress_ = false;
}

// Mirrors toggleTrace. Switching from the trace keeps the row and stops tracing, and closing the
// viewer gives its saved height back without touching the trace.
void C3WaySplitterFrame::toggleViewer() {
  AppSettings& s = Settings();
  if (s.traceShown) {
    setTrace(false);
    s.traceShown = false;
    s.viewerShown = true;
    text_->showViewer();
    return;
  }
  if (s.viewerShown) {
    s.viewerShown = false;
    if (s.paneSizes[kTextPane].height > 0) rescaleRows(-s.paneSizes[kTextPane].height);
    return;
  }
  text_->showViewer();
  auto rows = OpenBottomRowRows(savedHeights());
  if (!rows) {
    refuse();
    return;
  }
  s.viewerShown = true;
  layoutInProgress_ = true;
  applyRows(*rows);
  fitPanes();
  layoutInProgress_ = false;
}

// The listed ids are handled by the frame itself; any other id counts as handled only while a file
// command handler is set.
bool C3WaySplitterFrame::handlesCommand(int id) const {
  switch (id) {
    case kCmdConnect:
    case kCmdDisconnect:
    case kCmdSelectAll:
    case kCmdDeselectAll:
    case kCmdInvertSelection:
    case kCmdOneTree:
    case kCmdTwoTrees:
    case kCmdTrace:
    case kCmdViewer:
    case kCmdDownload:
    case kCmdUpload:
    case kCmdRename:
    case kCmdDelete:
    case kCmdCreateFolder:
    case kCmdOptions:
    case kCmdCapture:
    case kCmdView:
    case kCmdPrint:
      return true;
    default:
      return static_cast<bool>(fileCommands_);
  }
}

void C3WaySplitterFrame::onCommand(int id) {
  switch (id) {
    case kCmdConnect:
      ConnectCommand(doc_);
      break;
    case kCmdDisconnect:
      DisconnectCommand(doc_);
      break;
    case kCmdSelectAll:
      SelectAllCommand(doc_);
      break;
    case kCmdDeselectAll:
      DeselectAllCommand(doc_);
      break;
    case kCmdInvertSelection:
      InvertSelectionCommand(doc_);
      break;
    case kCmdOneTree:
      showOneTree();
      break;
    case kCmdTwoTrees:
      showTwoTrees();
      break;
    case kCmdTrace:
      toggleTrace();
      break;
    case kCmdViewer:
      toggleViewer();
      break;
    case kCmdDownload:
      DownloadCommand(doc_);
      break;
    case kCmdUpload:
      UploadCommand(doc_);
      break;
    case kCmdRename:
      RenameCommand(doc_);
      break;
    case kCmdDelete:
      DeleteCommand(doc_);
      break;
    case kCmdCreateFolder:
      CreateFolderCommand(doc_);
      break;
    case kCmdOptions:
      viewOptions();
      break;
    case kCmdView:
      ViewSelectedFile(doc_);
      break;
    case kCmdPrint:
      PrintSelectedFiles(doc_);
      break;
    case kCmdCapture:
      // The core gets a callback that asks the user for a file name; cancelling the dialog returns
      // nullopt.
      CaptureCommand([this]() -> std::optional<std::string> {
        CCaptureDlg dlg(this);
        if (dlg.exec() != QDialog::Accepted) return std::nullopt;
        return dlg.fileName().toStdString();
      });
      break;
    default:
      if (fileCommands_) fileCommands_(id);
      break;
  }
}

std::array<ViewOptionValues, 2> C3WaySplitterFrame::currentViewOptions() const {
  return {ViewOptionsOf(0, lists_[0]->headersShown()), ViewOptionsOf(1, lists_[1]->headersShown())};
}

// Each tree's values go through the core, and a list is changed only where the core reports a
// change. The values are then read back, so the sheet shows what actually took effect.
std::array<ViewOptionValues, 2> C3WaySplitterFrame::applyViewOptions(
    const std::array<ViewOptionValues, 2>& values) {
  for (int t = 0; t < 2; ++t) {
    CFileListCtrl* list = lists_[t];
    const ViewOptionValues& v = values[static_cast<std::size_t>(t)];
    const ViewOptionsEffect effect = ApplyViewOptions(doc_, t, v, list->headersShown());
    if (effect.formatChanged) list->setLongFormat(v.longFormat);
    if (effect.headersChanged) list->setHeadersShown(v.columnHeaders);
  }
  return currentViewOptions();
}

void C3WaySplitterFrame::viewOptions() {
  App().abortRequested = 0;
  CSettingsSheet sheet(
      currentViewOptions(),
      [this](const std::array<ViewOptionValues, 2>& v) { return applyViewOptions(v); }, this);
  sheet.exec();
}

int C3WaySplitterFrame::selectedFileCount(int tree) const {
  return doc_.list(tree).rows().selectedCount();
}

bool C3WaySplitterFrame::headersShown(int tree) const {
  // tree & 1 keeps any index within the two lists.
  const CFileListCtrl* l = lists_[tree & 1];
  // Headers count as hidden only for a long-format list without them.
  return !(l->longFormat() && !l->headersShown());
}

void C3WaySplitterFrame::setTreesEnabled(bool on) {
  for (CTreeListBox* t : trees_) t->setEnabled(on);
}

void C3WaySplitterFrame::showBusyCursor(bool on) {
  const Qt::CursorShape shape = on ? Qt::WaitCursor : Qt::ArrowCursor;
  for (int t = 0; t < 2; ++t) {
    // The cursor is set on the viewports, the widgets that receive the mouse in these scrollable
    // views.
    trees_[t]->viewport()->setCursor(shape);
    lists_[t]->currentView()->viewport()->setCursor(shape);
  }
}

void C3WaySplitterFrame::setListFont(const QFont& font) {
  for (int t = 0; t < 2; ++t) {
    trees_[t]->setFont(font);
    lists_[t]->setFont(font);
  }
  text_->setFont(font);
}

// The help topic follows focus: a tree itself, or anything inside a list or the text pane. Focus
// anywhere else, or no focus at all, gives an empty topic.
QString C3WaySplitterFrame::focusHelpTopic() const {
  const QWidget* f = QApplication::focusWidget();
  if (!f) return {};
  if (f == trees_[0] || f == trees_[1]) return "trees";
  if (lists_[0]->isAncestorOf(f) || lists_[1]->isAncestorOf(f)) return "file-lists";
  if (text_->isAncestorOf(f)) return "trace";
  return {};
}

// Forwards hint to the document's UpdateAllViews with no sending view.
void C3WaySplitterFrame::UpdateViews(int hint) { doc_.UpdateAllViews(nullptr, hint); }

void C3WaySplitterFrame::focusAfterList(int tree) {
  // Upper list: the lower tree when two trees are shown, else the text
  // pane when it is shown, else the upper tree. Lower list: the text pane
  // when shown, else the upper tree.
  if (tree == 0 && twoTreesShown_) {
    trees_[1]->setFocus();
  } else if (bottomShown() && text_->isVisible()) {
    // Focus goes to the page the text pane is showing rather than to the pane itself.
    text_->currentWidget()->setFocus();
  } else {
    trees_[0]->setFocus();
  }
}

}  // namespace trelvo::ui
