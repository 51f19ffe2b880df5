// The folder walk over canned listings: names a hostile server lists never
// become paths outside the target, links to folders and loops are not
// followed, and VMS folders and versions are read as a download reads them.
#include "transfer/folder_walk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "model/host_types.h"
#include "support/scripted_engine.h"
#include "support/temp_dir.h"
#include "transfer/folder_copy_run.h"

namespace trelvo::test {
namespace {

namespace fs = std::filesystem;

// A server of fixed folders: CWD enters a listed folder (or where an alias
// leads), PWD names it, LIST gives its lines and RETR a file's content.
class CannedServer : public ScriptedEngine {
 public:
  // Folder path mapped to the lines that LIST returns while that folder is current.
  std::map<std::string, std::vector<std::string>> folders;
  std::map<std::string, std::string> aliases;  // CWD argument (made absolute) -> folder
  std::map<std::string, std::string> files;    // folder joined with name -> content
  // When set, join concatenates folder and name with no separator, since a VMS folder spec ends in
  // "]": "DISK$USER:[SMITH]" joined with "FOO.TXT;10" gives "DISK$USER:[SMITH]FOO.TXT;10".
  bool vms = false;
  std::string cwd = "/";

  // Unix paths: "/" and "a" give "/a", and "/srv" and "a" give "/srv/a".
  std::string join(const std::string& folder, const std::string& name) const {
    if (vms) return folder + name;
    return folder == "/" ? "/" + name : folder + "/" + name;
  }
  // The base call records the command, but its result is ignored here. A "./" argument is resolved
  // against cwd before the alias lookup, and an unknown folder answers 550 with cwd unchanged.
  int ftp_chdir(FtpHandle h, const char* path) override {
    ScriptedEngine::ftp_chdir(h, path);
    std::string p = path;
    if (p.starts_with("./")) p = join(cwd, p.substr(2));
    if (auto a = aliases.find(p); a != aliases.end()) p = a->second;
    if (!folders.count(p)) return 550;
    cwd = p;
    return 0;
  }
  // snprintf truncates the reply to size, so a long folder name is cut rather than overflowing the
  // buffer.
  int ftp_pwd(FtpHandle, char* reply, int size) override {
    std::snprintf(reply, static_cast<std::size_t>(size), "257 \"%s\" is the current folder",
                  cwd.c_str());
    return 0;
  }
  // The path and mode arguments are ignored. operator[] makes an unknown folder list as empty, and
  // each line is passed NUL-terminated while the length excludes the NUL.
  int ftp_list(FtpHandle, const char*, int, FtpLineCallback cb, void* context) override {
    for (const std::string& line : folders[cwd]) {
      std::vector<char> buffer(line.begin(), line.end());
      buffer.push_back('\0');
      cb(context, buffer.data(), static_cast<int>(line.size()));
    }
    return 0;
  }
  // The base result comes first, so a scripted failure such as kConnectionLost ends the call
  // before any data. A name missing from files answers 550, and the sink always gets a final
  // zero-length call as the end mark, even for empty content.
  int ftp_get(FtpHandle h, const char* name, FtpSinkCallback sink, void* context) override {
    if (int r = ScriptedEngine::ftp_get(h, name, nullptr, nullptr); r != 0) return r;
    auto it = files.find(join(cwd, name));
    if (it == files.end()) return 550;
    std::string data = it->second;
    if (!data.empty()) sink(context, data.data(), static_cast<int>(data.size()));
    sink(context, data.data(), 0);
    return 0;
  }
};

// Builds an ls -l style line with a fixed size of 5 and the name last, so names holding spaces or
// " -> " reach the parser whole.
std::string Unix(char type, const std::string& name) {
  return std::string(1, type) + "rwxr-xr-x   1 owner    group          5 Jan 01  2024 " + name;
}

// Every path under `root`, relative to it.
std::set<std::string> PathsUnder(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out.insert(e.path().lexically_relative(root).string());
  return out;
}

// Each refusal becomes "folder|name" with its reason, kept in plan order.
std::vector<std::pair<std::string, Refusal>> Refused(const FolderCopyPlan& plan) {
  std::vector<std::pair<std::string, Refusal>> out;
  for (const RefusedEntry& r : plan.refused) out.emplace_back(r.folder + "|" + r.name, r.reason);
  return out;
}

TEST(FolderWalk, HostileNamesWriteNothingOutsideTheTarget) {
  CannedServer server;
  server.folders["/"] = {};
  server.folders["/srv"] = {
      Unix('-', "good.txt"),
      Unix('-', "../x"),
      Unix('-', "/abs"),
      Unix('-', "a/b"),
      Unix('d', "../evil"),
      Unix('d', ".."),
      Unix('l', "up -> .."),
      Unix('l', "flink -> good.txt"),
      Unix('-', "esc\x1b[2J.txt"),
      Unix('-', "rtl\xe2\x80\xaetxt.exe"),
      Unix('d', "sub"),
  };
  // Following "up" would lead back to the server's root, outside /srv.
  server.aliases["/srv/up"] = "/";
  server.folders["/srv/sub"] = {Unix('-', "inner.txt"), Unix('d', "loop"), Unix('d', "deep")};
  // This folder leads back to /srv, which the walk must refuse as a loop rather than enter again.
  server.aliases["/srv/sub/loop"] = "/srv";
  // A server whose folders never end.
  std::string deep = "/srv/sub/deep";
  // Builds /srv/sub/deep, /srv/sub/deep/deep and so on, eight levels, each listing one more
  // "deep".
  for (int i = 0; i < 8; ++i, deep += "/deep") server.folders[deep] = {Unix('d', "deep")};
  // Content is also given under the hostile names, so a walk that did fetch them would leave files
  // that PathsUnder reveals.
  for (const char* f :
       {"/srv/good.txt", "/srv/flink", "/srv/sub/inner.txt", "/srv/../x", "/srv//abs", "/srv/a/b"})
    server.files[f] = std::string("data of ") + f;

  TempDir parent;
  const std::string target = (parent.path() / "target").string();
  WalkOptions options;
  // Counting /srv as depth 0, /srv/sub/deep/deep is at depth 3, so its own "deep" entry is refused
  // as too deep.
  options.maxDepth = 3;
  const FolderCopyPlan plan = PlanRemoteFolderCopy(
      server, 1, FolderEnd::Remote("/srv", HOST_UNIX, '/'), FolderEnd::Local(target), options);
  EXPECT_EQ(plan.result, 0);
  const std::vector<std::pair<std::string, Refusal>> expected{
      {"/srv|../x", Refusal::kPathInName},
      {"/srv|/abs", Refusal::kPathInName},
      {"/srv|a/b", Refusal::kPathInName},
      {"/srv|../evil", Refusal::kPathInName},
      {"/srv|up", Refusal::kLinkToFolder},
      {"/srv|esc\x1b[2J.txt", Refusal::kControlCharacter},
      {"/srv|rtl\xe2\x80\xaetxt.exe", Refusal::kControlCharacter},
      {"/srv/sub|loop", Refusal::kLoop},
      {"/srv/sub/deep/deep|deep", Refusal::kTooDeep},
  };
  EXPECT_EQ(Refused(plan), expected);
  // The escape byte is shown as \x1B in the refusal text, so it can never act on a terminal.
  EXPECT_EQ(RefusedEntryText(plan.refused[5]),
            "Not copied: esc\\x1B[2J.txt in /srv: the name holds a control character");

  const CopyRunOutcome outcome = RunFolderCopyPlan(plan, {&server, 1, 0});
  EXPECT_TRUE(outcome.failures.empty());
  // Three files: good.txt, flink and sub/inner.txt.
  EXPECT_EQ(outcome.filesCopied, 3u);
  EXPECT_EQ(
      PathsUnder(parent.path()),
      (std::set<std::string>{"target", "target/good.txt", "target/flink", "target/sub",
                             "target/sub/inner.txt", "target/sub/deep", "target/sub/deep/deep"}));
  EXPECT_EQ(parent.read("target/flink"), "data of /srv/flink");
  // Files keep listing order: good.txt is first, so index 1 is flink.
  EXPECT_TRUE(plan.files[1].viaLink);
}

TEST(FolderWalk, VmsFoldersAndVersions) {
  CannedServer server;
  server.vms = true;
  const std::string top = "DISK$USER:[SMITH]";
  const std::string sub = "DISK$USER:[SMITH.SUB]";
  // Versions compare as numbers: ;10 is newer than ;2, although as text "10" sorts before "2".
  server.folders[top] = {
      "SUB.DIR;1      1  15-MAR-1996 10:23 [SMITH] (RWE,RWE,RE,E)",
      "FOO.TXT;2      2  15-MAR-1996 10:23 [SMITH] (RWED,RWED,RE,)",
      "FOO.TXT;10     2  16-MAR-1996 10:23 [SMITH] (RWED,RWED,RE,)",
      "BAR.DAT;1      1  15-MAR-1996 10:23 [SMITH] (RWED,RWED,RE,)",
  };
  server.folders[sub] = {"IN.TXT;4       1  15-MAR-1996 10:23 [SMITH] (RWED,RWED,RE,)"};
  // The CWD argument the walk sends to enter SUB, mapped here to the full folder spec.
  server.aliases["DISK$USER:[.SUB]"] = sub;
  server.files[top + "FOO.TXT;10"] = "newest";
  server.files[top + "BAR.DAT;1"] = "bar";
  server.files[sub + "IN.TXT;4"] = "in";

  TempDir local;
  const std::string target = (local.path() / "t").string();
  const FolderCopyPlan plan = PlanRemoteFolderCopy(
      server, 1, FolderEnd::Remote(top, HOST_VMS_MULTINET, '.'), FolderEnd::Local(target));
  ASSERT_EQ(plan.result, 0);
  ASSERT_EQ(plan.files.size(), 3u)
      << (plan.refused.empty() ? "" : RefusedEntryText(plan.refused.back()));
  struct Row {
    std::string folder, name, targetFolder, targetName;
  };
  // Target names drop the ";version", and SUB.DIR becomes the folder SUB.
  const Row rows[] = {{top, "FOO.TXT;10", target, "FOO.TXT"},
                      {top, "BAR.DAT;1", target, "BAR.DAT"},
                      {sub, "IN.TXT;4", target + "/SUB", "IN.TXT"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(plan.files[i].sourceFolder, rows[i].folder);
    EXPECT_EQ(plan.files[i].sourceName, rows[i].name);
    EXPECT_EQ(plan.files[i].targetFolder, rows[i].targetFolder);
    EXPECT_EQ(plan.files[i].targetName, rows[i].targetName);
    EXPECT_FALSE(plan.files[i].size);  // VMS lists blocks
  }
  EXPECT_EQ(
      Refused(plan),
      (std::vector<std::pair<std::string, Refusal>>{{top + "|FOO.TXT;2", Refusal::kOlderVersion}}));
  const CopyRunOutcome outcome = RunFolderCopyPlan(plan, {&server, 1, 0});
  EXPECT_TRUE(outcome.failures.empty());
  EXPECT_EQ(local.read("t/FOO.TXT"), "newest");
  EXPECT_EQ(local.read("t/SUB/IN.TXT"), "in");
}

// A file the server refuses is reported and the rest go on; a lost
// connection stops the run. No part file stays behind either way.
TEST(FolderWalk, FailedFilesLeaveNoPartFiles) {
  CannedServer server;
  server.folders["/srv"] = {Unix('-', "a.txt"), Unix('-', "refused.txt"), Unix('-', "c.txt"),
                            Unix('-', "d.txt")};
  for (const char* f : {"/srv/a.txt", "/srv/c.txt", "/srv/d.txt"}) server.files[f] = "x";
  // The four downloads get these results in order. The second is 0 so that the canned server
  // itself answers 550, since refused.txt has no content, and the fourth ends the run before d.txt
  // sends any data.
  server.script("ftp_get", 0);
  server.script("ftp_get", 0);  // refused.txt: not served (550)
  server.script("ftp_get", 0);
  server.script("ftp_get", kConnectionLost);
  TempDir local;
  const FolderCopyPlan plan = PlanRemoteFolderCopy(
      server, 1, FolderEnd::Remote("/srv", HOST_UNIX, '/'), FolderEnd::Local(local.str()));
  ASSERT_EQ(plan.files.size(), 4u);
  const CopyRunOutcome outcome = RunFolderCopyPlan(plan, {&server, 1, 0});
  // a.txt and c.txt are copied; d.txt is lost with the connection.
  EXPECT_EQ(outcome.filesCopied, 2u);
  EXPECT_TRUE(outcome.connectionLost);
  ASSERT_EQ(outcome.failures.size(), 2u);
  EXPECT_EQ(outcome.failures[0].item, local.str() + "/refused.txt");
  EXPECT_EQ(outcome.failures[0].reason, "the server answered 550");
  EXPECT_EQ(outcome.failures[1].reason, "the connection was lost");
  EXPECT_EQ(PathsUnder(local.path()), (std::set<std::string>{"a.txt", "c.txt"}));
}

TEST(FolderWalk, NamesAndPathsByTheTargetsRules) {
  struct Row {
    const char* name;
    char separator;
    std::optional<Refusal> refusal;
  };
  const Row rows[] = {
      {"plain name.txt", '/', std::nullopt},
      {"na\xc3\xafve caf\xc3\xa9", '/', std::nullopt},
      {"", '/', Refusal::kEmptyName},
      {".", '/', Refusal::kDotName},
      {"..", '/', Refusal::kDotName},
      {"a\\b", '\\', Refusal::kPathInName},
      {"a\\b", '/', std::nullopt},
      {"line\nbreak", '/', Refusal::kControlCharacter},
      {"c1\xc2\x9b", '/', Refusal::kControlCharacter},
  };
  for (const Row& row : rows)
    EXPECT_EQ(CheckCopiedName(row.name, row.separator), row.refusal) << VisibleName(row.name);
  // The length 5 keeps the embedded NUL, which a C string literal would end at.
  EXPECT_EQ(CheckCopiedName(std::string("nul\0x", 5)), Refusal::kControlCharacter);
  EXPECT_EQ(CheckCopiedName(std::string(300, 'x')), Refusal::kNameTooLong);

  const FolderEnd vms = FolderEnd::Remote("", HOST_VMS_UCX, '.');
  // On VMS, the name goes inside the brackets, and the root folder [000000] is replaced rather
  // than extended.
  EXPECT_EQ(JoinFolderPath(vms, "DISK:[A.B]", "C"), "DISK:[A.B.C]");
  EXPECT_EQ(JoinFolderPath(vms, "DISK:[000000]", "C"), "DISK:[C]");
  EXPECT_EQ(JoinFolderPath(FolderEnd::Remote("", HOST_WINDOWS_NT, '\\'), "C:\\ftp", "d"),
            "C:\\ftp\\d");
  EXPECT_EQ(JoinFolderPath(FolderEnd::Remote("", HOST_UNIX, '/'), "/", "d"), "/d");
  // A trailing separator is not doubled.
  EXPECT_EQ(JoinFolderPath(FolderEnd::Local(""), "/tmp/x/", "d"), "/tmp/x/d");
}

}  // namespace
}  // namespace trelvo::test
