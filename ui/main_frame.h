// The program's top-level window: menu bar (menu 128, and menu 902 while the
// command line is in front), toolbar with its busy switch, status bar with
// the gauge, the window title, and the routing of every command to its
// handler with the rules that enable and check it.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "explorer/command_state.h"
#include "explorer/explorer_prompts.h"

class QMenu;
class QStackedWidget;
class QToolBar;

namespace trelvo {
class CMainDoc;
}

namespace trelvo::ui {

// The button of the transfer type in force carries an identifier without
// a handler, so it shows greyed.
constexpr int kInertAscii = 8;
constexpr int kInertBinary = 9;

class C3WaySplitterFrame;
class ComLineMode;
class GaugeStatusBar;
class QtPrompts;
class QueueController;
class QueuePane;

class CMainFrame : public QMainWindow, public FrameHooks {
  Q_OBJECT
 public:
  CMainFrame(CMainDoc& doc, QtPrompts& prompts, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // Runs a command as the menu, toolbar or accelerator would: nothing when
  // its rule greys it.
  void onCommand(int id);
  bool commandEnabled(int id) const;
  CommandState commandState(int id) const;
  bool commandChecked(int id) const;

  // The frame's part of the start-up command: explorer in front, status bar
  // and toolbar state, the bottom row as saved.
  void startUp();

  // Print Setup: the printer and page settings the next Print starts from.
  // Greyed until set.
  void setPrintSetup(std::function<void()> setup) { printSetup_ = std::move(setup); }

  // FrameHooks of the explorer core.
  void setWindowTitle(std::string_view title) override;
  // Toolbar buttons take inert identifiers (on) or their own (off).
  void setToolbarBusy(bool on) override;
  // The Disconnect menu item and button exist only while a host exists.
  void setDisconnectAvailable(bool available) override;
  void focusTree(int tree) override;
  void focusList(int tree) override;
  void beep() override;

  void UpdateViews(int hint);
  void setStatusPane(int pane, const QString& text);

  // The toolbar buttons' current identifiers, left to right (0 = separator).
  std::vector<int> toolbarIds() const;
  // The identifier the button of command `realId` shows now: realId, or its
  // inert identifier while the command cannot be used; -1 without a button.
  int toolbarCurrentId(int realId) const;
  QAction* toolbarAction(int realId) const;
  // The menu bar's actions of `id` (a command may sit in several menus).
  QAction* menuAction(int id) const;
  GaugeStatusBar* gaugeStatusBar() const { return status_; }
  // The Disconnect item stands in the File menu (before Abort).
  bool disconnectItemShown() const;
  C3WaySplitterFrame* explorer() const { return explorer_; }
  QToolBar* toolBar() const { return toolbar_; }
  // The command-line window and the switch into and out of it.
  ComLineMode* commandLine() const { return comLine_.get(); }
  // Menu 902 in the menu bar (the command line is in front) or menu 128.
  void useMenu902(bool on);
  // The ASCII and Binary buttons after the type changed elsewhere (the
  // command line's TYPE): the button of the type in force is inert.
  void showTransferType();
  bool frameMinimized() const { return frameMinimized_; }

  // The transfer queue: its pane docks at the bottom, hidden until shown
  // (View > Transfer Queue) or until a queue starts. Null: no queue. The
  // first time it opens it takes a quarter of the window's height (or the
  // height the user gave it in an earlier run), leaving the trees room;
  // after that Qt keeps whatever height the user drags it to.
  void setQueue(QueueController* queue);
  QueuePane* queuePane() const { return queuePane_; }
  QueueController* queue() const { return queue_; }

  // The right-click menu of a file row or tree line of `tree` at `globalPos`:
  // the file commands, run through onCommand with its rules. Download
  // applies to a server's rows, Upload to local ones; the other is greyed.
  // `changeFolder`, when set, adds the tree's Change Working Folder.
  void showContextMenu(int tree, const QPoint& globalPos,
                       const std::function<void()>& changeFolder = {});

  // Asks the questions of Exit: false keeps the program running.
  bool queryClose();
  // Records the window rectangle and writes the display values (the frame
  // is closing).
  void saveWindowState();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  struct ToolButton {
    int realId = 0;  // 0: separator
    int currentId = 0;
    QAction* action = nullptr;
  };

  // First position and size: stored, or fitted to the screen.
  void placeWindow();
  void buildMenus();
  void buildToolbar();
  void buildAccelerators();
  QAction* addCommand(QMenu* menu, int id, const QString& text);
  void setButtonId(int fromId, int toId);
  void updateCommandUi();
  void recordWindowRect();

  void onAbort();
  void onExit();
  void onTransferType(int type);
  void onStatusBar();
  void onFont();
  void onConfirmations();
  void onConnect();
  void onDisconnect();
  void onQueueWorkers();
  // Download / Upload of the tree's folder line: true when the command
  // went to the queue.
  bool folderCommand(int id);
  // CommandContext::folderLine.
  int folderLine() const;
  // The queue pane's first height, once it is shown.
  void fitQueuePane();
  // After a queue run: the file lists showing a folder it copied files
  // into list it again (later, while the window is busy).
  void showQueuedArrivals();
  CMainDoc& doc_;
  QtPrompts& prompts_;
  GaugeStatusBar* status_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  C3WaySplitterFrame* explorer_ = nullptr;
  QStackedWidget* central_ = nullptr;
  std::unique_ptr<ComLineMode> comLine_;
  std::vector<QMenu*> menu128_;
  std::vector<QMenu*> menu902_;
  QMenu* fileMenu_ = nullptr;
  QAction* disconnectItem_ = nullptr;
  QAction* abortItem_ = nullptr;
  std::multimap<int, QAction*> menuActions_;
  std::vector<ToolButton> buttons_;
  QTimer commandUi_;
  bool frameMinimized_ = false;
  bool closing_ = false;
  int oldHeight_ = -1;
  std::function<void()> printSetup_;
  QueueController* queue_ = nullptr;
  QueuePane* queuePane_ = nullptr;
  // The height fitQueuePane gave the pane (0: not fitted yet).
  int queuePaneFitted_ = 0;
};

}  // namespace trelvo::ui
