// Logging in, moving around and changing the remote file system, against a
// real pyftpdlib server on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine_fixture.h"

namespace trelvo::test {
namespace {

class SessionCommands : public EngineFixture {};

// Trace callback: appends exactly length bytes to the std::string given as context, so the text
// needs no terminator.
int AppendTrace(void* context, const char* text, int length) {
  static_cast<std::string*>(context)->append(text, static_cast<std::size_t>(length));
  return 1;
}

TEST_F(SessionCommands, LogsInOrReportsTheRefusal) {
  auto server = StartServer(root_, {"--handler", "engine_handlers.py:PromptRefusalHandler"});
  struct Case {
    const char* user;
    const char* password;
    int result;
  } cases[] = {{"alice", "secret", 0}, {"alice", "wrong", 530}, {"anonymous", "vindo@", 0}};
  for (const auto& c : cases) {
    const FtpHandle h = Open(*server);
    EXPECT_EQ(engine_.ftp_login(h, c.user, c.password), c.result) << c.user << " " << c.password;
    EXPECT_EQ(engine_.ftp_close(h), 0);
  }
}

TEST_F(SessionCommands, NeverShowsPasswordsInTraceOrCapture) {
  auto server = StartServer(root_);
  TempDir local;
  const std::string capture = local.str() + "/control.txt";
  const FtpHandle h = Open(*server);
  std::string trace;
  ASSERT_EQ(engine_.ftp_set_trace(h, AppendTrace, &trace), 0);
  // Writes the control connection to this file until the call below with a null path switches it
  // off.
  ASSERT_EQ(engine_.ftp_capture(h, 0, capture.c_str(), 0), 0);
  ASSERT_EQ(engine_.ftp_login(h, "alice", "secret"), 0);
  char reply[64];
  // After a completed login the server answers a second password with 503; the lowercase command
  // is masked too, keeping its case.
  EXPECT_EQ(engine_.ftp_quote(h, "pass secret", reply, sizeof reply), 503);
  ASSERT_EQ(engine_.ftp_capture(h, 0, nullptr, 0), 0);
  engine_.ftp_close(h);

  std::ifstream in(capture, std::ios::binary);
  std::stringstream captured;
  captured << in.rdbuf();
  // The trace and the captured file must both show the user name in full, each password as four
  // asterisks and the 230 reply, and never the password itself.
  for (const std::string& text : {trace, captured.str()}) {
    EXPECT_NE(text.find("USER alice\r\n"), std::string::npos);
    EXPECT_NE(text.find("PASS ****\r\n"), std::string::npos);
    EXPECT_NE(text.find("pass ****\r\n"), std::string::npos);
    EXPECT_NE(text.find("230 "), std::string::npos);
    EXPECT_EQ(text.find("secret"), std::string::npos);
  }
  struct stat st {};
  ASSERT_EQ(stat(capture.c_str(), &st), 0);
  // The capture holds the whole session, so only its owner may read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SessionCommands, AsksForTheAccountWhenTheServerWantsOne) {
  auto server = StartServer(
      root_, {"--user", "clerk:secret", "--handler", "engine_handlers.py:AccountHandler"});
  const FtpHandle h = Open(*server);
  // 332 asks for an account; a wrong account gets 530, and the login has to start over.
  EXPECT_EQ(engine_.ftp_login(h, "clerk", "secret"), 332);
  EXPECT_EQ(engine_.ftp_account(h, "wrong"), 530);
  EXPECT_EQ(engine_.ftp_login(h, "clerk", "secret"), 332);
  std::string trace;
  engine_.ftp_set_trace(
      h,
      [](void* context, const char* text, int length) {
        static_cast<std::string*>(context)->append(text, static_cast<std::size_t>(length));
        return 0;
      },
      &trace);
  EXPECT_EQ(engine_.ftp_account(h, "ledger"), 0);
  // The login ends with the account: the steps after a login come now.
  const std::size_t opts = trace.find("OPTS UTF8 ON");
  ASSERT_NE(opts, std::string::npos) << trace;
  // The account is masked like a password and goes out before OPTS UTF8 ON.
  EXPECT_LT(trace.find("ACCT ****"), opts) << trace;
  char pwd[512];
  EXPECT_EQ(engine_.ftp_pwd(h, pwd, sizeof pwd), 0);
}

TEST_F(SessionCommands, NavigatesAndChangesTheRemoteTree) {
  root_.write("notes.txt", "hello");
  auto server = StartServer(root_);
  const FtpHandle h = Login(*server);
  char reply[4096];

  EXPECT_EQ(engine_.ftp_pwd(h, reply, 512), 0);
  EXPECT_STREQ(reply, "257 \"/\" is the current directory.");
  EXPECT_EQ(engine_.ftp_quote(h, "SYST", reply, sizeof reply), 0);
  EXPECT_STREQ(reply, "215 UNIX Type: L8");

  EXPECT_EQ(engine_.ftp_mkdir(h, "sub dir"), 0);
  EXPECT_EQ(engine_.ftp_chdir(h, "sub dir"), 0);
  EXPECT_EQ(engine_.ftp_pwd(h, reply, 512), 0);
  EXPECT_STREQ(reply, "257 \"/sub dir\" is the current directory.");
  EXPECT_EQ(engine_.ftp_cdup(h), 0);
  // A failed command returns the server's reply code, here 550 for a missing folder.
  EXPECT_EQ(engine_.ftp_chdir(h, "missing"), 550);

  EXPECT_EQ(engine_.ftp_rename(h, "notes.txt", "renamed.txt"), 0);
  EXPECT_TRUE(std::filesystem::exists(root_.path() / "renamed.txt"));
  // notes.txt is gone after the first rename, so renaming it again fails with 550, as does the
  // second delete below.
  EXPECT_EQ(engine_.ftp_rename(h, "notes.txt", "again.txt"), 550);
  EXPECT_EQ(engine_.ftp_delete(h, "renamed.txt"), 0);
  EXPECT_EQ(engine_.ftp_delete(h, "renamed.txt"), 550);
  EXPECT_EQ(engine_.ftp_rmdir(h, "sub dir"), 0);
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "sub dir"));

