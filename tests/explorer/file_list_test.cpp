// The file list: local and remote refills in byte order, the local date and
// attribute texts, partial display, click marking with Shift ranges, the
// selection and its statistics, and the selection commands.
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <random>

#include "explorer/connection_commands.h"
#include "explorer/local_folder.h"
#include "explorer_fixture.h"

namespace trelvo::test {
namespace {

class FileList : public ExplorerFixture {
 protected:
  void SetUp() override {
    ExplorerFixture::SetUp();
    disk.write("drive0/b.txt", "bb");
    disk.write("drive0/A.txt", "a");
    disk.write("drive0/a.txt", "aaa");
  }
  // Selects drive 0's header, which unfolds it and refills the upper list.
  void showDrive0() {
    startWithDrives(2);
    tree().SelectItem(0);
  }
};

TEST_F(FileList, LocalFilesInByteOrderWithAndWithoutLowerCase) {
  showDrive0();
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"A.txt", "a.txt", "b.txt"}));
  EXPECT_EQ(list().rows().at(0).size, "1");
  EXPECT_EQ(list().rows().at(1).size, "3");
  EXPECT_EQ(list().rows().at(0).attributes, "----");

  Settings().lowerCase = {true, true};
  list().Refill();
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"a.txt", "a.txt", "b.txt"}));
  // Each row still stands for its own file.
  list().ClickMark(0, false);
  list().ClickMark(1, false);
  list().SelectionChanged();
  EXPECT_EQ(doc->selection(0).names, (std::vector<std::string>{"A.txt", "a.txt"}));
  EXPECT_EQ(doc->selection(0).sizes, (std::vector<std::uint64_t>{1, 3}));
}

// The tree and the file list read a folder through one function: each entry
// is one of a folder or a file, a link by what it points to.
TEST(LocalFolder, EachEntryIsAFolderOrAFile) {
  TempDir dir;
  const std::filesystem::path p = dir.path();
  std::filesystem::create_directories(p / "b");
  std::filesystem::create_directories(p / "A");
  dir.write("c.txt", "c");
  std::filesystem::create_directory_symlink(p / "A", p / "toA");
  std::filesystem::create_symlink(p / "missing", p / "gone");
  const std::string folder = dir.str() + "/";
  EXPECT_EQ(ReadEntryNames(folder, EntryKind::kFolder).names,
            (std::vector<std::string>{"A", "b", "toA"}));
  std::vector<std::string> files = ReadEntryNames(folder, EntryKind::kFile).names;
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"c.txt", "gone"}));
  for (EntryKind kind : {EntryKind::kFolder, EntryKind::kFile}) {
    const EntryNamesRead read = ReadEntryNames(folder + "none/", kind);
    EXPECT_EQ(read.error, ENOENT);
    EXPECT_TRUE(read.names.empty());
  }
}

// One clock for the file list and the overwrite question: midnight's hour
// reads 12 AM, noon's 12 PM.
TEST(TwelveHourClock, HoursOfTheDay) {
  struct Row {
    int hour, minute;
    const char* text;
  };
  const Row rows[] = {
      {0, 0, "12:00 AM"},  {0, 15, "12:15 AM"},  {3, 5, "03:05 AM"},  {11, 59, "11:59 AM"},
      {12, 0, "12:00 PM"}, {12, 30, "12:30 PM"}, {13, 5, "01:05 PM"}, {23, 59, "11:59 PM"},
  };
  for (const Row& r : rows) {
    std::tm tm{};
    tm.tm_hour = r.hour;
    tm.tm_min = r.minute;
    EXPECT_EQ(TwelveHourTime(tm), r.text) << r.hour << ":" << r.minute;
  }
}

TEST_F(FileList, DateTextsOfTheHours) {
  struct Row {
    int hour, minute;
    const char* text;
  };
  const Row rows[] = {{0, 15, "7/4/1996  12:15 AM"}, {12, 30, "7/4/1996  12:30 PM"}};
  for (const Row& r : rows) {
    std::tm tm{};
    tm.tm_year = 96;
    tm.tm_mon = 6;
    tm.tm_mday = 4;
    tm.tm_hour = r.hour;
    tm.tm_min = r.minute;
    EXPECT_EQ(LocalDateText(tm), r.text);
  }
  // A real file's time goes through the local zone.
  std::tm when{};
  when.tm_year = 120;
  when.tm_mon = 0;
  when.tm_mday = 2;
  when.tm_hour = 13;
  when.tm_min = 5;
  when.tm_isdst = -1;
  const std::time_t t = std::mktime(&when);
  utimbuf times{t, t};
  ASSERT_EQ(::utime((disk.path() / "drive0/b.txt").c_str(), &times), 0);
  showDrive0();
  EXPECT_EQ(list().rows().at(2).date, "1/2/2020  01:05 PM");
}

