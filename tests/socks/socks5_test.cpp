/*
 * Checks the bytes the SOCKS5 client builds for its greeting, its username/password request and
 * its connect request. The two builders that take strings return an empty value instead of bytes
 * when a field exceeds 255 bytes, or when the host is empty.
 */
#include "socks/socks5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using brennal::Bytes;

// Text and Join build expected byte strings from text and from pieces joined end to end.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Socks5Messages, GreetingOffersPasswordOnlyWithCredentials) {
  // Version 5, then a method count, then the methods: 0 is no authentication and 2 is
  // username/password.
  EXPECT_EQ(brennal::Greeting(false), (Bytes{5, 1, 0}));
  EXPECT_EQ(brennal::Greeting(true), (Bytes{5, 2, 0, 2}));
}

TEST(Socks5Messages, PasswordRequestLayoutAndLimits) {
  // Subnegotiation version 1, then each field preceded by a one-byte length. A 255-byte password
  // gives 1 + 1 + 1 + 1 + 255 = 259 bytes.
  EXPECT_EQ(brennal::PasswordRequest("ann", "s3cret"),
            Join({{1, 3}, Text("ann"), {6}, Text("s3cret")}));
  EXPECT_EQ(brennal::PasswordRequest("u", ""), (Bytes{1, 1, 'u', 0}));
  std::string longest(255, 'p');
  EXPECT_EQ(brennal::PasswordRequest("u", longest)->size(), 4u + 255u);
  EXPECT_FALSE(brennal::PasswordRequest(std::string(256, 'u'), "p"));
  EXPECT_FALSE(brennal::PasswordRequest("u", std::string(256, 'p')));
}

TEST(Socks5Messages, ConnectRequestTargets) {
  struct Case {
    std::string host;
    uint16_t port;
    Bytes expected;
  };
  // Address type 1 is followed by 4 bytes and type 4 by 16 bytes. Type 3 is a length byte and a
  // name. The port is big-endian: 0x1234 gives 0x12, 0x34, and 21 gives 0, 21.
  const Case cases[] = {
      {"127.0.0.1", 21, {5, 1, 0, 1, 127, 0, 0, 1, 0, 21}},
      {"10.1.2.3", 0x1234, {5, 1, 0, 1, 10, 1, 2, 3, 0x12, 0x34}},
      {"::1", 65535, {5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF}},
      {"ftp.example.org", 21, Join({{5, 1, 0, 3, 15}, Text("ftp.example.org"), {0, 21}})},
      // Not a dotted address: left for the firewall to resolve.
      {"127.1", 23, Join({{5, 1, 0, 3, 5}, Text("127.1"), {0, 23}})},
      {std::string(255, 'h'), 23, Join({{5, 1, 0, 3, 255}, Text(std::string(255, 'h')), {0, 23}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host.substr(0, 20));
    auto got = brennal::ConnectRequest(c.host, c.port);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.expected);
  }
  EXPECT_FALSE(brennal::ConnectRequest("", 21));
  EXPECT_FALSE(brennal::ConnectRequest(std::string(256, 'h'), 21));
}

}  // namespace
