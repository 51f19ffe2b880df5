// What the protected-session tests share: a certificate made with the
// openssl tool, and TLS servers on loopback (vsftpd, pyftpdlib).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace trelvo::test {

struct Certificate {
  std::string cert;
  std::string key;
  std::string fingerprint;  // SHA-256 as "AB:CD:..."
};

// A self-signed certificate for `altName` ("IP:127.0.0.1") in `dir`; it
// serves as its own CA. The fingerprint is empty when openssl failed.
Certificate MakeCertificate(const TempDir& dir, const std::string& name,
                            const std::string& altName);

// A trace callback that appends to the std::string in `context`.
int AppendTrace(void* context, const char* text, int length);

// vsftpd with TLS for anonymous users on `root` (needs root); `extra` are
// further arguments of vsftpd.sh (--implicit, --active-only).
std::unique_ptr<ServerProcess> StartTlsVsftpd(const TempDir& root, const Certificate& c,
                                              std::vector<std::string> extra = {});

// The arguments that make ftpserver.py serve with `handler` of
// tls_handlers.py and certificate `c` (TlsHandler, ImplicitTlsHandler,
// TlsActiveOnlyHandler); `required`: no login or data without TLS.
std::vector<std::string> TlsHandlerArgs(const std::string& handler, const Certificate& c,
                                        bool required);

}  // namespace trelvo::test