TEST_F(FileList, AttributeTexts) {
  EXPECT_EQ(LocalAttributesText(true, "x"), "----");
  EXPECT_EQ(LocalAttributesText(false, "x"), "R---");
  EXPECT_EQ(LocalAttributesText(false, ".profile"), "R--H");
}

TEST_F(FileList, PartialDisplayWithWildcardLists) {
  disk.write("drive0/b1.txt", "");
  disk.write("drive0/c.doc", "");
  struct Row {
    const char* patterns;
    std::vector<std::string> shown;
  };
  const Row rows[] = {
      {"*.txt -b*.txt", {"A.txt", "a.txt"}},
      {"-b*.txt *.txt", {"A.txt", "a.txt", "b.txt", "b1.txt"}},
      {"*.*", {"A.txt", "a.txt", "b.txt", "b1.txt", "c.doc"}},
      {"*.DOC", {"c.doc"}},
  };
  showDrive0();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.patterns);
    App().trees[0].optionBits = kDisplayLong | kDisplayPartial;
    App().trees[0].wildcards = r.patterns;
    list().Refill();
    EXPECT_EQ(rowNames(), r.shown);
  }
}

TEST_F(FileList, RemoteRowsKeepEqualNamesInTheirOrder) {
  startWithDrives(1);
  App().trees[0].current = 1;  // as if a host were current
  TreeListing& listing = App().trees[0].listing;
  listing.fileNames = {"b", "\xc3\xa9", "B", "a", "b"};
  listing.fileSizes = {"1", "2", "3", "4", "5"};
  listing.fileDates = {"d1", "d2", "d3", "d4", "d5"};
  listing.fileAttributes = {"-", "-", "-", "-", "-"};
  list().Refill();
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"B", "a", "b", "b", "\xc3\xa9"}));
  EXPECT_EQ(list().rows().at(2).size, "1");
  EXPECT_EQ(list().rows().at(3).size, "5");
  EXPECT_EQ(list().InsertFile({"ab", "", "9", "d", "-", false, 0}), 2);
  EXPECT_EQ(listing.fileNames.back(), "ab");
}

TEST_F(FileList, SortedFillMatchesOneByOneInsertion) {
  // Names that share their first eight bytes, differ only later, carry
  // bytes above 0x7f and NULs, and repeat.
  std::mt19937 random(7);
  const std::string stems[] = {
      "prefix12", "prefix1", "PREFIX12", std::string("pre\0fix12", 9), "\xc3\xa9t\xc3\xa9", ""};
  std::vector<FileRow> rows;
  for (int i = 0; i < 2000; ++i) {
    std::string name = stems[random() % std::size(stems)];
    for (int n = static_cast<int>(random() % 3); n > 0; --n)
      name += static_cast<char>("ab\x00\xff"[random() % 4]);
    rows.push_back({name, "", std::to_string(i), "", "", false, 0});
  }
  // The order of inserting each row after the last row that is not greater.
  std::vector<FileRow> expected;
  for (const FileRow& r : rows) {
    auto at = std::upper_bound(expected.begin(), expected.end(), r,
                               [](const FileRow& a, const FileRow& b) { return a.name < b.name; });
    expected.insert(at, r);
  }
  FileRows sorted;
  sorted.fill(rows);
  ASSERT_EQ(sorted.count(), static_cast<int>(expected.size()));
  for (int i = 0; i < sorted.count(); ++i) {
    ASSERT_EQ(sorted.at(i).name, expected[static_cast<std::size_t>(i)].name) << i;
    ASSERT_EQ(sorted.at(i).size, expected[static_cast<std::size_t>(i)].size) << i;
  }
}