  // Replies are cut to the caller's buffer and always terminated.
  char tiny[8];
  std::memset(tiny, 'x', sizeof tiny);
  EXPECT_EQ(engine_.ftp_pwd(h, tiny, 5), 0);
  // A size of 5 holds four characters and the terminator: "257 " and the NUL fill tiny[0] to
  // tiny[4], and tiny[5] keeps its 'x', so nothing was written past the limit.
  EXPECT_STREQ(tiny, "257 ");
  EXPECT_EQ(tiny[5], 'x');
  // A multi-line reply comes whole, lines separated by CR LF.
  EXPECT_EQ(engine_.ftp_quote(h, "FEAT", reply, sizeof reply), 0);
  // rfind from position 0 checks that the reply begins with "211-", the first line of a multi-line
  // reply.
  EXPECT_EQ(std::string(reply).rfind("211-", 0), 0u);
  EXPECT_NE(std::string(reply).find("\r\n EPRT"), std::string::npos);
}

TEST_F(SessionCommands, RefusesArgumentsThatWouldSmuggleACommand) {
  root_.write("keep.txt", "x");
  auto server = StartServer(root_);
  const FtpHandle h = Login(*server);
  std::string trace;
  engine_.ftp_set_trace(h, AppendTrace, &trace);
  trace.clear();  // what the login noted (the server's features)
  // Each argument holds a CR, an LF or both; the engine answers 501 itself, and the empty trace
  // below shows nothing was sent.
  EXPECT_EQ(engine_.ftp_delete(h, "nothing\r\nDELE keep.txt"), 501);
  EXPECT_EQ(engine_.ftp_chdir(h, "a\nb"), 501);
  EXPECT_EQ(engine_.ftp_rename(h, "keep.txt", "x\rDELE keep.txt"), 501);
  char reply[64];
  EXPECT_EQ(engine_.ftp_quote(h, "NOOP\r\nDELE keep.txt", reply, sizeof reply), 501);
  EXPECT_TRUE(trace.empty()) << trace;
  EXPECT_TRUE(std::filesystem::exists(root_.path() / "keep.txt"));
  // The session is untouched.
  EXPECT_EQ(engine_.ftp_quote(h, "NOOP", reply, sizeof reply), 0);
}

