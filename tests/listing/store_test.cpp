#include <algorithm>
#include <random>

#include "listing_fixture.h"

namespace trelvo::test {
namespace {

using Strings = std::vector<std::string>;

DirEntry File(std::string name, std::uint32_t size = 0, std::string date = "",
              std::string attributes = "") {
  DirEntry e;
  e.name = std::move(name);
  e.size = size;
  e.date = std::move(date);
  e.attributes = std::move(attributes);
  return e;
}

using StoreTest = ListingTest;

TEST_F(StoreTest, FoldersAreKeptInByteOrderWithTheirLinkFlags) {
  StoreFolder("b", false);
  StoreFolder("a", true);
  StoreFolder("c", false);
  StoreFolder("B", true);          // upper case sorts before lower case
  StoreFolder("\xC3\xA9t\xC3\xA9", false);  // bytes above 0x7F sort last
  EXPECT_EQ(Listing().folderNames, (Strings{"B", "a", "b", "c", "\xC3\xA9t\xC3\xA9"}));
  EXPECT_EQ(Listing().folderLinks, (Strings{"Y", "Y", "N", "N", "N"}));
}

TEST_F(StoreTest, AnEqualFolderNameGoesAfterTheExistingOne) {
  StoreFolder("x", false);
  StoreFolder("x", true);
  StoreFolder("a", false);
  StoreFolder("x", false);
  EXPECT_EQ(Listing().folderNames, (Strings{"a", "x", "x", "x"}));
  EXPECT_EQ(Listing().folderLinks, (Strings{"N", "N", "Y", "N"}));
}

TEST_F(StoreTest, DotNamesAndEmptyFolderNamesAreNeverStored) {
  StoreFolder(".", false);
  StoreFolder("..", false);
  StoreFolder("", false);
  StoreFile(File("."));
  StoreFile(File(".."));
  StoreFile(File(""));  // an empty file name is kept
  EXPECT_TRUE(Listing().folderNames.empty());
  EXPECT_EQ(Listing().fileNames, (Strings{""}));
}

TEST_F(StoreTest, FilesKeepServerOrderInFourParallelArrays) {
  StoreFile(File("z.txt", 4294967295u, "Jan  5 10:30", "-rw-r--r--"));
  StoreFile(File("a.txt", 0, "", ""));
  const TreeListing& l = Listing();
  EXPECT_EQ(l.fileNames, (Strings{"z.txt", "a.txt"}));
  EXPECT_EQ(l.fileSizes, (Strings{"4294967295", "0"}));
  EXPECT_EQ(l.fileDates, (Strings{"Jan  5 10:30", ""}));
  EXPECT_EQ(l.fileAttributes, (Strings{"-rw-r--r--", ""}));
}

TEST_F(StoreTest, TheStoreFillsTheListingOfTheSelectedTree) {
  App().listing.tree = 1;
  StoreFolder("d", false);
  StoreFile(File("f"));
  EXPECT_TRUE(Listing(0).folderNames.empty());
  EXPECT_EQ(Listing(1).folderNames, (Strings{"d"}));
  EXPECT_EQ(Listing(1).fileNames, (Strings{"f"}));
}

TEST_F(StoreTest, CaptureModeOneKeepsTheLastEntry) {
  App().listing.captureMode = 1;
  App().listing.captured = {" ", " ", " ", 0};
  StoreFile(File("one", 1, "d1", "a1"));
  StoreFile(File("two", 2, "d2", "a2"));
  StoreFile(File("three", 3, "d3", "a3"));
  const CapturedEntry& c = App().listing.captured;
  EXPECT_EQ(c.name, "three");
  EXPECT_EQ(c.date, "d3");
  EXPECT_EQ(c.attributes, "a3");
  EXPECT_EQ(c.size, 3u);
  // A folder replaces only the name.
  StoreFolder("sub", false);
  EXPECT_EQ(c.name, "sub");
  EXPECT_EQ(c.date, "d3");
  EXPECT_EQ(c.size, 3u);
  EXPECT_EQ(App().listing.captureMode, 1);
  EXPECT_TRUE(Listing().fileNames.empty());
  EXPECT_TRUE(Listing().folderNames.empty());
}

TEST_F(StoreTest, CaptureModeTwoTakesOnlyTheSoughtEntryOnce) {
  ListingControl& control = App().listing;
  control.captured = {" ", " ", " ", 0};
  control.captureMode = 2;
  control.soughtName = "Notes.txt";
  StoreFile(File("notes.txt", 1));  // byte comparison: case counts
  StoreFolder("Notes.txt", false);  // a folder of that name is found as well
  EXPECT_EQ(control.captureMode, 3);
  EXPECT_EQ(control.captured.name, "Notes.txt");
  EXPECT_EQ(control.captured.date, " ");
  StoreFile(File("Notes.txt", 9, "later", "x"));  // mode 3 ignores the rest
  EXPECT_EQ(control.captured.size, 0u);
  EXPECT_TRUE(Listing().fileNames.empty());
}

TEST_F(StoreTest, CaptureModeTwoWithoutTheNameKeepsThePresets) {
  ListingControl& control = App().listing;
  control.captured = {" ", " ", " ", 0};
  control.captureMode = 2;
  control.soughtName = "missing";
  StoreFile(File("a", 1, "d", "x"));
  StoreFolder("b", false);
  EXPECT_EQ(control.captureMode, 2);
  EXPECT_EQ(control.captured.name, " ");
  EXPECT_EQ(control.captured.date, " ");
  EXPECT_EQ(control.captured.attributes, " ");
  EXPECT_EQ(control.captured.size, 0u);
}

// A batch must give exactly the order of inserting one by one: a reference
// insertion (scan from the end, insert after the first name not greater)
// against random names with many duplicates, some stored before the batch.
TEST_F(StoreTest, ABatchGivesTheOrderOfOneByOneInsertion) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> letter(0, 5);
  auto randomName = [&] {
    std::string s(1 + letter(random) % 3, 'a');
    for (char& c : s) c = static_cast<char>("aAb\x80z."[letter(random)]);
    return s;
  };
  Strings refNames, refLinks;
  auto reference = [&](const std::string& name, bool link) {
    std::size_t at = refNames.size();
    while (at > 0 &&
           std::string_view(refNames[at - 1]) > std::string_view(name))
      --at;
    refNames.insert(refNames.begin() + static_cast<std::ptrdiff_t>(at), name);
    refLinks.insert(refLinks.begin() + static_cast<std::ptrdiff_t>(at), link ? "Y" : "N");
  };
  auto store = [&](bool link) {
    std::string name = randomName();
    StoreFolder(name, link);
    if (name != "." && name != "..") reference(name, link);
  };
  for (int i = 0; i < 40; ++i) store(i % 3 == 0);
  {
    FolderBatch batch(0);
    for (int i = 0; i < 400; ++i) store(i % 2 == 0);
    EXPECT_EQ(Listing().folderNames.size(), refNames.size() - Listing().pendingFolders.size());
  }
  EXPECT_EQ(Listing().folderNames, refNames);
  EXPECT_EQ(Listing().folderLinks, refLinks);
  EXPECT_TRUE(Listing().pendingFolders.empty());
}

TEST_F(StoreTest, ClearingTheListingDuringABatchDropsTheHeldFolders) {
  {
    FolderBatch batch(0);
    StoreFolder("gone", false);
    Listing().clear();
    StoreFolder("kept", false);
  }
  EXPECT_EQ(Listing().folderNames, (Strings{"kept"}));
}

}  // namespace
}  // namespace trelvo::test
