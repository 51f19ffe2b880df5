// A self-signed server certificate made for a test with the openssl tool.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace trelvo::test {

struct TestCertificate {
  std::string cert;  // PEM; it serves as its own CA
  std::string key;   // PEM
  bool ok = false;
};

// A certificate for /CN=trelvo-test with `altNames` as its subject
// alternative names ("IP:127.0.0.1", "IP:127.0.0.2,IP:127.0.0.3"), written
// into `dir` as cert.pem and key.pem.
TestCertificate MakeTestCertificate(const TempDir& dir, const std::string& altNames);

}  // namespace trelvo::test
