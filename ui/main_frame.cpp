/*
 * The main window builds both menu sets, the toolbar, the accelerators and the status bar, and
 * puts the splitter explorer in a stack that the command-line window shares. Every menu item,
 * button and key goes through onCommand, which checks commandEnabled and then runs its own handler
 * or hands the command to the explorer. A timer and each menu's aboutToShow rerun updateCommandUi,
 * which takes the enabled and checked states from the shared App() and Settings() state. A toolbar
 * button has a current identifier besides its real one; it is enabled and runs only while the two
 * match.
 */
#include "ui/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QSessionManager>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "explorer/command_state.h"
#include "explorer/main_doc.h"
#include "explorer/pane_layout.h"
#include "model/program_state.h"
#include "model/seams.h"
#include "model/sections.h"
#include "profile/app_settings.h"
#include "ui/about_dlg.h"
#include "ui/app_icon.h"
#include "ui/com_line_mode.h"
#include "ui/file_list_view.h"
#include "ui/gauge_status_bar.h"
#include "ui/list_font.h"
#include "ui/opt_dlg.h"
#include "ui/qt_prompts.h"
#include "ui/queue_commands.h"
#include "ui/queue_controller.h"
#include "ui/queue_pane.h"
#include "ui/splitter_frame.h"
#include "ui/text.h"
#include "ui/tree_view.h"

namespace trelvo::ui {

namespace {

// The key name is part of the item's text, set off by spaces as in the other File items; the item
// is made outside addCommand so that setDisconnectAvailable can insert and remove it.
constexpr const char* kDisconnectText = "D&isconnect...         Shift + F2";
constexpr std::string_view kMsgAbortFirst = "Please abort the operation in progress, then exit";
constexpr std::string_view kMsgCloseConnections =
    "Connected to remote host(s), Ok to close connection(s) and exit from Kalvenor FTP Client?";
constexpr std::string_view kMsgFontTooLarge = "Font size too large, please try a smaller size";
// onFont refuses any font whose line height is above kTreeItemHeight + kFontSlack, which is 20
// pixels.
constexpr int kTreeItemHeight = 16;
constexpr int kFontSlack = 4;
constexpr int kCommandUiMs = 150;
// The display values kept through QSettings beside the profile file.
constexpr const char* kRegistryOrganization = "Kalvenor";
constexpr const char* kRegistryApplication = "Trelvo";
constexpr const char* kBarStateKey = "BarState";
constexpr const char* kGeometryKey = "WindowGeometry";
// The queue pane's height as the user left it (absent: never changed).
constexpr const char* kQueueHeightKey = "QueuePaneHeight";

struct ButtonInfo {
  int id;
  const char* tip;
};

// Left to right; 0 is a separator.
constexpr ButtonInfo kButtons[] = {
    {kCmdConnect, "Connect to a remote host"},
    {kCmdDisconnect, "Disconnect from a remote host"},
    {kCmdAbortButton, "Abort the operation in progress"},
    {0, nullptr},
    {kCmdView, "View the selected file"},
    {kCmdDownload, "Download the selected files"},
    {kCmdUpload, "Upload the selected files"},
    {kCmdRename, "Rename a file or folder"},
    {kCmdDelete, "Delete the selected files or folder"},
    {kCmdPrint, "Print the selected files"},
    {0, nullptr},
    {kCmdAscii, "ASCII transfer"},
    {kCmdBinary, "Binary transfer"},
    {0, nullptr},
    {kCmdCreateFolder, "Create a folder"},
    {0, nullptr},
    {kCmdOneTree, "Show one tree"},
    {kCmdTwoTrees, "Show two trees"},
    {kCmdOptions, "View options"},
    {0, nullptr},
    {kCmdContextHelp, "Help"},
};

// The Disconnect button's identifier while no host is connected; setDisconnectAvailable swaps it
// with kCmdDisconnect, and while it is in place the button is disabled and ignores clicks.
constexpr int kInertDisconnect = 2118;

// Commands whose work lies outside the explorer core (file operations,
// viewing and printing, capture).
bool IsExternalCommand(int id) {
  switch (id) {
    case kCmdView:
    case kCmdPrint:
    case kCmdCapture:
      return true;
    default:
      return false;
  }
}

// These are the commands of the menus built for the command line (menu902_), plus the Abort
// button. While the command line is in front, commandEnabled lets only these run.
bool InMenu902(int id) {
  switch (id) {
    case kCmdAbortMenu:
    case kCmdAbortButton:
    case kCmdExit:
    case kCmdAscii:
    case kCmdBinary:
    case kCmdCommandLine:
    case kCmdAbout:
    case kCmdHelpIndex:
      return true;
    default:
      return false;
  }
}

// Toolbar pictures, 18 x 16: style icons where the platform has one, small
// drawings for the rest.
QIcon ButtonIcon(int id) {
  QStyle* style = QApplication::style();
  auto standard = [style](QStyle::StandardPixmap p) { return style->standardIcon(p); };
  // Paints into a transparent 18 x 16 pixmap with antialiasing off, so the drawn pictures keep
  // crisp one-pixel lines at toolbar size.
  auto drawn = [](auto paint) {
    QPixmap pm(18, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    paint(p);
    return QIcon(pm);
  };
  auto letters = [&](const char* text) {
    return drawn([text](QPainter& p) {
      QFont f = p.font();
      f.setPixelSize(10);
      f.setBold(true);
      p.setFont(f);
      p.setPen(QColor(0, 0, 128));
      p.drawText(QRect(0, 0, 18, 16), Qt::AlignCenter, text);
    });
  };
  // With 1 row it draws one pair of boxes 13 high; otherwise it draws pairs 6 high, 7 pixels
  // apart. For example, 2 rows draw pairs at y 1 and y 8.
  auto panes = [&](int rows) {
    return drawn([rows](QPainter& p) {
      p.setPen(Qt::black);
      p.setBrush(Qt::white);
      const int h = rows == 1 ? 13 : 6;
      for (int r = 0; r < rows; ++r) {
        p.drawRect(1, 1 + r * 7, 6, h);
        p.drawRect(8, 1 + r * 7, 9, h);
      }
    });
  };
  switch (id) {
    case kCmdConnect:
      return standard(QStyle::SP_DriveNetIcon);
    case kCmdDisconnect:
      return standard(QStyle::SP_DialogCloseButton);
    case kCmdAbortButton:
      return standard(QStyle::SP_BrowserStop);
    case kCmdView:
      return standard(QStyle::SP_FileDialogContentsView);
    case kCmdDownload:
      return standard(QStyle::SP_ArrowDown);
    case kCmdUpload:
      return standard(QStyle::SP_ArrowUp);
    case kCmdRename:
      return letters("ab|");
    case kCmdDelete:
      return standard(QStyle::SP_TrashIcon);
    case kCmdPrint:
      return standard(QStyle::SP_FileIcon);
    case kCmdAscii:
      return letters("A");
    case kCmdBinary:
      return letters("01");
    case kCmdCreateFolder:
      return standard(QStyle::SP_FileDialogNewFolder);
    case kCmdOneTree:
      return panes(1);
    case kCmdTwoTrees:
      return panes(2);
    case kCmdOptions:
      return standard(QStyle::SP_FileDialogListView);
    case kCmdContextHelp:
      return standard(QStyle::SP_DialogHelpButton);
    // An id without a picture gets an empty icon; separators never come here, because buildToolbar
    // calls this only for ids other than 0.
    default:
      return {};
  }
}

}  // namespace

CMainFrame::CMainFrame(CMainDoc& doc, QtPrompts& prompts, QWidget* parent)
    : QMainWindow(parent), doc_(doc), prompts_(prompts) {
  // Qualified because the frame's own setWindowTitle(std::string_view) hides the QString one.
  QMainWindow::setWindowTitle(Q(kAppTitle));
  setWindowIcon(AppIcon());
  placeWindow();

  buildMenus();
  // buildToolbar gives the toolbar the object name that restoreState below needs to match the
  // saved state to it.
  buildToolbar();
  status_ = new GaugeStatusBar(this);
  setStatusBar(status_);
  // The toolbar's place and visibility as the last run left them.
  restoreState(
      QSettings(kRegistryOrganization, kRegistryApplication).value(kBarStateKey).toByteArray());
  explorer_ = new C3WaySplitterFrame(doc_, *this, prompts_, this);
  // The explorer and, once made, the command-line window share the central
  // area; one of them is in front.
  central_ = new QStackedWidget(this);
  // As the first page, the explorer is in front until the command line is switched to.
  central_->addWidget(explorer_);
  setCentralWidget(central_);
  comLine_ = std::make_unique<ComLineMode>(*this, doc_, central_);
  buildAccelerators();

  // From here on, prompts give their dialogs this window as parent, status texts go to pane 0, and
  // update hints reach the explorer through UpdateViews.
  prompts_.setParentWidget(this);
  prompts_.setStatusSink([this](std::string_view text) { setStatusPane(0, Q(text)); });
  prompts_.setUpdateSink([this](int hint) { UpdateViews(hint); });

  // At session end the user is asked as on close. If interaction is not allowed or the user
  // declines, the logout is cancelled; otherwise only the window rectangle is recorded, not the
  // full saveWindowState.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
    if (!manager.allowsInteraction() || !queryClose()) {
      manager.cancel();
      return;
    }
    recordWindowRect();
  });

