// The explorer window: nested splitters holding the upper tree and list,
// the lower tree and list, and the bottom row (trace or viewer). Rows are
// sized by the core's pane arithmetic; pane sizes are recorded into the
// settings. It routes the explorer's commands to the core.
#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "explorer/pane_layout.h"
#include "ui/view_options.h"

class QSettings;
class QSplitter;

namespace trelvo {
class CMainDoc;
}

namespace trelvo::ui {

class CMainFrame;
class CTreeListBox;
class CFileListCtrl;
class CTextView;
class QtPrompts;

class C3WaySplitterFrame : public QWidget {
  Q_OBJECT
 public:
  C3WaySplitterFrame(CMainDoc& doc, CMainFrame& frame, QtPrompts& prompts,
                     QWidget* parent = nullptr);
  ~C3WaySplitterFrame() override;

  CMainDoc& doc() const { return doc_; }
  CTreeListBox* treeView(int tree) const { return trees_[tree & 1]; }
  CFileListCtrl* listView(int tree) const { return lists_[tree & 1]; }
  CTextView* textView() const { return text_; }

  // Runs an explorer command (tree, list, layout and connection commands).
  void onCommand(int id);
  // Commands carried out outside the explorer core (file operations,
  // viewing, printing, capture, the command line) go to this handler; while
  // none is set they stay greyed.
  using CommandHandler = std::function<void(int id)>;
  void setFileCommandHandler(CommandHandler handler) { fileCommands_ = std::move(handler); }
  bool handlesCommand(int id) const;

  int selectedFileCount(int tree) const;
  bool twoTreesShown() const { return twoTreesShown_; }
  bool headersShown(int tree) const;
  void setTreesEnabled(bool on);
  void showBusyCursor(bool on);
  void setListFont(const QFont& font);
  QString focusHelpTopic() const;
  void UpdateViews(int hint);

  // Start-up: trees and lists filled, rows as saved, bottom row restored.
  void startUp();

  // The splitter positions and column widths, kept at exit and restored at
  // the next start.
  void saveLayout(QSettings& registry) const;

  // Row arithmetic applied to the splitters.
  void rescaleRows(int d);
  void fitPanes();
  void showOneTree();
  void showTwoTrees();
  void toggleTrace();
  void toggleViewer();
  RowState rowState() const;

  // View Options: what the sheet shows, and its values applied to the lists
  // (format, filter, lower-case display, column headers); returns what the
  // sheet shows then.
  std::array<ViewOptionValues, 2> currentViewOptions() const;
  std::array<ViewOptionValues, 2> applyViewOptions(const std::array<ViewOptionValues, 2>& values);
  // Current row heights: upper pair, lower pair, bottom row.
  int upperRow() const;
  int lowerRow() const;
  int bottomRow() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyRows(const RowChange& change);
  void applySavedSizes();
  // The splitters as the last run left them; false when none are stored.
  bool restoreLayout();
  // Both halves share the height (a new profile holds no lower half).
  void showBothHalvesAtFirstRun();
  SavedHeights savedHeights() const;
  bool bottomShown() const;
  void setTrace(bool on);
  void focusAfterList(int tree);
  void refuse();
  void viewOptions();

  CMainDoc& doc_;
  CMainFrame& frame_;
  QtPrompts& prompts_;
  QSplitter* outer_;
  QSplitter* upper_;
  QSplitter* lower_;
  QSplitter* lowerPair_;
  CTreeListBox* trees_[2];
  CFileListCtrl* lists_[2];
  CTextView* text_;
  CommandHandler fileCommands_;
  bool twoTreesShown_ = false;
  bool layoutInProgress_ = false;
  bool started_ = false;
  int lastHeight_ = -1;
};

}  // namespace trelvo::ui
