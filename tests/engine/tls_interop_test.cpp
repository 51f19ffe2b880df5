// Protected sessions with a second real server (pyftpdlib's TLS handler)
// beside vsftpd: both transfer types in both directions, passive and active
// data connections, aborts in explicit and implicit TLS, and servers that
// do not offer TLS or do not insist on it.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tls_fixture.h"

namespace trelvo::test {
namespace {

enum class Server { kPyftpdlib, kVsftpd };

class TlsInterop : public EngineFixture {
 protected:
  void SetUp() override {
    cert_ = MakeTestCertificate(keys_.str(), "server");
    ASSERT_FALSE(cert_.fingerprint.empty());
    engine_.setCaFile(cert_.cert);
  }

  // pyftpdlib, or vsftpd (needs root), in the TLS mode given; `active`: one
  // that refuses passive data connections.
  std::unique_ptr<ServerProcess> Start(Server server, TlsMode mode, bool active = false) {
    const bool implicit = mode == TlsMode::kImplicit;
    if (server == Server::kPyftpdlib) {
      const char* handler = implicit ? "ImplicitTlsHandler"
                            : active ? "TlsActiveOnlyHandler"
                                     : "TlsHandler";
      return StartServer(root_, TlsHandlerArgs(handler, cert_, true));
    }
    std::vector<std::string> extra;
    if (implicit) extra.push_back("--implicit");
    if (active) extra.push_back("--active-only");
    return StartTlsVsftpd(root_, cert_, extra);
  }

  // Logs in (alice on pyftpdlib, anonymous on vsftpd, whose uploads go to
  // its folder "upload") with the trace collected in `trace`.
  FtpHandle LogIn(Server server, const ServerProcess& process, std::string& trace) {
    const FtpHandle h = engine_.ftp_open(0, "127.0.0.1", process.port());
    EXPECT_TRUE(IsValidHandle(h)) << engine_.lastOpenNotes();
    if (!IsValidHandle(h)) return h;
    engine_.ftp_set_trace(h, AppendTrace, &trace);
    const bool py = server == Server::kPyftpdlib;
    EXPECT_EQ(engine_.ftp_login(h, py ? "alice" : "anonymous", py ? "secret" : ""), 0) << trace;
    return h;
  }