TEST_F(SessionCommands, ReportsALostConnectionAndAnIdleClose) {
  auto server = StartServer(root_);
  const FtpHandle h = Login(*server);
  struct Seen {
    FtpHandle h = 0;
    int reason = 0;
  } seen;
  // The callback records the handle and reason it is given; reason 1 is expected for a lost
  // connection, 2 for an idle close.
  engine_.ftp_set_event_callback(
      h,
      [](void* context, FtpHandle handle, int reason) {
        *static_cast<Seen*>(context) = {handle, reason};
        return 1;
      },
      &seen);
  server->kill();
  // Pumps the engine's events until the callback has fired or 300 rounds have passed.
  for (int i = 0; i < 300 && seen.reason == 0; ++i) mw_pump(10);
  EXPECT_EQ(seen.h, h);
  EXPECT_EQ(seen.reason, 1);
  char reply[64];
  // A dead session answers 3, and so does the handle after ftp_close.
  EXPECT_EQ(engine_.ftp_pwd(h, reply, sizeof reply), 3);
  EXPECT_EQ(engine_.ftp_close(h), 0);
  EXPECT_EQ(engine_.ftp_pwd(h, reply, sizeof reply), 3);
}

TEST_F(SessionCommands, ClosesAnIdleSessionAfterTheIdleTimeOut) {
  auto server = StartServer(root_);
  engine_.setIdleTimeout(std::chrono::milliseconds(200));
  const FtpHandle h = Login(*server);
  int reason = 0;
  engine_.ftp_set_event_callback(
      h,
      [](void* context, FtpHandle, int r) {
        *static_cast<int*>(context) = r;
        return 1;
      },
      &reason);
  for (int i = 0; i < 300 && reason == 0; ++i) mw_pump(10);
  EXPECT_EQ(reason, 2);
  char reply[64];
  EXPECT_EQ(engine_.ftp_pwd(h, reply, sizeof reply), 3);
}

TEST_F(SessionCommands, FailsToOpenWhereNothingListens) {
  auto server = StartServer(root_);
  const int port = server->port();
  // The port is read first, then the server stops, so nothing listens on a known port.
  server->stop();
  EXPECT_EQ(engine_.ftp_open(0, "127.0.0.1", port), 0);
  EXPECT_EQ(engine_.lastFailureCause(), vossik::FailureCause::kConnectFailed);
  // Names under the reserved .invalid top-level domain never resolve.
  EXPECT_EQ(engine_.ftp_open(0, "no.such.host.invalid", 21), 0);
  EXPECT_EQ(engine_.lastFailureCause(), vossik::FailureCause::kUnknownHost);
}

// A listener whose queue is full drops further connection requests, so the
// connect runs into its time-out, which is told apart from a refusal.
TEST_F(SessionCommands, TellsAConnectTimeOutFromARefusal) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int first = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets bind pick a free loopback port, read back with getsockname.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // Never accepted, this connection stays in the listener's queue.
  ASSERT_EQ(::connect(first, reinterpret_cast<sockaddr*>(&address), length), 0);
  // One second keeps the test short while the engine waits on the dropped request.
  engine_.setConnectTimeout(std::chrono::seconds(1));
  EXPECT_EQ(engine_.ftp_open(0, "127.0.0.1", ntohs(address.sin_port)), 0);
  EXPECT_EQ(engine_.lastFailureCause(), vossik::FailureCause::kTimedOut);
  ::close(first);
  ::close(listener);
}

}  // namespace
}  // namespace trelvo::test
