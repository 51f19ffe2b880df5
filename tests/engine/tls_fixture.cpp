#include "tls_fixture.h"

namespace trelvo::test {

int AppendTrace(void* context, const char* text, int length) {
  static_cast<std::string*>(context)->append(text, static_cast<std::size_t>(length));
  return 0;
}

std::unique_ptr<ServerProcess> StartTlsVsftpd(const TempDir& root, const TestCertificate& c,
                                              std::vector<std::string> extra) {
  std::vector<std::string> argv{"bash",   std::string(TRELVO_TEST_SERVERS_DIR) + "/vsftpd.sh",
                                "--root", root.str(),
                                "--tls",  c.cert,
                                c.key};
  argv.insert(argv.end(), extra.begin(), extra.end());
  auto server = std::make_unique<ServerProcess>(argv);
  EXPECT_TRUE(server->ok());
  return server;
}

std::vector<std::string> TlsHandlerArgs(const std::string& handler, const TestCertificate& c,
                                        bool required) {
  return {"--handler", "tls_handlers.py:" + handler,
          "--option",  "cert=" + c.cert,
          "--option",  "key=" + c.key,
          "--option",  std::string("required=") + (required ? "1" : "0")};
}

}  // namespace trelvo::test