  TempDir keys_;
  TestCertificate cert_;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct TransferCase {
  const char* name;
  Server server;
  TlsMode mode;
  bool active;
};

class TlsTransfers : public TlsInterop, public ::testing::WithParamInterface<TransferCase> {};

// Every server here refuses logins and data connections without TLS, so a
// transfer that arrives intact went through TLS both ways.
TEST_P(TlsTransfers, MovesBothTypesExactlyInBothDirections) {
  const TransferCase& row = GetParam();
  const bool py = row.server == Server::kPyftpdlib;
  if (!py && geteuid() != 0) GTEST_SKIP() << "vsftpd needs root";
  // pyftpdlib writes local text in ASCII and turns it into network text
  // when sending; vsftpd moves the bytes as they are, so its files show the
  // wire form.
  root_.write("down.txt", py ? "first\nsecond\n" : "first\r\nsecond\r\n");
  const std::string binary = Pattern(1 << 20) + "\r\n\n\r\x1a";
  root_.write("down.bin", binary);
  auto server = Start(row.server, row.mode, row.active);
  ASSERT_TRUE(server->ok());
  engine_.setTlsMode(row.mode);
  std::string trace;
  const FtpHandle h = LogIn(row.server, *server, trace);
  ASSERT_TRUE(IsValidHandle(h));
  EXPECT_TRUE(engine_.isProtected(h));
  // What the status bar names: both servers here agree on TLS 1.2 or 1.3.
  const std::string version = engine_.ftp_tls_version(h);
  EXPECT_TRUE(version == "TLS 1.3" || version == "TLS 1.2") << version;

  Collected names;
  ASSERT_EQ(engine_.ftp_list(h, nullptr, 1, CollectLine, &names), 0) << trace;
  std::sort(names.lines.begin(), names.lines.end());
  std::vector<std::string> expected{"down.bin", "down.txt"};
  if (!py) expected.push_back("upload");
  EXPECT_EQ(names.lines, expected);

  ASSERT_EQ(engine_.ftp_set_type(h, kTypeAscii), 0);
  Collected text;
  ASSERT_EQ(engine_.ftp_get(h, "down.txt", CollectSink, &text), 0) << trace;
  EXPECT_EQ(text.data, "first\nsecond\n");
  const std::string folder = py ? "" : "upload/";
  Feed lines{"one\ntwo\n"};
  ASSERT_EQ(engine_.ftp_put(h, 0, (folder + "up.txt").c_str(), FeedSource, &lines), 0) << trace;
  EXPECT_EQ(root_.read(folder + "up.txt"), py ? "one\ntwo\n" : "one\r\ntwo\r\n");

  ASSERT_EQ(engine_.ftp_set_type(h, kTypeBinary), 0);
  Collected back;
  ASSERT_EQ(engine_.ftp_get(h, "down.bin", CollectSink, &back), 0) << trace;
  EXPECT_TRUE(back.data == binary);
  Feed bytes{binary};
  ASSERT_EQ(engine_.ftp_put(h, 0, (folder + "up.bin").c_str(), FeedSource, &bytes), 0) << trace;
  EXPECT_TRUE(root_.read(folder + "up.bin") == binary);

  EXPECT_EQ(Contains(trace, "PORT ") || Contains(trace, "EPRT "), row.active) << trace;
  EXPECT_EQ(engine_.ftp_close(h), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TlsTransfers,
    ::testing::Values(
        TransferCase{"PyftpdlibExplicit", Server::kPyftpdlib, TlsMode::kExplicit, false},
        TransferCase{"PyftpdlibExplicitActive", Server::kPyftpdlib, TlsMode::kExplicit, true},
        TransferCase{"PyftpdlibImplicit", Server::kPyftpdlib, TlsMode::kImplicit, false},
        TransferCase{"VsftpdExplicitActive", Server::kVsftpd, TlsMode::kExplicit, true},
        TransferCase{"VsftpdImplicitActive", Server::kVsftpd, TlsMode::kImplicit, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct AbortCase {
  const char* name;
  Server server;
  TlsMode mode;
  bool upload;
};

class TlsAborts : public TlsInterop, public ::testing::WithParamInterface<AbortCase> {};

// ABOR goes without the Synch over TLS; the server's replies to it and the
// half-read (or half-written) TLS data connection must not upset the session.
TEST_P(TlsAborts, StopsATransferAndTheSessionGoesOn) {
  const AbortCase& row = GetParam();
  const bool py = row.server == Server::kPyftpdlib;
  if (!py && geteuid() != 0) GTEST_SKIP() << "vsftpd needs root";
  root_.write("big.bin", Pattern(16 << 20));
  root_.write("small.txt", "still fine");
  auto server = Start(row.server, row.mode);
  ASSERT_TRUE(server->ok());
  engine_.setTlsMode(row.mode);
  engine_.setBlockSize(64 * 1024);
  std::string trace;
  const FtpHandle h = LogIn(row.server, *server, trace);
  ASSERT_TRUE(IsValidHandle(h));
  ASSERT_EQ(engine_.ftp_set_type(h, kTypeBinary), 0);

  if (row.upload) {
    struct Endless {
      VossikEngine* engine;
      FtpHandle h;
      int calls = 0;
    } endless{&engine_, h};
    const std::string target = py ? "partial.bin" : "upload/partial.bin";
    EXPECT_EQ(engine_.ftp_put(
                  h, 0, target.c_str(),
                  [](void* context, char* buffer, int length) {
                    auto* e = static_cast<Endless*>(context);
                    if (++e->calls == 4) e->engine->ftp_abort(e->h);
                    std::memset(buffer, 'z', static_cast<std::size_t>(length));
                    return length;
                  },
                  &endless),
              426)
        << trace;
  } else {
    Collected got;
    got.onFirstBlock = [&] { engine_.ftp_abort(h); };
    EXPECT_EQ(engine_.ftp_get(h, "big.bin", CollectSink, &got), 426) << trace;
    EXPECT_FALSE(got.sawEnd);
    EXPECT_LT(got.data.size(), std::size_t{16} << 20);
  }
  EXPECT_TRUE(Contains(trace, "ABOR")) << trace;

  char reply[512];
  EXPECT_EQ(engine_.ftp_pwd(h, reply, sizeof reply), 0) << trace;
  Collected small;
  EXPECT_EQ(engine_.ftp_get(h, "small.txt", CollectSink, &small), 0) << trace;
  EXPECT_EQ(small.data, "still fine");
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TlsAborts,
    ::testing::Values(
        AbortCase{"PyftpdlibExplicitDownload", Server::kPyftpdlib, TlsMode::kExplicit, false},
        AbortCase{"PyftpdlibImplicitUpload", Server::kPyftpdlib, TlsMode::kImplicit, true},
        AbortCase{"VsftpdImplicitDownload", Server::kVsftpd, TlsMode::kImplicit, false},
        AbortCase{"VsftpdExplicitUpload", Server::kVsftpd, TlsMode::kExplicit, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that offers TLS without insisting on it still serves a plain
// session, and the engine does not claim protection for it.
TEST_F(TlsInterop, PlainSessionWithAServerThatOffersTls) {
  root_.write("open.txt", "in the clear");
  auto server = StartServer(root_, TlsHandlerArgs("TlsHandler", cert_, false));
  ASSERT_TRUE(server->ok());
  engine_.setTlsMode(TlsMode::kPlain);
  std::string trace;
  const FtpHandle h = LogIn(Server::kPyftpdlib, *server, trace);
  ASSERT_TRUE(IsValidHandle(h));
  EXPECT_FALSE(engine_.isProtected(h));
  EXPECT_EQ(engine_.ftp_tls_version(h), "");
  // The command starts a line; a FEAT reply lists " AUTH TLS" indented.
  EXPECT_FALSE(Contains(trace, "\nAUTH TLS")) << trace;
  Collected got;
  ASSERT_EQ(engine_.ftp_get(h, "open.txt", CollectSink, &got), 0) << trace;
  EXPECT_EQ(got.data, "in the clear");
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a server without TLS received, line by line: with TLS required the
// user name and password never reach it; taken only when offered, the
// session goes on in the clear and the trace says so.
TEST_F(TlsInterop, RequiredTlsSendsNoLoginToAServerWithout) {
  const std::string record = keys_.str() + "/received.txt";
  auto server = StartServer(
      root_, {"--handler", "tls_handlers.py:RecordingHandler", "--option", "record=" + record});
  ASSERT_TRUE(server->ok());
  engine_.setTlsMode(TlsMode::kExplicit);
  EXPECT_EQ(engine_.ftp_open(0, "127.0.0.1", server->port()), 0);
  EXPECT_EQ(engine_.lastFailureCause(), vossik::FailureCause::kNotSecure);
  EXPECT_TRUE(Contains(engine_.lastOpenNotes(), "does not offer TLS: connection refused"))
      << engine_.lastOpenNotes();
  // The refused connection is gone before the next one is made.
  const std::string refused = ReadAll(record);
  EXPECT_TRUE(Contains(refused, "AUTH TLS")) << refused;
  EXPECT_FALSE(Contains(refused, "USER")) << refused;
  EXPECT_FALSE(Contains(refused, "PASS")) << refused;

  engine_.setTlsMode(TlsMode::kExplicitIfOffered);
  std::string trace;
  const FtpHandle h = LogIn(Server::kPyftpdlib, *server, trace);
  ASSERT_TRUE(IsValidHandle(h));
  EXPECT_FALSE(engine_.isProtected(h));
  EXPECT_TRUE(Contains(trace, "does not offer TLS: the connection is not protected")) << trace;
  const std::string received = ReadAll(record);
  EXPECT_TRUE(Contains(received, "USER alice")) << received;
}

struct ReuseCase {
  const char* name;
  std::vector<std::string> serverArgs;  // of vsftpd.sh, beside --tls
};

class SessionReuse : public TlsInterop, public ::testing::WithParamInterface<ReuseCase> {};

// Under TLS 1.2 a resumed connection shares the session it resumed; one
// freed without close_notify spoiled it for every later data connection,
// which a server that insists on reuse then refused. Every data connection
// of a login must resume the control connection's session, whatever came
// before it: listings, transfers both ways, failures and aborts.
TEST_P(SessionReuse, EveryDataConnectionResumesTheSession) {
  if (geteuid() != 0) GTEST_SKIP() << "vsftpd needs root";
  const std::string small = Pattern(256 * 1024);
  root_.write("small.bin", small);
  root_.write("big.bin", Pattern(16 << 20));
  auto server = StartTlsVsftpd(root_, cert_, GetParam().serverArgs);
  ASSERT_TRUE(server->ok());
  engine_.setTlsMode(TlsMode::kExplicit);
  engine_.setBlockSize(64 * 1024);
  std::string trace;
  const FtpHandle h = LogIn(Server::kVsftpd, *server, trace);
  ASSERT_TRUE(IsValidHandle(h));
  ASSERT_EQ(engine_.ftp_set_type(h, kTypeBinary), 0);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Collected names;
    EXPECT_EQ(engine_.ftp_list(h, nullptr, 1, CollectLine, &names), 0) << trace;
    Collected got;
    EXPECT_EQ(engine_.ftp_get(h, "small.bin", CollectSink, &got), 0) << trace;
    EXPECT_TRUE(got.data == small);
    Feed up{small};
    const std::string target = "upload/up" + std::to_string(round) + ".bin";
    EXPECT_EQ(engine_.ftp_put(h, 0, target.c_str(), FeedSource, &up), 0) << trace;
    EXPECT_EQ(engine_.ftp_get(h, "missing.bin", CollectSink, &got), 550) << trace;
    Collected part;
    part.onFirstBlock = [&] { engine_.ftp_abort(h); };
    EXPECT_EQ(engine_.ftp_get(h, "big.bin", CollectSink, &part), 426) << trace;
  }
  EXPECT_FALSE(Contains(trace, "425")) << trace;
}

INSTANTIATE_TEST_SUITE_P(Vsftpd, SessionReuse,
                         ::testing::Values(ReuseCase{"Tls12", {"--tls12"}}, ReuseCase{"Tls13", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

constexpr const char* kMayBeCutShort =
    "the server closed the protected data connection without ending TLS: the data may be cut "
    "short";

struct EndCase {
  const char* name;
  const char* handler;  // of tls_handlers.py
  bool tls;
  int type;            // of a download
  bool listing;        // a listing instead of a download
  int result;          // of the download or listing
  const char* reason;  // ftp_failure_reason() after it
};

class DataEnds : public TlsInterop, public ::testing::WithParamInterface<EndCase> {};

// A data connection's end proves the data whole only when TLS ended it
// (close_notify) or, in Binary, when the bytes are as many as SIZE said: a
// cut on the way leaves the server's 226 as it was. Each failure leaves the
// session usable.
TEST_P(DataEnds, OnlyDataProvedWholeSucceed) {
  const EndCase& row = GetParam();
  const std::string content = Pattern(1 << 20);
  root_.write("data.bin", content);
  auto server =
      StartServer(root_, row.tls ? TlsHandlerArgs(row.handler, cert_, true)
                                 : std::vector<std::string>{
                                       "--handler", std::string("tls_handlers.py:") + row.handler});
  ASSERT_TRUE(server->ok());
  engine_.setTlsMode(row.tls ? TlsMode::kExplicit : TlsMode::kPlain);
  std::string trace;
  const FtpHandle h = LogIn(Server::kPyftpdlib, *server, trace);
  ASSERT_TRUE(IsValidHandle(h));
  ASSERT_EQ(engine_.ftp_set_type(h, row.type), 0);
  Collected got;
  const int result = row.listing ? engine_.ftp_list(h, "", 1, CollectLine, &got)
                                 : engine_.ftp_get(h, "data.bin", CollectSink, &got);
  EXPECT_EQ(result, row.result) << trace;
  EXPECT_EQ(engine_.ftp_failure_reason(), row.reason) << trace;
  if (row.result == 0 && row.listing) EXPECT_EQ(got.lines, std::vector<std::string>{"data.bin"});
  if (row.result == 0 && !row.listing) EXPECT_TRUE(got.data == content) << got.data.size();
  if (row.result != 0) EXPECT_FALSE(got.sawEnd);
  char reply[512];
  EXPECT_EQ(engine_.ftp_pwd(h, reply, sizeof reply), 0) << trace;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, DataEnds,
    ::testing::Values(EndCase{"TlsCutAtARecord", "TlsCutDataHandler", true, kTypeBinary, false, 426,
                              kMayBeCutShort},
                      EndCase{"TlsWithoutCloseNotifyWholeBySize", "TlsAbruptDataHandler", true,
                              kTypeBinary, false, 0, ""},
                      EndCase{"TlsWithoutCloseNotifyAscii", "TlsAbruptDataHandler", true,
                              kTypeAscii, false, 426, kMayBeCutShort},
                      EndCase{"TlsWithoutCloseNotifyListing", "TlsAbruptDataHandler", true,
                              kTypeBinary, true, 426, kMayBeCutShort},
                      EndCase{"TlsHalfWithCloseNotify", "TlsHalfDataHandler", true, kTypeBinary,
                              false, 426, "received 524288 of 1048576 bytes"},
                      EndCase{"PlainHalf", "HalfDataHandler", false, kTypeBinary, false, 426,
                              "received 524288 of 1048576 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvo::test
