// How a connection is named wherever the program shows one.
#include "model/connection_name.h"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

TEST(ConnectionName, UserHostPortAndProtection) {
  const struct {
    const char* user;
    const char* host;
    int port;
    bool tls;
    const char* name;
  } rows[] = {
      {"demo", "127.0.0.1", 21, false, "demo@127.0.0.1"},
      {"demo", "127.0.0.1", 2121, false, "demo@127.0.0.1:2121"},
      {"demo", "127.0.0.1", 2121, true, "[TLS] demo@127.0.0.1:2121"},
      {"alice", "ftp.example.org", 990, true, "[TLS] alice@ftp.example.org:990"},
      // An empty user logs in anonymously.
      {"", "ftp.example.org", 21, false, "anonymous@ftp.example.org"},
      // An IPv6 address: the brackets say where it ends.
      {"demo", "::1", 2121, false, "demo@[::1]:2121"},
      {"demo", "::1", 21, false, "demo@[::1]"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ConnectionName(r.user, r.host, r.port, r.tls), r.name);
  }
}

TEST(ConnectionName, ProtectionNote) {
  EXPECT_EQ(ProtectionNote("TLS 1.3"), " (TLS 1.3)");
  EXPECT_EQ(ProtectionNote(""), " (not encrypted)");
}

}  // namespace
}  // namespace trelvo
