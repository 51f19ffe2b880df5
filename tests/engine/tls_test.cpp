// Protected sessions with vsftpd: AUTH TLS and TLS from the first byte,
// data connections that must resume the control connection's session, and
// the decision whether a server's certificate is trusted.
#include "engine/tls.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine_fixture.h"
#include "support/test_certificate.h"

namespace trelvo::test {
namespace {

struct Certificate {
  std::string cert;
  std::string key;
  std::string fingerprint;  // SHA-256 as "AB:CD:..."
};

// A self-signed certificate for `altName` ("IP:127.0.0.1"), made with the
// openssl tool; it serves as its own CA.
Certificate MakeCertificate(const TempDir& dir, const std::string& name,
                            const std::string& altName) {
  Certificate c{dir.str() + "/" + name + ".pem", dir.str() + "/" + name + ".key", {}};
  const std::string out = dir.str() + "/" + name + ".fp";
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "
      "/CN=trelvo-test -addext subjectAltName=" +
      altName + " -keyout " + c.key + " -out " + c.cert + " 2>/dev/null && openssl x509 -in " +
      c.cert + " -noout -fingerprint -sha256 > " + out;
  if (std::system(command.c_str()) != 0) return c;
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  c.fingerprint = vossik::NormalizeFingerprint(line.substr(line.find('=') + 1));
  return c;
}

int AppendTrace(void* context, const char* text, int length) {
  static_cast<std::string*>(context)->append(text, static_cast<std::size_t>(length));
  return 0;
}

class Tls : public EngineFixture {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "vsftpd needs root";
    good_ = MakeCertificate(keys_, "good", "IP:127.0.0.1");
    ASSERT_FALSE(good_.fingerprint.empty());
  }

  std::unique_ptr<ServerProcess> StartTlsServer(const Certificate& c, bool implicit = false) {
    std::vector<std::string> argv{"bash",   std::string(TRELVO_TEST_SERVERS_DIR) + "/vsftpd.sh",
                                  "--root", root_.str(),
                                  "--tls",  c.cert,
                                  c.key};
    if (implicit) argv.push_back("--implicit");
    auto server = std::make_unique<ServerProcess>(argv);
    EXPECT_TRUE(server->ok());
    return server;
  }