  // Reruns updateCommandUi every kCommandUiMs, so buttons and menu items follow changes to App()
  // made anywhere, without a call from there.
  commandUi_.setInterval(kCommandUiMs);
  connect(&commandUi_, &QTimer::timeout, this, &CMainFrame::updateCommandUi);
  commandUi_.start();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::placeWindow() {
  // The geometry of the last run, the rectangle of the profile file, or a
  // size that fits the screen: a new profile's rectangle is the built-in one
  // and says nothing about this screen.
  if (restoreGeometry(
          QSettings(kRegistryOrganization, kRegistryApplication).value(kGeometryKey).toByteArray()))
    return;
  // A rectangle equal to the built-in WindowRect counts as never stored. A stored one is used only
  // if its width and height are positive and its top-left corner is not negative.
  const WindowRect& r = Settings().savedWindowRect;
  const WindowRect builtIn;
  const bool stored = r.left != builtIn.left || r.top != builtIn.top || r.right != builtIn.right ||
                      r.bottom != builtIn.bottom;
  if (stored && r.right - r.left > 0 && r.bottom - r.top > 0 && r.left >= 0 && r.top >= 0) {
    setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    return;
  }
  // Without a primary screen the window keeps Qt's default size.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect a = screen->availableGeometry();
  const ScreenRect d = DefaultWindowRect({a.x(), a.y(), a.width(), a.height()});
  resize(d.width, d.height);
  move(d.left, d.top);
}

// Each action carries its id in data() and is entered in menuActions_, which updateCommandUi and
// menuAction() work from. A trigger goes through onCommand, so the enabled check applies to it
// too.
QAction* CMainFrame::addCommand(QMenu* menu, int id, const QString& text) {
  QAction* a = menu->addAction(text);
  a->setData(id);
  connect(a, &QAction::triggered, this, [this, id] { onCommand(id); });
  menuActions_.emplace(id, a);
  return a;
}

void CMainFrame::buildMenus() {
  // Menu 128.
  fileMenu_ = new QMenu("&File", this);
  addCommand(fileMenu_, kCmdConnect, "&Connect...              F2");
  abortItem_ = addCommand(fileMenu_, kCmdAbortMenu, "&Abort");
  // Made apart from the menu and not added here; setDisconnectAvailable inserts it before Abort
  // once a host is available.
  disconnectItem_ = new QAction(kDisconnectText, this);
  disconnectItem_->setData(kCmdDisconnect);
  connect(disconnectItem_, &QAction::triggered, this, [this] { onCommand(kCmdDisconnect); });
  menuActions_.emplace(kCmdDisconnect, disconnectItem_);
  fileMenu_->addSeparator();
  addCommand(fileMenu_, kCmdView, "&View");
  addCommand(fileMenu_, kCmdDownload, "Do&wnload File(s)...");
  addCommand(fileMenu_, kCmdUpload, "&Upload File(s)...");
  addCommand(fileMenu_, kCmdRename, "&Rename...");
  addCommand(fileMenu_, kCmdDelete, "&Delete");
  addCommand(fileMenu_, kCmdCreateFolder, "Cr&eate Folder...");
  fileMenu_->addSeparator();
  addCommand(fileMenu_, kCmdPrint, "&Print...                     Ctrl + P");
  addCommand(fileMenu_, kCmdPrintSetup, "Print &Setup...");
  fileMenu_->addSeparator();
  addCommand(fileMenu_, kCmdCapture, "Capture to &file...");
  fileMenu_->addSeparator();
  addCommand(fileMenu_, kCmdExit, "E&xit");

  auto* edit = new QMenu("&Edit", this);
  addCommand(edit, kCmdSelectAll, "Select A&ll");
  addCommand(edit, kCmdDeselectAll, "Deselec&t All");
  addCommand(edit, kCmdInvertSelection, "I&nvert Selection");

  auto* view = new QMenu("&View", this);
  addCommand(view, kCmdToolbar, "&Toolbar");
  addCommand(view, kCmdStatusBar, "&Status Bar");
  view->addSeparator();
  addCommand(view, kCmdOneTree, "&Show One Tree");
  addCommand(view, kCmdTwoTrees, "&Show Two Trees");
  addCommand(view, kCmdViewer, "&File Contents Viewer");
  addCommand(view, kCmdTrace, "&Network Trace");
  addCommand(view, kCmdTransferQueue, "Transfer &Queue");
  view->addSeparator();
  addCommand(view, kCmdFont, "&Font...");
  addCommand(view, kCmdOptions, "&Options...");

  auto* options = new QMenu("&Options", this);
  addCommand(options, kCmdAscii, "&ASCII Transfer");
  addCommand(options, kCmdBinary, "&Binary Transfer");
  options->addSeparator();
  addCommand(options, kCmdConfirmations, "&Confirmations...");
  addCommand(options, kCmdKeepTimes, "&Keep File Times");
  addCommand(options, kCmdCommandLine, "&Command Line");
  addCommand(options, kCmdQueueWorkers, "Queue &Workers...");

  auto* help = new QMenu("&Help", this);
  addCommand(help, kCmdHelpIndex, "&Index");
  addCommand(help, kCmdUsingHelp, "&Using Help");
  help->addSeparator();
  addCommand(help, kCmdAbout, "&About FTP Client...");
  menu128_ = {fileMenu_, edit, view, options, help};

  // Menu 902, while the command line is in front.
  auto* file902 = new QMenu("&File", this);
  addCommand(file902, kCmdAbortMenu, "&Abort");
  addCommand(file902, kCmdExit, "E&xit");
  auto* options902 = new QMenu("&Options", this);
  addCommand(options902, kCmdAscii, "&ASCII Transfer");
  addCommand(options902, kCmdBinary, "&Binary Transfer");
  addCommand(options902, kCmdCommandLine, "&End Command Line");
  auto* help902 = new QMenu("&Help", this);
  addCommand(help902, kCmdAbout, "&About FTP Client...");
  addCommand(help902, kCmdHelpIndex, "&Index");
  menu902_ = {file902, options902, help902};

  menuBar()->setAccessibleName("Menu bar");
  // Accessible names are the titles without the & marks; for example, "&File" gives "File".
  for (QMenu* m : menu128_) m->setAccessibleName(m->title().remove('&'));
  for (QMenu* m : menu902_) m->setAccessibleName(m->title().remove('&'));
  // The bar starts with the menu128_ set; useMenu902 swaps the whole set.
  for (QMenu* m : menu128_) menuBar()->addMenu(m);
  // Menus refresh their items' states just before they open, not only on the timer.
  for (QMenu* m : menu128_) connect(m, &QMenu::aboutToShow, this, &CMainFrame::updateCommandUi);
  for (QMenu* m : menu902_) connect(m, &QMenu::aboutToShow, this, &CMainFrame::updateCommandUi);
  // The toggle and view commands get check marks, which updateCommandUi fills in from
  // commandChecked.
  for (auto& [id, a] : menuActions_) {
    if (id == kCmdAscii || id == kCmdBinary || id == kCmdToolbar || id == kCmdStatusBar ||
        id == kCmdOneTree || id == kCmdTwoTrees || id == kCmdViewer || id == kCmdTrace ||
        id == kCmdKeepTimes)
      a->setCheckable(true);
  }
}

void CMainFrame::buildToolbar() {
  toolbar_ = new QToolBar("Toolbar", this);
  toolbar_->setObjectName("toolbar");
  toolbar_->setIconSize(QSize(18, 16));
  toolbar_->setAllowedAreas(Qt::AllToolBarAreas);
  addToolBar(Qt::TopToolBarArea, toolbar_);
  for (const ButtonInfo& b : kButtons) {
    // Separators also get an entry, with a null action and ids 0, so buttons_ matches kButtons one
    // to one and toolbarIds() lists each separator as 0.
    ToolButton button;
    button.realId = b.id;
    button.currentId = b.id;
    if (b.id == 0) {
      toolbar_->addSeparator();
    } else {
      button.action = toolbar_->addAction(ButtonIcon(b.id), b.tip);
      button.action->setToolTip(b.tip);
      button.action->setData(b.id);
      QAction* a = button.action;
      connect(a, &QAction::triggered, this, [this, a] {
        // The button runs the command its current identifier names; an
        // inert identifier has no handler.
        for (const ToolButton& tb : buttons_)
          if (tb.action == a && tb.currentId == tb.realId) onCommand(tb.realId);
      });
      if (QWidget* w = toolbar_->widgetForAction(a)) w->setFixedSize(25, 22);
    }
    buttons_.push_back(button);
  }
  // No host yet: the Disconnect button is inert.
  setButtonId(kCmdDisconnect, kInertDisconnect);
  // Showing or hiding the toolbar updates the Toolbar item's check at once.
  connect(toolbar_->toggleViewAction(), &QAction::toggled, this, &CMainFrame::updateCommandUi);
}

// Window-wide keys that go through onCommand, so a disabled command does nothing. Shift+F1 has its
// own id, which commandEnabled lets through even while the command line is in front.
void CMainFrame::buildAccelerators() {
  const std::pair<QKeySequence, int> keys[] = {
      {QKeySequence(Qt::Key_F2), kCmdConnect},
      {QKeySequence(Qt::SHIFT | Qt::Key_F2), kCmdDisconnect},
      {QKeySequence(Qt::Key_Delete), kCmdDelete},
      {QKeySequence(Qt::CTRL | Qt::Key_P), kCmdPrint},
      {QKeySequence(Qt::SHIFT | Qt::Key_F1), kCmdContextHelpKey},
  };
  for (const auto& [key, id] : keys) {
    auto* s = new QShortcut(key, this);
    s->setContext(Qt::WindowShortcut);
    // The init-capture copies id, because a structured binding cannot be captured directly before
    // C++20.
    connect(s, &QShortcut::activated, this, [this, id = id] { onCommand(id); });
  }
}

// Changes only the first button whose current id is fromId, then stops. That button is enabled
// only when the new id is its real one and that command is enabled. With no match every button
// stays as it was, so repeating a swap that is already done changes nothing.
void CMainFrame::setButtonId(int fromId, int toId) {
  for (ToolButton& b : buttons_)
    if (b.action && b.currentId == fromId) {
      b.currentId = toId;
      b.action->setEnabled(toId == b.realId && commandEnabled(b.realId));
      return;
    }
}

std::vector<int> CMainFrame::toolbarIds() const {
  std::vector<int> ids;
  for (const ToolButton& b : buttons_) ids.push_back(b.currentId);
  return ids;
}

// Returns -1 when no button has that real id.
int CMainFrame::toolbarCurrentId(int realId) const {
  for (const ToolButton& b : buttons_)
    if (b.realId == realId) return b.currentId;
  return -1;
}

QAction* CMainFrame::toolbarAction(int realId) const {
  for (const ToolButton& b : buttons_)
    if (b.realId == realId) return b.action;
  return nullptr;
}

QAction* CMainFrame::menuAction(int id) const {
  auto it = menuActions_.find(id);
  return it == menuActions_.end() ? nullptr : it->second;
}

void CMainFrame::setToolbarBusy(bool on) {
  const bool hosts = RemoteHostCount(0) + RemoteHostCount(1) > 0;
  for (ToolButton& b : buttons_) {
    if (!b.action) continue;
    if (on) {
      // When busy, each button takes InertToolbarId of its current id.
      b.currentId = InertToolbarId(b.currentId == b.realId ? b.realId : b.currentId);
    } else {
      // When idle, a button takes the id RealToolbarId gives back only if that id is the button's
      // own real id; otherwise it keeps its inert id. The result depends on whether any host
      // exists.
      const int real = RealToolbarId(b.currentId, hosts);
      if (real == b.realId) b.currentId = real;
    }
  }
  // The trees are disabled for as long as the busy state lasts.
  if (explorer_) explorer_->setTreesEnabled(!on);
  if (!on) {
    // The type in force keeps its button greyed.
    setButtonId(App().transferType == kTypeBinary ? kCmdBinary : kCmdAscii,
                App().transferType == kTypeBinary ? kInertBinary : kInertAscii);
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }
  updateCommandUi();
  // Long operations pump the events themselves: show the state at once.
  toolbar_->repaint();
}

void CMainFrame::setDisconnectAvailable(bool available) {
  const bool listed = fileMenu_->actions().contains(disconnectItem_);
  if (available && !listed) {
    fileMenu_->insertAction(abortItem_, disconnectItem_);
    // While the program is busy, only the menu item is added here and the button is left inert.
    if (!App().busy) setButtonId(kInertDisconnect, kCmdDisconnect);
  } else if (!available) {
    if (listed) fileMenu_->removeAction(disconnectItem_);
    // Taking Disconnect away always makes the button inert, busy or not; the menu item is removed
    // only if it is listed.
    setButtonId(kCmdDisconnect, kInertDisconnect);
  }
}

bool CMainFrame::disconnectItemShown() const {
  return fileMenu_->actions().contains(disconnectItem_);
}

void CMainFrame::focusTree(int tree) {
  if (explorer_) explorer_->treeView(tree)->setFocus();
}

void CMainFrame::focusList(int tree) {
  if (explorer_) explorer_->listView(tree)->setFocus();
}

void CMainFrame::beep() {
  // The warning beep is off while the command line is in front.
  if (comLine_ && !comLine_->warningBeep()) return;
  QApplication::beep();
}

// Enables the other type's button, then makes the current type's button inert. For example, with
// binary the Ascii button goes from kInertAscii to kCmdAscii, then the Binary button from
// kCmdBinary to kInertBinary. A button already in its target state is not matched and stays as it
// is.
void CMainFrame::showTransferType() {
  const bool binary = App().transferType == kTypeBinary;
  setButtonId(binary ? kInertAscii : kInertBinary, binary ? kCmdAscii : kCmdBinary);
  setButtonId(binary ? kCmdBinary : kCmdAscii, binary ? kInertBinary : kInertAscii);
}

// clear() only takes the menus off the bar. The frame owns them and they keep their actions, so
// switching back and forth loses nothing.
void CMainFrame::useMenu902(bool on) {
  menuBar()->clear();
  for (QMenu* m : on ? menu902_ : menu128_) menuBar()->addMenu(m);
}

// Gathers the frame's view of App(), Settings() and the explorer into a CommandContext and lets
// GetCommandState decide. Without an explorer the selected counts are 0 and two trees count as not
// shown.
CommandState CMainFrame::commandState(int id) const {
  const AppState& app = App();
  const AppSettings& s = Settings();
  CommandContext context;
  context.busy = app.busy != 0;
  context.abortRequested = app.abortRequested != 0;
  context.transferType = app.transferType;
  context.selectedUpper = explorer_ ? explorer_->selectedFileCount(0) : 0;
  context.selectedLower = explorer_ ? explorer_->selectedFileCount(1) : 0;
  context.remoteHostExists = RemoteHostCount(0) + RemoteHostCount(1) > 0;
  context.twoTreesShown = explorer_ && explorer_->twoTreesShown();
  context.traceShown = s.traceShown;
  context.viewerShown = s.viewerShown;
  context.statusBarShown = s.statusBarShown;
  context.toolbarVisible = toolbar_ && toolbar_->isVisible();
  context.queueShown = queuePane_ && queuePane_->isVisible();
  context.folderLine = folderLine();
  context.keepTimes = s.keepTimes;
  return GetCommandState(id, context);
}

bool CMainFrame::commandEnabled(int id) const {
  // While the command line is in front only the commands of its menu (902)
  // and help run; the accelerators of the explorer do nothing.
  if (comLine_ && comLine_->active() && !InMenu902(id) && id != kCmdContextHelpKey) return false;
  const CommandState state = commandState(id);
  // A state marked framework is enabled whatever the explorer handlers, printSetup_ or
  // state.enabled say.
  if (state.framework) return true;
  // Commands carried out outside the explorer stay greyed until a handler
  // for them is set.
  if (explorer_ && !explorer_->handlesCommand(id) && IsExternalCommand(id)) return false;
  // Print Setup stays greyed until printSetup_ is set.
  if (id == kCmdPrintSetup && !printSetup_) return false;
  return state.enabled;
}

bool CMainFrame::commandChecked(int id) const {
  // The Toolbar item follows the widget's visibility directly, which can also change through the
  // toolbar's own toggle action.
  if (id == kCmdToolbar) return toolbar_->isVisible();
  return commandState(id).checked;
}

// Sets the enabled and checked state of each menu action and the enabled state of each button; a
// button stays disabled while its current id differs from its real one.
void CMainFrame::updateCommandUi() {
  for (auto& [id, a] : menuActions_) {
    a->setEnabled(commandEnabled(id));
    if (a->isCheckable()) a->setChecked(commandChecked(id));
  }
  for (ToolButton& b : buttons_)
    if (b.action) b.action->setEnabled(b.currentId == b.realId && commandEnabled(b.realId));
  if (explorer_) explorer_->showBusyCursor(App().busy != 0);
}

void CMainFrame::onCommand(int id) {
  // Menus, buttons, keys and the context menu all check again here, so an enabled state left stale
  // between timer ticks cannot run a disabled command.
  if (!commandEnabled(id)) return;
  switch (id) {
    case kCmdConnect:
      onConnect();
      break;
    case kCmdDisconnect:
      onDisconnect();
      break;
    case kCmdAbortMenu:
    case kCmdAbortButton:
      onAbort();
      break;
    case kCmdExit:
      onExit();
      break;
    case kCmdAscii:
      onTransferType(kTypeAscii);
      break;
    case kCmdBinary:
      onTransferType(kTypeBinary);
      break;
    case kCmdStatusBar:
      onStatusBar();
      break;
    case kCmdToolbar:
      toolbar_->setVisible(!toolbar_->isVisible());
      break;
    case kCmdFont:
      onFont();
      break;
    case kCmdConfirmations:
      onConfirmations();
      break;
    case kCmdKeepTimes:
      // Flips the setting and writes it at once rather than only at exit.
      Settings().keepTimes = !Settings().keepTimes;
      WriteKeepTimesSetting();
      break;
    case kCmdAbout: {
      CAboutDlg about(this);
      about.exec();
      break;
    }
    case kCmdHelpIndex:
      ShowHelp(this);
      break;
    case kCmdUsingHelp:
      ShowHelp(this, "using-help");
      break;
    case kCmdContextHelpKey:
    case kCmdContextHelp:
      ShowHelp(this, explorer_ ? explorer_->focusHelpTopic() : QString());
      break;
    case kCmdDownload:
    case kCmdUpload:
      // When folderLine() allows it (a queue exists and no file is selected), the folder is queued
      // instead of the command going to the explorer.
      if (!folderCommand(id) && explorer_) explorer_->onCommand(id);
      break;
    case kCmdTransferQueue:
      if (queuePane_) queuePane_->setVisible(!queuePane_->isVisible());
      break;
    case kCmdQueueWorkers:
      onQueueWorkers();
      break;
    case kCmdSelectAll:
    case kCmdDeselectAll:
    case kCmdInvertSelection:
    case kCmdOneTree:
    case kCmdTwoTrees:
    case kCmdTrace:
    case kCmdViewer:
    case kCmdOptions:
    case kCmdView:
    case kCmdRename:
    case kCmdDelete:
    case kCmdCreateFolder:
    case kCmdPrint:
    case kCmdCapture:
      if (explorer_) explorer_->onCommand(id);
      break;
    case kCmdPrintSetup:
      if (printSetup_) printSetup_();
      break;
    case kCmdCommandLine:
      comLine_->toggle();
      break;
    default:
      break;
  }
  // The UI is refreshed after each command that ran, so its result shows before the next timer
  // tick.
  updateCommandUi();
}

void CMainFrame::setQueue(QueueController* queue) {
  queue_ = queue;
  // Setting a new controller deletes the old pane; a null controller leaves no pane, and
  // folderLine() then returns 0.
  delete queuePane_;
  queuePane_ = nullptr;
  if (!queue_) return;
  queuePane_ = new QueuePane(*queue_, this);
  queuePane_->hide();
  // 0 means not yet fitted, so fitQueuePane sizes each new pane once, on its first show.
  queuePaneFitted_ = 0;
  addDockWidget(Qt::BottomDockWidgetArea, queuePane_);
  // The pane shows itself whenever the queue starts work; when the queue finishes, the lists that
  // received files are refreshed.
  connect(queue_, &QueueController::started, queuePane_, &QWidget::show);
  connect(queue_, &QueueController::finished, this, &CMainFrame::showQueuedArrivals);
  connect(queuePane_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    // Once laid out: the dock area has its first size by then.
    if (visible && !queuePaneFitted_) QTimer::singleShot(0, this, &CMainFrame::fitQueuePane);
  });
}

