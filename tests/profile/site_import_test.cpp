// Sites imported from a site manager file into the saved connections: every
// field read back from the profile file and its TLS side file, connections
// opened from the Connect dialog, name clashes, and files that are not site
// manager files.
#include "profile/site_import.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "model/host_types.h"
#include "profile/profile_dialogs.h"
#include "profile/profile_tls.h"
#include "profile_test_env.h"

namespace trelvo::test {
namespace {

// Nested folders, every kind of protocol, names with quotes, slashes, UTF-8
// and entities, an encoded and a plain password.
constexpr const char* kSiteManager = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<FileZilla3 version="3.66.4" platform="*nix">
  <Servers>
    <Folder expanded="1">Work
      <Folder>Web
        <Server>
          <Host>ftp.example.org</Host>
          <Port>2121</Port>
          <Protocol>4</Protocol>
          <Type>1</Type>
          <User>alice</User>
          <Pass encoding="base64">czNjcmV0IHfDtnJk</Pass>
          <Logontype>1</Logontype>
          <Name>Site 1</Name>
          <RemoteDir>1 0 4 home 3 web</RemoteDir>
        </Server>
      </Folder>
      <Server>
        <Host>secure.example.org</Host>
        <Protocol>3</Protocol>
        <User>bob</User>
        <Logontype>4</Logontype>
        <Account>dept 7</Account>
        <Name>Quote "q" &amp; 'a' / slash &lt;x&gt;</Name>
      </Server>
    </Folder>
    <Server>
      <Host>caf&#xE9;.example.org</Host>
      <Port>21</Port>
      <Protocol>0</Protocol>
      <Type>6</Type>
      <User>carol</User>
      <Pass>pl ain</Pass>
      <Logontype>1</Logontype>
      <Name>Café ☕</Name>
      <RemoteDir>1 0 6 my dir 5 héllo</RemoteDir>
    </Server>
    <Server>
      <Host>plain.example.org</Host>
      <Protocol>6</Protocol>
      <Type>3</Type>
      <User>anonymous</User>
      <Pass>guest@</Pass>
      <Logontype>0</Logontype>
      <Name>Anon</Name>
      <RemoteDir>3 2 C: 3 pub</RemoteDir>
    </Server>
    <Server>
      <Host>shell.example.org</Host>
      <Port>22</Port>
      <Protocol>1</Protocol>
      <Name>Secure shell</Name>
    </Server>
    <Server>
      <Host>web.example.org</Host>
      <Protocol>5</Protocol>
      <Name>Web site</Name>
    </Server>
    <Server>
      <Host>high.example.org</Host>
      <Port>40000</Port>
      <Protocol>4</Protocol>
      <Name>High port</Name>
    </Server>
    <Server>
      <Host>old.example.org</Host>
      <Protocol>0</Protocol>
      <User>dave</User>
      <Pass encoding="crypt">0123456789abcdef</Pass>
      <Logontype>1</Logontype>
      Old style
    </Server>
  </Servers>
</FileZilla3>
)";

// Fixture helpers on top of ProfileTest: siteFile puts text into the test directory and returns
// the path for ImportSites, and stored reads one saved connection back from the profile file by
// its name.
class SiteImportTest : public ProfileTest {
 protected:
  // Every call writes the same file name, so each call replaces the text of the one before; the
  // error cases below write their text twice and import it twice.
  std::string siteFile(const std::string& text) {
    return dir.write("sitemanager.xml", text).string();
  }
  // A FindProfile result below 2 is reported with the name, but EXPECT_GE does not stop the test,
  // so DecodeProfile still runs on whatever FindProfile left in r and the field checks after it
  // fail as well.
  Profile stored(const std::string& name) {
    ProfileFile file(path(), ProfileFile::Mode::Read);
    Record r;
    EXPECT_GE(FindProfile(file, name, r), 2) << name;
    return DecodeProfile(r);
  }
};

// Of the eight Server elements, five are imported and three are skipped. Folder names are joined
// with '/' in front of the site name, and entities in Name are resolved. The last server has no
// Name element, so its trailing text "Old style" becomes its name.
TEST_F(SiteImportTest, EveryFieldReachesTheSavedConnection) {
  SiteImportSummary summary = ImportSites(siteFile(kSiteManager));
  ASSERT_EQ(summary.error, "");
  // Names come in document order, each with its enclosing Folder names in front, outermost first:
  // "Work", then "Web", then "Site 1".
  const std::vector<std::string> names = {"Work/Web/Site 1", "Work/Quote \"q\" & 'a' / slash <x>",
                                          "Café ☕", "Anon", "Old style"};
  EXPECT_EQ(summary.imported, names);
  // Skips are also in document order; skipped[1] is "Web site", and only its reason is checked.
  ASSERT_EQ(summary.skipped.size(), 3u);
  EXPECT_EQ(summary.skipped[0].name, "Secure shell");
  EXPECT_EQ(summary.skipped[0].reason, "SFTP is not FTP");
  EXPECT_EQ(summary.skipped[1].reason, "HTTPS is not FTP");
  EXPECT_EQ(summary.skipped[2].name, "High port");
  EXPECT_EQ(summary.skipped[2].reason, "port 40000 is outside 1 to 30000");
  // Notes do not stop an import. Anon keeps everything but its folder, and Old style keeps
  // everything but the crypt-encoded password, which is why its row below has an empty password
  // and 'N'.
  EXPECT_EQ(summary.notes, (std::vector<std::string>{
                               "Anon: remote folder not kept (a path of server type 3)",
                               "Old style: password not kept (protected by a master password)"}));

  // One row per imported site, holding what stored() and StoredTlsMode read back; savePassword is
  // 'Y' only in the rows where a password survived the import.
  struct Expected {
    const char* name;
    const char* host;
    int port;
    TlsMode mode;
    const char* hostType;
    const char* login;
    const char* password;
    char savePassword;
    const char* account;
    const char* folder;
  };
  // Ports that are missing from the file become 990 for the implicit-TLS row and 21 for the
  // others. Anon's Logontype 0 leaves login and password empty even though its Server has a User
  // and a Pass. The RemoteDir segments carry their lengths in characters: "5 héllo" yields héllo
  // although é takes two bytes in UTF-8.
  for (const Expected& e : {
           Expected{"Work/Web/Site 1", "ftp.example.org", 2121, TlsMode::kExplicit, "UNIX", "alice",
                    "s3cret wörd", 'Y', "", "/home/web"},
           Expected{"Work/Quote \"q\" & 'a' / slash <x>", "secure.example.org", 990,
                    TlsMode::kImplicit, "Autodetect", "bob", "", 'N', "dept 7", ""},
           Expected{"Café ☕", "café.example.org", 21, TlsMode::kExplicitIfOffered, "IBM_VM",
                    "carol", "pl ain", 'Y', "", "/my dir/héllo"},
           Expected{"Anon", "plain.example.org", 21, TlsMode::kPlain, "WINDOWS_NT", "", "", 'N', "",
                    ""},
           Expected{"Old style", "old.example.org", 21, TlsMode::kExplicitIfOffered, "Autodetect",
                    "dave", "", 'N', "", ""},
       }) {
    SCOPED_TRACE(e.name);
    Profile p = stored(e.name);
    EXPECT_EQ(p.host, e.host);
    EXPECT_EQ(p.port, e.port);
    // The TLS mode is kept in the TLS side file, not in the decoded Profile, so it is looked up by
    // the connection name.
    EXPECT_EQ(StoredTlsMode(e.name), e.mode);
    EXPECT_EQ(p.hostType, e.hostType);
    EXPECT_EQ(p.login, e.login);
    EXPECT_EQ(p.password, e.password);
    EXPECT_EQ(p.savePassword, e.savePassword);
    EXPECT_EQ(p.account, e.account);
    EXPECT_EQ(p.folder, e.folder);
    // No imported row turns the firewall on, whatever else the site carries.
    EXPECT_EQ(p.firewallMode, kFirewallNotUsed);
  }
}

// createFile starts the profile file with one connection, "My Connection", which is why six names
// are listed after five sites are imported.
TEST_F(SiteImportTest, ImportedConnectionOpensFromTheConnectDialog) {
  createFile();
  ConnectDialog dlg;
  InitConnectDialog(dlg);
  std::vector<std::string> added;
  dlg.onProfileAdded = [&added](const std::string& name) { added.push_back(name); };
  // The dialog learns of each imported site through onProfileAdded, once per site, and the whole
  // import ends in exactly one message box.
  ImportSitesFromFile(dlg, siteFile(kSiteManager));
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].icon, Icon::Information);
  // 36 characters cover exactly the heading "Imported 5 sites:" with its newline (18) and the
  // first indented name with its newline (18), so only the start of the summary is fixed here.
  EXPECT_EQ(prompts.messages[0].text.substr(0, 36), "Imported 5 sites:\n  Work/Web/Site 1\n");
  EXPECT_EQ(added.size(), 5u);
  // The list stays sorted, letter case ignored.
  EXPECT_EQ(dlg.connectionNames,
            (std::vector<std::string>{"Anon", "Café ☕", "My Connection", "Old style",
                                      "Work/Quote \"q\" & 'a' / slash <x>", "Work/Web/Site 1"}));
  // Cleared so that the final check proves that opening the connection raises no message of its
  // own.
  prompts.messages.clear();

  // ShowProfile fills the dialog fields from the saved connection, and ConnectDialogOk builds the
  // parameters from those fields; the host type "UNIX" stored by the import comes back as
  // HOST_UNIX.
  dlg.connectionName = "Work/Web/Site 1";
  ShowProfile(dlg, "Work/Web/Site 1");
  ConnectParameters p;
  ASSERT_TRUE(ConnectDialogOk(dlg, p));
  EXPECT_EQ(p.hostName, "ftp.example.org");
  EXPECT_EQ(p.port, 2121);
  EXPECT_EQ(p.tlsMode, TlsMode::kExplicit);
  EXPECT_EQ(p.hostType, HOST_UNIX);
  EXPECT_EQ(p.login, "alice");
  EXPECT_EQ(p.password, "s3cret wörd");
  EXPECT_EQ(p.folder, "/home/web");
  EXPECT_TRUE(prompts.messages.empty());
}

