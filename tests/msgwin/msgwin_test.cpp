/*
 * Exercises a message-window layer: windows are made with a procedure and a user pointer, posted
 * messages wait in a queue until mw_pump delivers them, and mw_send_message calls the procedure at
 * once. Sockets registered with mw_async_select and timers set with mw_set_timer become messages
 * for a window, with event and error packed into lparam. Recorder windows log every message and
 * can run a hook, so tests can act from inside a procedure. mw_watch_fds lists what an outside
 * loop would poll, a wake-up descriptor first.
 */
#include "msgwin/msgwin.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <thread>
#include <vector>

namespace {

// One message exactly as the procedure received it; the defaulted equality lets whole vectors be
// compared in one expectation.
struct Seen {
  mw_window window;
  unsigned message;
  uintptr_t wparam;
  intptr_t lparam;
  bool operator==(const Seen&) const = default;
};

// A window whose procedure records every message and may run a hook.
struct Recorder {
  std::vector<Seen> seen;
  std::function<void(const Seen&)> hook;
  mw_window window = 0;

  // The procedure finds this object only through the window's user pointer, so the object must
  // stay at its address while the window lives.
  Recorder() { window = mw_create_window(&Recorder::proc, this); }
  ~Recorder() {
    if (mw_is_window(window)) mw_destroy_window(window);
  }

  static intptr_t proc(mw_window w, unsigned msg, uintptr_t wp, intptr_t lp) {
    auto* self = static_cast<Recorder*>(mw_window_user(w));
    Seen s{w, msg, wp, lp};
    // Recorded before the hook runs, so a hook already finds the current message in seen.
    self->seen.push_back(s);
    if (self->hook) self->hook(s);
    // MW_USER + 99 returns 42 so a send can show the procedure's result reaching the caller.
    return msg == MW_USER + 99 ? 42 : mw_def_window_proc(w, msg, wp, lp);
  }