void CMainFrame::showQueuedArrivals() {
  if (!queue_) return;
  // While busy, the check is tried again every 500 ms, so the reread does not start inside an
  // operation that is running.
  if (App().busy) {
    constexpr int kRetryMs = 500;
    QTimer::singleShot(kRetryMs, this, &CMainFrame::showQueuedArrivals);
    return;
  }
  AppState& app = App();
  for (int t = 0; t < 2; ++t) {
    const int section = app.trees[t].current;
    const TreeSection& s = app.trees[t].sections[section];
    // A section below ndrives is a local drive and uses an empty server key and '/' as its
    // separator; a remote section counts only when it is connected.
    const bool local = section < app.ndrives;
    if (!local && (!IsRemoteSection(t, section) || !s.connected)) continue;
    const std::string key = local ? std::string() : queue_->serverKey(t, section);
    if (!queue_->arrivedIn(key, s.currentFolder.str(), local ? '/' : s.separator)) continue;
    // A remote list is first marked to be read again from the host; a local list is only refreshed
    // by the views.
    if (!local) doc_.requests().half[t].rereadRemote = true;
    doc_.UpdateAllViews(nullptr, ListHint(t));
  }
  // The arrivals are forgotten after both trees are checked, whether or not any list was
  // refreshed.
  queue_->forgetArrivals();
}

