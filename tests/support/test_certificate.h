// A self-signed server certificate made for a test with the openssl tool
// (it serves as its own CA), for servers started on loopback.
#pragma once

#include <string>

namespace trelvo::test {

struct TestCertificate {
  std::string cert;         // PEM
  std::string key;          // PEM, unencrypted
  std::string fingerprint;  // SHA-256 as "AB:CD:..."; empty when making it failed
};

// Files `name`.pem and `name`.key in `folder`, valid for two days for
// `altName` (e.g. "IP:127.0.0.1").
TestCertificate MakeTestCertificate(const std::string& folder, const std::string& name,
                                    const std::string& altName = "IP:127.0.0.1");

}  // namespace trelvo::test
