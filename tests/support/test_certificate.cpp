#include "support/test_certificate.h"

#include <cstdlib>

namespace trelvo::test {

TestCertificate MakeTestCertificate(const TempDir& dir, const std::string& altNames) {
  TestCertificate c{dir.str() + "/cert.pem", dir.str() + "/key.pem", false};
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "
      "/CN=trelvo-test -addext subjectAltName=" +
      altNames + " -keyout " + c.key + " -out " + c.cert + " 2>/dev/null";
  c.ok = std::system(command.c_str()) == 0;
  return c;
}

}  // namespace trelvo::test
