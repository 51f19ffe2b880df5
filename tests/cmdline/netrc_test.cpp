// ~/.netrc: a table of files, each looked up for one host from a real file
// with the mode given.
#include "cmdline/netrc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"

namespace trelvo {
namespace {

// One row of the table: `text` is written to .netrc and `mode` is set on it before `host` is
// looked up. A non-empty `problem` means the lookup must fail with a message containing that text
// and give no entry; such rows fill the field columns with empty strings that are never checked.
struct NetrcCase {
  const char* name;
  const char* text;
  const char* host;
  mode_t mode;
  // Expected: the entry's fields ("-" when absent), or a problem text part.
  const char* login;
  const char* password;
  const char* account;
  const char* problem = "";
};

// Turns an absent field into "-" so that absent and empty can be told apart: QuotedTokens expects
// an account of "" (present but empty), while most rows expect "-".
std::string Shown(const std::optional<std::string>& value) { return value ? *value : "-"; }

class NetrcFiles : public ::testing::TestWithParam<NetrcCase> {};

// The lookup runs as the current uid, which owns the file just written, so the owner check passes
// and only the text and the mode decide the outcome.
TEST_P(NetrcFiles, LookUp) {
  const NetrcCase& c = GetParam();
  test::TempDir home;
  std::string path = home.write(".netrc", c.text).string();
  // chmod sets the mode exactly, whatever the umask left on the new file, because 0644 versus 0600
  // decides between refusal and use.
  ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
  NetrcLookup found = LookUpNetrc(path, c.host, ::getuid());
  if (*c.problem) {
    EXPECT_NE(found.problem.find(c.problem), std::string::npos) << found.problem;
    EXPECT_FALSE(found.entry);
    return;
  }
  EXPECT_EQ(found.problem, "");
  // A login and a password both of "-" is how a row says that no entry may be found at all, as in
  // UnmatchedHost.
  if (std::string(c.login) == "-" && std::string(c.password) == "-") {
    EXPECT_FALSE(found.entry);
    return;
  }
  ASSERT_TRUE(found.entry);
  EXPECT_EQ(Shown(found.entry->login), c.login);
  EXPECT_EQ(Shown(found.entry->password), c.password);
  EXPECT_EQ(Shown(found.entry->account), c.account);
}

// DefaultEndsTheSearch shows that a default line stops the search even when a matching machine
// follows it. MacdefSkipped shows that the lines after macdef, up to the blank line, are ignored.
// WorldReadableWithoutPasswordUsed shows that 0644 is refused only when the file holds a password.
INSTANTIATE_TEST_SUITE_P(
    Table, NetrcFiles,
    ::testing::Values(
        NetrcCase{"OneLine", "machine ftp.example.org login alice password pw account dept\n",
                  "ftp.example.org", 0600, "alice", "pw", "dept"},
        NetrcCase{"SpreadOverLinesAndCase",
                  "machine FTP.Example.ORG\n\tlogin alice\n\tpassword pw\n", "ftp.example.org",
                  0600, "alice", "pw", "-"},
        NetrcCase{"MachineBeforeDefault",
                  "machine a login alice password one\n"
                  "machine b login bob password two\n"
                  "default login anonymous password guest@\n",
                  "b", 0600, "bob", "two", "-"},
        NetrcCase{"DefaultForAnyOtherHost",
                  "machine a login alice password one\ndefault login anonymous password guest@\n",
                  "elsewhere", 0600, "anonymous", "guest@", "-"},
        NetrcCase{"DefaultEndsTheSearch",
                  "default login anonymous\nmachine a login alice password one\n", "a", 0600,
                  "anonymous", "-", "-"},
        NetrcCase{"UnmatchedHost", "machine a login alice password one\n", "b", 0600, "-", "-",
                  "-"},
        NetrcCase{"QuotedTokens",
                  "machine a login \"al ice\" password \"p\\\"w \\\\ \\t#x\" account \"\"\n", "a",
                  0600, "al ice", "p\"w \\ \t#x", ""},
        NetrcCase{"Comments",
                  "# my hosts\n  # indented comment login mallory\nmachine a login alice "
                  "password p#w\n",
                  "a", 0600, "alice", "p#w", "-"},
        NetrcCase{"MacdefSkipped",
                  "machine a login alice\nmacdef init\nlogin mallory\npassword evil\n\n"
                  "password pw\n",
                  "a", 0600, "alice", "pw", "-"},
        NetrcCase{"CrLfLines", "machine a\r\nlogin alice\r\npassword pw\r\n", "a", 0600, "alice",
                  "pw", "-"},
        NetrcCase{"WorldReadableRefused", "machine a login alice password pw\n", "a", 0644, "", "",
                  "", "others may read or write it"},
        NetrcCase{"GroupWritableRefused", "machine a login alice password pw\n", "a", 0620, "", "",
                  "", "others may read or write it"},
        NetrcCase{"WorldReadableWithoutPasswordUsed", "machine a login alice\n", "a", 0644, "alice",
                  "-", "-"},
        NetrcCase{"UnclosedQuote", "machine a login \"alice\n", "a", 0600, "", "", "",
                  "a quoted word is not closed (line 1)"},
        NetrcCase{"ValueMissing", "machine a login alice password", "a", 0600, "", "", "",
                  "\"password\" has no value"},
        NetrcCase{"LoginBeforeMachine", "login alice\nmachine a\n", "a", 0600, "", "", "",
                  "\"login\" before any machine (line 1)"}),
    [](const ::testing::TestParamInfo<NetrcCase>& info) { return std::string(info.param.name); });

// A .netrc that does not exist gives neither an entry nor a problem.
TEST(Netrc, MissingFileIsNoProblem) {
  test::TempDir home;
  NetrcLookup found = LookUpNetrc((home.path() / ".netrc").string(), "a", ::getuid());
  EXPECT_FALSE(found.entry);
  EXPECT_EQ(found.problem, "");
}

// Passing getuid() + 1 as the expected owner makes the file look as if it belongs to someone else,
// without needing root.
TEST(Netrc, FileOfAnotherOwnerRefused) {
  test::TempDir home;
  std::string path = home.write(".netrc", "machine a login alice password pw\n").string();
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  NetrcLookup found = LookUpNetrc(path, "a", ::getuid() + 1);
  EXPECT_FALSE(found.entry);
  EXPECT_NE(found.problem.find("not owned by you"), std::string::npos) << found.problem;
}

}  // namespace
}  // namespace trelvo