// A "Dup" saved beforehand forces both imported "Dup" sites to take suffixes, and a 70-character
// name shows the length cap. The second import continues the count at (4) and (5). The long name
// now clashes with its own 63-character cut, so it is cut to 59 characters and " (2)" is added: 59
// + 4 = 63, and the cap still holds with the suffix.
TEST_F(SiteImportTest, TakenNamesGetASuffix) {
  createFile();
  const std::string longName(70, 'n');
  const std::string file = siteFile(
      "<FileZilla3><Servers>"
      "<Server><Host>a</Host><Name>Dup</Name></Server>"
      "<Server><Host>b</Host><Name>Dup</Name></Server>"
      "<Server><Host>c</Host><Name>" +
      longName +
      "</Name></Server>"
      "</Servers></FileZilla3>");
  ConnectDialog dlg;
  InitConnectDialog(dlg);
  dlg.connectionName = "Dup";
  dlg.hostName = "mine";
  // This is the connection that the imports must leave alone, with host "mine".
  ASSERT_TRUE(SaveProfile(dlg));

  EXPECT_EQ(ImportSites(file).imported,
            (std::vector<std::string>{"Dup (2)", "Dup (3)", longName.substr(0, 63)}));
  EXPECT_EQ(ImportSites(file).imported,
            (std::vector<std::string>{"Dup (4)", "Dup (5)", longName.substr(0, 59) + " (2)"}));
  // The existing connection is not overwritten, and "Dup (3)" belongs to the second Dup server,
  // host b.
  EXPECT_EQ(stored("Dup").host, "mine");
  EXPECT_EQ(stored("Dup (3)").host, "b");
}

