// Certificates the user accepted for good, by host and port: a file in the
// per-user config folder, one "HOST PORT SHA256" line each, readable by its
// owner only. A server that later shows another certificate is refused.
#pragma once

#include <istream>
#include <optional>
#include <string>

namespace trelvo::vossik {

// The certificate as the user is shown it.
struct CertificateFacts {
  std::string subject;
  std::string issuer;
  std::string notBefore;
  std::string notAfter;
  std::string fingerprint;  // SHA-256, "AB:CD:..."
};

// What the user chose for a certificate that could not be verified.
enum class CertificateChoice { kRefuse, kAcceptOnce, kAcceptAlways };

struct CertificateQuestion {
  std::string host;
  int port = 0;
  std::string why;  // why it could not be verified
  CertificateFacts facts;
};

class KnownCertificates {
 public:
  explicit KnownCertificates(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  // The fingerprint accepted for host and port, if any.
  std::optional<std::string> find(const std::string& host, int port) const;
  // Keeps (or replaces) the fingerprint for host and port. Returns 0 or the
  // errno value of the failure.
  int remember(const std::string& host, int port, const std::string& fingerprint) const;

 private:
  std::string path_;
};

// The fingerprint on the first "HOST PORT FINGERPRINT" line of `in` for host
// and port; lines of another shape are passed over.
std::optional<std::string> FindKnownFingerprint(std::istream& in, const std::string& host,
                                                int port);

// $XDG_CONFIG_HOME/Kalvenor/known_certificates, else under ~/.config; empty
// when neither can be worked out.
std::string KnownCertificatesPath();

}  // namespace trelvo::vossik
