// Question texts, name rules and VMS path forms of the transfers.
#include <gtest/gtest.h>

#include "transfer/local_files.h"
#include "transfer/transfer_dialogs.h"
#include "transfer/transfer_texts.h"
#include "transfer/vms_paths.h"
#include "transfer_fixture.h"

namespace trelvo::test {
namespace {

using namespace trelvo::texts;

// The texts are compared with their exact spacing, double spaces included, so any change to a
// template shows up here.
TEST(TransferTextsTest, CopyConfirmations) {
  EXPECT_EQ(DownloadConfirmText("a.txt", "/pub/", "ftp.example", "/home/u/"),
            "a.txt (/pub/)  : Ok to get file  from server ftp.example To /home/u/?");
  EXPECT_EQ(UploadConfirmText("a.txt", "/home/u/", "ftp.example", "/pub"),
            "/home/u/a.txt: Ok to put file on server  ftp.example (/pub)?");
  EXPECT_EQ(LocalCopyConfirmText("a.txt", "/home/u/", "/tmp/"),
            "/home/u/a.txt : Ok to copy file  To /tmp/?");
}

// The cases cover the 12-hour wraps: hour 12 gives 12 PM, hour 0 gives 12 AM, and 13 gives 01 PM,
// each zero-padded.
TEST(TransferTextsTest, ModifiedTimesOnATwelveHourFace) {
  struct Case {
    int hour, minute;
    const char* text;
  };
  const Case cases[] = {{12, 30, "3/7/2026   12:30 PM"},
                        {0, 15, "3/7/2026   12:15 AM"},
                        {13, 5, "3/7/2026   01:05 PM"},
                        {23, 59, "3/7/2026   11:59 PM"}};
  for (const Case& c : cases) {
    std::tm t{};
    // tm_year counts from 1900, so 126 is 2026; tm_mon counts from zero, so 2 is March.
    t.tm_year = 126;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    EXPECT_EQ(ModifiedText(t), c.text);
  }
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 14;
  t.tm_hour = 9;
  // 5000000000 is above 2^32, so this checks that the size text is not cut to 32 bits.
  EXPECT_EQ(LocalOverwriteText("/home/u/A.TXT", 5000000000ull, t),
            "Ok to overwrite existing file : /home/u/A.TXT(5000000000 Bytes , last modified on "
            "12/14/2026   09:00 AM)?");
  // The remote form shows the server's time text as given, and has no comma after "Bytes".
  EXPECT_EQ(RemoteOverwriteText("a b.txt", 12, "Dec 14 09:00", "host1"),
            "Ok to overwrite existing file : a b.txt(12 Bytes  last modified on Dec 14 09:00) on "
            "server host1?");
}

// The name is taken from between the " : " and the "(" of the question; a question with no colon
// gives an empty name.
TEST(TransferTextsTest, ChangeNameShowsTheNameOfTheQuestion) {
  EXPECT_EQ(OverwriteCopyingText("Ok to overwrite existing file : /home/u/A.TXT(5 Bytes ...)?"),
            "/home/u/A.TXT");
  EXPECT_EQ(OverwriteCopyingText("no colon here"), "");
}

TEST(TransferTextsTest, VmsPathForms) {
  EXPECT_EQ(CutVmsVersion("FOO.TXT;3"), "FOO.TXT");
  // The version is cut at the last ';', so an earlier ';' stays in the name.
  EXPECT_EQ(CutVmsVersion("A;B;12"), "A;B");
  EXPECT_EQ(CutVmsVersion(";1"), ";1");  // a ";" in the first place stays
  EXPECT_EQ(CutVmsVersion("PLAIN"), "PLAIN");
  // The device part is kept and the bracket is emptied, giving the current folder's form.
  EXPECT_EQ(VmsCurrentDirPrefix("DISK:[USER.SUB]"), "DISK:[]");
  EXPECT_EQ(VmsSubfolderForm("DISK:[USER.SUB]", "NEW"), "DISK:[.NEW]");
  // The ";-1" version names the newest version of the file.
  EXPECT_EQ(VmsNewestVersionPath("DISK$USER:[PUB]", "UP.TXT"), "DISK$USER:[]UP.TXT;-1");
  EXPECT_EQ(VmsCurrentDirPrefix("[X]"), "[]");  // "[" in the first place is not found
}

TEST(LocalNameTest, OnlyPlainNamesBecomeLocalFiles) {
  struct Case {
    std::string name;
    bool plain;
  };
  const Case cases[] = {{"report.txt", true}, {"Mixed Case.TXT", true},
                        {"a:b", false},       {"../x", false},
                        {"/etc/x", false},    {"..", false},
                        {".", false},         {"", false},
                        {"a\nb", false},      {std::string("a\0b", 3), false},
                        {"a\\b", false},      {"q?", false},
                        {".hidden", true}};
  // The name is printed with a failing case to show which one failed.
  for (const Case& c : cases) EXPECT_EQ(IsPlainLocalName(c.name), c.plain) << c.name;
}

TEST(LocalNameTest, FreeSpaceKeepsAMarginOf1024Bytes) {
  // Free space must exceed the needed size plus 1024; exactly that much is not enough.
  EXPECT_FALSE(EnoughFreeSpace(5000 + 1024, 5000));
  EXPECT_TRUE(EnoughFreeSpace(5000 + 1025, 5000));
  EXPECT_FALSE(EnoughFreeSpace(0, 0));
  // Sizes of 5 GiB check the sum past 32 bits.
  EXPECT_TRUE(EnoughFreeSpace((5ull << 30) + 1025, 5ull << 30));
}

TEST(TransferDialogsTest, ChangeNameAndUnsafeNames) {
  ScriptedTransferPrompts p;
  // "&Change name", Cancel in the name dialog, the question again, then a name.
  p.overwrites = {OverwriteAnswer::ChangeName, OverwriteAnswer::ChangeName};
  p.nameChanges = {std::nullopt, std::string("NEW.TXT")};
  const std::string q = "Ok to overwrite existing file : /d/A.TXT(5 Bytes , last modified on x)?";
  // The first "Change name" gets Cancel in the name dialog, so the question is asked again. The
  // second gets NEW.TXT, which makes two questions and two name dialogs.
  OverwriteReply r = AskOverwrite(p, q);
  EXPECT_EQ(r.answer, OverwriteAnswer::ChangeName);
  EXPECT_EQ(r.newName, "NEW.TXT");
  EXPECT_EQ(p.overwriteTexts.size(), 2u);
  ASSERT_EQ(p.nameChangesShown.size(), 2u);
  // The first name dialog shows the name cut from the question as Copying, with an empty To.
  EXPECT_EQ(p.nameChangesShown[0], std::make_pair(std::string("/d/A.TXT"), std::string()));

  // A typed name that would leave the folder brings the dialog back.
  ScriptedTransferPrompts n;
  n.nameChanges = {std::string("../up"), std::string("up")};
  // "../up" is refused, and the dialog is shown again with that name as its To.
  EXPECT_EQ(AskLocalName(n, "../up", "../up"), "up");
  ASSERT_EQ(n.nameChangesShown.size(), 2u);
  EXPECT_EQ(n.nameChangesShown[1].second, "../up");
  n.nameChanges = {std::string("")};
  // An empty typed name, and then Cancel once the script is used up, yield no name.
  EXPECT_EQ(AskLocalName(n, "a:b", "a:b"), std::nullopt);
}

}  // namespace
}  // namespace trelvo::test