TEST_F(SiteImportTest, LongPasswordIsNotCut) {
  createFile();
  // 30 characters: one more than a saved password keeps.
  SiteImportSummary summary = ImportSites(
      siteFile("<FileZilla3><Servers><Server><Host>a</Host><Name>Long</Name><User>u</User>"
               "<Pass>123456789012345678901234567890</Pass><Logontype>1</Logontype>"
               "</Server></Servers></FileZilla3>"));
  // The site itself is still imported; only the password is dropped with a note, so savePassword
  // falls to 'N'.
  EXPECT_EQ(summary.notes,
            std::vector<std::string>{"Long: password not kept (longer than 29 characters)"});
  EXPECT_EQ(stored("Long").password, "");
  EXPECT_EQ(stored("Long").savePassword, 'N');
}

// Each bad file must give the parser's message with its line, import nothing, leave the dialog
// list unchanged and show one Stop message. bytes() is taken once before all the cases, so the
// profile file must also come out byte for byte unchanged.
TEST_F(SiteImportTest, NotASiteManagerFileImportsNothing) {
  createFile();
  const std::string before = bytes();
  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case& c : {
           Case{"<FileZilla3><Servers>\n<Server><Host>a</Host>\n</Servers></FileZilla3>",
                "Not a site manager file: Opening and ending tag mismatch. at line 3"},
           Case{"<FileZilla3>\n<Servers><Server><Host>a</Host></Server>\n",
                "Not a site manager file: Premature end of document. at line 3"},
           Case{"<?xml version=\"1.0\"?>\n<Settings><Servers/></Settings>",
                "Not a site manager file: the first element is Settings, not FileZilla3 at "
                "line 2"},
           Case{"<FileZilla3>\n<Settings/>\n</FileZilla3>\n",
                "Not a site manager file: no Servers element at line 4"},
           Case{"", "Not a site manager file: Premature end of document. at line 1"},
       }) {
    SCOPED_TRACE(c.text);
    SiteImportSummary summary = ImportSites(siteFile(c.text));
    EXPECT_EQ(summary.error, c.error);
    ConnectDialog dlg;
    InitConnectDialog(dlg);
    // The list and the message count are taken fresh for each case, so each import is judged on
    // its own message.
    const auto names = dlg.connectionNames;
    prompts.messages.clear();
    ImportSitesFromFile(dlg, siteFile(c.text));
    EXPECT_EQ(dlg.connectionNames, names);
    ASSERT_EQ(prompts.messages.size(), 1u);
    // The message is the error followed by the summary of an empty import, which is the same text
    // FormatSiteImportSummary gives for no sites.
    EXPECT_EQ(prompts.messages[0].text, std::string(c.error) + "\nImported 0 sites.\n");
    EXPECT_EQ(prompts.messages[0].icon, Icon::Stop);
    EXPECT_TRUE(summary.imported.empty());
    EXPECT_TRUE(summary.skipped.empty());
  }
  EXPECT_EQ(bytes(), before);
  // Only the "Cannot read" part of the error for an absent file is fixed here.
  EXPECT_NE(ImportSites((dir.path() / "missing.xml").string()).error.find("Cannot read"),
            std::string::npos);
}

// Sections without entries are left out, each entry is indented by two spaces, and a count of 1
// takes "site" while other counts take "sites".
TEST(SiteImportSummaryText, ListsWhatHappened) {
  SiteImportSummary s;
  s.imported = {"A", "Work/B"};
  s.skipped = {{"C", "SFTP is not FTP"}};
  s.notes = {"A: remote folder not kept (not understood)"};
  EXPECT_EQ(FormatSiteImportSummary(s),
            "Imported 2 sites:\n  A\n  Work/B\nSkipped 1 site:\n  C: SFTP is not FTP\n"
            "Notes:\n  A: remote folder not kept (not understood)\n");
  // With nothing imported, the heading ends in a period instead of a colon and no list follows.
  EXPECT_EQ(FormatSiteImportSummary({}), "Imported 0 sites.\n");
}

}  // namespace
}  // namespace trelvo::test
