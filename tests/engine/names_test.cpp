// File names that are not ASCII: the engine tells a server that lists UTF8
// that it speaks UTF-8 too, and every name goes out and comes back as the
// same bytes, in commands, replies and listings, on plain and protected
// sessions.
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "engine_fixture.h"
#include "support/test_certificate.h"

namespace trelvo::test {
namespace {

namespace fs = std::filesystem;

// Trace callback: appends each chunk of trace text to the std::string passed as context.
int AppendTrace(void* context, const char* text, int length) {
  static_cast<std::string*>(context)->append(text, static_cast<std::size_t>(length));
  return 0;
}

const std::string kUtf8Name = "gr\xc3\xbc\xc3\x9f-\xe5\x90\x8d\xe5\x89\x8d.txt";  // grüß-名前.txt
const std::string kFolder = "dossier-\xc3\xa9t\xc3\xa9";                          // dossier-été
// Split into two literals because a hex escape takes every hex digit that follows, so the "e"
// after the last escape would otherwise be read into it.
const std::string kUploaded =
    "donn\xc3\xa9"
    "es-\xf0\x9f\x93\x81.bin";                            // données-📁.bin
const std::string kRenamed = "\xe2\x82\xac-renamed.bin";  // €-renamed.bin
// Latin-1 "café.txt": not UTF-8, but still a name the server can have.
const std::string kLatin1Name = "caf\xe9.txt";

// name becomes the test name suffix; tls is read only when vsftpd is set, so the pyftpdlib case
// runs in plain text whatever it holds.
struct ServerCase {
  const char* name;
  bool vsftpd;
  bool tls;
};

class Names : public EngineFixture, public ::testing::WithParamInterface<ServerCase> {
 protected:
  // Writes upload/.keep first so the upload directory exists for the upload steps; pyftpdlib is
  // started by the fixture, vsftpd through its script with --utf8 and, for TLS, the certificate
  // and key, while the engine is switched to explicit TLS and told to accept the certificate once.
  std::unique_ptr<ServerProcess> Start() {
    root_.write("upload/.keep", "");
    if (!GetParam().vsftpd) return StartServer(root_);
    std::vector<std::string> argv{"bash", std::string(TRELVO_TEST_SERVERS_DIR) + "/vsftpd.sh",
                                  "--root", root_.str(), "--utf8"};
    if (GetParam().tls) {
      const TestCertificate c = MakeTestCertificate(keys_.str(), "server");
      EXPECT_FALSE(c.fingerprint.empty());
      argv.insert(argv.end(), {"--tls", c.cert, c.key});
      engine_.setTlsMode(TlsMode::kExplicit);
      engine_.setCertificateQuestion([](const vossik::CertificateQuestion&) {
        return vossik::CertificateChoice::kAcceptOnce;
      });
    }
    return std::make_unique<ServerProcess>(argv);
  }

