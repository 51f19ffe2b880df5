/*
 * Helpers shared by the engine tests: C-style callbacks that take a void* context, plus a fixture
 * that starts a server and opens sessions on it. Download and listing callbacks gather into a
 * Collected, and the upload callback reads from a Feed, so a test passes the struct's address as
 * the context. The constructor sets three-second connect, reply and data time-outs, so a hung
 * exchange fails soon. A test calls StartServer first, then Open or Login on the server it
 * returns.
 */
#include "engine_fixture.h"

#include <algorithm>
#include <cstring>

namespace trelvo::test {

// A zero length marks the end of the data: it only sets sawEnd and returns 0. Any other block is
// counted, and onFirstBlock runs on the first block before its bytes are appended. Returning the
// full length reports every byte as taken.
int CollectSink(void* context, char* buffer, int length) {
  auto* c = static_cast<Collected*>(context);
  if (length == 0) {
    c->sawEnd = true;
    return 0;
  }
  if (c->calls++ == 0 && c->onFirstBlock) c->onFirstBlock();
  c->data.append(buffer, static_cast<std::size_t>(length));
  return length;
}

// Both checks hold only if the engine ends each line with a NUL exactly at `length` and puts no
// NUL inside the line.
int CollectLine(void* context, char* line, int length) {
  auto* c = static_cast<Collected*>(context);
  EXPECT_EQ(line[length], '\0');
  EXPECT_EQ(std::strlen(line), static_cast<std::size_t>(length));
  c->lines.emplace_back(line, static_cast<std::size_t>(length));
  return 0;  // the engine must go on whatever a line callback says
}

// Each call hands over the smallest of the space offered, `piece` and what is left, and 0 once the
// data is used up. For 10 bytes with piece 4 the calls return 4, 4, 2, then 0.
int FeedSource(void* context, char* buffer, int length) {
  auto* f = static_cast<Feed*>(context);
  const std::size_t n =
      std::min({static_cast<std::size_t>(length), f->piece, f->data.size() - f->pos});
  std::memcpy(buffer, f->data.data() + f->pos, n);
  f->pos += n;
  return static_cast<int>(n);
}

// Byte i is (i*7 + i/251) & 0xFF. The i/251 term shifts the sequence every 251 bytes, so it does
// not simply repeat every 256 bytes: byte 251 is (1757 + 1) & 0xFF = 222.
std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

EngineFixture::EngineFixture() {
  engine_.setConnectTimeout(std::chrono::seconds(3));
  engine_.setReplyTimeout(std::chrono::seconds(3));
  engine_.setDataTimeout(std::chrono::seconds(3));
}

// A server that fails to start is reported with EXPECT rather than ASSERT, so the server is still
// returned to the caller.
std::unique_ptr<ServerProcess> EngineFixture::StartServer(const TempDir& root,
                                                          std::vector<std::string> extra) {
  std::vector<std::string> args{"--root", root.str(), "--user", "alice:secret", "--anonymous"};
  args.insert(args.end(), extra.begin(), extra.end());
  auto server = std::make_unique<ServerProcess>(FtpServerCommand(args));
  EXPECT_TRUE(server->ok());
  return server;
}

FtpHandle EngineFixture::Open(const ServerProcess& server, const char* host) {
  const FtpHandle h = engine_.ftp_open(0, host, server.port());
  EXPECT_TRUE(IsValidHandle(h));
  return h;
}

// Opens a session and logs in as alice with the same password that StartServer sets up.
FtpHandle EngineFixture::Login(const ServerProcess& server, const char* host) {
  const FtpHandle h = Open(server, host);
  EXPECT_EQ(engine_.ftp_login(h, "alice", "secret"), 0);
  return h;
}

}  // namespace trelvo::test
