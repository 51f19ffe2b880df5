// The two models a Qt item model wraps: what their observers are told, and
// the selection kept in step with insertions and removals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "explorer/file_list.h"
#include "explorer/tree_items.h"

namespace trelvo::test {
namespace {

// Records every callback from both observer kinds as a "name a b" string, so one comparison checks
// the whole order of events. Tree and row insertions both record as "insert", and removals both as
// "remove".
class RecordingObserver : public TreeItemsObserver, public FileRowsObserver {
 public:
  std::vector<std::string> events;
  void itemsInserted(int first, int count) override { add("insert", first, count); }
  void itemsRemoved(int first, int count) override { add("remove", first, count); }
  void itemChanged(int row) override { add("change", row, 1); }
  void selectionMoved(int row) override { add("select", row, 0); }
  // The flag is recorded as 0 or 1.
  void redrawSwitched(bool on) override { add("redraw", on, 0); }
  void rowsReset() override { add("reset", 0, 0); }
  void rowsInserting(int first, int count) override { add("inserting", first, count); }
  void rowsInserted(int first, int count) override { add("insert", first, count); }
  void rowsRemoved(int first, int count) override { add("remove", first, count); }
  // Records the first and last row changed, not a count.
  void rowsChanged(int first, int last) override { add("rows", first, last); }

 private:
  void add(const char* what, int a, int b) {
    events.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
  }
};

TEST(Models, TreeItemsTellTheirObserverAndKeepTheSelection) {
  TreeItems items;
  RecordingObserver seen;
  items.setObserver(&seen);
  items.insertMany(-1, {{"a", kImgDriveFolded, {}}, {"b", kImgDriveFolded, {}}});
  items.select(1);
  // The insertion above moves the selection from 1 to 2 with its line, and no select event is
  // recorded for that move.
  items.insert(0, {"host", kImgHostFolded, {}});
  EXPECT_EQ(items.selected(), 2);  // moved with its line
  items.remove(1, 1);
  EXPECT_EQ(items.selected(), 1);
  items.remove(1, 5);  // clamped; the selected line goes
  EXPECT_EQ(items.selected(), -1);
  items.remove(-3, 2);  // nothing left of it
  items.setText(0, "renamed");
  items.setText(7, "ignored");
  items.setRedraw(false);
  items.setRedraw(false);
  EXPECT_EQ(seen.events,
            (std::vector<std::string>{"insert 0 2", "select 1 0", "insert 0 1", "remove 1 1",
                                      "remove 1 1", "select -1 0", "change 0 1", "redraw 0 0"}));
  EXPECT_EQ(items.count(), 1);
  EXPECT_EQ(items.at(0).level(), 0);
  EXPECT_EQ(TreeImageLevel(kImgFolderLast), 2);
  EXPECT_EQ(TreeImageWidth(kImgCurrentOpen), 57);
}

TEST(Models, FileRowsTellTheirObserver) {
  FileRows rows;
  RecordingObserver seen;
  rows.setObserver(&seen);
  rows.fill({{"b", "", "", "", "", false, 0}, {"a", "", "", "", "", false, 0}});
  // Row 1 is returned, so fill had sorted "b","a" into "a","b" and "ab" lands between them. The
  // "inserting" event comes before "insert".
  EXPECT_EQ(rows.insertSorted({"ab", "", "", "", "", false, 0}), 1);
  rows.setSelected(0, true);
  rows.setSelected(0, true);  // no change, no word
  // A mark change is recorded as a one-row change. setAll and invertAll each report the full range
  // 0 to 2.
  rows.setMark(2, 1);
  rows.setAll(true, 1);
  rows.invertAll();
  rows.remove(1);
  rows.clear();
  EXPECT_EQ(seen.events, (std::vector<std::string>{"reset 0 0", "inserting 1 1", "insert 1 1",
                                                   "rows 0 0", "rows 2 2", "rows 0 2", "rows 0 2",
                                                   "remove 1 1", "reset 0 0"}));
}

// The count is kept as rows change, not counted again: each change that can
// move it, checked against a count of the rows themselves.
TEST(Models, FileRowsKeepTheirSelectedCount) {
  FileRows rows;
  // Recounts the selected rows from scratch, the reference the kept count is checked against.
  auto counted = [&rows] {
    int n = 0;
    for (int r = 0; r < rows.count(); ++r) n += rows.at(r).selected ? 1 : 0;
    return n;
  };
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"fill with one selected",
       [&] {
         rows.fill({{"b", "", "", "", "", true, 1}, {"a", "", "", "", "", false, 0}});
       }},
      {"insert selected",
       [&] {
         rows.insertSorted({"ab", "", "", "", "", true, 1});
       }},
      {"select", [&] { rows.setSelected(0, true); }},
      {"select again", [&] { rows.setSelected(0, true); }},
      {"deselect", [&] { rows.setSelected(1, false); }},
      {"invert", [&] { rows.invertAll(); }},
      {"remove a selected row", [&] { rows.remove(1); }},
      {"select all", [&] { rows.setAll(true, 1); }},
      {"deselect all", [&] { rows.setAll(false, 0); }},
      {"assign sorted",
       [&] {
         rows.assignSorted({{"c", "", "", "", "", true, 1}});
       }},
      {"take storage", [&] { (void)rows.takeStorage(); }},
      {"refill",
       [&] {
         rows.fill({{"d", "", "", "", "", true, 1}});
       }},
      {"clear", [&] { rows.clear(); }},
  };
  // The steps run in order on the same rows, so each one starts from the state the previous one
  // left. The count is checked after every step.
  for (const auto& [name, step] : steps) {
    step();
    EXPECT_EQ(rows.selectedCount(), counted()) << name;
  }
}

}  // namespace
}  // namespace trelvo::test
