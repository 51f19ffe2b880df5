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

TEST(HostUrl, LinksWithUserAndFolder) {
  struct Row {
    const char* text;
    bool isLink;
    const char* host;
    int port;
    const char* user;
    const char* password;
    const char* folder;
  } rows[] = {
      {"ftp://ftp.example.org", true, "ftp.example.org", 0, "", "", ""},
      {"ftp://ftp.example.org/", true, "ftp.example.org", 0, "", "", ""},
      {"ftp://alice@host:2121/pub/x", true, "host", 2121, "alice", "", "/pub/x"},
      {"ftpes://alice:s%40cret@host/", true, "host", 0, "alice", "s@cret", ""},
      {"ftp://me%40example.org@host/a%20b/", true, "host", 0, "me@example.org", "", "/a b/"},
      {"ftp://bob@[::1]:21/home", true, "::1", 21, "bob", "", "/home"},
      {"ftp://@host", false, "", 0, "", "", ""},
      {"ftp://alice@", false, "", 0, "", "", ""},
      {"ftp://host/a%0d%0aDELE%20x", false, "", 0, "", "", ""},
      {"ftp://al%0Aice@host", false, "", 0, "", "", ""},
      {"ftp://host/%zz", false, "", 0, "", "", ""},
      {"ftp://host/%4", false, "", 0, "", "", ""},
      {"host/pub", false, "", 0, "", "", ""},
  };
  for (const Row& row : rows) {
    const auto link = SplitLinkUrl(row.text);
    ASSERT_EQ(link.has_value(), row.isLink) << row.text;
    if (!link) continue;
    EXPECT_EQ(link->host.host, row.host) << row.text;
    EXPECT_EQ(link->host.port, row.port) << row.text;
    EXPECT_EQ(link->user, row.user) << row.text;
    EXPECT_EQ(link->password, row.password) << row.text;
    EXPECT_EQ(link->folder, row.folder) << row.text;
  }
}

}  // namespace
}  // namespace trelvo
