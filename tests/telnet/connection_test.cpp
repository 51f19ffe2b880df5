// Opening, reading, writing, status, notifications and closing over real
// loopback sockets, and what every function does with a bad handle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "telnet_peer.h"

namespace qelnar_test {
namespace {

// Members are built in order, so the listener and caller window exist before the constructor opens
// the handle, and ~Opened runs before any member is destroyed.
struct Opened {
  Listener listener;
  CallerWindow caller;
  tnet_handle h = 0;
  std::unique_ptr<Peer> peer;

  // Opens to the loopback listener and accepts that one connection as the peer; with no_oob_inline
  // 0 the urgent byte arrives inline, with 1 it is read on its own, as UrgentData checks.
  explicit Opened(int no_oob_inline = 0) {
    h = tnet_x_open(caller.id(), "127.0.0.1", listener.port(), "ANSI", CallerWindow::kMessage, 5,
                    1024, no_oob_inline, nullptr);
    peer = std::make_unique<Peer>(listener.accept_one());
  }
  ~Opened() {
    // Tests that close or abort the handle themselves set h to 0, so it is not closed twice.
    if (h != 0) tnet_close(h);
  }
};

TEST(Connection, WriteReadAndDataNotification) {
  Opened c;
  ASSERT_NE(c.h, 0u);
  ASSERT_TRUE(c.peer->ok());
  EXPECT_EQ(tnet_write(c.h, "USER anonymous\r\n", 16), 16);
  EXPECT_EQ(tnet_putc(c.h, 0x141), 1);  // the low 8 bits
  Bytes sent = c.peer->receive();
  // 0x141 keeps only 0x41, which is 'A', so both writes arrive together as one text.
  EXPECT_EQ(std::string(sent.begin(), sent.end()), "USER anonymous\r\nA");

  c.peer->send("220 ready\r\n");
  ASSERT_TRUE(c.caller.wait_for(0));
  EXPECT_EQ(c.caller.notices[0].handle, c.h);
  // Status 1 is expected to equal the 11 bytes of "220 ready\r\n" waiting to be read.
  EXPECT_EQ(tnet_status(c.h, 1), 11);
  char buffer[64];
  EXPECT_EQ(tnet_getc(c.h), '2');
  // getc already took the '2', so the read returns the remaining 10 bytes.
  EXPECT_EQ(tnet_read(c.h, buffer, sizeof buffer), 10);
  EXPECT_EQ(std::string(buffer, 10), "20 ready\r\n");
  EXPECT_EQ(tnet_status(c.h, 0), 0);
}

// A layer that scrambles every byte (as an encrypting one would): the
// protocol state machine must see only what the layer gives back, and everything
// it sends, its own answers included, must go through the layer.
constexpr unsigned char kScramble = 0x5A;
constexpr unsigned char kIACByte = 255;
constexpr unsigned char kDOByte = 253;

// Counts each use through the int at context, flips every byte with kScramble and sends without
// blocking or raising SIGPIPE, returning send's result unchanged.
long ScrambledSend(void* context, int socket, const unsigned char* bytes, size_t count, int) {
  ++*static_cast<int*>(context);
  std::vector<unsigned char> out(bytes, bytes + count);
  for (unsigned char& b : out) b ^= kScramble;
  return ::send(socket, out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

long ScrambledRecv(void* context, int socket, unsigned char* buffer, size_t size, int flags) {
  ++*static_cast<int*>(context);
  // A failure or zero count skips the loop, so errors pass through as recv gave them.
  const ssize_t n = ::recv(socket, buffer, size, flags | MSG_DONTWAIT);
  for (ssize_t i = 0; i < n; ++i) buffer[i] ^= kScramble;
  return n;
}

// XOR with the same byte undoes itself, so one helper both builds what the peer should see and
// decodes what it got.
Bytes Scrambled(Bytes bytes) {
  for (unsigned char& b : bytes) b ^= kScramble;
  return bytes;
}

TEST(Connection, ALayerCarriesEveryByte) {
  Opened c;
  ASSERT_NE(c.h, 0u);
  int calls = 0;
  // A zero handle and a null send function are both rejected; the second sets the last error to
  // EINVAL.
  EXPECT_EQ(tnet_set_transport(0, ScrambledSend, ScrambledRecv, &calls), -1);
  EXPECT_EQ(tnet_set_transport(c.h, nullptr, ScrambledRecv, &calls), -1);
  EXPECT_EQ(tnet_error(), EINVAL);
  EXPECT_GE(tnet_socket(c.h), 0);
  EXPECT_EQ(tnet_socket(0), -1);
  ASSERT_EQ(tnet_set_transport(c.h, ScrambledSend, ScrambledRecv, &calls), 0);

  EXPECT_EQ(tnet_write(c.h, "AUTH TLS\r\n", 10), 10);
  const std::string line = "AUTH TLS\r\n";
  EXPECT_EQ(c.peer->receive(), Scrambled(Bytes(line.begin(), line.end())));

  // A negotiation inside the layer is answered through it.
  Bytes in{kIACByte, kDOByte, 1};
  // The reply text follows IAC DO 1 in the same scrambled send.
  for (char ch : std::string("234 go\r\n")) in.push_back(static_cast<unsigned char>(ch));
  c.peer->send(Scrambled(in));
  ASSERT_TRUE(c.caller.wait_for(0));
  char buffer[64];
  int got = 0;
  // The text may come over several reads; up to 50 tries gather its eight bytes, and a -1 fails
  // the test.
  for (int tries = 0; tries < 50 && got < 8; ++tries) {
    const int n = tnet_read(c.h, buffer + got, static_cast<int>(sizeof buffer) - got);
    ASSERT_GE(n, 0);
    got += n;
  }
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), "234 go\r\n");
  // The three negotiation bytes stay out of the data, and the answer to them comes back through
  // the layer, so it is unscrambled before checking.
  const Bytes answer = Scrambled(c.peer->receive());
  ASSERT_EQ(answer.size(), 3u);
  EXPECT_EQ(answer[0], kIACByte);
  // More than two calls: at least the write, a read and the answer went through the layer.
  EXPECT_GT(calls, 2);
}

TEST(Connection, NothingWaiting) {
  Opened c;
  ASSERT_NE(c.h, 0u);
  char buffer[8];
  // With nothing waiting, read gives 0 and getc -1, both leaving EAGAIN; zero sizes and null
  // buffers also give 0.
  EXPECT_EQ(tnet_read(c.h, buffer, sizeof buffer), 0);
  EXPECT_EQ(tnet_error(), EAGAIN);
  EXPECT_EQ(tnet_getc(c.h), -1);
  EXPECT_EQ(tnet_error(), EAGAIN);
  EXPECT_EQ(tnet_read(c.h, buffer, 0), 0);
  EXPECT_EQ(tnet_read(c.h, nullptr, 8), 0);
  EXPECT_EQ(tnet_write(c.h, nullptr, 5), 0);
  EXPECT_EQ(tnet_oob_status(c.h), 0);
}

TEST(Connection, PeerCloseThenReadAndCloseStillNotifies) {
  Opened c;
  ASSERT_NE(c.h, 0u);
  c.peer->send("bye");
  c.peer->close_now();
  // The close is reported once the data before it was read.
  ASSERT_TRUE(c.caller.wait_for(0));
  EXPECT_EQ(read_all(c.h), "bye");
  ASSERT_TRUE(c.caller.wait_for(1));
  char buffer[8];
  // Once the peer's close was read, read and getc fail and the last error is -1.
  EXPECT_EQ(tnet_read(c.h, buffer, sizeof buffer), -1);
  EXPECT_EQ(tnet_error(), -1);
  EXPECT_EQ(tnet_getc(c.h), -1);
  // Clearing the notices leaves only the one tnet_close itself raises.
  c.caller.notices.clear();
  EXPECT_EQ(tnet_close(c.h), 0);
  mw_pump(0);
  ASSERT_EQ(c.caller.notices.size(), 1u);
  EXPECT_EQ(c.caller.notices[0].handle, c.h);
  EXPECT_EQ(c.caller.notices[0].reason, 1);
  c.h = 0;
}

TEST(Connection, PeerResetIsReportedAsError) {
  Opened c;
  ASSERT_NE(c.h, 0u);
  c.peer->reset();
  // A reset raises a reason-3 notice and makes later reads fail.
  ASSERT_TRUE(c.caller.wait_for(3));
  char buffer[8];
  EXPECT_EQ(tnet_read(c.h, buffer, sizeof buffer), -1);
  EXPECT_EQ(tnet_error(), -1);
}

TEST(Connection, CloseIsGracefulAbortResets) {
  for (bool abort : {false, true}) {
    SCOPED_TRACE(abort);
    Opened c;
    ASSERT_NE(c.h, 0u);
    EXPECT_EQ(tnet_write(c.h, "QUIT\r\n", 6), 6);
    // A close raises reason 1, an abort reason 3, each seen after one pump.
    EXPECT_EQ(abort ? tnet_abort(c.h) : tnet_close(c.h), 0);
    mw_pump(0);
    ASSERT_EQ(c.caller.notices.size(), 1u);
    EXPECT_EQ(c.caller.notices[0].reason, abort ? 3 : 1);
    // What was written arrives; then a close ends the stream, an abort resets it.
    std::string got;
    unsigned char buffer[16];
    // The blocking recv below reads until the stream ends: 0 after a close, -1 with ECONNRESET
    // after an abort.
    ssize_t n;
    while ((n = recv(c.peer->fd(), buffer, sizeof buffer, 0)) > 0) got.append(buffer, buffer + n);
    EXPECT_EQ(got, "QUIT\r\n");
    if (abort) {
      EXPECT_TRUE(n < 0 && errno == ECONNRESET) << n;
    } else {
      EXPECT_EQ(n, 0);
    }
    // Either way the handle is gone, so a second close fails.
    EXPECT_EQ(tnet_close(c.h), -1);
    c.h = 0;
  }
}

TEST(Connection, UrgentData) {
  // Inline: the urgent byte arrives among the data, after a reason 4.
  {
    Opened c;
    ASSERT_NE(c.h, 0u);
    c.peer->send("ab");
    c.peer->send_urgent('!');
    ASSERT_TRUE(c.caller.wait_for(4));
    EXPECT_EQ(read_all(c.h), "ab!");
    // IAC DM with the DM as the urgent byte.
    EXPECT_EQ(tnet_oob_write(c.h, "\xff\xf2", 2), 2);
    // The peer's normal stream sees only the IAC; the DM arrives as its out-of-band byte.
    EXPECT_EQ(c.peer->receive(), Bytes{255});
    unsigned char mark = 0;
    EXPECT_EQ(recv(c.peer->fd(), &mark, 1, MSG_OOB), 1);
    EXPECT_EQ(mark, 242);
  }
  // Not inline: the urgent byte is read on its own.
  {
    Opened c(1);
    ASSERT_NE(c.h, 0u);
    c.peer->send("ab");
    c.peer->send_urgent('!');
    ASSERT_TRUE(c.caller.wait_for(4));
    // 1 while the urgent byte waits, 0 once it was read.
    EXPECT_EQ(tnet_oob_status(c.h), 1);
    char byte = 0;
    EXPECT_EQ(tnet_oob_read(c.h, &byte, 1), 1);
    EXPECT_EQ(byte, '!');
    EXPECT_EQ(tnet_oob_status(c.h), 0);
    EXPECT_EQ(tnet_oob_read(c.h, &byte, 1), 0);  // nothing more: a receive failure
    // The urgent byte never shows up in the normal stream.
    EXPECT_EQ(read_all(c.h), "ab");
  }
}

TEST(Connection, LocalAddress) {
  Opened c;
  ASSERT_NE(c.h, 0u);
  EXPECT_EQ(tnet_local_addr(c.h), 0x7f000001ul);

  Listener v6("::1");
  if (!v6.ok()) GTEST_SKIP() << "no IPv6 loopback";
  tnet_handle h = tnet_open(0, "::1", v6.port(), "ANSI", 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(tnet_local_addr(h), 0ul);
  EXPECT_EQ(tnet_close(h), 0);
}

TEST(Connection, HostNamesResolve) {
  Listener listener;
  tnet_handle h = tnet_open(0, "localhost", listener.port(), "ANSI", 0);
  // The open either connects and is accepted or fails with TNET_ERR_CONNECT.
  if (h == 0) {
    // localhost may resolve to ::1 first where the listener is IPv4 only.
    EXPECT_EQ(tnet_error(), TNET_ERR_CONNECT);
    return;
  }
  Peer peer(listener.accept_one());
  EXPECT_TRUE(peer.ok());
  EXPECT_EQ(tnet_close(h), 0);
}

TEST(Connection, OpenFailures) {
  // A bound socket that does not listen refuses connections.
  int idle = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  // Bound to a free loopback port but never listening, so a connect there is refused; getsockname
  // reads back the port the bind picked.
  ASSERT_EQ(bind(idle, reinterpret_cast<sockaddr*>(&addr), length), 0);
  ASSERT_EQ(getsockname(idle, reinterpret_cast<sockaddr*>(&addr), &length), 0);
  unsigned refused_port = ntohs(addr.sin_port);

  struct Row {
    const char* host;
    unsigned port;
    int error;
  };
  // An empty and a null host fail as hostname errors, the refused port as a connect error; each
  // open returns 0.
  for (Row row : {Row{"", 1, TNET_ERR_HOSTNAME}, Row{nullptr, 1, TNET_ERR_HOSTNAME},
                  Row{"127.0.0.1", refused_port, TNET_ERR_CONNECT}}) {
    SCOPED_TRACE(row.host ? row.host : "(null)");
    EXPECT_EQ(tnet_open(0, row.host, row.port, "ANSI", 0), 0u);
    EXPECT_EQ(tnet_error(), row.error);
  }
  close(idle);
}

TEST(Connection, ConnectTimesOut) {
  // A listener whose queue is full leaves further connections unanswered.
  Listener listener("127.0.0.1", 0);
  std::vector<int> fillers;
  // Four non-blocking connects fill the listener's queue.
  for (int i = 0; i < 4; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(listener.port()));
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers.push_back(fd);
  }
  // With 1 where Opened passes 5, the open is expected to give up and return 0 rather than hang.
  EXPECT_EQ(tnet_x_open(0, "127.0.0.1", listener.port(), "ANSI", 0, 1, 1024, 0, nullptr), 0u);
  EXPECT_EQ(tnet_error(), TNET_ERR_CONNECT);
  for (int fd : fillers) close(fd);
}

TEST(Connection, BadHandles) {
  Opened c;
  ASSERT_NE(c.h, 0u);
  // A handle from a connection its Opened already closed.
  tnet_handle closed;
  {
    Opened other;
    closed = other.h;
  }
  char buffer[4];
  for (tnet_handle bad : {tnet_handle{0}, closed, tnet_handle{0xdeadbeef}, c.h + 1000}) {
    SCOPED_TRACE(bad);
    const std::vector<std::pair<const char*, std::function<long()>>> calls = {
        {"close", [&] { return tnet_close(bad); }},
        {"abort", [&] { return tnet_abort(bad); }},
        {"getc", [&] { return tnet_getc(bad); }},
        {"putc", [&] { return tnet_putc(bad, 'a'); }},
        {"write", [&] { return tnet_write(bad, "a", 1); }},
        {"read", [&] { return tnet_read(bad, buffer, 4); }},
        {"local", [&] { return tnet_local(bad); }},
        {"remote", [&] { return tnet_remote(bad); }},
        {"status", [&] { return tnet_status(bad, 0); }},
        {"binary", [&] { return tnet_binary(bad, 1); }},
        {"oob_write", [&] { return tnet_oob_write(bad, "a", 1); }},
        {"oob_read", [&] { return tnet_oob_read(bad, buffer, 4); }},
        {"oob_status", [&] { return tnet_oob_status(bad); }},
        {"option_status", [&] { return tnet_option_status(bad, 1); }},
        {"local_addr", [&] { return tnet_local_addr(bad) == 0 ? -1L : 1L; }},
    };
    // tnet_local_addr reports failure as 0, so its row maps that to -1 to be checked like the
    // others.
    for (const auto& [name, call] : calls) {
      // Each bad call must give -1 and set the last error to -1, and a later successful write must
      // leave that error as it is.
      ASSERT_EQ(tnet_write(c.h, "", 0), 0);  // a success in between
      EXPECT_EQ(call(), -1) << name;
      EXPECT_EQ(tnet_error(), -1) << name;
      EXPECT_EQ(tnet_write(c.h, "x", 1), 1);  // success keeps the last error
      EXPECT_EQ(tnet_error(), -1) << name;
    }
  }
}

TEST(Connection, SocketNumbersAboveFdSetSize) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The connection's socket must get a number above FD_SETSIZE; only the soft limit is raised, and
  // only when the hard limit allows it.
  const rlim_t wanted = FD_SETSIZE + 64;
  if (limit.rlim_max < wanted) GTEST_SKIP() << "descriptor limit too low";
  rlimit raised = limit;
  raised.rlim_cur = std::max<rlim_t>(limit.rlim_cur, wanted);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  // Occupy every low descriptor so the connection's socket lands above FD_SETSIZE.
  std::vector<int> fillers{open("/dev/null", O_RDONLY | O_CLOEXEC)};
  // From this /dev/null descriptor, duplicates are made until one reaches FD_SETSIZE + 8 or dup
  // fails, which the next assert catches.
  ASSERT_GE(fillers[0], 0);
  while (fillers.back() >= 0 && fillers.back() < FD_SETSIZE + 8) fillers.push_back(dup(fillers[0]));
  ASSERT_GE(fillers.back(), 0);
  {
    Opened c;
    ASSERT_NE(c.h, 0u);
    c.peer->send("hello");
    // Status 2 is expected to equal the five bytes of "hello".
    EXPECT_EQ(tnet_status(c.h, 2), 5);
    EXPECT_EQ(read_all(c.h), "hello");
  }
  for (int fd : fillers) close(fd);
  // All fillers are closed and the old limit restored.
  setrlimit(RLIMIT_NOFILE, &limit);
}

TEST(Connection, UpcallIgnoresUnknownSockets) {
  mw_window w = mw_create_window(tnet_upcall, nullptr);
  ASSERT_NE(w, 0u);
  // A read reply for socket 9999, which no open connection uses, must be answered with 0.
  EXPECT_EQ(mw_send_message(w, MW_USER + 100, 9999, MW_MAKESELECTREPLY(MW_FD_READ, 0)), 0);
  mw_destroy_window(w);
}

// Threads that each open and use connections of their own at once (the
// transfer queue's workers do): every byte reaches the right connection,
// the debug log (DebugLevel 4 here) takes every thread's messages, and each
// thread keeps its own last error.
TEST(Connection, ThreadsEachWithTheirOwnConnections) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20;
  // Sets this thread's last error to -1 first, so the check after the joins shows the other
  // threads' failures left it alone.
  EXPECT_EQ(tnet_write(0, "x", 1), -1);
  ASSERT_EQ(tnet_error(), -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      Opened c;
      ASSERT_NE(c.h, 0u);
      ASSERT_TRUE(c.peer->ok());
      for (int i = 0; i < kRounds; ++i) {
        const std::string line = "reply " + std::to_string(t) + "/" + std::to_string(i) + "\r\n";
        c.peer->send(line);
        EXPECT_EQ(read_all(c.h), line);
        const std::string command = "NOOP " + std::to_string(t) + "\r\n";
        EXPECT_EQ(tnet_write(c.h, command.data(), static_cast<int>(command.size())),
                  static_cast<int>(command.size()));
        const Bytes got = c.peer->receive();
        EXPECT_EQ(std::string(got.begin(), got.end()), command);
      }
      unsigned port;
      {
        // The listener closes at the end of the block, leaving its port with nobody listening.
        Listener gone;  // a port nobody listens on once it closes
        port = gone.port();
      }
      // Each thread ends on a failed open, setting its own last error to TNET_ERR_CONNECT.
      EXPECT_EQ(tnet_x_open(0, "127.0.0.1", port, "", 0, 2, 1024, 0, nullptr), 0u);
      EXPECT_EQ(tnet_error(), TNET_ERR_CONNECT);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(tnet_error(), -1);  // untouched by the other threads' failures
}

}  // namespace
}  // namespace qelnar_test