  // Kept as a member so the certificate and key files last as long as the test, while vsftpd still
  // reads them.
  TempDir keys_;
};

TEST_P(Names, TravelAsTheSameBytesBothWays) {
  // The vsftpd cases need root; they are skipped, not failed, without it.
  if (GetParam().vsftpd && geteuid() != 0) GTEST_SKIP() << "vsftpd needs root";
  const std::string content = "bytes of a file with a UTF-8 name\n";
  root_.write(kUtf8Name, content);
  // pyftpdlib reads commands as UTF-8 and cannot name a Latin-1 file.
  if (GetParam().vsftpd) root_.write(kLatin1Name, "latin");
  auto server = Start();
  ASSERT_TRUE(server->ok());
  const FtpHandle h = Open(*server);
  ASSERT_TRUE(IsValidHandle(h)) << engine_.lastOpenNotes();
  std::string trace;
  engine_.ftp_set_trace(h, AppendTrace, &trace);
  // vsftpd is logged in anonymously, pyftpdlib as alice; a failure prints the whole trace.
  ASSERT_EQ(engine_.ftp_login(h, GetParam().vsftpd ? "anonymous" : "alice", "secret"), 0) << trace;
  EXPECT_NE(trace.find("FEAT"), std::string::npos) << trace;
  EXPECT_NE(trace.find("OPTS UTF8 ON"), std::string::npos) << trace;
  if (GetParam().tls) {
    // On a TLS session, data protection (PROT P) must be set before UTF-8 is asked for.
    EXPECT_LT(trace.find("PROT P"), trace.find("OPTS UTF8 ON"));
  }

  Collected names;
  // The third argument 1 asks for bare names, so an exact match is expected; 0 asks for long
  // lines, which must end with a space and the name.
  ASSERT_EQ(engine_.ftp_list(h, nullptr, 1, CollectLine, &names), 0) << trace;
  EXPECT_NE(std::find(names.lines.begin(), names.lines.end(), kUtf8Name), names.lines.end());
  Collected long_;
  ASSERT_EQ(engine_.ftp_list(h, nullptr, 0, CollectLine, &long_), 0) << trace;
  EXPECT_TRUE(std::any_of(long_.lines.begin(), long_.lines.end(),
                          [](const std::string& line) { return line.ends_with(" " + kUtf8Name); }));
  if (GetParam().vsftpd) {
    EXPECT_NE(std::find(names.lines.begin(), names.lines.end(), kLatin1Name), names.lines.end());
    Collected latin;
    ASSERT_EQ(engine_.ftp_get(h, kLatin1Name.c_str(), CollectSink, &latin), 0) << trace;
    EXPECT_EQ(latin.data, "latin");
  }

  ASSERT_EQ(engine_.ftp_set_type(h, kTypeBinary), 0);
  Collected got;
  ASSERT_EQ(engine_.ftp_get(h, kUtf8Name.c_str(), CollectSink, &got), 0) << trace;
  EXPECT_EQ(got.data, content);

  ASSERT_EQ(engine_.ftp_chdir(h, "upload"), 0) << trace;
  ASSERT_EQ(engine_.ftp_mkdir(h, kFolder.c_str()), 0) << trace;
  ASSERT_EQ(engine_.ftp_chdir(h, kFolder.c_str()), 0) << trace;
  char pwd[512];
  ASSERT_EQ(engine_.ftp_pwd(h, pwd, sizeof pwd), 0);
  // PWD returns the quoted path, so the check looks for the folder followed by the closing quote.
  EXPECT_NE(std::string(pwd).find("/upload/" + kFolder + "\""), std::string::npos) << pwd;
  Feed upload{Pattern(100000)};
  ASSERT_EQ(engine_.ftp_put(h, 0, kUploaded.c_str(), FeedSource, &upload), 0) << trace;
  EXPECT_TRUE(root_.read("upload/" + kFolder + "/" + kUploaded) == upload.data);
  ASSERT_EQ(engine_.ftp_rename(h, kUploaded.c_str(), kRenamed.c_str()), 0) << trace;
  EXPECT_TRUE(fs::exists(root_.path() / "upload" / kFolder / kRenamed));
  EXPECT_FALSE(fs::exists(root_.path() / "upload" / kFolder / kUploaded));
  ASSERT_EQ(engine_.ftp_delete(h, kRenamed.c_str()), 0) << trace;
  // After the rename and delete the new folder holds nothing, which also shows no stray file was
  // made under either name.
  EXPECT_TRUE(fs::is_empty(root_.path() / "upload" / kFolder));
  EXPECT_EQ(engine_.ftp_close(h), 0);
}

// Three runs of the same test: pyftpdlib, plain vsftpd and vsftpd with TLS, each named from
// ServerCase::name.
INSTANTIATE_TEST_SUITE_P(Servers, Names,
                         ::testing::Values(ServerCase{"Pyftpdlib", false, false},
                                           ServerCase{"Vsftpd", true, false},
                                           ServerCase{"VsftpdTls", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvo::test