void CMainFrame::fitQueuePane() {
  if (!queuePane_ || !queuePane_->isVisible() || queuePaneFitted_) return;
  // The trees and lists of both halves stay usable above it.
  constexpr int kExplorerMinimum = 320;
  const int stored =
      QSettings(kRegistryOrganization, kRegistryApplication).value(kQueueHeightKey, 0).toInt();
  // room is the height the pane can take while leaving kExplorerMinimum to the central area; for
  // example, a central area of 700 and a pane of 100 give 480.
  const int room = central_->height() + queuePane_->height() - kExplorerMinimum;
  const int floor = queuePane_->minimumSizeHint().height();
  const int wanted = stored > 0 ? stored : height() / 4;
  // Takes the stored height, or a quarter of the window, capped by room but never below the pane's
  // minimum hint. For example, a window of 800 with no stored value, room 480 and floor 60 gives
  // 200.
  queuePaneFitted_ = std::max(floor, std::min(wanted, room));
  resizeDocks({queuePane_}, {queuePaneFitted_}, Qt::Vertical);
}

// Returns 0 when no folder command applies: no queue, no explorer, or a file selected in either
// tree. Otherwise it returns 2 for a local drive's section and 1 for a connected remote host in
// the active tree.
int CMainFrame::folderLine() const {
  if (!queue_ || !explorer_ ||
      explorer_->selectedFileCount(0) + explorer_->selectedFileCount(1) > 0)
    return 0;
  const AppState& app = App();
  const int section = app.trees[app.activeTree].current;
  if (section < app.ndrives) return 2;
  const bool host = IsRemoteSection(app.activeTree, section) &&
                    app.trees[app.activeTree].sections[section].connected;
  return host ? 1 : 0;
}

