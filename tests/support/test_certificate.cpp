/*
 * Runs the openssl tool through the shell to make an unencrypted P-256 key and a self-signed
 * certificate for the given subjectAltName, then writes its SHA-256 fingerprint to a side file and
 * parses it from there.
 */
#include "support/test_certificate.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace trelvo::test {

TestCertificate MakeTestCertificate(const std::string& folder, const std::string& name,
                                    const std::string& altName) {
  TestCertificate c{folder + "/" + name + ".pem", folder + "/" + name + ".key", {}};
  const std::string out = folder + "/" + name + ".fp";
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "
      "/CN=trelvo-test -addext subjectAltName=" +
      altName + " -keyout '" + c.key + "' -out '" + c.cert + "' 2>/dev/null && openssl x509 -in '" +
      c.cert + "' -noout -fingerprint -sha256 > '" + out + "'";
  // When any step of the command fails, the paths come back with an empty fingerprint.
  if (std::system(command.c_str()) != 0) return c;
  // "sha256 Fingerprint=AB:CD:..."
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) return c;
  // Keeps only the hex digits and colons after the '=', upper-cased.
  for (char ch : line.substr(equals + 1))
    if (std::isxdigit(static_cast<unsigned char>(ch)) || ch == ':')
      c.fingerprint += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return c;
}

}  // namespace trelvo::test
