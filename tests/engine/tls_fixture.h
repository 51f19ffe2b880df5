// What the protected-session tests share: TLS servers on loopback (vsftpd,
// pyftpdlib) with a certificate made in the test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "support/test_certificate.h"

namespace trelvo::test {

// A trace callback that appends to the std::string in `context`.
int AppendTrace(void* context, const char* text, int length);

// vsftpd with TLS for anonymous users on `root` (needs root); `extra` are
// further arguments of vsftpd.sh (--implicit, --active-only).
std::unique_ptr<ServerProcess> StartTlsVsftpd(const TempDir& root, const TestCertificate& c,
                                              std::vector<std::string> extra = {});

// The arguments that make ftpserver.py serve with `handler` of
// tls_handlers.py and certificate `c` (TlsHandler, ImplicitTlsHandler,
// TlsActiveOnlyHandler); `required`: no login or data without TLS.
std::vector<std::string> TlsHandlerArgs(const std::string& handler, const TestCertificate& c,
                                        bool required);

}  // namespace trelvo::test