// Returns true when the active section's folder was queued for download or upload; false leaves
// the command to the explorer.
bool CMainFrame::folderCommand(int id) {
  if (folderLine() == 0) return false;
  QueueFolderCommand(*queue_, id == kCmdDownload);
  return true;
}

void CMainFrame::onQueueWorkers() {
  if (!queue_) return;
  bool ok = false;
  const int n = QInputDialog::getInt(this, "Queue Workers", "Workers per server (1 to 10):",
                                     queue_->queue().workersPerServer(), 1, 10, 1, &ok);
  // Cancel leaves the count as it was; the dialog limits the value to 1 through 10.
  if (ok) queue_->setWorkersPerServer(n);
}

void CMainFrame::showContextMenu(int tree, const QPoint& globalPos,
                                 const std::function<void()>& changeFolder) {
  struct Entry {
    int id;
    const char* text;
  };
  static constexpr Entry kEntries[] = {
      {kCmdView, "&View"},
      {kCmdDownload, "Do&wnload File(s)..."},
      {kCmdUpload, "&Upload File(s)..."},
      {kCmdRename, "&Rename..."},
      {kCmdDelete, "&Delete"},
      {kCmdCreateFolder, "Cr&eate Folder..."},
      {kCmdPrint, "&Print..."},
  };
  const AppState& app = App();
  // A current section at or past ndrives counts as remote; tree & 1 keeps the index at 0 or 1.
  const bool remote = app.trees[static_cast<std::size_t>(tree & 1)].current >= app.ndrives;
  QMenu menu(this);
  menu.setObjectName("contextMenu");
  for (const Entry& e : kEntries) {
    QAction* a = menu.addAction(e.text);
    a->setData(e.id);
    // Download is offered only on a remote section and Upload only on a local one, each also
    // subject to commandEnabled.
    const bool applies = e.id == kCmdDownload ? remote : e.id == kCmdUpload ? !remote : true;
    a->setEnabled(applies && commandEnabled(e.id));
  }
  QAction* change = nullptr;
  if (changeFolder) {
    menu.addSeparator();
    change = menu.addAction("C&hange Working Folder...");
  }
  // The command runs once the menu has closed, as the menu bar's would.
  QAction* chosen = menu.exec(globalPos);
  if (!chosen) return;
  // Change Working Folder runs the caller's callback; any other choice goes through onCommand with
  // the id kept in its data.
  if (chosen == change)
    changeFolder();
  else
    onCommand(chosen->data().toInt());
}