  // The socket events seen so far, in order.
  std::vector<unsigned> events() const {
    std::vector<unsigned> out;
    for (auto& s : seen) out.push_back(MW_SELECTEVENT(s.lparam));
    return out;
  }
};

// Pumps until `done` holds or about two seconds of waiting have passed.
void pumpUntil(const std::function<bool()>& done) {
  // 200 passes of mw_pump(10) bound the wait near two seconds, and the check before each pass
  // stops as soon as the condition holds.
  for (int i = 0; i < 200 && !done(); ++i) mw_pump(10);
}

// Pumps a few short passes: enough for anything that is already there.
void pumpAWhile() {
  for (int i = 0; i < 5; ++i) mw_pump(10);
}

struct SocketPair {
  int fd[2] = {-1, -1};
  // fd[0] is the end the tests register; fd[1] is written to or closed to make fd[0] readable or
  // at its end.
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
  ~SocketPair() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  void closeSide(int i) {
    close(fd[i]);
    fd[i] = -1;
  }
};

int listenLoopback(sockaddr_in& addr) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Zeroing leaves the port at 0, so bind takes a free port, and getsockname writes the chosen
  // port back into addr for the caller to connect to.
  addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(MsgWin, PostedMessagesArriveInOrderAndSendCallsAtOnce) {
  Recorder a, b;
  ASSERT_NE(a.window, 0u);
  ASSERT_NE(a.window, b.window);
  EXPECT_EQ(mw_post_message(a.window, MW_USER + 1, 1, -1), 0);
  EXPECT_EQ(mw_post_message(b.window, MW_USER + 2, 2, 0), 0);
  EXPECT_EQ(mw_post_message(a.window, MW_USER + 3, 3, 0), 0);
  EXPECT_TRUE(a.seen.empty());

  // Send skips the queue: the procedure runs now, ahead of the three posted messages, and its 42
  // comes back.
  EXPECT_EQ(mw_send_message(a.window, MW_USER + 99, 7, 8), 42);
  ASSERT_EQ(a.seen.size(), 1u);
  EXPECT_EQ(a.seen[0], (Seen{a.window, MW_USER + 99, 7, 8}));

  // mw_pump(0) returns how many it delivered: all three, each window getting its own in posting
  // order.
  EXPECT_EQ(mw_pump(0), 3);
  EXPECT_EQ(a.seen, (std::vector<Seen>{{a.window, MW_USER + 99, 7, 8},
                                       {a.window, MW_USER + 1, 1, -1},
                                       {a.window, MW_USER + 3, 3, 0}}));
  EXPECT_EQ(b.seen, (std::vector<Seen>{{b.window, MW_USER + 2, 2, 0}}));
  EXPECT_EQ(mw_pump(0), 0);
}

TEST(MsgWin, UnknownWindowsAreRefused) {
  mw_window gone;
  {
    Recorder r;
    gone = r.window;
  }
  EXPECT_FALSE(mw_is_window(gone));
  EXPECT_FALSE(mw_is_window(0));
  // A destroyed handle is refused by every call: -1 for post, destroy and timers, 0 from send, and
  // no user pointer.
  EXPECT_EQ(mw_post_message(gone, MW_USER, 0, 0), -1);
  EXPECT_EQ(mw_send_message(gone, MW_USER, 0, 0), 0);
  EXPECT_EQ(mw_destroy_window(gone), -1);
  EXPECT_EQ(mw_set_timer(gone, 1, 10), -1);
  EXPECT_EQ(mw_window_user(gone), nullptr);
  EXPECT_EQ(mw_create_window(nullptr, nullptr), 0u);
  // Handles are not handed out again.
  Recorder fresh;
  EXPECT_NE(fresh.window, gone);
}

TEST(MsgWin, DestroyDropsQueuedMessages) {
  Recorder keep;
  auto* doomed = new Recorder;
  mw_post_message(doomed->window, MW_USER, 0, 0);
  mw_post_message(keep.window, MW_USER + 1, 0, 0);
  mw_post_message(doomed->window, MW_USER + 2, 0, 0);
  // Deleting the Recorder destroys its window, which drops both of its queued messages, so only
  // keep's one is delivered.
  delete doomed;
  EXPECT_EQ(mw_pump(0), 1);
  EXPECT_EQ(keep.seen.size(), 1u);
}

TEST(MsgWin, ProcedureMayCreateDestroyAndPostWhileCalled) {
  Recorder host;
  Recorder* child = nullptr;
  host.hook = [&](const Seen& s) {
    if (s.message == MW_USER) {
      child = new Recorder;
      mw_post_message(child->window, MW_USER + 1, 0, 0);
      mw_post_message(host.window, MW_USER + 2, 0, 0);
    } else if (s.message == MW_USER + 2) {
      delete child;  // its own message is delivered before this one
      child = nullptr;
      mw_post_message(host.window, MW_USER + 3, 0, 0);
    }
  };
  mw_post_message(host.window, MW_USER, 0, 0);
  // What a procedure posts waits for the next pass.
  EXPECT_EQ(mw_pump(0), 1);
  ASSERT_NE(child, nullptr);
  int childSeen = 0;
  child->hook = [&](const Seen&) { ++childSeen; };
  // This pass delivers the child's MW_USER + 1, then host's MW_USER + 2, whose hook deletes the
  // child and posts MW_USER + 3 for the next pass.
  EXPECT_EQ(mw_pump(0), 2);
  EXPECT_EQ(child, nullptr);
  EXPECT_EQ(childSeen, 1);
  EXPECT_EQ(mw_pump(0), 1);
  ASSERT_EQ(host.seen.size(), 3u);
  EXPECT_EQ(host.seen[2].message, MW_USER + 3);
}

TEST(MsgWin, NestedPumpDeliversFromInsideAProcedure) {
  Recorder r;
  int innerDelivered = -1;
  r.hook = [&](const Seen& s) {
    if (s.message != MW_USER) return;
    mw_post_message(r.window, MW_USER + 1, 0, 0);
    // A pump nested inside a procedure runs its own pass over the queue; its count is kept for the
    // check below.
    innerDelivered = mw_pump(0);
  };
  mw_post_message(r.window, MW_USER, 0, 0);
  mw_post_message(r.window, MW_USER + 2, 0, 0);
  mw_pump(0);
  // The inner pass takes both the message queued before and the new one.
  EXPECT_EQ(innerDelivered, 2);
  std::vector<unsigned> order;
  for (auto& s : r.seen) order.push_back(s.message);
  // The outer pass delivered MW_USER, the inner one MW_USER + 2 and MW_USER + 1 in queue order, so
  // nothing is left afterwards.
  EXPECT_EQ(order, (std::vector<unsigned>{MW_USER, MW_USER + 2, MW_USER + 1}));
  EXPECT_EQ(mw_pump(0), 0);
}

TEST(MsgWinSocket, ReadIsNotRepeatedUntilDeliveredAndCloseComesOnceAfterTheData) {
  SocketPair sp;
  Recorder r;
  // Registering makes the socket non-blocking; its messages carry the descriptor in wparam and
  // MW_MAKESELECTREPLY(event, error) in lparam.
  ASSERT_EQ(mw_async_select(sp.fd[0], r.window, MW_USER + 5, MW_FD_READ | MW_FD_CLOSE), 0);
  EXPECT_TRUE(fcntl(sp.fd[0], F_GETFL) & O_NONBLOCK);

  ASSERT_EQ(write(sp.fd[1], "abc", 3), 3);
  pumpUntil([&] { return !r.seen.empty(); });
  ASSERT_EQ(r.seen.size(), 1u);
  EXPECT_EQ(r.seen[0], (Seen{r.window, MW_USER + 5, static_cast<uintptr_t>(sp.fd[0]),
                             MW_MAKESELECTREPLY(MW_FD_READ, 0)}));

  // Delivered but not read: reported again, one per pass, never piled up.
  r.seen.clear();
  mw_pump(0);
  mw_pump(0);
  EXPECT_EQ(r.events(), (std::vector<unsigned>{MW_FD_READ, MW_FD_READ}));

  // A procedure that reads everything hears nothing more until new data.
  r.hook = [&](const Seen&) {
    char buf[16];
    while (read(sp.fd[0], buf, sizeof buf) > 0) {
    }
  };
  r.seen.clear();
  pumpAWhile();
  // Five passes, one report: the hook empties the socket during the first delivery, so later
  // passes find nothing to read.
  EXPECT_EQ(r.events(), (std::vector<unsigned>{MW_FD_READ}));

  // Data then close: the data is reported first, the close once.
  r.seen.clear();
  ASSERT_EQ(write(sp.fd[1], "xy", 2), 2);
  sp.closeSide(1);
  pumpAWhile();
  EXPECT_EQ(r.events(), (std::vector<unsigned>{MW_FD_READ, MW_FD_CLOSE}));
  EXPECT_EQ(MW_SELECTERROR(r.seen.back().lparam), 0u);
  // Still open but at its end: an outside loop must not watch it any more.
  int fds[4];
  EXPECT_EQ(mw_watch_fds(fds, 4), 1);
}

TEST(MsgWinSocket, TcpConnectAcceptOobAndReset) {
  sockaddr_in addr;
  int lfd = listenLoopback(addr);
  ASSERT_GE(lfd, 0);
  Recorder listener, client, server;
  // The listening socket only needs MW_FD_ACCEPT; its notification carries lfd in wparam, as the
  // hook checks before accepting.
  ASSERT_EQ(mw_async_select(lfd, listener.window, MW_USER, MW_FD_ACCEPT), 0);

  int cfd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_EQ(
      mw_async_select(cfd, client.window, MW_USER + 1, MW_FD_CONNECT | MW_FD_READ | MW_FD_CLOSE),
      0);
  int rc = connect(cfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ASSERT_TRUE(rc == 0 || errno == EINPROGRESS);

  int sfd = -1;
  listener.hook = [&](const Seen& s) {
    EXPECT_EQ(s.wparam, static_cast<uintptr_t>(lfd));
    sfd = accept(lfd, nullptr, nullptr);
  };
  pumpUntil([&] { return sfd >= 0 && !client.seen.empty(); });
  ASSERT_GE(sfd, 0);
  EXPECT_EQ(listener.events(), (std::vector<unsigned>{MW_FD_ACCEPT}));
  ASSERT_EQ(client.events(), (std::vector<unsigned>{MW_FD_CONNECT}));
  EXPECT_EQ(MW_SELECTERROR(client.seen[0].lparam), 0u);

  ASSERT_EQ(mw_async_select(sfd, server.window, MW_USER + 2, MW_FD_READ | MW_FD_OOB | MW_FD_CLOSE),
            0);
  // One byte of urgent data makes the server's first event MW_FD_OOB.
  ASSERT_EQ(send(cfd, "!", 1, MSG_OOB), 1);
  pumpUntil([&] { return !server.seen.empty(); });
  ASSERT_FALSE(server.seen.empty());
  EXPECT_EQ(server.events()[0], static_cast<unsigned>(MW_FD_OOB));

  // A reset carries its error in the high word and is reported once.
  linger hard{1, 0};
  // l_onoff 1 with l_linger 0 makes close send a reset instead of a normal shutdown.
  ASSERT_EQ(setsockopt(sfd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
  close(sfd);
  pumpUntil([&] { return client.seen.size() >= 2; });
  pumpAWhile();
  ASSERT_EQ(client.events(), (std::vector<unsigned>{MW_FD_CONNECT, MW_FD_CLOSE}));
  EXPECT_EQ(MW_SELECTERROR(client.seen[1].lparam), static_cast<unsigned>(ECONNRESET));
  close(cfd);
  close(lfd);
}

TEST(MsgWinSocket, RefusedConnectIsReportedWithItsError) {
  sockaddr_in addr;
  int lfd = listenLoopback(addr);
  ASSERT_GE(lfd, 0);
  close(lfd);  // nobody listens on that port any more
  Recorder r;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_EQ(mw_async_select(fd, r.window, MW_USER, MW_FD_CONNECT | MW_FD_READ | MW_FD_CLOSE), 0);
  connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  pumpUntil([&] { return !r.seen.empty(); });
  pumpAWhile();
  // Only MW_FD_CONNECT is reported, carrying ECONNREFUSED; the failure brings no MW_FD_READ or
  // MW_FD_CLOSE although both were asked for.
  ASSERT_EQ(r.events(), (std::vector<unsigned>{MW_FD_CONNECT}));
  EXPECT_EQ(MW_SELECTERROR(r.seen[0].lparam), static_cast<unsigned>(ECONNREFUSED));
  close(fd);
}

TEST(MsgWinSocket, WriteIsReportedOncePerRegistration) {
  SocketPair sp;
  Recorder r;
  ASSERT_EQ(mw_async_select(sp.fd[0], r.window, MW_USER, MW_FD_WRITE), 0);
  pumpAWhile();
  EXPECT_EQ(r.events(), (std::vector<unsigned>{MW_FD_WRITE}));
  // Registering again with the same arguments arms the write notification anew, so one more
  // MW_FD_WRITE arrives.
  ASSERT_EQ(mw_async_select(sp.fd[0], r.window, MW_USER, MW_FD_WRITE), 0);
  pumpAWhile();
  EXPECT_EQ(r.events(), (std::vector<unsigned>{MW_FD_WRITE, MW_FD_WRITE}));
}

TEST(MsgWinSocket, CancellingOrDestroyingDropsAnEventAlreadyQueued) {
  // Runs once cancelling the registration with an empty mask and once destroying the watching
  // window.
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroy" : "cancel");
    SocketPair sp;
    Recorder first;
    auto* watcher = new Recorder;
    ASSERT_EQ(mw_async_select(sp.fd[0], watcher->window, MW_USER, MW_FD_READ), 0);
    ASSERT_EQ(write(sp.fd[1], "a", 1), 1);
    // The pass's poll queues the read behind this message, whose procedure
    // then takes the registration away.
    first.hook = [&](const Seen&) {
      if (destroy) {
        delete watcher;
        watcher = nullptr;
      } else {
        mw_async_select(sp.fd[0], watcher->window, MW_USER, 0);
      }
    };
    mw_post_message(first.window, MW_USER, 0, 0);
    EXPECT_EQ(mw_pump(0), 1);
    pumpAWhile();
    if (watcher) {
      EXPECT_TRUE(watcher->seen.empty());
    }
    delete watcher;
    int fds[8];
    EXPECT_EQ(mw_watch_fds(fds, 8), 1);  // only the wake-up descriptor is left
  }
}

TEST(MsgWinSocket, BadDescriptorsAreRefused) {
  Recorder r;
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_EQ(mw_async_select(p[0], r.window, MW_USER, MW_FD_READ), -1);  // not a socket
  close(p[0]);
  close(p[1]);
  EXPECT_EQ(mw_async_select(p[0], r.window, MW_USER, MW_FD_READ), -1);  // closed
  EXPECT_EQ(mw_async_select(-1, r.window, MW_USER, MW_FD_READ), -1);
  SocketPair sp;
  EXPECT_EQ(mw_async_select(sp.fd[0], 0, MW_USER, MW_FD_READ), -1);
}

TEST(MsgWinTimer, RepeatsWithoutPilingUpAndStopsWhenKilled) {
  Recorder r, other;
  // -1 means no timer is pending; after setting one, the value is the milliseconds left, at most
  // its 20 ms period.
  EXPECT_EQ(mw_next_timer_ms(), -1);
  ASSERT_EQ(mw_set_timer(r.window, 7, 20), 0);
  int next = mw_next_timer_ms();
  EXPECT_GE(next, 0);
  EXPECT_LE(next, 20);

  pumpUntil([&] { return r.seen.size() >= 2; });
  ASSERT_GE(r.seen.size(), 2u);
  for (auto& s : r.seen) EXPECT_EQ(s, (Seen{r.window, MW_TIMER, 7, 0}));

  // However long nobody pumps, one tick waits.
  r.seen.clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  // 80 ms is four periods, yet the pass delivers a single tick.
  EXPECT_EQ(mw_pump(0), 1);

  EXPECT_EQ(mw_kill_timer(r.window, 7), 0);
  // A second kill, or the same id on another window, finds no timer: ids belong to their window.
  EXPECT_EQ(mw_kill_timer(r.window, 7), -1);
  EXPECT_EQ(mw_kill_timer(other.window, 7), -1);
  EXPECT_EQ(mw_next_timer_ms(), -1);
  r.seen.clear();
  pumpAWhile();
  EXPECT_TRUE(r.seen.empty());
}

TEST(MsgWinTimer, KillDropsAQueuedTick) {
  Recorder r;
  ASSERT_EQ(mw_set_timer(r.window, 1, 10), 0);
  r.hook = [&](const Seen& s) {
    if (s.message == MW_USER) mw_kill_timer(r.window, 1);
  };
  // 30 ms is three periods of the 10 ms timer, so a tick is due by the next pass.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The tick is queued behind this message during the pass's poll.
  mw_post_message(r.window, MW_USER, 0, 0);
  mw_pump(0);
  ASSERT_EQ(r.seen.size(), 1u);
  // Only MW_USER is seen: the kill in its hook removed the tick queued after it.
  EXPECT_EQ(r.seen[0].message, MW_USER);
}

TEST(MsgWinWatch, WakeDescriptorSignalsPostsFromAnotherThread) {
  Recorder r;
  SocketPair sp;
  ASSERT_EQ(mw_async_select(sp.fd[0], r.window, MW_USER, MW_FD_READ), 0);
  mw_pump(0);
  int fds[4] = {-1, -1, -1, -1};
  // Two descriptors: the wake-up one first, then the registered socket.
  ASSERT_EQ(mw_watch_fds(fds, 4), 2);
  EXPECT_EQ(fds[1], sp.fd[0]);
  EXPECT_EQ(mw_watch_fds(fds, 1), 2);  // the count even when the array is short

  pollfd wake{fds[0], POLLIN, 0};
  EXPECT_EQ(poll(&wake, 1, 0), 0);
  std::thread poster([&] { mw_post_message(r.window, MW_USER + 1, 5, 6); });
  poster.join();
  EXPECT_EQ(poll(&wake, 1, 1000), 1);
  // The message belongs to this thread's queue and arrives here.
  EXPECT_EQ(mw_pump(0), 1);
  EXPECT_EQ(r.seen, (std::vector<Seen>{{r.window, MW_USER + 1, 5, 6}}));
  EXPECT_EQ(poll(&wake, 1, 0), 0);
}

TEST(MsgWinWatch, WaitingPumpWakesForAPostFromAnotherThread) {
  Recorder r;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    mw_post_message(r.window, MW_USER, 0, 0);
  });
  int got = 0;
  // mw_pump(5000) blocks for up to five seconds but returns once the other thread posts; the loop
  // retries if a pass returns with nothing delivered.
  for (int i = 0; i < 10 && got == 0; ++i) got = mw_pump(5000);
  poster.join();
  EXPECT_EQ(got, 1);
}

}  // namespace
