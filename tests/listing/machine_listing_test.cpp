// MLSD and MLST: a table of real lines, lines that must not be taken, and
// real servers listed with MLSD and with LIST, which must give the same
// tree and list.
#include "listing/machine_listing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "model/sections.h"
#include "engine/vossik_engine.h"
#include "listing_fixture.h"
#include "parser_harness.h"
#include "support/seams.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace trelvo::test {
namespace {

using Strings = std::vector<std::string>;

// Sets TZ for the life of one object and then restores the value it found, or removes TZ if there
// was none. It calls tzset each time, so the C library's local-time conversion sees the change at
// once.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    // was_ stays empty when TZ was unset, and the destructor uses that to choose unsetenv over
    // restoring a value.
    if (const char* was = std::getenv("TZ")) was_ = was;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (was_)
      setenv("TZ", was_->c_str(), 1);
    else
      unsetenv("TZ");
    // Runs tzset again after restoring, so later tests in the same process convert times with the
    // machine's zone again.
    tzset();
  }

 private:
  std::optional<std::string> was_;
};

// The zero-offset zone makes every local time in mlsd.lines read the same whatever zone the
// machine is set to.
TEST(MachineLines, ReadAsTheTableSays) {
  ScopedTimeZone utc("UTC0");
  ExpectLineCases(ParseMachineLine, "mlsd.lines");
}

TEST(MachineLines, LinesNotWrittenExactlyAreNotTaken) {
  // Each line breaks the MLSD form in one way, as its trailing text says. The last two carry facts
  // but no name: one has no blank after the semicolon, the other has a blank with nothing after
  // it.
  const char* lines[] = {
      "-rw-r--r--   1 smith  users    12345 Jan  5 10:30 notes.txt",  // a LIST line
      "total 12",
      "type=file;size=3 no closing semicolon",
      "type=file;size=33.5k; a size with a unit",
      "type=file;modify=2024010510300; a short time",
      "type=file;modify=20241305103000; month 13",
      "type=file;UNIX.mode=0o8; not octal",
      "type=file;=x; a fact without a name",
      "type=file;size;x; a fact without a value",
      "type=socket; an unknown type",
      "type=file;",
      "type=file; ",
  };
  // Streaming the line into the failure message names exactly which input was wrongly taken.
  for (const char* line : lines)
    EXPECT_EQ(ReadMachineLine(line).kind, MachineEntry::Kind::kUnreadable) << line;
}

TEST(MachineLines, ShowModifyTimesInLocalTime) {
  // Central European time with its summer rule puts January at +1 and July at +2. So 10:30 UTC
  // shows as 11:30 and 12:30. The second case also shows that fractional seconds are accepted and
  // do not reach the shown minute.
  ScopedTimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(ReadMachineLine("modify=20240105103000; a").entry.date, "2024-01-05 11:30");
  EXPECT_EQ(ReadMachineLine("modify=20240705103000.5; a").entry.date, "2024-07-05 12:30");
}

// What a tree's listing shows, all of it.
struct Shown {
  // The five lists of a tree's listing. List sorts files, sizes and attributes each on its own, so
  // those three are compared as sets of values, while folders keep their stored order.
  Strings folders, links, files, sizes, attributes;
  bool operator==(const Shown&) const = default;
};

// Writes each list on its own line, with every entry ended by '|', so a failed comparison prints
// the whole listing.
std::ostream& operator<<(std::ostream& out, const Shown& s) {
  for (const auto* list : {&s.folders, &s.links, &s.files, &s.sizes, &s.attributes}) {
    for (const std::string& e : *list) out << e << "|";
    out << "\n";
  }
  return out;
}

// Trace callback with the signature ftp_set_trace takes. It appends each chunk of protocol text to
// the std::string given as context and returns 0. Sent() later counts commands in that text.
int TraceInto(void* context, const char* text, int length) {
  static_cast<std::string*>(context)->append(text, static_cast<std::size_t>(length));
  return 0;
}

