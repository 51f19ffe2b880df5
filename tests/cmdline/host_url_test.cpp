#include "cmdline/host_url.h"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

TEST(HostUrl, SchemesPortsAndAddresses) {
  struct Row {
    const char* text;
    bool isUrl;
    const char* host;
    int port;
    TlsMode mode;
  } rows[] = {
      {"ftp.example.org", false, "", 0, TlsMode::kPlain},
      {"ftp://ftp.example.org", true, "ftp.example.org", 0, TlsMode::kPlain},
      {"ftp://ftp.example.org/", true, "ftp.example.org", 0, TlsMode::kPlain},
      {"ftps://10.0.0.1:2990", true, "10.0.0.1", 2990, TlsMode::kImplicit},
      {"ftpes://host:21/", true, "host", 21, TlsMode::kExplicit},
      {"ftpes://host:", true, "host", 0, TlsMode::kExplicit},
      {"ftp://[::1]:2121", true, "::1", 2121, TlsMode::kPlain},
      {"ftp://::1", true, "::1", 0, TlsMode::kPlain},
      {"ftp://[::1]", true, "::1", 0, TlsMode::kPlain},
      {"ftp://[::1]2121", true, "::1", -1, TlsMode::kPlain},
      {"ftp://[::1]x:21", true, "::1", -1, TlsMode::kPlain},
      {"ftp://host:0", true, "host", -1, TlsMode::kPlain},
      {"ftp://host:65536", true, "host", -1, TlsMode::kPlain},
      {"ftp://host:21x", true, "host", -1, TlsMode::kPlain},
      {"ftp://host:-21", true, "host", -1, TlsMode::kPlain},
      {"sftp://host", false, "", 0, TlsMode::kPlain},
      {"FTPES://host", true, "host", 0, TlsMode::kExplicit},
  };
  for (const Row& row : rows) {
    const auto url = SplitHostUrl(row.text);
    ASSERT_EQ(url.has_value(), row.isUrl) << row.text;
    if (!url) continue;
    EXPECT_EQ(url->host, row.host) << row.text;
    EXPECT_EQ(url->port, row.port) << row.text;
    EXPECT_EQ(url->mode, row.mode) << row.text;
  }
}

}  // namespace
}  // namespace trelvo