void CMainFrame::setWindowTitle(std::string_view title) { QMainWindow::setWindowTitle(Q(title)); }

void CMainFrame::onTransferType(int type) {
  AppState& app = App();
  // Choosing the type already in force does nothing, so the title and buttons are not touched.
  if (app.transferType == type) return;
  const bool binary = type == kTypeBinary;
  doc_.SetTransferTypeTitle(type);
  if (binary) {
    setButtonId(kCmdBinary, kInertBinary);
    setButtonId(kInertAscii, kCmdAscii);
  } else {
    setButtonId(kCmdAscii, kInertAscii);
    setButtonId(kInertBinary, kCmdBinary);
  }
  app.transferType = type;
}

// Sets abortRequested, then aborts that session only when the active tree's current section is
// connected and an engine exists.
void CMainFrame::onAbort() {
  AppState& app = App();
  app.abortRequested = 1;
  const Tree& t = app.trees[static_cast<std::size_t>(app.activeTree)];
  // Not only a host's section: a session opened on the command line lives
  // on a drive's or on "Remote Connections", and its listing must stop too.
  const TreeSection& s = t.sections[static_cast<std::size_t>(t.current)];
  if (s.connected && Seams().engine) Seams().engine->ftp_abort(s.sessionHandle);
}

// Refuses while busy. Otherwise it asks only when the active section is connected or either tree
// has a remote host, and allows the close only on Yes.
bool CMainFrame::queryClose() {
  const AppState& app = App();
  if (app.busy) {
    prompts_.messageBox(kMsgAbortFirst, kAppTitle, Icon::Stop, Buttons::Ok);
    return false;
  }
  const Tree& t = app.trees[static_cast<std::size_t>(app.activeTree)];
  const bool connected = t.sections[static_cast<std::size_t>(t.current)].connected != 0 ||
                         RemoteHostCount(0) > 0 || RemoteHostCount(1) > 0;
  if (connected && prompts_.messageBox(kMsgCloseConnections, kAppTitle, Icon::Question,
                                       Buttons::YesNo) != Answer::Yes)
    return false;
  return true;
}