// A connected host in the upper tree, current, on a real server through the
// real engine.
class MachineListingServers : public ListingTest {
 protected:
  // Serves a root holding three files and two empty folders, one of which has a blank in its name.
  void SetUp() override {
    ListingTest::SetUp();
    UseEngine(vossik_);
    // Servers that drop privileges must read the files.
    std::filesystem::permissions(root_.path(), std::filesystem::perms(0755));
    for (const auto& [name, content] : kFiles) root_.write(name, content);
    std::filesystem::create_directory(root_.path() / "sub dir");
    std::filesystem::create_directory(root_.path() / "docs");
    // The modes are set after everything is written, so every entry ends up 0755 or 0644 whatever
    // the umask gave it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path()))
      chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
  }

  // Opens and logs in to the server, then fills section 2 of tree 0 as a connected Unix host
  // between BeginRemoteSection and CommitRemoteSection. It returns false at the first failed step,
  // so the caller's ASSERT stops the test.
  bool Connect(const ServerProcess& server, const char* user, const char* password) {
    // Starts from fresh state, so a second Connect in one test does not see the section left by
    // the previous server.
    ResetAppState(2);
    trace_.clear();
    h_ = vossik_.ftp_open(0, "127.0.0.1", server.port());
    if (!IsValidHandle(h_) || vossik_.ftp_login(h_, user, password) != 0) return false;
    // Tracing starts only after login, so Sent counts the listing and look-up commands alone.
    vossik_.ftp_set_trace(h_, TraceInto, &trace_);
    // The section must come back as index 2, because the fields below are written to sections[2].
    if (BeginRemoteSection(0) != 2) return false;
    TreeSection& s = App().trees[0].sections[2];
    s.displayName = "server";
    s.connected = 1;
    s.sessionHandle = h_;
    s.hostType = HOST_UNIX;
    CommitRemoteSection(0);
    return true;
  }

  // Allows or forbids MLSD for the session, lists the current folder and copies what tree 0 then
  // shows.
  Shown List(bool mlsd) {
    SetMachineListingAllowed(h_, mlsd);
    EXPECT_EQ(ListCurrentFolder(), 0) << trace_;
    const TreeListing& l = Listing();
    Shown s{l.folderNames, l.folderLinks, l.fileNames, l.fileSizes, l.fileAttributes};
    // Servers list in their own order.
    auto order = [](Strings& v) { std::sort(v.begin(), v.end()); };
    order(s.files);
    order(s.sizes);
    order(s.attributes);
    return s;
  }

  // Counts every place the command text occurs in the trace. Each search restarts one byte after
  // the last hit, so the count is of substrings anywhere in the exchange.
  std::size_t Sent(const std::string& command) const {
    std::size_t n = 0;
    for (std::size_t at = trace_.find(command); at != std::string::npos;
         at = trace_.find(command, at + 1))
      ++n;
    return n;
  }

  // Lists both ways: the same contents, and MLSD was used when offered.
  void ExpectTheSameEitherWay(bool offered) {
    // The session's features must report MLST exactly when this server is expected to offer it.
    EXPECT_EQ(vossik_.ftp_features(h_).mlst, offered);
    const Shown byMlsd = List(true);
    // With MLSD allowed, exactly one MLSD is sent when the server offers it, and none when it does
    // not.
    EXPECT_EQ(Sent("MLSD"), offered ? 1u : 0u) << trace_;
    const Shown byList = List(false);
    EXPECT_EQ(byMlsd, byList);
    EXPECT_EQ(byList.folders, (Strings{"docs", "sub dir"}));
    EXPECT_EQ(byList.files, (Strings{"a; b.txt", "big.bin", "plain"}));
    // Sizes are sorted as strings, so "100000" comes before "2" and "3".
    EXPECT_EQ(byList.sizes, (Strings{"100000", "2", "3"}));

    // The overwrite question's look-up of a name with a blank.
    SetMachineListingAllowed(h_, true);
    // Looks up a pattern that has '?' where the blank is, together with the real name. When MLST
    // is offered, the real name is sent once in an MLST command, and the entry comes back with its
    // 3-byte size.
    const EntryLookup found = LookUpEntry(h_, HOST_UNIX, "a;?b.txt", "a; b.txt", "/");
    EXPECT_TRUE(found.found) << trace_;
    EXPECT_EQ(found.entry.name, "a; b.txt");
    EXPECT_EQ(found.entry.size, 3u);
    EXPECT_EQ(Sent("MLST a; b.txt"), offered ? 1u : 0u) << trace_;
    EXPECT_FALSE(LookUpEntry(h_, HOST_UNIX, "none.txt", nullptr, "/").found);
  }