TEST_F(FileList, ClickMarkingAndShiftRanges) {
  disk.write("drive0/c.txt", "cccc");
  disk.write("drive0/d.txt", "");
  showDrive0();  // A.txt a.txt b.txt c.txt d.txt
  auto selected = [&] {
    std::vector<int> out;
    for (int r = 0; r < list().rows().count(); ++r)
      if (list().rows().at(r).selected) out.push_back(r);
    return out;
  };
  list().ClickMark(1, false);
  list().SelectionChanged();
  list().ClickMark(3, true);
  list().SelectionChanged();
  EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list().anchor(), 3);
  // A second click on a selected row deselects it.
  list().ClickMark(2, false);
  EXPECT_EQ(list().rows().at(2).mark, 2);
  list().SelectionChanged();
  EXPECT_EQ(selected(), (std::vector<int>{1, 3}));
  EXPECT_EQ(list().rows().at(2).mark, 0);
  // Shift upward from the anchor.
  list().ClickMark(0, true);
  list().SelectionChanged();
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(doc->selection(0).items, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(frame.statistics.back(), "4  file(s) (10  Bytes)");
  // Busy: clicks are ignored.
  App().busy = 1;
  EXPECT_FALSE(list().ClickMark(4, false));
  App().busy = 0;
  EXPECT_FALSE(list().rows().at(4).selected);
}

TEST_F(FileList, StatisticsAndSelectionCommands) {
  std::filesystem::remove(disk.path() / "drive0/A.txt");
  std::filesystem::remove(disk.path() / "drive0/a.txt");
  std::filesystem::remove(disk.path() / "drive0/b.txt");
  disk.write("drive0/x100", std::string(100, 'x'));
  disk.write("drive0/y250", std::string(250, 'y'));
  disk.write("drive0/z0", "");
  showDrive0();
  EXPECT_EQ(list().StatisticsText(), "No files selected");
  list().ClickMark(0, false);
  list().ClickMark(1, false);
  list().SelectionChanged();
  EXPECT_EQ(frame.statistics.back(), "2  file(s) (350  Bytes)");

  // Invert works on the upper list (it has a selection).
  App().activeTree = 1;
  InvertSelectionCommand(*doc);
  EXPECT_EQ(doc->selection(0).names, (std::vector<std::string>{"z0"}));
  EXPECT_EQ(list().rows().at(0).mark, 0);
  EXPECT_EQ(list().rows().at(2).mark, 1);
  SelectAllCommand(*doc);
  EXPECT_EQ(frame.statistics.back(), "3  file(s) (350  Bytes)");
  // Deselect All works on the active tree's list: the lower one here.
  DeselectAllCommand(*doc);
  EXPECT_EQ(doc->selection(0).count(), 3u);
  App().activeTree = 0;
  DeselectAllCommand(*doc);
  EXPECT_TRUE(doc->selection(0).empty());
  EXPECT_EQ(frame.statistics.back(), "No files selected");
}

TEST_F(FileList, SelectedRowWithoutAnEntryFailsTheRebuild) {
  showDrive0();
  list().ClickMark(0, false);
  for (std::string& name : App().trees[0].listing.fileNames)
    if (name == list().rows().at(0).name) name = "changed";
  EXPECT_FALSE(list().RebuildSelection());
}

TEST_F(FileList, NavigatingOneTreeDoesNotRefillTheOtherList) {
  mkdirs("drive0/sub");
  startWithDrives(2);
  doc->tree(1).SelectItem(0);
  ASSERT_EQ(rowNames(1).size(), 3u);
  disk.write("drive0/new.txt", "");
  tree(0).SelectItem(0);
  EXPECT_EQ(rowNames(0).size(), 4u);
  EXPECT_EQ(rowNames(1).size(), 3u);
  EXPECT_FALSE(doc->requests().half[1].skipRefill);
}

TEST_F(FileList, HundredThousandLocalFiles) {
  const std::filesystem::path big = disk.path() / "drive0/big";
  std::filesystem::create_directories(big);
  for (int i = 0; i < 100000; ++i) {
    const std::string name = "f" + std::to_string(99999 - i);
    FILE* f = std::fopen((big / name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  showDrive0();
  select("big");
  ASSERT_EQ(list().rows().count(), 100000);
  for (int r = 1; r < list().rows().count(); ++r)
    ASSERT_LT(list().rows().at(r - 1).name, list().rows().at(r).name);
  SelectAllCommand(*doc);
  EXPECT_EQ(doc->selection(0).count(), 100000u);
}

}  // namespace
}  // namespace trelvo::test
