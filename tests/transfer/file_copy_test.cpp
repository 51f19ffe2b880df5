// The single-file copy on a connection of its own: no tree, no program
// state, only the engine, a session and a progress sink. Downloads and
// uploads cut off by a server that is killed are resumed byte-exact; a
// partial copy of a file that changed on the server is not continued; the
// server's handling of offsets past 4 GiB is checked before a resume there;
// modification times travel both ways.
#include "transfer/file_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/vossik_engine.h"
#include "localfs/file_io.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace trelvo::test {
namespace {

namespace fs = std::filesystem;

std::string Pattern(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TestProgress : public CopyProgress {
 public:
  std::function<void(std::uint64_t)> onMoved;
  std::function<bool(std::uint64_t)> stop;
  std::uint64_t last = 0;
  void moved(std::uint64_t done, std::uint64_t) override {
    last = done;
    if (onMoved) onMoved(done);
  }
  bool stopNow() override { return stop && stop(last); }
};

// The real engine with a FEAT answer of the test's choosing, so that both
// ways of resuming an upload are taken whatever the server lists.
class FeaturesEngine : public VossikEngine {
 public:
  ServerFeatures features;
  ServerFeatures ftp_features(FtpHandle) const override { return features; }
};

constexpr std::int64_t kRemoteTime = 1765800000;  // 2025-12-15 12:00:00 UTC
constexpr std::int64_t kLocalTime = 1700000000;

class FileCopyTest : public ::testing::Test {
 protected:
  // A server over `remote`; `handler` as ftpserver.py's --handler.
  void startServer(const std::string& handler = "", std::vector<std::string> options = {}) {
    std::vector<std::string> args{"--root", remote.str(), "--user", "u:p"};
    if (!handler.empty()) {
      args.push_back("--handler");
      args.push_back(handler);
    }
    for (const auto& o : options) {
      args.push_back("--option");
      args.push_back(o);
    }
    if (h != 0) engine.ftp_close(h);
    server = std::make_unique<ServerProcess>(FtpServerCommand(args));
    ASSERT_TRUE(server->ok());
    engine.setConnectTimeout(std::chrono::seconds(3));
    engine.setReplyTimeout(std::chrono::seconds(3));
    engine.setDataTimeout(std::chrono::seconds(3));
    h = engine.ftp_open(0, "127.0.0.1", server->port());
    ASSERT_TRUE(IsValidHandle(h));
    ASSERT_EQ(engine.ftp_login(h, "u", "p"), 0);
  }
  void TearDown() override {
    if (h != 0) engine.ftp_close(h);
  }

  DownloadRequest request(const std::string& name, bool resume) {
    DownloadRequest r;
    r.remoteName = name;
    r.target = (local.path() / name).string();
    r.facts = AskRemoteFacts(engine, h, name, kTypeBinary);
    r.resume = resume;
    return r;
  }

  // A download of `name` that the killed server cuts off after a quarter
  // of a megabyte: its partial file stays, with data in it.
  std::uint64_t interruptedDownload(const std::string& name) {
    startServer("cli_handlers.py:SlowHandler");
    TestProgress progress;
    progress.onMoved = [&](std::uint64_t done) {
      if (done >= 256 * 1024) server->kill();
    };
    const CopyResult r = DownloadFile(engine, h, request(name, false), CopyOptions{}, progress);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.partialKept);
    EXPECT_FALSE(fs::exists(local.path() / name));
    const fs::path partial = PartialPath((local.path() / name).string());
    EXPECT_EQ(fs::status(partial).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    return fs::exists(partial) ? fs::file_size(partial) : 0;
  }

  TempDir remote;
  TempDir local;
  FeaturesEngine engine;
  std::unique_ptr<ServerProcess> server;
  FtpHandle h = 0;
};

TEST_F(FileCopyTest, AKilledDownloadResumesByteExactAndKeepsTheServersTime) {
  const std::string content = Pattern(4 << 20, 1);
  const std::string remotePath = remote.write("big.bin", content).string();
  ASSERT_TRUE(SetFileTime(remotePath, kRemoteTime));
  const std::uint64_t kept = interruptedDownload("big.bin");
  ASSERT_GT(kept, 0u);
  ASSERT_LT(kept, content.size());

  startServer();
  const DownloadRequest again = request("big.bin", true);
  EXPECT_EQ(ResumableBytes(again.target, again.facts), kept);
  TestProgress progress;
  const CopyResult r = DownloadFile(engine, h, again, CopyOptions{}, progress);
  ASSERT_TRUE(r.ok()) << r.engineResult;
  EXPECT_EQ(r.resumedAt, kept);
  EXPECT_EQ(r.moved, content.size() - kept);  // only the rest came
  EXPECT_EQ(progress.last, content.size());
  EXPECT_EQ(ReadFile(local.path() / "big.bin"), content);
  EXPECT_EQ(FileTime(again.target), kRemoteTime);
  EXPECT_FALSE(fs::exists(PartialPath(again.target)));
  EXPECT_FALSE(fs::exists(PartialInfoPath(again.target)));
}

// The server's file changed since the partial copy was made (its time, or
// its size): the copy starts again from the first byte, even when a resume
// is asked for.
TEST_F(FileCopyTest, AChangedRemoteFileIsNotResumedOnto) {
  struct Change {
    const char* what;
    std::size_t size;
    std::int64_t time;
  } changes[] = {{"time", 4 << 20, kRemoteTime + 60}, {"size", (4 << 20) + 1, kRemoteTime}};
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const std::string remotePath = remote.write("big.bin", Pattern(4 << 20, 2)).string();
    ASSERT_TRUE(SetFileTime(remotePath, kRemoteTime));
    ASSERT_GT(interruptedDownload("big.bin"), 0u);

    const std::string changed = Pattern(c.size, 3);
    remote.write("big.bin", changed);
    ASSERT_TRUE(SetFileTime(remotePath, c.time));
    startServer();
    const DownloadRequest again = request("big.bin", true);
    EXPECT_FALSE(ResumableBytes(again.target, again.facts).has_value());
    TestProgress progress;
    const CopyResult r = DownloadFile(engine, h, again, CopyOptions{}, progress);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.resumedAt, 0u);
    EXPECT_EQ(ReadFile(local.path() / "big.bin"), changed);
    fs::remove(local.path() / "big.bin");
  }
}