  // The three file sizes are 3, 2 and 100000 bytes. The first name contains a semicolon and a
  // blank, the characters that separate facts from the name in an MLSD line.
  static inline const std::pair<const char*, std::string> kFiles[] = {
      {"a; b.txt", "abc"}, {"plain", "xy"}, {"big.bin", std::string(100000, 'z')}};
  TempDir root_;
  VossikEngine vossik_;
  FtpHandle h_ = 0;
  std::string trace_;
};

TEST_F(MachineListingServers, Pyftpdlib) {
  ServerProcess server(FtpServerCommand({"--root", root_.str(), "--user", "alice:secret"}));
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(Connect(server, "alice", "secret"));
  ExpectTheSameEitherWay(true);
}

TEST_F(MachineListingServers, PureFtpd) {
  // Skips rather than fails when the test runs without root or the server binary is absent.
  if (geteuid() != 0) GTEST_SKIP() << "pure-ftpd needs root";
  if (access("/usr/sbin/pure-ftpd", X_OK) != 0 &&
      access("/opt/trelvo-test/pure-ftpd/usr/sbin/pure-ftpd", X_OK) != 0)
    GTEST_SKIP() << "pure-ftpd is not installed (scripts/install-deps.sh unpacks it)";
  ServerProcess server(
      {"bash", std::string(TRELVO_TEST_SERVERS_DIR) + "/pure-ftpd.sh", "--root", root_.str()});
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(Connect(server, "alice", "secret"));
  ExpectTheSameEitherWay(true);
}

TEST_F(MachineListingServers, VsftpdOffersNoMlsd) {
  if (geteuid() != 0) GTEST_SKIP() << "vsftpd needs root";
  if (access("/usr/sbin/vsftpd", X_OK) != 0) GTEST_SKIP() << "vsftpd is not installed";
  // vsftpd's anonymous root belongs to root; the files stay readable.
  ServerProcess server(
      {"bash", std::string(TRELVO_TEST_SERVERS_DIR) + "/vsftpd.sh", "--root", root_.str()});
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(Connect(server, "anonymous", ""));
  // Removes any upload folder from the root, because the expected folders are only docs and sub
  // dir.
  std::filesystem::remove(root_.path() / "upload");
  ExpectTheSameEitherWay(false);
}

// MLSD offered but refused, or answered with lines that are no MLSD lines:
// the listing comes from LIST, and the session keeps to LIST.
TEST_F(MachineListingServers, FallsBackToListAndRemembersIt) {
  // Runs the same checks once against each of the two handlers from mlsd_handlers.py.
  for (const char* handler : {"LsMlsdHandler", "RefusedMlsdHandler"}) {
    SCOPED_TRACE(handler);
    ServerProcess server(
        FtpServerCommand({"--root", root_.str(), "--user", "alice:secret", "--handler",
                          std::string("mlsd_handlers.py:") + handler}));
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(Connect(server, "alice", "secret"));
    EXPECT_TRUE(vossik_.ftp_features(h_).mlst);
    SetMachineListingAllowed(h_, true);
    // The first round tries MLSD and falls back; the second goes straight to LIST. That gives one
    // MLSD and two LIST commands in total.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(ListCurrentFolder(), 0);
      Strings files = Listing().fileNames;
      std::sort(files.begin(), files.end());
      EXPECT_EQ(files, (Strings{"a; b.txt", "big.bin", "plain"})) << trace_;
      EXPECT_EQ(Listing().folderNames, (Strings{"docs", "sub dir"}));
    }
    EXPECT_EQ(Sent("MLSD"), 1u) << trace_;
    EXPECT_EQ(Sent("LIST"), 2u) << trace_;
    EXPECT_FALSE(UsesMachineListing(h_));
  }
}

}  // namespace
}  // namespace trelvo::test