  TempDir keys_;
  Certificate good_;
};

struct ModeCase {
  const char* name;
  TlsMode mode;
  bool implicit;
};

class TlsModes : public Tls, public ::testing::WithParamInterface<ModeCase> {};

// vsftpd refuses anonymous logins and data connections without TLS, and
// data connections that do not resume the control connection's session:
// every step passing shows the protection is really there.
TEST_P(TlsModes, LogsInListsAndMovesBinaryDataExactly) {
  root_.write("hello.txt", "protected\n");
  auto server = StartTlsServer(good_, GetParam().implicit);
  ASSERT_TRUE(server->ok());
  engine_.setTlsMode(GetParam().mode);
  engine_.setCaFile(good_.cert);
  const FtpHandle h = Open(*server);
  ASSERT_TRUE(IsValidHandle(h)) << engine_.lastOpenNotes();
  std::string trace;
  engine_.ftp_set_trace(h, AppendTrace, &trace);
  ASSERT_EQ(engine_.ftp_login(h, "anonymous", ""), 0) << trace;
  EXPECT_NE(trace.find("TLS connection established"), std::string::npos);
  EXPECT_NE(trace.find("PROT P"), std::string::npos);

  Collected names;
  ASSERT_EQ(engine_.ftp_list(h, nullptr, 1, CollectLine, &names), 0) << trace;
  std::sort(names.lines.begin(), names.lines.end());
  EXPECT_EQ(names.lines, (std::vector<std::string>{"hello.txt", "upload"}));

  ASSERT_EQ(engine_.ftp_chdir(h, "upload"), 0);
  ASSERT_EQ(engine_.ftp_set_type(h, kTypeBinary), 0);
  Feed binary{Pattern(3 << 20)};
  ASSERT_EQ(engine_.ftp_put(h, 0, "data.bin", FeedSource, &binary), 0) << trace;
  EXPECT_TRUE(root_.read("upload/data.bin") == binary.data);
  Collected back;
  ASSERT_EQ(engine_.ftp_get(h, "data.bin", CollectSink, &back), 0) << trace;
  EXPECT_TRUE(back.data == binary.data);
  EXPECT_EQ(engine_.ftp_get(h, "none.bin", CollectSink, &back), 550);
  EXPECT_EQ(engine_.ftp_close(h), 0);
}

INSTANTIATE_TEST_SUITE_P(Vsftpd, TlsModes,
                         ::testing::Values(ModeCase{"Explicit", TlsMode::kExplicit, false},
                                           ModeCase{"IfOffered", TlsMode::kExplicitIfOffered,
                                                    false},
                                           ModeCase{"Implicit", TlsMode::kImplicit, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TrustCase {
  const char* name;
  bool caFile;      // trust the server's certificate as a CA
  const char* pin;  // "good": its own fingerprint; "wrong": another one
  bool otherHost;   // the certificate names another address
  bool opens;
  const char* why;  // in the refusal's notes
};

class TlsTrust : public Tls, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(TlsTrust, OpensOnlyWithATrustedCertificate) {
  const TrustCase& row = GetParam();
  const Certificate other = MakeCertificate(keys_, "other", "IP:127.0.0.9");
  const Certificate& served = row.otherHost ? other : good_;
  auto server = StartTlsServer(served);
  ASSERT_TRUE(server->ok());
  engine_.setTlsMode(TlsMode::kExplicit);
  if (row.caFile) engine_.setCaFile(served.cert);
  const std::string pin = row.pin ? row.pin : "";
  if (pin == "good") engine_.setFingerprint(served.fingerprint);
  if (pin == "wrong") engine_.setFingerprint(other.fingerprint);

  const FtpHandle h = engine_.ftp_open(0, "127.0.0.1", server->port());
  EXPECT_EQ(IsValidHandle(h), row.opens) << engine_.lastOpenNotes();
  if (row.opens) {
    EXPECT_EQ(engine_.ftp_login(h, "anonymous", ""), 0);
    return;
  }
  EXPECT_EQ(engine_.lastFailureCause(), vossik::FailureCause::kNotSecure);
  const std::string& notes = engine_.lastOpenNotes();
  EXPECT_NE(notes.find(row.why), std::string::npos) << notes;
  // The user is shown what to decide on.
  EXPECT_NE(notes.find("SHA-256 fingerprint: " + served.fingerprint), std::string::npos) << notes;
  EXPECT_NE(notes.find("Subject: /CN=trelvo-test"), std::string::npos) << notes;
  EXPECT_NE(notes.find("Valid from "), std::string::npos) << notes;
}

INSTANTIATE_TEST_SUITE_P(
    Vsftpd, TlsTrust,
    ::testing::Values(TrustCase{"CaFile", true, nullptr, false, true, ""},
                      TrustCase{"PinnedWithoutCa", false, "good", false, true, ""},
                      TrustCase{"SystemStoreOnly", false, nullptr, false, false, "self-signed"},
                      TrustCase{"WrongPin", true, "wrong", false, false,
                                "fingerprint is not the one given"},
                      TrustCase{"OtherHost", true, nullptr, true, false, "mismatch"}),
    [](const auto& info) { return std::string(info.param.name); });

// Urgent data cannot travel inside TLS: ABOR goes alone, and the session
// goes on after it.
TEST_F(Tls, AbortsADownloadAndGoesOn) {
  root_.write("big.bin", Pattern(32 << 20));
  auto server = StartTlsServer(good_);
  ASSERT_TRUE(server->ok());
  engine_.setTlsMode(TlsMode::kExplicit);
  engine_.setFingerprint(good_.fingerprint);
  const FtpHandle h = Open(*server);
  ASSERT_EQ(engine_.ftp_login(h, "anonymous", ""), 0);
  ASSERT_EQ(engine_.ftp_set_type(h, kTypeBinary), 0);
  Collected got;
  got.onFirstBlock = [&] { engine_.ftp_abort(h); };
  EXPECT_EQ(engine_.ftp_get(h, "big.bin", CollectSink, &got), 426);
  EXPECT_FALSE(got.sawEnd);
  EXPECT_LT(got.data.size(), std::size_t{32} << 20);
  char reply[512];
  EXPECT_EQ(engine_.ftp_pwd(h, reply, sizeof reply), 0);
  Collected names;
  EXPECT_EQ(engine_.ftp_list(h, nullptr, 1, CollectLine, &names), 0);
}

// A certificate nothing vouches for: the user's choice decides, "accept
// always" keeps it for host and port, and a different one shown later is
// refused with a warning and without asking.
TEST_F(Tls, AsksAboutAnUnverifiedCertificateAndRemembersTheAnswer) {
  auto server = StartTlsServer(good_);
  ASSERT_TRUE(server->ok());
  const std::string store = keys_.str() + "/config/known_certificates";
  engine_.setTlsMode(TlsMode::kExplicit);
  engine_.setKnownCertificatesFile(store);
  std::vector<vossik::CertificateQuestion> asked;
  vossik::CertificateChoice answer = vossik::CertificateChoice::kRefuse;
  engine_.setCertificateQuestion([&](const vossik::CertificateQuestion& q) {
    asked.push_back(q);
    return answer;
  });
  auto open = [&] {
    const FtpHandle h = engine_.ftp_open(0, "127.0.0.1", server->port());
    if (IsValidHandle(h)) engine_.ftp_close(h);
    return IsValidHandle(h);
  };

  EXPECT_FALSE(open());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].host, "127.0.0.1");
  EXPECT_EQ(asked[0].port, server->port());
  EXPECT_EQ(asked[0].facts.fingerprint, good_.fingerprint);
  EXPECT_EQ(asked[0].facts.subject, "/CN=trelvo-test");
  EXPECT_FALSE(asked[0].facts.notAfter.empty());
  EXPECT_NE(asked[0].why.find("self-signed"), std::string::npos) << asked[0].why;

  answer = vossik::CertificateChoice::kAcceptOnce;
  EXPECT_TRUE(open());
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(store));

  answer = vossik::CertificateChoice::kAcceptAlways;
  EXPECT_TRUE(open());
  EXPECT_EQ(asked.size(), 3u);
  ASSERT_TRUE(std::filesystem::exists(store));
  EXPECT_EQ(std::filesystem::status(store).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  answer = vossik::CertificateChoice::kRefuse;
  EXPECT_TRUE(open());
  EXPECT_EQ(asked.size(), 3u);

  // The server now shows another certificate than the one accepted.
  const std::string other(good_.fingerprint.size(), 'A');
  ASSERT_EQ(vossik::KnownCertificates(store).remember("127.0.0.1", server->port(), other), 0);
  answer = vossik::CertificateChoice::kAcceptOnce;
  EXPECT_FALSE(open());
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_NE(engine_.lastOpenNotes().find("WARNING: the certificate of 127.0.0.1 port"),
            std::string::npos)
      << engine_.lastOpenNotes();
  EXPECT_NE(engine_.lastOpenNotes().find("Accepted before: " + other), std::string::npos);
}

TEST(KnownCertificatesFile, KeepsOneEntryPerHostAndPort) {
  TempDir dir;
  const vossik::KnownCertificates known(dir.str() + "/sub/folder/known");
  EXPECT_FALSE(known.find("a.example", 21));
  ASSERT_EQ(known.remember("a.example", 21, "11"), 0);
  ASSERT_EQ(known.remember("a.example", 990, "22"), 0);
  ASSERT_EQ(known.remember("b.example", 21, "33"), 0);
  ASSERT_EQ(known.remember("a.example", 21, "44"), 0);
  EXPECT_EQ(known.find("a.example", 21), "44");
  EXPECT_EQ(known.find("a.example", 990), "22");
  EXPECT_EQ(known.find("b.example", 21), "33");
  EXPECT_FALSE(known.find("b.example", 990));
  EXPECT_EQ(known.remember("bad host", 21, "55"), EINVAL);
  EXPECT_EQ(known.remember("bad\nhost", 21, "55"), EINVAL);
  EXPECT_EQ(dir.read("sub/folder/known"), "a.example 990 22\nb.example 21 33\na.example 21 44\n");
}

// Trelvo and trelvo-cli share the file: a program that keeps a certificate
// while the other is half-way through its own replacement of the file
// must not write into the other's copy.
TEST(KnownCertificatesFile, TwoWritersAtOnceLeaveAWholeFile) {
  TempDir dir;
  const std::string path = dir.str() + "/known";
  const vossik::KnownCertificates known(path);
  ASSERT_EQ(known.remember("a.example", 21, "11"), 0);
  // The other program has made its copy, not yet written it.
  const std::string otherTemp = path + ".new";
  const int other = ::open(otherTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(known.remember("b.example", 990, "22"), 0);
  const std::string otherText = "a.example 21 11\nc.example 21 33\n";
  EXPECT_EQ(::write(other, otherText.data(), otherText.size()),
            static_cast<ssize_t>(otherText.size()));
  EXPECT_EQ(::close(other), 0);
  // The last to rename wins, whole.
  EXPECT_EQ(::rename(otherTemp.c_str(), path.c_str()), 0);
  EXPECT_EQ(dir.read("known"), otherText);
}

// A store that is there but cannot be read is left as it is, not replaced by
// one that holds only the new entry.
TEST(KnownCertificatesFile, AnUnreadableStoreIsNotReplaced) {
  TempDir dir;
  const std::string path = dir.str() + "/known";
  ASSERT_EQ(vossik::KnownCertificates(path).remember("a.example", 21, "11"), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir.str().c_str(), 0777), 0);
  // Root reads any file, so the write is made as another user.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && ::seteuid(65534) != 0) ::_exit(2);
    ::_exit(vossik::KnownCertificates(path).remember("b.example", 990, "22") == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(dir.read("known"), "a.example 21 11\n");
}

// Against a server without TLS: "required" refuses before the user name or
// password could go out; "if offered" says the session is not protected.
TEST_F(EngineFixture, RequiredTlsRefusesAPlainServerBeforeLogin) {
  auto server = StartServer(root_);
  ASSERT_TRUE(server->ok());
  engine_.setTlsMode(TlsMode::kExplicit);
  EXPECT_EQ(engine_.ftp_open(0, "127.0.0.1", server->port()), 0);
  EXPECT_EQ(engine_.lastFailureCause(), vossik::FailureCause::kNotSecure);
  EXPECT_NE(engine_.lastOpenNotes().find("does not offer TLS: connection refused"),
            std::string::npos);

  engine_.setTlsMode(TlsMode::kExplicitIfOffered);
  const FtpHandle h = Open(*server);
  ASSERT_TRUE(IsValidHandle(h));
  std::string trace;
  engine_.ftp_set_trace(h, AppendTrace, &trace);
  EXPECT_NE(trace.find("does not offer TLS: the connection is not protected"), std::string::npos);
  ASSERT_EQ(engine_.ftp_login(h, "alice", "secret"), 0);
  root_.write("plain.txt", "clear");
  Collected got;
  ASSERT_EQ(engine_.ftp_get(h, "plain.txt", CollectSink, &got), 0);
  EXPECT_EQ(got.data, "clear");
}

// The end of an upload whose last bytes filled the socket's send buffer:
// the close_notify must still reach the server whole, once it reads on,
// or the server sees the data cut off.
TEST(TlsStreamEnd, CloseNotifyWaitsForRoomInAFullSocket) {
  TempDir dir;
  const TestCertificate cert = MakeTestCertificate(dir.str(), "server");
  ASSERT_FALSE(cert.fingerprint.empty());
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  vossik::Socket client(fds[0]);
  vossik::Socket serverEnd(fds[1]);
  int room = 4096;
  socklen_t length = sizeof room;
  ASSERT_EQ(setsockopt(client.fd(), SOL_SOCKET, SO_SNDBUF, &room, length), 0);
  ASSERT_EQ(getsockopt(client.fd(), SOL_SOCKET, SO_SNDBUF, &room, &length), 0);

  // The server: a handshake, then nothing read until the client is ending,
  // then everything up to the end of the data.
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  ASSERT_TRUE(ctx);
  ASSERT_EQ(SSL_CTX_use_certificate_file(ctx, cert.cert.c_str(), SSL_FILETYPE_PEM), 1);
  ASSERT_EQ(SSL_CTX_use_PrivateKey_file(ctx, cert.key.c_str(), SSL_FILETYPE_PEM), 1);
  SSL* server = SSL_new(ctx);
  SSL_set_fd(server, serverEnd.fd());
  std::atomic<bool> ending{false};
  std::size_t received = 0;
  int end = 0;
  std::thread peer([&] {
    if (SSL_accept(server) != 1) return;
    while (!ending) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    char buffer[4096];
    int n;
    while ((n = SSL_read(server, buffer, sizeof buffer)) > 0)
      received += static_cast<std::size_t>(n);
    end = SSL_get_error(server, n);
    serverEnd.reset();
  });

  std::string error;
  auto tls = vossik::TlsStream::Create(client.fd(), "127.0.0.1", {cert.cert, {}}, nullptr, error);
  ASSERT_TRUE(tls) << error;
  vossik::Waiter waiter;
  vossik::DataFault fault;
  const auto deadline = vossik::Clock::now() + std::chrono::seconds(10);
  const bool shook = tls->handshake(waiter, deadline, fault);
  // One byte a record while the buffer has room: every send is whole, and
  // the last one leaves the buffer full.
  std::size_t sent = 0;
  int queued = 0;
  while (shook && ioctl(client.fd(), SIOCOUTQ, &queued) == 0 && queued < room &&
         tls->sendSome(reinterpret_cast<const unsigned char*>("z"), 1) == 1)
    ++sent;
  ending = true;
  const bool finished = shook && tls->finishSending(waiter, deadline);
  peer.join();
  SSL_free(server);
  SSL_CTX_free(ctx);
  ASSERT_TRUE(shook) << fault.text();
  EXPECT_GT(sent, 0u);
  EXPECT_TRUE(finished);
  EXPECT_EQ(received, sent);
  EXPECT_EQ(end, SSL_ERROR_ZERO_RETURN);
}

TEST(Fingerprint, NormalizesTheUsualSpellings) {
  const std::string canonical =
      "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:"
      "67:89";
  const std::string bare = "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789";
  EXPECT_EQ(vossik::NormalizeFingerprint(canonical), canonical);
  EXPECT_EQ(vossik::NormalizeFingerprint(bare), canonical);
  EXPECT_EQ(vossik::NormalizeFingerprint(bare.substr(2)), "");
  EXPECT_EQ(vossik::NormalizeFingerprint(bare.substr(2) + "zz"), "");
}

}  // namespace
}  // namespace trelvo::test
