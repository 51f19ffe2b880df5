/*
 * Keeps a pane's file rows sorted by name and turns the selected rows into the TransferSelection
 * that file commands read. FileRows keeps rows in storage_ in the order they were made, order_ for
 * each one's shown position, and a running count of selected rows. It tells an optional observer
 * after each change. FileListPane::Refill rebuilds the rows from the tree's current section,
 * reading a local folder from disk or copying a host's listing, and keeps the tree's listing
 * arrays in step. SelectionChanged then hands the pane to the document's dispatcher or rebuilds
 * the selection and status text itself.
 */
#include "explorer/file_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <unordered_map>

#include "profile/app_settings.h"
#include "model/prompts.h"
#include "model/seams.h"
#include "model/program_state.h"
#include "explorer/local_folder.h"
#include "listing/listing_store.h"

namespace trelvo {

namespace {

bool NameLess(const FileRow& a, const FileRow& b) { return a.name < b.name; }

// The positions of `count` names in ascending byte order, equal names in
// their given order. A stable radix sort on the first eight bytes of each
// name puts nearly every name in its place in linear time; names that share
// those eight bytes are then ordered among themselves by a stable sort.
template <class NameAt>
std::vector<std::uint32_t> SortedOrder(std::size_t count, NameAt nameAt) {
  struct Key {
    std::uint64_t prefix;
    std::uint32_t index;
  };
  std::vector<Key> keys(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = nameAt(i);
    // Bytes go in most significant first and short names are padded with 0, so comparing prefixes
    // as integers compares the first eight bytes in order.
    std::uint64_t prefix = 0;
    for (std::size_t b = 0; b < 8; ++b)
      prefix = (prefix << 8) | (b < name.size() ? static_cast<unsigned char>(name[b]) : 0u);
    keys[i] = {prefix, static_cast<std::uint32_t>(i)};
  }
  std::vector<Key> spare(count);
  // Least significant byte first: eight stable counting-sort passes, one per byte, leave keys
  // ordered by the whole prefix, with equal prefixes in index order.
  for (int shift = 0; shift < 64; shift += 8) {
    std::size_t counts[256] = {};
    for (const Key& k : keys) ++counts[(k.prefix >> shift) & 0xff];
    // A byte that all names share changes nothing.
    if (count > 0 && counts[(keys[0].prefix >> shift) & 0xff] == count) continue;
    // Counts become start offsets: counts 2, 0, 3 become 0, 2, 2.
    std::size_t offset = 0;
    for (std::size_t& c : counts) {
      const std::size_t n = c;
      c = offset;
      offset += n;
    }
    for (const Key& k : keys) spare[counts[(k.prefix >> shift) & 0xff]++] = k;
    // spare holds this pass's order; swapping makes it the next pass's input without a copy.
    keys.swap(spare);
  }
  // A run of equal prefixes holds names that agree in their first eight bytes. Only such runs are
  // compared in full, and stably, so equal names keep their input order.
  for (std::size_t run = 0; run < count;) {
    std::size_t end = run + 1;
    while (end < count && keys[end].prefix == keys[run].prefix) ++end;
    if (end - run > 1)
      std::stable_sort(
          keys.begin() + static_cast<std::ptrdiff_t>(run),
          keys.begin() + static_cast<std::ptrdiff_t>(end),
          [&nameAt](const Key& a, const Key& b) { return nameAt(a.index) < nameAt(b.index); });
    run = end;
  }
  std::vector<std::uint32_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = keys[i].index;
  return order;
}

std::string ToLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return text;
}

// Decimal text to a byte count; text that does not start with a number gives 0.
std::uint64_t SizeOf(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

}  // namespace

// FileRows ----------------------------------------------------------------

std::vector<FileRow> FileRows::takeStorage() {
  // The moved-from member is cleared explicitly. The returned vector is cleared but keeps its
  // capacity. No observer is told here; in Refill the fill that follows sends the reset.
  std::vector<FileRow> storage = std::move(storage_);
  storage.clear();
  storage_.clear();
  order_.clear();
  selected_ = 0;
  return storage;
}

void FileRows::assignSorted(std::vector<FileRow> rows) {
  storage_ = std::move(rows);
  // The rows are taken as already sorted, so the shown order is 0..n-1.
  order_.resize(storage_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
  countSelected();
  if (observer_) observer_->rowsReset();
}

void FileRows::fill(std::vector<FileRow> rows) {
  // Byte order (std::string compares as unsigned char); equal names keep the
  // order they came in, as inserting one by one after the last row that is
  // not greater would. Only the positions are sorted.
  order_ = SortedOrder(rows.size(),
                       [&rows](std::size_t i) -> const std::string& { return rows[i].name; });
  // rows is moved only after SortedOrder has read its names through the lambda.
  storage_ = std::move(rows);
  countSelected();
  if (observer_) observer_->rowsReset();
}

int FileRows::insertSorted(FileRow row) {
  // upper_bound finds the first row whose name is greater, so the new row goes after equal names:
  // "b" inserted into a, b, c lands at index 2.
  auto at = std::upper_bound(
      order_.begin(), order_.end(), row,
      [this](const FileRow& r, std::uint32_t i) { return NameLess(r, storage_[i]); });
  const int index = static_cast<int>(at - order_.begin());
  if (observer_) observer_->rowsInserting(index, 1);
  // The new row is stored at the end of storage_, and that place is recorded at its shown index.
  order_.insert(at, static_cast<std::uint32_t>(storage_.size()));
  if (row.selected) ++selected_;
  storage_.push_back(std::move(row));
  if (observer_) observer_->rowsInserted(index, 1);
  return index;
}

void FileRows::remove(int row) {
  if (!valid(row)) return;
  const std::uint32_t place = order_[static_cast<std::size_t>(row)];
  if (storage_[place].selected) --selected_;
  // Erasing moves every later stored row down one place, so each order_ entry above the erased
  // place is lowered to keep pointing at the same row.
  storage_.erase(storage_.begin() + place);
  order_.erase(order_.begin() + row);
  for (std::uint32_t& i : order_)
    if (i > place) --i;
  if (observer_) observer_->rowsRemoved(row, 1);
}

void FileRows::clear() {
  storage_.clear();
  order_.clear();
  selected_ = 0;
  if (observer_) observer_->rowsReset();
}

void FileRows::setSelected(int row, bool on) {
  // An unchanged row sends no notification and leaves the count as it is.
  if (!valid(row) || at(row).selected == on) return;
  mutableAt(row).selected = on;
  selected_ += on ? 1 : -1;
  notifyChanged(row, row);
}

void FileRows::setMark(int row, int mark) {
  if (!valid(row) || at(row).mark == mark) return;
  mutableAt(row).mark = mark;
  notifyChanged(row, row);
}

void FileRows::countSelected() {
  selected_ = static_cast<int>(
      std::count_if(storage_.begin(), storage_.end(), [](const FileRow& r) { return r.selected; }));
}

void FileRows::setAll(bool selected, int mark) {
  for (FileRow& r : storage_) {
    r.selected = selected;
    r.mark = mark;
  }
  // Every row now has the same selection, so the count is all rows or none.
  selected_ = selected ? count() : 0;
  // On an empty list last is -1, and notifyChanged sends nothing.
  notifyChanged(0, count() - 1);
}

void FileRows::invertAll() {
  for (FileRow& r : storage_) {
    r.selected = !r.selected;
    // Marks follow the new selection, so any mark of 2 is lost.
    r.mark = r.selected ? 1 : 0;
  }
  // Each selected row becomes unselected and the reverse: 3 selected of 10 gives 7.
  selected_ = count() - selected_;
  notifyChanged(0, count() - 1);
}

void FileRows::notifyChanged(int first, int last) {
  if (observer_ && first <= last) observer_->rowsChanged(first, last);
}

// FileListPane --------------------------------------------------------------

FileListPane::FileListPane(CMainDoc& doc, int tree) : doc_(doc), tree_(tree & 1) {}

TransferSelection& FileListPane::selection() { return doc_.selection(tree_); }

// Every hint refills; the hint is not checked here.
void FileListPane::OnUpdate(DocView* /*sender*/, int /*hint*/) { Refill(); }

void FileListPane::Refill() {
  AppState& app = App();
  HalfRequests& requests = doc_.requests().half[static_cast<std::size_t>(tree_)];
  // A skip request takes this one update and is cleared; the rows stay as they are.
  if (requests.skipRefill) {
    requests.skipRefill = false;
    return;
  }
  // After a download or upload request the rows are kept, and only the selection steps run.
  if (requests.downloadRequest || requests.uploadRequest) {
    requests.downloadRequest = false;
    requests.uploadRequest = false;
    SelectionChanged();
    return;
  }
  Tree& t = app.trees[tree_];
  const int k = t.current;
  // Sections below ndrives are local folders; every other section is read from the tree's listing.
  const bool local = k >= 0 && k < app.ndrives;
  // The selection and the Shift anchor are reset because row positions change with the refill.
  selection().clear();
  anchor_ = -1;
  TreeListing& listing = t.listing;
  // The new rows go into the room the last ones had.
  std::vector<FileRow> rows = rows_.takeStorage();
  const bool lower = local && Settings().lowerCase[static_cast<std::size_t>(tree_)];

  if (local) {
    // A local read rebuilds the listing arrays too, so RebuildSelection and InsertFile match the
    // same names.
    listing.fileNames.clear();
    listing.fileSizes.clear();
    listing.fileDates.clear();
    listing.fileAttributes.clear();
    const std::string folder = t.sections[static_cast<std::size_t>(k)].currentFolder.str();
    EntryNamesRead read = ReadEntryNames(folder, EntryKind::kFile);
    const bool partial = (t.optionBits & kDisplayPartial) != 0;
    const FolderStatusReader status(folder);
    // Files of one folder often share their time: the text is made once.
    std::int64_t lastTime = 0;
    std::string lastDate;
    rows.reserve(read.names.size());
    for (std::string& name : read.names) {
      // With partial display on, a name for which MatchWildcardList returns -1 is skipped.
      if (partial && MatchWildcardList(name, t.wildcards.view(), true) == -1) continue;
      LocalFileStatus st;
      if (!status.read(name, st)) {
        if (Seams().prompts)
          Seams().prompts->messageBox("Error while accessing status of " + folder + name,
                                      t.sections[static_cast<std::size_t>(k)].displayName.view(),
                                      Icon::Stop, Buttons::Ok);
        // A file whose status cannot be read stops the reading; the rows made before it are still
        // filled in.
        break;
      }
      // An empty lastDate forces the first conversion.
      if (lastDate.empty() || st.mtime != lastTime) {
        lastTime = st.mtime;
        lastDate = LocalFileDateText(st.mtime);
      }
      FileRow row;
      row.size = std::to_string(st.size);
      row.date = lastDate;
      row.attributes = LocalAttributesText(st.writable, name);
      listing.fileSizes.push_back(row.size);
      listing.fileDates.push_back(row.date);
      listing.fileAttributes.push_back(row.attributes);
      // Lower case changes only the shown name. realName keeps the listed one when they differ, so
      // "ReadMe" shows as "readme" and listedName() still finds "ReadMe".
      if (lower) {
        row.name = ToLower(name);
        if (row.name != name) row.realName = name;
      } else {
        row.name = name;
      }
      // name is moved last, after the row's copies were taken from it.
      listing.fileNames.push_back(std::move(name));
      rows.push_back(std::move(row));
    }
  } else {
    if (requests.rereadRemote) {
      requests.rereadRemote = false;
      // The last section is never reread. activeTree is switched to this tree only for the
      // ListCurrentFolder call and put back after.
      if (k < t.count - 1 && Seams().engine && Seams().prompts) {
        const int active = app.activeTree;
        app.activeTree = tree_;
        ListCurrentFolder();
        app.activeTree = active;
      }
    }
    // Rows are made in the listing's order (reading it straight through);
    // fill sorts their positions only.
    const std::size_t n = listing.fileNames.size();
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      FileRow& row = rows.emplace_back();
      row.name = listing.fileNames[i];
      // Shorter size, date or attribute arrays leave those fields empty.
      if (i < listing.fileSizes.size()) row.size = listing.fileSizes[i];
      if (i < listing.fileDates.size()) row.date = listing.fileDates[i];
      if (i < listing.fileAttributes.size()) row.attributes = listing.fileAttributes[i];
    }
  }
  rows_.fill(std::move(rows));
}

bool FileListPane::ClickMark(int row, bool shift) {
  AppState& app = App();
  // Ignored while busy, on an empty list and for a row outside the list, such as -1.
  if (app.busy || rows_.count() == 0 || !rows_.valid(row)) return false;
  // The click makes this tree the active one.
  app.activeTree = tree_;
  // Shift with a valid anchor selects and marks every row between the two, ends included: anchor 3
  // and a click on 7 set rows 3..7.
  if (shift && rows_.valid(anchor_)) {
    const int first = std::min(anchor_, row);
    const int last = std::max(anchor_, row);
    for (int r = first; r <= last; ++r) {
      rows_.setMark(r, 1);
      rows_.setSelected(r, true);
    }
  } else {
    rows_.setSelected(row, true);
    // A plain click selects the row; a row already marked 1 becomes 2, and any other becomes 1.
    rows_.setMark(row, rows_.at(row).mark == 1 ? 2 : 1);
  }
  // Every accepted click, with Shift or without, moves the anchor to the clicked row.
  anchor_ = row;
  return !rows_.at(row).name.empty();
}

void FileListPane::SetRowSelected(int row, bool on) { rows_.setSelected(row, on); }

void FileListPane::SelectionChanged() {
  if (App().busy) return;
  if (doc_.dispatcher()) {
    doc_.dispatcher()(*this);
    return;
  }
  UnmarkReclicked(doc_.transferRequest().dropped);
  RebuildSelection();
  ShowStatistics();
}

void FileListPane::UnmarkReclicked(bool dropped) {
  for (int r = 0; r < rows_.count(); ++r) {
    if (rows_.at(r).mark != 2) continue;
    if (dropped) {
      rows_.setMark(r, 1);
    } else {
      rows_.setMark(r, 0);
      rows_.setSelected(r, false);
    }
  }
}

bool FileListPane::RebuildSelection() {
  TransferSelection& sel = selection();
  sel.clear();
  const TreeListing& listing = App().trees[tree_].listing;
  // The names are indexed once, so each selected row is found without a scan; for duplicate names
  // emplace keeps the first index. The keys view strings in listing.fileNames, which this method
  // does not change.
  std::unordered_map<std::string_view, std::size_t> byName;
  byName.reserve(listing.fileNames.size());
  for (std::size_t i = 0; i < listing.fileNames.size(); ++i)
    byName.emplace(listing.fileNames[i], i);
  for (int r = 0; r < rows_.count(); ++r) {
    const FileRow& row = rows_.at(r);
    if (!row.selected) continue;
    auto found = byName.find(row.listedName());
    // A selected row missing from the listing ends the rebuild with false, keeping the entries
    // gathered so far.
    if (found == byName.end()) return false;
    const std::size_t i = found->second;
    sel.names.push_back(listing.fileNames[i]);
    // A missing size counts as 0 bytes.
    sel.sizes.push_back(i < listing.fileSizes.size() ? SizeOf(listing.fileSizes[i]) : 0);
    // items holds each entry's shown row, which DropUnmarkedFromSelection checks later.
    sel.items.push_back(r);
  }
  return true;
}

void FileListPane::ShowStatistics() {
  if (doc_.statisticsOn) doc_.frame().setStatisticsText(StatisticsText());
}

void FileListPane::DropUnmarkedFromSelection() {
  TransferSelection& sel = selection();
  // Walking backward keeps the indexes still to visit valid after erase(i).
  for (std::size_t i = sel.count(); i-- > 0;) {
    const int r = sel.items[i];
    if (!rows_.valid(r) || rows_.at(r).mark == 0) sel.erase(i);
  }
}

std::string FileListPane::StatisticsText() const {
  const TransferSelection& sel = doc_.selection(tree_);
  if (sel.empty()) return "No files selected";
  return std::to_string(sel.count()) + "  file(s) (" + std::to_string(sel.totalBytes()) +
         "  Bytes)";
}

void FileListPane::SelectAllRows() {
  AppState& app = App();
  // raised is true only when this call set busy, so a busy flag set by a caller stays set.
  const bool raised = !app.busy;
  app.busy = 1;
  rows_.setAll(true, 1);
  if (raised) app.busy = 0;
  // SelectionChanged runs once, after the bulk change; when a caller holds busy it returns at
  // once.
  SelectionChanged();
  doc_.frame().focusList(tree_);
}

void FileListPane::DeselectAllRows() {
  AppState& app = App();
  const bool raised = !app.busy;
  app.busy = 1;
  rows_.setAll(false, 0);
  if (raised) app.busy = 0;
  SelectionChanged();
}

void FileListPane::InvertRows() {
  AppState& app = App();
  const bool raised = !app.busy;
  app.busy = 1;
  rows_.invertAll();
  if (raised) app.busy = 0;
  SelectionChanged();
  doc_.frame().focusList(tree_);
}

int FileListPane::InsertFile(FileRow row) {
  TreeListing& listing = App().trees[tree_].listing;
  // The listing gets the listed name, realName when set, so RebuildSelection can match the row
  // later.
  listing.fileNames.push_back(row.listedName());
  listing.fileSizes.push_back(row.size);
  listing.fileDates.push_back(row.date);
  listing.fileAttributes.push_back(row.attributes);
  return rows_.insertSorted(std::move(row));
}

std::string LocalFileDateText(std::int64_t mtime) {
  const std::time_t when = static_cast<std::time_t>(mtime);
  std::tm local{};
  // A time that localtime_r cannot convert gives an empty text.
  if (!::localtime_r(&when, &local)) return std::string();
  return LocalDateText(local);
}

}  // namespace trelvo