// Stores the outer frame as left, top, right, bottom, with right and bottom exclusive; for
// example, a frame at 10,20 of 800 x 600 gives 10, 20, 810, 620. A minimized or empty frame leaves
// the last rectangle in place.
void CMainFrame::recordWindowRect() {
  if (frameMinimized_ || isMinimized()) return;
  const QRect g = frameGeometry();
  if (g.width() <= 0) return;
  Settings().savedWindowRect = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
}

void CMainFrame::saveWindowState() {
  recordWindowRect();
  QSettings registry(kRegistryOrganization, kRegistryApplication);
  registry.setValue(kGeometryKey, saveGeometry());
  // The command line hides the toolbar for its own time only.
  if (!comLine_ || !comLine_->active()) registry.setValue(kBarStateKey, saveState());
  // A height the user dragged the queue pane to is the next run's.
  if (queuePane_ && queuePane_->isVisible() && queuePaneFitted_ &&
      std::abs(queuePane_->height() - queuePaneFitted_) > 2)
    registry.setValue(kQueueHeightKey, queuePane_->height());
  if (explorer_) explorer_->saveLayout(registry);
  // sync() writes now so that status() can report a failed write; a failure is only reported on
  // stderr, and the close goes on.
  registry.sync();
  if (registry.status() != QSettings::NoError)
    std::fprintf(stderr, "trelvo: cannot write the window layout to %s\n",
                 qPrintable(registry.fileName()));
  // The profile's window settings, with each tree's header state, are written after the QSettings
  // values.
  WriteWindowSettings(explorer_ ? explorer_->headersShown(0) : true,
                      explorer_ ? explorer_->headersShown(1) : true);
}

