// The View Options values and their effect on one half of the explorer: a
// remote upper list and a local lower list, each changed on its own.
#include "explorer/view_options.h"

#include <filesystem>

#include "explorer/connection_commands.h"
#include "explorer_fixture.h"
#include "support/scripted_engine.h"

namespace trelvo::test {
namespace {

std::string FileLine(const std::string& name) {
  return "-rw-r--r--   1 smith  users  10 Jan 01 00:00 " + name;
}

TEST(ViewOptionValuesTest, ModeBitsFormatRuleAndSettings) {
  ResetSettings();
  const struct {
    int mode;
    bool longFormat, partial;
  } rows[] = {{5, false, false}, {6, true, false}, {9, false, true}, {10, true, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mode);
    Settings().displayMode[1] = r.mode;
    const ViewOptionValues v = ViewOptionsOf(1, true);
    EXPECT_EQ(v.longFormat, r.longFormat);
    EXPECT_EQ(v.partial, r.partial);
    EXPECT_EQ(DisplayMode(v), r.mode);
    EXPECT_EQ(ColumnHeadersEnabled(v), r.longFormat);
    EXPECT_EQ(WildcardsEnabled(v), r.partial);
  }
  EXPECT_EQ(ViewOptionsOf(0, false).wildcards, "*.*");
  EXPECT_FALSE(ViewOptionsOf(0, false).columnHeaders);

  ViewOptionValues v;
  v.columnHeaders = false;
  ChooseFormat(v, true);  // Long on a page that was Short: headers on
  EXPECT_TRUE(v.longFormat);
  EXPECT_TRUE(v.columnHeaders);
  ChooseFormat(v, false);
  EXPECT_FALSE(v.columnHeaders);
}

class ViewOptions : public ExplorerFixture {
 protected:
  void SetUp() override {
    ExplorerFixture::SetUp();
    disk.write("drive0/Notes.TXT", "n");
    disk.write("drive0/b.txt", "b");
    disk.write("drive0/c.doc", "c");
    startWithDrives(2);
    UseEngine(engine);
    Settings().lowerCase = {true, true};
    // Upper tree: a host listing a.txt and b.doc.
    engine.script("ftp_open", 7);
    engine.scriptReply("ftp_pwd", "257 \"/\" is cwd.");
    engine.scriptListing({FileLine("a.txt"), FileLine("b.doc")});
    ConnectParameters p;
    p.hostName = "ftp.example";
    p.hostType = 1;
    p.login = "smith";
    p.password = "pw";
    dialogs.connect = p;
    App().activeTree = 0;
    ConnectCommand(*doc);
    // Lower tree: the local drive.
    tree(1).SelectItem(0);
  }
  ScriptedEngine engine;
};

TEST_F(ViewOptions, EachHalfTakesOnlyItsOwnValues) {
  ASSERT_EQ(rowNames(0), (std::vector<std::string>{"a.txt", "b.doc"}));
  ASSERT_EQ(rowNames(1), (std::vector<std::string>{"b.txt", "c.doc", "notes.txt"}));
  // Gone from the disk: a refill of the lower list would show it.
  std::filesystem::remove(disk.path() / "drive0/c.doc");
  const int listings = engine.count("ftp_list");

  // Upper: Long, Partial "*.txt". The host lists the folder again and its
  // lines pass the filter.
  ViewOptionValues upper = ViewOptionsOf(0, true);
  ChooseFormat(upper, true);
  upper.partial = true;
  upper.wildcards = "*.txt";
  engine.scriptListing({FileLine("a.txt"), FileLine("b.doc")});
  ViewOptionsEffect e = ApplyViewOptions(*doc, 0, upper, true);
  EXPECT_TRUE(e.formatChanged);
  EXPECT_FALSE(e.headersChanged);
  EXPECT_TRUE(e.refilled);
  EXPECT_FALSE(e.lowerCaseChanged);
  EXPECT_EQ(engine.count("ftp_list"), listings + 1);
  EXPECT_EQ(rowNames(0), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(rowNames(1), (std::vector<std::string>{"b.txt", "c.doc", "notes.txt"}));
  EXPECT_EQ(Settings().displayMode[0], 2 + 8);
  EXPECT_EQ(Settings().displayMode[1], 1 + 4);
  EXPECT_EQ(Settings().wildcards[0].view(), "*.txt");
  EXPECT_EQ(Settings().wildcards[1].view(), "*.*");
  EXPECT_EQ(App().trees[0].optionBits, 2 + 8);
  EXPECT_EQ(App().trees[0].wildcards.view(), "*.txt");

  // The same values again change nothing.
  e = ApplyViewOptions(*doc, 0, upper, true);
  EXPECT_FALSE(e.formatChanged || e.headersChanged || e.refilled || e.lowerCaseChanged);
  EXPECT_EQ(engine.count("ftp_list"), listings + 1);

  // Lower: local names keep their case now; headers off. The upper list is
  // not listed again.
  ViewOptionValues lower = ViewOptionsOf(1, true);
  lower.lowerCase = false;
  lower.columnHeaders = false;
  e = ApplyViewOptions(*doc, 1, lower, true);
  EXPECT_FALSE(e.formatChanged);
  EXPECT_TRUE(e.headersChanged);
  EXPECT_FALSE(e.refilled);
  EXPECT_TRUE(e.lowerCaseChanged);
  EXPECT_EQ(rowNames(1), (std::vector<std::string>{"Notes.TXT", "b.txt"}));
  EXPECT_EQ(rowNames(0), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(engine.count("ftp_list"), listings + 1);
  EXPECT_EQ(Settings().lowerCase, (std::array<bool, 2>{true, false}));
  EXPECT_FALSE(doc->requests().lowerCaseChanged);

  // Partial on the local list; a list longer than the matcher takes is cut.
  lower.partial = true;
  lower.wildcards = "*.TXT " + std::string(100, 'x');
  e = ApplyViewOptions(*doc, 1, lower, false);
  EXPECT_TRUE(e.refilled);
  EXPECT_EQ(Settings().wildcards[1].view().size(), kWildcardTextMax);
  EXPECT_EQ(rowNames(1), (std::vector<std::string>{"Notes.TXT", "b.txt"}));
  lower.wildcards = "*.* -N*.*";
  ApplyViewOptions(*doc, 1, lower, false);
  EXPECT_EQ(rowNames(1), std::vector<std::string>{"b.txt"});
}

}  // namespace
}  // namespace trelvo::test
