// The engine with other real peers: vsftpd, server-to-server copies between
// two loopback addresses, and a session through a SOCKS5 proxy.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine_fixture.h"
#include "socks/brennal.h"
#include "support/test_certificate.h"

namespace trelvo::test {
namespace {

class Interop : public EngineFixture {};

std::unique_ptr<ServerProcess> StartVsftpd(const TempDir& root,
                                           std::vector<std::string> extra = {}) {
  std::vector<std::string> argv{"bash", std::string(TRELVO_TEST_SERVERS_DIR) + "/vsftpd.sh",
                                "--root", root.str()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  auto server = std::make_unique<ServerProcess>(argv);
  EXPECT_TRUE(server->ok());
  return server;
}

TEST_F(Interop, WorksWithVsftpd) {
  if (geteuid() != 0) GTEST_SKIP() << "vsftpd needs root";
  root_.write("hello.txt", "from vsftpd\n");
  auto server = StartVsftpd(root_);
  ASSERT_TRUE(server->ok());
  const FtpHandle h = Open(*server);
  ASSERT_EQ(engine_.ftp_login(h, "anonymous", ""), 0);

  Collected names;
  ASSERT_EQ(engine_.ftp_list(h, nullptr, 1, CollectLine, &names), 0);
  std::sort(names.lines.begin(), names.lines.end());
  // Sorted because the server's listing order is not fixed; besides the written file, the list
  // must hold upload, which the vsftpd script provides and the next steps use as the writable
  // directory.
  EXPECT_EQ(names.lines, (std::vector<std::string>{"hello.txt", "upload"}));
  ASSERT_EQ(engine_.ftp_chdir(h, "upload"), 0);

  // vsftpd stores ASCII uploads as they come, so the file shows the wire form.
  ASSERT_EQ(engine_.ftp_set_type(h, kTypeAscii), 0);
  // The local text has bare LF ends; in ASCII mode the engine sends each as CR LF, and since
  // vsftpd keeps the wire form, the stored file is "one\r\ntwo\r\n".
  Feed text{"one\ntwo\n"};
  ASSERT_EQ(engine_.ftp_put(h, 0, "text.txt", FeedSource, &text), 0);
  EXPECT_EQ(root_.read("upload/text.txt"), "one\r\ntwo\r\n");

  ASSERT_EQ(engine_.ftp_set_type(h, kTypeBinary), 0);
  // 3 << 20 is 3 MiB of pattern bytes, so the upload and the read back each span many data blocks.
  Feed binary{Pattern(3 << 20)};
  ASSERT_EQ(engine_.ftp_put(h, 0, "data.bin", FeedSource, &binary), 0);
  Collected back;
  ASSERT_EQ(engine_.ftp_get(h, "data.bin", CollectSink, &back), 0);
  // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure does not print megabytes of both values.
  EXPECT_TRUE(back.data == binary.data);
  // A missing file gives the server's positive reply code 550, not an engine error; the same
  // handle is still used for the close below.
  EXPECT_EQ(engine_.ftp_get(h, "none.bin", CollectSink, &back), 550);
  EXPECT_EQ(engine_.ftp_close(h), 0);
}

TEST_F(Interop, CopiesBetweenServersOnTwoAddresses) {
  TempDir targetRoot;
  root_.write("source.bin", Pattern(1 << 20));
  // Both servers get --permit-foreign; the strict-target test below leaves it off the target and
  // sees the copy refused with 501.
  auto source = StartServer(root_, {"--address", "127.0.0.2", "--permit-foreign"});
  auto target = StartServer(targetRoot, {"--address", "127.0.0.3", "--permit-foreign"});
  const FtpHandle from = Login(*source, "127.0.0.2");
  const FtpHandle to = Login(*target, "127.0.0.3");
  ASSERT_EQ(engine_.ftp_set_type(to, kTypeBinary), 0);
  ASSERT_EQ(engine_.ftp_set_type(from, kTypeBinary), 0);
  ASSERT_EQ(engine_.ftp_transfer_between(from, to, 0, "source.bin", "copy.bin"), 0);
  EXPECT_TRUE(targetRoot.read("copy.bin") == root_.read("source.bin"));

  // A missing source ends the copy with the source's 550, and afterwards both control connections
  // must still answer PWD with 0.
  EXPECT_EQ(engine_.ftp_transfer_between(from, to, 0, "missing.bin", "copy2.bin"), 550);
  // Both sessions go on.
  char reply[512];
  EXPECT_EQ(engine_.ftp_pwd(from, reply, sizeof reply), 0);
  EXPECT_EQ(engine_.ftp_pwd(to, reply, sizeof reply), 0);
}

// Both servers protect their data; the source lists SSCN and takes the TLS
// client's part for the copy, then its own part again for the client.
TEST_F(Interop, CopiesProtectedDataDirectlyWhenAServerTakesTheTlsClientsPart) {
  TempDir keys;
  TempDir targetRoot;
  // One certificate names both loopback addresses, so it serves source and target alike; the test
  // stops if no fingerprint came back.
  const TestCertificate c = MakeTestCertificate(keys.str(), "server", "IP:127.0.0.2,IP:127.0.0.3");
  ASSERT_FALSE(c.fingerprint.empty());
  root_.write("source.bin", Pattern(1 << 20));
  const std::vector<std::string> tls{"--permit-foreign", "--option", "certfile=" + c.cert,
                                     "--option", "keyfile=" + c.key};
  // Joins the server's own address and handler with the TLS options both servers share.
  auto with = [&](std::string address, std::string handler) {
    std::vector<std::string> extra{"--address", address, "--handler", handler};
    extra.insert(extra.end(), tls.begin(), tls.end());
    return extra;
  };
  auto source = StartServer(root_, with("127.0.0.2", "sscn_handlers.py:SscnHandler"));
  auto target = StartServer(targetRoot, with("127.0.0.3", "sscn_handlers.py:TlsHandler"));
  // Explicit TLS with the test certificate as the CA file, so both servers pass certificate checks
  // against that one file.
  engine_.setTlsMode(TlsMode::kExplicit);
  engine_.setCaFile(c.cert);
  const FtpHandle from = Login(*source, "127.0.0.2");
  const FtpHandle to = Login(*target, "127.0.0.3");
  ASSERT_TRUE(engine_.isProtected(from) && engine_.isProtected(to));
  std::string trace;
  // Only the source session is traced, since SSCN is sent to the source alone.
  engine_.ftp_set_trace(
      from,
      [](void* context, const char* text, int length) {
        static_cast<std::string*>(context)->append(text, static_cast<std::size_t>(length));
        return 0;
      },
      &trace);
  ASSERT_EQ(engine_.ftp_set_type(to, kTypeBinary), 0);
  ASSERT_EQ(engine_.ftp_set_type(from, kTypeBinary), 0);
  ASSERT_EQ(engine_.ftp_transfer_between(from, to, 0, "source.bin", "copy.bin"), 0) << trace;
  EXPECT_EQ(targetRoot.read("copy.bin").size(), root_.read("source.bin").size());
  EXPECT_TRUE(targetRoot.read("copy.bin") == root_.read("source.bin"));
  // If "SSCN ON" never appears, find returns npos, the largest value, and this check fails; it
  // also fails if SSCN ON comes only after RETR.
  EXPECT_LT(trace.find("SSCN ON"), trace.find("RETR source.bin")) << trace;
  EXPECT_NE(trace.find("SSCN OFF"), std::string::npos) << trace;
  // The source's own protected data connections work as before.
  Collected got;
  // A plain download after the copy shows that SSCN OFF gave the source back its server part for
  // the client's own protected data connection.
  ASSERT_EQ(engine_.ftp_get(from, "source.bin", CollectSink, &got), 0) << trace;
  EXPECT_TRUE(got.data == root_.read("source.bin"));
}

TEST_F(Interop, ReturnsTheRefusalOfAStrictTarget) {
  TempDir targetRoot;
  root_.write("source.bin", "x");
  auto source = StartServer(root_, {"--address", "127.0.0.2", "--permit-foreign"});
  // The target runs without --permit-foreign; its 501 is returned as the call's result, and its
  // session still answers PWD afterwards.
  auto target = StartServer(targetRoot, {"--address", "127.0.0.3"});
  const FtpHandle from = Login(*source, "127.0.0.2");
  const FtpHandle to = Login(*target, "127.0.0.3");
  const int result = engine_.ftp_transfer_between(from, to, 0, "source.bin", "copy.bin");
  EXPECT_EQ(result, 501);
  char reply[512];
  EXPECT_EQ(engine_.ftp_pwd(to, reply, sizeof reply), 0);
}

TEST_F(Interop, LogsInThroughASocks5ProxyWithCredentials) {
  root_.write("through.txt", "via the proxy");
  auto server = StartServer(root_);
  // microsocks prints nothing; announce its port once it accepts.
  const std::string script =
      "port=$(/usr/bin/python3 -c \"import socket; s=socket.socket(); s.bind(('127.0.0.1', 0)); "
      "print(s.getsockname()[1])\"); microsocks -i 127.0.0.1 -p $port -u proxyuser -P "
      "proxypass >/dev/null 2>&1 & for i in $(seq 100); do /usr/bin/python3 -c \"import socket; "
      "socket.create_connection(('127.0.0.1', $port), 0.2).close()\" 2>/dev/null && break; "
      "sleep 0.05; done; echo PORT $port; wait";
  ServerProcess proxy({"bash", "-c", script});
  ASSERT_TRUE(proxy.ok());

  char replyText[2] = "0";
  // The firewall fields name the SOCKS5 proxy and the target fields the FTP server behind it.
  FirewallRequest request{};
  request.replyText = replyText;
  request.firstFlag = 1;
  request.secondFlag = 1;
  request.firewallHost = "127.0.0.1";
  request.targetHost = "127.0.0.1";
  request.firewallPort = static_cast<uint16_t>(proxy.port());
  request.targetPort = static_cast<uint16_t>(server->port());
  // Credentials are set for the proxy's host and port; with the wrong password the open must yield
  // no valid handle, and setting them again with the same host and port replaces them.
  ASSERT_EQ(fw_set_credentials("127.0.0.1", request.firewallPort, "proxyuser", "wrong"), 0);
  EXPECT_FALSE(IsValidHandle(engine_.ftp_open_firewall(0, server->port(), 0x8000, 0, &request)));

  ASSERT_EQ(fw_set_credentials("127.0.0.1", request.firewallPort, "proxyuser", "proxypass"), 0);
  const FtpHandle h = engine_.ftp_open_firewall(0, server->port(), 0x8000, 0, &request);
  ASSERT_TRUE(IsValidHandle(h));
  // Once the tunnel is up, the FTP login and download go over it as on a direct connection.
  ASSERT_EQ(engine_.ftp_login(h, "alice", "secret"), 0);
  Collected got;
  ASSERT_EQ(engine_.ftp_get(h, "through.txt", CollectSink, &got), 0);
  EXPECT_EQ(got.data, "via the proxy");
}

}  // namespace
}  // namespace trelvo::test
