// A server whose listing never ends, against the tree's listing: the
// listing stops at its limits, keeps what came first, says so, and the
// process's memory stays bounded. The real engine and a scripted pyftpdlib
// server on loopback.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>

#include "model/host_types.h"
#include "model/sections.h"
#include "engine/vossik_engine.h"
#include "listing_fixture.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace trelvo::test {
namespace {

// The process's peak resident memory so far, in bytes.
long long PeakMemory() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return -1;
  return static_cast<long long>(usage.ru_maxrss) * 1024;
}

TEST(EndlessListing, TheTreeListingStopsAtItsLimitsInBoundedMemory) {
  TempDir root;
  // The server gives up after 60 s: without limits the test ends then, with
  // a listing far past them.
  ServerProcess server(
      FtpServerCommand({"--root", root.str(), "--user", "u:p", "--handler",
                        "hostile_handlers.py:EndlessListingHandler", "--option", "seconds=60"}));
  ASSERT_TRUE(server.ok());
  ResetAppState(2);
  VossikEngine engine;
  ScriptedPrompts prompts;
  ProgramSeams seams;
  seams.engine = &engine;
  seams.prompts = &prompts;
  InstallSeams(std::move(seams));
  const FtpHandle h = engine.ftp_open(0, "127.0.0.1", server.port());
  ASSERT_TRUE(IsValidHandle(h));
  ASSERT_EQ(engine.ftp_login(h, "u", "p"), 0);
  ASSERT_EQ(BeginRemoteSection(0), 2);
  TreeSection& s = App().trees[0].sections[2];
  s.displayName = "endless";
  s.connected = 1;
  s.sessionHandle = h;
  s.hostType = HOST_UNIX;
  CommitRemoteSection(0);

  const ListingLimits limits{100'000, std::size_t{64} << 20};
  const long long before = PeakMemory();
  EXPECT_EQ(ListCurrentFolder(limits), 0);
  const long long grown = PeakMemory() - before;

  // 100,000 entries take some 50 MB here (sanitizer red zones included).
  EXPECT_LT(grown, 160ll << 20) << grown;
  const TreeListing& listing = App().trees[0].listing;
  ASSERT_EQ(listing.fileNames.size(), limits.entries);
  EXPECT_EQ(listing.fileNames.front(), "file000000001.txt");
  EXPECT_EQ(listing.fileNames.back(), "file000100000.txt");
  EXPECT_EQ(prompts.texts(), std::vector<std::string>{ListingCutShortText(limits, "endless")});
  // The session goes on after the listing was stopped.
  EXPECT_TRUE(App().trees[0].sections[2].connected);
  char reply[512] = {};
  EXPECT_EQ(engine.ftp_quote(h, "PWD", reply, sizeof reply), 0);
  EXPECT_EQ(std::string(reply).substr(0, 4), "257 ");

  engine.ftp_close(h);
  InstallSeams({});
  ResetAppState();
}

}  // namespace
}  // namespace trelvo::test
