/*
 * Checks how the listing store files entries. Folders go into byte-ordered parallel arrays of
 * names and link flags, files into four arrays kept in server order, and a lookup sink captures
 * entries instead of filling the listing. Each test stores through StoreFolder, StoreFile or
 * ListLine on a ListingRun built over a sink, then reads the tree listing back through the
 * fixture's Listing accessor. While a FolderBatch lives, new folders may wait in pendingFolders;
 * after its scope ends they are in folderNames, in the order one-by-one insertion would give.
 */
#include <algorithm>
#include <random>

#include "listing_fixture.h"

namespace trelvo::test {
namespace {

using Strings = std::vector<std::string>;

// Builds a DirEntry from the given fields, with zero size and empty date and attributes by
// default, so File("x") is a bare file entry.
DirEntry File(std::string name, std::uint64_t size = 0, std::string date = "",
              std::string attributes = "") {
  DirEntry e;
  e.name = std::move(name);
  e.size = size;
  e.date = std::move(date);
  e.attributes = std::move(attributes);
  return e;
}

using StoreTest = ListingTest;

// Comparison is by byte: 'B' (0x42) is below 'a' (0x61), and the UTF-8 name starts with 0xC3, so
// it lands after "c". Each link flag moves with its name, true stored as "Y" and false as "N".
TEST_F(StoreTest, FoldersAreKeptInByteOrderWithTheirLinkFlags) {
  StoreFolder(run, "b", false);
  StoreFolder(run, "a", true);
  StoreFolder(run, "c", false);
  StoreFolder(run, "B", true);                   // upper case sorts before lower case
  StoreFolder(run, "\xC3\xA9t\xC3\xA9", false);  // bytes above 0x7F sort last
  EXPECT_EQ(Listing().folderNames, (Strings{"B", "a", "b", "c", "\xC3\xA9t\xC3\xA9"}));
  EXPECT_EQ(Listing().folderLinks, (Strings{"Y", "Y", "N", "N", "N"}));
}

// An equal name is inserted after those already stored, so the three "x" folders keep their
// arrival order, which their flags N, Y, N show.
TEST_F(StoreTest, AnEqualFolderNameGoesAfterTheExistingOne) {
  StoreFolder(run, "x", false);
  StoreFolder(run, "x", true);
  StoreFolder(run, "a", false);
  StoreFolder(run, "x", false);
  EXPECT_EQ(Listing().folderNames, (Strings{"a", "x", "x", "x"}));
  EXPECT_EQ(Listing().folderLinks, (Strings{"N", "N", "Y", "N"}));
}

// Folders named ".", ".." or "" are dropped, and so are files named "." or "..". The single "" in
// fileNames shows that an empty file name is still stored.
TEST_F(StoreTest, DotNamesAndEmptyFolderNamesAreNeverStored) {
  StoreFolder(run, ".", false);
  StoreFolder(run, "..", false);
  StoreFolder(run, "", false);
  StoreFile(run, File("."));
  StoreFile(run, File(".."));
  StoreFile(run, File(""));  // an empty file name is kept
  EXPECT_TRUE(Listing().folderNames.empty());
  EXPECT_EQ(Listing().fileNames, (Strings{""}));
}

// Files are not sorted: z.txt stays ahead of a.txt. The size is stored as decimal text, and
// 5000000000 shows that values past 32 bits survive.
TEST_F(StoreTest, FilesKeepServerOrderInFourParallelArrays) {
  StoreFile(run, File("z.txt", 5000000000, "Jan  5 10:30", "-rw-r--r--"));
  StoreFile(run, File("a.txt", 0, "", ""));
  const TreeListing& l = Listing();
  EXPECT_EQ(l.fileNames, (Strings{"z.txt", "a.txt"}));
  EXPECT_EQ(l.fileSizes, (Strings{"5000000000", "0"}));
  EXPECT_EQ(l.fileDates, (Strings{"Jan  5 10:30", ""}));
  EXPECT_EQ(l.fileAttributes, (Strings{"-rw-r--r--", ""}));
}

// A run stores into the tree its sink was built on, so a run over trees[1] leaves tree 0's listing
// empty.
TEST_F(StoreTest, TheStoreFillsTheListingOfTheRunsTree) {
  TreeListingSink tree1(App().trees[1]);
  ListingRun run1(HOST_UNIX, tree1);
  StoreFolder(run1, "d", false);
  StoreFile(run1, File("f"));
  EXPECT_TRUE(Listing(0).folderNames.empty());
  EXPECT_EQ(Listing(1).folderNames, (Strings{"d"}));
  EXPECT_EQ(Listing(1).fileNames, (Strings{"f"}));
}

// Past either limit the listing takes nothing more, keeps what it has, and
// the run stops its listing once; later lines are not parsed.
TEST_F(StoreTest, ATreeListingStopsAtItsLimits) {
  // A listing line without its name. Each pass appends a five-byte name, and for a name starting
  // with 'd' the leading '-' is swapped for 'd', so that entry becomes a folder.
  const std::string kLine = "-rw-r--r--   1 smith  users       12 Jan  5 10:30 ";
  struct Row {
    const char* name;
    ListingLimits limits;
    std::size_t kept;
  } rows[] = {
      {"entries", {3, 1 << 20}, 3},
      // Each entry counts its name (5), date (12), attributes (10) and ten
      // bytes for its size: 37 bytes.
      {"bytes", {100, 2 * 37 + 36}, 2},
      {"neither", {100, 1 << 20}, 5},
  };
  // The byte row keeps two entries: each entry uses 37 bytes, two use 74, and a third would reach
  // 111, which is past the limit of 2*37+36 = 110.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from an empty tree 0 listing and a fresh sink, so counts from the row before
    // don't carry over.
    Listing().clear();
    TreeListingSink sink(App().trees[0], row.limits);
    ListingRun limited(HOST_UNIX, sink);
    int stops = 0;
    // stopListing only counts its calls, which lets the test check that a limited run asks to stop
    // exactly once, however many lines follow.
    limited.stopListing = [&stops] { ++stops; };
    for (const char* name : {"f1.tx", "f2.tx", "f3.tx", "d4.tx", "f5.tx"}) {
      std::string line = name[0] == 'd' ? "d" + kLine.substr(1) + name : kLine + name;
      ListLine(&limited, line.data(), static_cast<int>(line.size()));
    }
    // Files and folders count together against the entry limit. With a limit of 3, f1, f2 and f3
    // fill it, and neither d4 nor f5 is taken.
    EXPECT_EQ(Listing().fileNames.size() + Listing().folderNames.size(), row.kept);
    EXPECT_EQ(sink.full(), row.kept < 5);
    EXPECT_EQ(stops, row.kept < 5 ? 1 : 0);
  }
}

// A lookup sink built with nullptr is in kCaptureEvery mode. Each stored entry overwrites the
// captured one, so after three files it holds "three", and the tree listing stays empty.
TEST_F(StoreTest, CaptureModeOneKeepsTheLastEntry) {
  EntryLookupSink lookup(nullptr);
  ListingRun run(HOST_UNIX, lookup);
  StoreFile(run, File("one", 1, "d1", "a1"));
  StoreFile(run, File("two", 2, "d2", "a2"));
  StoreFile(run, File("three", 3, "d3", "a3"));
  const CapturedEntry& c = lookup.captured();
  EXPECT_EQ(c.name, "three");
  EXPECT_EQ(c.date, "d3");
  EXPECT_EQ(c.attributes, "a3");
  EXPECT_EQ(c.size, 3u);
  // A folder replaces only the name.
  StoreFolder(run, "sub", false);
  // Date and size still come from "three", so a folder leaves those fields as the last file set
  // them.
  EXPECT_EQ(c.name, "sub");
  EXPECT_EQ(c.date, "d3");
  EXPECT_EQ(c.size, 3u);
  EXPECT_EQ(lookup.captureMode(), kCaptureEvery);
  EXPECT_TRUE(lookup.found());
  EXPECT_TRUE(Listing().fileNames.empty());
  EXPECT_TRUE(Listing().folderNames.empty());
}

// With a sought name the sink starts in kCaptureSought and compares names byte by byte. It moves
// to kCaptureFound on the first match, whether file or folder, and ignores every later entry.
TEST_F(StoreTest, CaptureModeTwoTakesOnlyTheSoughtEntryOnce) {
  EntryLookupSink lookup("Notes.txt");
  ListingRun run(HOST_UNIX, lookup);
  EXPECT_EQ(lookup.captureMode(), kCaptureSought);
  StoreFile(run, File("notes.txt", 1));  // byte comparison: case counts
  StoreFolder(run, "Notes.txt", false);  // a folder of that name is found as well
  EXPECT_EQ(lookup.captureMode(), kCaptureFound);
  EXPECT_TRUE(lookup.found());
  EXPECT_EQ(lookup.captured().name, "Notes.txt");
  // The match was a folder, which sets only the name, so the date keeps its preset single blank.
  EXPECT_EQ(lookup.captured().date, " ");
  StoreFile(run, File("Notes.txt", 9, "later", "x"));  // found: the rest is ignored
  // The size is still the preset 0, because the later "Notes.txt" file came after the find and was
  // ignored.
  EXPECT_EQ(lookup.captured().size, 0u);
  EXPECT_TRUE(Listing().fileNames.empty());
}

// When no entry matches, the mode stays kCaptureSought and every captured field keeps its preset:
// a single blank for each text field and 0 for the size.
TEST_F(StoreTest, CaptureModeTwoWithoutTheNameKeepsThePresets) {
  EntryLookupSink lookup("missing");
  ListingRun run(HOST_UNIX, lookup);
  StoreFile(run, File("a", 1, "d", "x"));
  StoreFolder(run, "b", false);
  EXPECT_EQ(lookup.captureMode(), kCaptureSought);
  EXPECT_FALSE(lookup.found());
  EXPECT_EQ(lookup.captured().name, " ");
  EXPECT_EQ(lookup.captured().date, " ");
  EXPECT_EQ(lookup.captured().attributes, " ");
  EXPECT_EQ(lookup.captured().size, 0u);
}

// A batch must give exactly the order of inserting one by one: a reference
// insertion (scan from the end, insert after the first name not greater)
// against random names with many duplicates, some stored before the batch.
TEST_F(StoreTest, ABatchGivesTheOrderOfOneByOneInsertion) {
  // The fixed seed makes the names, and so any failure, the same on every run.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> letter(0, 5);
  auto randomName = [&] {
    std::string s(1 + letter(random) % 3, 'a');
    // Names are one to three characters from an alphabet with upper and lower case, a byte above
    // 0x7F and a dot. Duplicates are therefore common, and "." or ".." come up and must be
    // dropped.
    for (char& c : s) c = static_cast<char>("aAb\x80z."[letter(random)]);
    return s;
  };
  Strings refNames, refLinks;
  // The reference scans back from the end past every name that compares greater and inserts there,
  // which puts an equal name after the existing ones.
  auto reference = [&](const std::string& name, bool link) {
    std::size_t at = refNames.size();
    while (at > 0 && std::string_view(refNames[at - 1]) > std::string_view(name)) --at;
    refNames.insert(refNames.begin() + static_cast<std::ptrdiff_t>(at), name);
    refLinks.insert(refLinks.begin() + static_cast<std::ptrdiff_t>(at), link ? "Y" : "N");
  };
  auto store = [&](bool link) {
    std::string name = randomName();
    StoreFolder(run, name, link);
    // The reference skips the dot names just as the store does. A generated name is never empty,
    // so no other check is needed.
    if (name != "." && name != "..") reference(name, link);
  };
  // Forty folders are stored before the batch, so the merge must interleave held names with names
  // already in the arrays.
  for (int i = 0; i < 40; ++i) store(i % 3 == 0);
  {
    FolderBatch batch(Listing());
    for (int i = 0; i < 400; ++i) store(i % 2 == 0);
    // While the batch lives, each new folder is either in folderNames already or held in
    // pendingFolders, so the two sizes add up to the reference size.
    EXPECT_EQ(Listing().folderNames.size(), refNames.size() - Listing().pendingFolders.size());
  }
  // Once the batch's scope has ended, names and flags must match the one-by-one order exactly, and
  // nothing may still be pending.
  EXPECT_EQ(Listing().folderNames, refNames);
  EXPECT_EQ(Listing().folderLinks, refLinks);
  EXPECT_TRUE(Listing().pendingFolders.empty());
}

// Clearing the listing during a batch also drops the folders the batch holds, so only the folder
// stored after clear() remains once the batch ends.
TEST_F(StoreTest, ClearingTheListingDuringABatchDropsTheHeldFolders) {
  {
    FolderBatch batch(Listing());
    StoreFolder(run, "gone", false);
    Listing().clear();
    StoreFolder(run, "kept", false);
  }
  EXPECT_EQ(Listing().folderNames, (Strings{"kept"}));
}

}  // namespace
}  // namespace trelvo::test
