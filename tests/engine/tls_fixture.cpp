/*
 * Helpers for the TLS tests. MakeCertificate runs the openssl tool through the shell to make a
 * self-signed P-256 key and certificate valid for two days, has openssl write the certificate's
 * SHA-256 fingerprint to a side file, and reads it back normalized. StartTlsVsftpd and
 * TlsHandlerArgs only build argument lists for the two loopback servers from a Certificate's file
 * paths.
 */
#include "tls_fixture.h"

#include <cstdlib>
#include <fstream>

#include "engine/tls.h"

namespace trelvo::test {

Certificate MakeCertificate(const TempDir& dir, const std::string& name,
                            const std::string& altName) {
  Certificate c{dir.str() + "/" + name + ".pem", dir.str() + "/" + name + ".key", {}};
  const std::string out = dir.str() + "/" + name + ".fp";
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "
      "/CN=trelvo-test -addext subjectAltName=" +
      altName + " -keyout " + c.key + " -out " + c.cert + " 2>/dev/null && openssl x509 -in " +
      c.cert + " -noout -fingerprint -sha256 > " + out;
  // A failed openssl run returns the paths with an empty fingerprint, which callers check.
  if (std::system(command.c_str()) != 0) return c;
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  // The fingerprint follows an '='; without one, find gives npos and npos + 1 wraps to 0, so the
  // whole line is normalized.
  c.fingerprint = vossik::NormalizeFingerprint(line.substr(line.find('=') + 1));
  return c;
}

int AppendTrace(void* context, const char* text, int length) {
  static_cast<std::string*>(context)->append(text, static_cast<std::size_t>(length));
  return 0;
}

std::unique_ptr<ServerProcess> StartTlsVsftpd(const TempDir& root, const Certificate& c,
                                              std::vector<std::string> extra) {
  std::vector<std::string> argv{"bash",   std::string(TRELVO_TEST_SERVERS_DIR) + "/vsftpd.sh",
                                "--root", root.str(),
                                "--tls",  c.cert,
                                c.key};
  argv.insert(argv.end(), extra.begin(), extra.end());
  auto server = std::make_unique<ServerProcess>(argv);
  // EXPECT, not ASSERT: the server comes back even if it failed to start, so callers check ok()
  // themselves.
  EXPECT_TRUE(server->ok());
  return server;
}

std::vector<std::string> TlsHandlerArgs(const std::string& handler, const Certificate& c,
                                        bool required) {
  return {"--handler", "tls_handlers.py:" + handler,
          "--option",  "cert=" + c.cert,
          "--option",  "key=" + c.key,
          "--option",  std::string("required=") + (required ? "1" : "0")};
}

}  // namespace trelvo::test