void CMainFrame::onExit() { close(); }

void CMainFrame::closeEvent(QCloseEvent* event) {
  // closing_ lets a second close pass straight through, so the user is asked and the state saved
  // only once.
  if (closing_) {
    event->accept();
    return;
  }
  if (!queryClose()) {
    event->ignore();
    return;
  }
  closing_ = true;
  saveWindowState();
  event->accept();
}

void CMainFrame::changeEvent(QEvent* event) {
  // frameMinimized_ follows the state from this event, and recordWindowRect checks it too, so a
  // move or resize during minimizing does not overwrite the normal rectangle.
  if (event->type() == QEvent::WindowStateChange) frameMinimized_ = isMinimized();
  QMainWindow::changeEvent(event);
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!isMinimized()) recordWindowRect();
}

void CMainFrame::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // Moves made before the window is shown are not recorded.
  if (!isMinimized() && isVisible()) recordWindowRect();
}

void CMainFrame::onStatusBar() {
  AppSettings& s = Settings();
  s.statusBarShown = !s.statusBarShown;
  const int height = status_->height();
  status_->setVisible(s.statusBarShown);
  // The bar's height is read before the change and goes to rescaleRows as positive when the bar is
  // shown and negative when it is hidden.
  if (explorer_) explorer_->rescaleRows(s.statusBarShown ? height : -height);
}

void CMainFrame::onFont() {
  AppSettings& s = Settings();
  QFont current = FontFromLogFont(s.listFont);
  for (;;) {
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, current, this);
    if (!ok) return;
    // Taller text than a tree line can hold would overlap the next line.
    if (QFontMetrics(chosen).height() > kTreeItemHeight + kFontSlack) {
      prompts_.messageBox(kMsgFontTooLarge, kAppTitle, Icon::None, Buttons::Ok);
      // A refused font is offered again as the starting choice, so the user can adjust it.
      current = chosen;
      continue;
    }
    // Only the fields LogFontFromFont maps change; the rest of the stored record is kept.
    s.listFont = LogFontFromFont(chosen, s.listFont);
    if (explorer_) explorer_->setListFont(chosen);
    UpdateViews(15);
    return;
  }
}

void CMainFrame::onConfirmations() {
  COptDlg dlg(this);
  dlg.exec();
}

void CMainFrame::onConnect() {
  // Clears any leftover abort request before the explorer connects; onDisconnect does the same.
  App().abortRequested = 0;
  if (explorer_) explorer_->onCommand(kCmdConnect);
}

void CMainFrame::onDisconnect() {
  App().abortRequested = 0;
  if (explorer_) explorer_->onCommand(kCmdDisconnect);
}

void CMainFrame::UpdateViews(int hint) {
  if (explorer_) explorer_->UpdateViews(hint);
}

void CMainFrame::setStatusPane(int pane, const QString& text) { status_->setPaneText(pane, text); }

void CMainFrame::startUp() {
  AppSettings& s = Settings();
  // With the bar hidden in the profile, the flag is set to true so that onStatusBar flips it back,
  // hiding the bar and rescaling the rows as a user's toggle would.
  if (!s.statusBarShown) {
    s.statusBarShown = true;
    onStatusBar();
  }
  // The button of the type in force starts inert, as showTransferType would leave it.
  setButtonId(App().transferType == kTypeBinary ? kCmdBinary : kCmdAscii,
              App().transferType == kTypeBinary ? kInertBinary : kInertAscii);
  if (explorer_) explorer_->startUp();
}

}  // namespace trelvo::ui