// An upload the killed server cut off is resumed from the size the server
// holds: with REST and STOR where it restarts stores (REST STREAM), else
// with APPE. The server's file then takes the local file's time (MFMT).
TEST_F(FileCopyTest, AKilledUploadResumesByteExactBothWays) {
  struct Way {
    const char* name;
    bool restStream;
    std::string expected;  // the command that carries the rest
  } ways[] = {{"REST and STOR", true, "STOR big.bin"}, {"APPE", false, "APPE big.bin"}};
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    const std::string content = Pattern(4 << 20, 4);
    const std::string localPath = local.write("big.bin", content).string();
    ASSERT_TRUE(SetFileTime(localPath, kLocalTime));
    engine.features = ServerFeatures{};
    engine.features.asked = true;
    engine.features.size = engine.features.mfmt = engine.features.mdtm = true;
    engine.features.restStream = w.restStream;

    startServer("cli_handlers.py:SlowHandler");
    // Killed once the server has written some of the file: watched from
    // beside, as the whole file may already wait in the socket buffers.
    std::atomic<bool> ended{false};
    std::thread watcher([&] {
      std::error_code ec;
      while (!ended) {
        if (fs::file_size(remote.path() / "big.bin", ec) >= 128 * 1024 && !ec) {
          server->kill();
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    TestProgress cut;
    const CopyResult first =
        UploadFile(engine, h, UploadRequest{localPath, "big.bin", 0}, CopyOptions{}, cut);
    ended = true;
    watcher.join();
    EXPECT_FALSE(first.ok());
    ASSERT_TRUE(fs::exists(remote.path() / "big.bin"));
    const std::uint64_t held = fs::file_size(remote.path() / "big.bin");
    ASSERT_GT(held, 0u);
    ASSERT_LT(held, content.size());

    const std::string log = (local.path() / "commands.log").string();
    fs::remove(log);
    startServer("cli_handlers.py:RecordingHandler", {"log=" + log});
    std::uint64_t size = 0;
    ASSERT_EQ(engine.ftp_set_type(h, kTypeBinary), 0);
    ASSERT_EQ(engine.ftp_size(h, "big.bin", size), 0);
    EXPECT_EQ(size, held);
    TestProgress progress;
    const CopyResult r =
        UploadFile(engine, h, UploadRequest{localPath, "big.bin", size}, CopyOptions{}, progress);
    ASSERT_TRUE(r.ok()) << r.engineResult;
    EXPECT_EQ(r.moved, content.size() - held);
    EXPECT_EQ(ReadFile(remote.path() / "big.bin"), content);
    EXPECT_EQ(FileTime((remote.path() / "big.bin").string()), kLocalTime);
    const std::string sent = ReadFile(log);
    EXPECT_NE(sent.find(w.expected + "\n"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("REST " + std::to_string(held) + "\n") != std::string::npos, w.restStream)
        << sent;
    fs::remove(remote.path() / "big.bin");
  }
}

// A partial copy of 5 GiB of a virtual file 1000 bytes longer. A server
// that cuts restart offsets to 32 bits would send the wrong bytes: the
// check finds it out and the copy starts over, with a message. A server
// that restarts right gets asked for the last 1000 bytes only.
TEST_F(FileCopyTest, ResumesPastFourGibibytesOnlyWhereTheServerRestartsThere) {
  constexpr std::uint64_t kHave = 5ull << 30;
  constexpr std::uint64_t kSize = kHave + 1000;
  struct Server {
    const char* truncate;
    bool resumed;
  } servers[] = {{"1", false}, {"0", true}};
  for (const Server& s : servers) {
    SCOPED_TRACE(std::string("truncate=") + s.truncate);
    startServer("transfer_handlers.py:HugeFileHandler",
                {"size=" + std::to_string(kSize), std::string("truncate=") + s.truncate});
    const DownloadRequest r = request("huge.bin", true);
    ASSERT_EQ(r.facts.size, kSize);
    ASSERT_TRUE(r.facts.modified.has_value());
    // The partial copy as an interrupted download leaves it (sparse here).
    {
      std::ofstream(PartialPath(r.target), std::ios::binary).flush();
      fs::resize_file(PartialPath(r.target), kHave);
      std::ofstream(PartialInfoPath(r.target))
          << "size " << kSize << " modify " << *r.facts.modified << "\n";
    }
    ASSERT_EQ(ResumableBytes(r.target, r.facts), kHave);

    TestProgress progress;
    // Stops the fresh copy after its first block, and any copy that runs
    // past the file's end.
    progress.stop = [](std::uint64_t done) { return (done > 0 && done < kHave) || done > kSize; };
    const CopyResult result = DownloadFile(engine, h, r, CopyOptions{}, progress);
    if (s.resumed) {
      ASSERT_TRUE(result.ok()) << result.engineResult;
      EXPECT_TRUE(result.startedOver.empty());
      EXPECT_EQ(result.resumedAt, kHave);
      EXPECT_EQ(result.moved, 1000u);
      EXPECT_EQ(fs::file_size(r.target), kSize);
      std::ifstream in(r.target, std::ios::binary);
      in.seekg(static_cast<std::streamoff>(kHave));
      std::string tail(1000, '\0');
      in.read(tail.data(), 1000);
      for (std::size_t i = 0; i < tail.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(tail[i]), (kHave + i) % 251) << i;
      fs::remove(r.target);
    } else {
      EXPECT_EQ(result.end, CopyEnd::kStopped);  // the fresh copy, stopped by the test
      EXPECT_EQ(result.resumedAt, 0u);
      EXPECT_EQ(result.startedOver,
                "The server cannot restart past 4 GiB: huge.bin is copied again");
      EXPECT_FALSE(fs::exists(r.target));
    }
  }
}

}  // namespace
}  // namespace trelvo::test
