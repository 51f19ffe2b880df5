// The message-window layer: windows, per-thread queues, socket event
// registrations and timers, delivered by mw_pump on the owning thread.
//
// One process-wide mutex guards every table. It is never held while a window
// procedure runs, so a procedure may create and destroy windows, post, register
// sockets and pump again (nested pumping) freely.

#include "msgwin/msgwin.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Windows' own lower bound for timer periods; a 0 ms timer would otherwise
// keep every pump from waiting.
constexpr unsigned kMinTimerMs = 10;

enum class Origin { Posted, Socket, Timer };

struct Message {
  mw_window window;
  unsigned message;
  uintptr_t wparam;
  intptr_t lparam;
  uint64_t seq;
  Origin origin;
  uint64_t sourceId;  // registration or timer id whose pending flag delivery clears
  unsigned event;     // for socket messages: the single MW_FD_* event
};

struct ThreadState {
  int wakeFd = -1;
  std::deque<Message> queue;
  ~ThreadState() {
    if (wakeFd >= 0) close(wakeFd);
  }
};

struct Window {
  mw_proc proc;
  void* user;
  std::shared_ptr<ThreadState> owner;
};

struct Registration {
  uint64_t id;
  int fd;
  mw_window window;
  unsigned message;
  long events;
  std::shared_ptr<ThreadState> owner;
  bool listening = false;
  bool connectReported = false;
  bool writeArmed = true;
  bool closeReported = false;
  bool dead = false;     // a failed connect: nothing more to report
  unsigned pending = 0;  // MW_FD_* events queued and not yet delivered
};

struct Timer {
  uint64_t id;
  mw_window window;
  unsigned timerId;
  unsigned periodMs;
  Clock::time_point due;
  bool pending = false;
  std::shared_ptr<ThreadState> owner;
};

struct Tables {
  std::mutex mutex;
  uintptr_t nextWindow = 1;
  uint64_t nextId = 1;
  uint64_t nextSeq = 1;
  std::unordered_map<mw_window, Window> windows;
  std::map<int, Registration> registrations;  // by descriptor
  std::vector<Timer> timers;
};

// Never destroyed: threads and late callers may still use the tables while
// the process exits.
Tables& tables() {
  static Tables* t = new Tables;
  return *t;
}

// The calling thread's state, made on first use; null when its wake-up
// descriptor cannot be created.
std::shared_ptr<ThreadState> currentThread() {
  thread_local std::shared_ptr<ThreadState> state;
  if (!state) {
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) {
      std::perror("msgwin: eventfd");
      return nullptr;
    }
    state = std::make_shared<ThreadState>();
    state->wakeFd = fd;
  }
  return state;
}

void wake(const ThreadState& ts) {
  uint64_t one = 1;
  if (write(ts.wakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
    std::perror("msgwin: eventfd write");
}

void drainWake(const ThreadState& ts) {
  uint64_t count;
  if (read(ts.wakeFd, &count, sizeof count) < 0 && errno != EAGAIN)
    std::perror("msgwin: eventfd read");
}

// Caller holds the mutex.
void enqueue(Tables& t, ThreadState& ts, Message m) {
  m.seq = t.nextSeq++;
  ts.queue.push_back(m);
}

void dropQueued(ThreadState& ts, mw_window window) {
  std::erase_if(ts.queue, [&](const Message& m) { return m.window == window; });
}

void dropRegistration(ThreadState& ts, uint64_t regId) {
  std::erase_if(ts.queue, [&](const Message& m) {
    return m.origin == Origin::Socket && m.sourceId == regId;
  });
}

int socketError(int fd) {
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

short wantedPollEvents(const Registration& r) {
  if (r.dead) return 0;
  if ((r.events & MW_FD_CONNECT) && !r.connectReported) return POLLOUT;
  short want = 0;
  if (r.listening) {
    if ((r.events & MW_FD_ACCEPT) && !(r.pending & MW_FD_ACCEPT)) want |= POLLIN;
    return want;
  }
  if ((r.events & MW_FD_WRITE) && r.writeArmed && !r.closeReported) want |= POLLOUT;
  if ((r.events & MW_FD_OOB) && !(r.pending & MW_FD_OOB) && !r.closeReported) want |= POLLPRI;
  bool readWanted = (r.events & MW_FD_READ) && !(r.pending & MW_FD_READ);
  bool closeWanted = (r.events & (MW_FD_READ | MW_FD_CLOSE)) != 0;
  if (!r.closeReported && (readWanted || closeWanted)) want |= POLLIN | POLLRDHUP;
  return want;
}

void postSocketEvent(Tables& t, Registration& r, unsigned event, int error) {
  r.pending |= event;
  enqueue(t, *r.owner,
          Message{r.window, r.message, static_cast<uintptr_t>(r.fd),
                  MW_MAKESELECTREPLY(event, error), 0, Origin::Socket, r.id, event});
}

// Turns what poll saw on one socket into its events. Caller holds the mutex.
void socketReady(Tables& t, Registration& r, short revents) {
  if (revents & POLLNVAL) {
    // Closed without cancelling its registration: nothing more can be said of it.
    r.dead = true;
    return;
  }
  if ((r.events & MW_FD_CONNECT) && !r.connectReported) {
    if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return;
    int err = socketError(r.fd);
    r.connectReported = true;
    postSocketEvent(t, r, MW_FD_CONNECT, err);
    if (err != 0) {
      r.dead = true;
      return;
    }
    // A connected socket can take data at once.
    revents = POLLOUT;
  }
  if (r.listening) {
    if ((revents & POLLIN) && (r.events & MW_FD_ACCEPT) && !(r.pending & MW_FD_ACCEPT))
      postSocketEvent(t, r, MW_FD_ACCEPT, 0);
    return;
  }
  if ((revents & POLLOUT) && (r.events & MW_FD_WRITE) && r.writeArmed) {
    r.writeArmed = false;
    postSocketEvent(t, r, MW_FD_WRITE, 0);
  }
  if ((revents & POLLPRI) && (r.events & MW_FD_OOB) && !(r.pending & MW_FD_OOB))
    postSocketEvent(t, r, MW_FD_OOB, 0);
  if (r.closeReported || !(revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR))) return;
  // Data first: the close is reported once everything before it can be read.
  char byte;
  ssize_t n = recv(r.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) {
    if ((r.events & MW_FD_READ) && !(r.pending & MW_FD_READ)) postSocketEvent(t, r, MW_FD_READ, 0);
    return;
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  int err = n == 0 ? 0 : errno;
  r.closeReported = true;
  if (r.events & MW_FD_CLOSE) postSocketEvent(t, r, MW_FD_CLOSE, err);
}

void timersDue(Tables& t, const std::shared_ptr<ThreadState>& ts, Clock::time_point now) {
  for (Timer& tm : t.timers) {
    if (tm.owner != ts || tm.pending || tm.due > now) continue;
    tm.pending = true;
    tm.due = now + std::chrono::milliseconds(tm.periodMs);
    enqueue(t, *ts, Message{tm.window, MW_TIMER, tm.timerId, 0, 0, Origin::Timer, tm.id, 0});
  }
}

// Milliseconds to the earliest timer of the thread that can fire, -1 for none.
int nextTimerMs(Tables& t, const std::shared_ptr<ThreadState>& ts, Clock::time_point now) {
  int best = -1;
  for (const Timer& tm : t.timers) {
    if (tm.owner != ts || tm.pending) continue;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(tm.due - now).count();
    int ms = left < 0 ? 0 : static_cast<int>(left);
    if (best < 0 || ms < best) best = ms;
  }
  return best;
}

// Clears the pending mark of what is about to be delivered. Done before the
// procedure runs, so a nested pump inside it sees the socket again.
void markDelivered(Tables& t, const Message& m) {
  if (m.origin == Origin::Timer) {
    for (Timer& tm : t.timers)
      if (tm.id == m.sourceId) tm.pending = false;
  } else if (m.origin == Origin::Socket) {
    for (auto& [fd, r] : t.registrations)
      if (r.id == m.sourceId) r.pending &= ~m.event;
  }
}

int pollOnce(const std::shared_ptr<ThreadState>& ts, int timeoutMs) {
  Tables& t = tables();
  std::vector<pollfd> fds;
  std::vector<uint64_t> ids;
  {
    std::lock_guard lock(t.mutex);
    fds.push_back(pollfd{ts->wakeFd, POLLIN, 0});
    ids.push_back(0);
    for (auto& [fd, r] : t.registrations) {
      if (r.owner != ts) continue;
      short want = wantedPollEvents(r);
      if (want == 0) continue;
      fds.push_back(pollfd{fd, want, 0});
      ids.push_back(r.id);
    }
    if (!ts->queue.empty()) timeoutMs = 0;
    int timer = nextTimerMs(t, ts, Clock::now());
    if (timer >= 0 && (timeoutMs < 0 || timer < timeoutMs)) timeoutMs = timer;
  }
  int n = poll(fds.data(), fds.size(), timeoutMs);
  if (n < 0 && errno != EINTR) {
    std::perror("msgwin: poll");
    return -1;
  }
  std::lock_guard lock(t.mutex);
  if (n > 0 && fds[0].revents) drainWake(*ts);
  for (size_t i = 1; n > 0 && i < fds.size(); ++i) {
    if (!fds[i].revents) continue;
    auto it = t.registrations.find(fds[i].fd);
    // Cancelled or replaced by another thread while we waited.
    if (it == t.registrations.end() || it->second.id != ids[i]) continue;
    socketReady(t, it->second, fds[i].revents);
  }
  timersDue(t, ts, Clock::now());
  return 0;
}

}  // namespace

extern "C" {

mw_window mw_create_window(mw_proc proc, void* user) {
  if (!proc) return 0;
  auto ts = currentThread();
  if (!ts) return 0;
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  mw_window w = t.nextWindow++;
  t.windows.emplace(w, Window{proc, user, ts});
  return w;
}

int mw_destroy_window(mw_window window) {
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  auto it = t.windows.find(window);
  if (it == t.windows.end()) return -1;
  ThreadState& ts = *it->second.owner;
  dropQueued(ts, window);
  std::erase_if(t.registrations, [&](const auto& entry) { return entry.second.window == window; });
  std::erase_if(t.timers, [&](const Timer& tm) { return tm.window == window; });
  t.windows.erase(it);
  return 0;
}

int mw_is_window(mw_window window) {
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  return t.windows.count(window) ? 1 : 0;
}

void* mw_window_user(mw_window window) {
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  auto it = t.windows.find(window);
  return it == t.windows.end() ? nullptr : it->second.user;
}

int mw_post_message(mw_window window, unsigned message, uintptr_t wparam, intptr_t lparam) {
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  auto it = t.windows.find(window);
  if (it == t.windows.end()) return -1;
  ThreadState& ts = *it->second.owner;
  enqueue(t, ts, Message{window, message, wparam, lparam, 0, Origin::Posted, 0, 0});
  wake(ts);
  return 0;
}

intptr_t mw_send_message(mw_window window, unsigned message, uintptr_t wparam, intptr_t lparam) {
  mw_proc proc;
  {
    Tables& t = tables();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(window);
    if (it == t.windows.end()) return 0;
    proc = it->second.proc;
  }
  return proc(window, message, wparam, lparam);
}

intptr_t mw_def_window_proc(mw_window, unsigned, uintptr_t, intptr_t) { return 0; }

int mw_async_select(int fd, mw_window window, unsigned message, long events) {
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  auto w = t.windows.find(window);
  if (w == t.windows.end() || fd < 0) return -1;
  if (events == 0) {
    auto it = t.registrations.find(fd);
    if (it != t.registrations.end()) {
      dropRegistration(*it->second.owner, it->second.id);
      t.registrations.erase(it);
    }
    return 0;
  }
  int listening = 0;
  socklen_t len = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0) return -1;
  // Like WSAAsyncSelect, a registered socket is non-blocking: its owner reads
  // in answer to events and must never hang in a receive.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
  auto old = t.registrations.find(fd);
  if (old != t.registrations.end()) {
    dropRegistration(*old->second.owner, old->second.id);
    t.registrations.erase(old);
  }
  Registration r{t.nextId++, fd, window, message, events, w->second.owner};
  r.listening = listening != 0;
  t.registrations.emplace(fd, r);
  wake(*r.owner);  // an outside loop must pick up the new descriptor
  return 0;
}

int mw_set_timer(mw_window window, unsigned id, unsigned ms) {
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  auto w = t.windows.find(window);
  if (w == t.windows.end()) return -1;
  unsigned period = ms < kMinTimerMs ? kMinTimerMs : ms;
  auto due = Clock::now() + std::chrono::milliseconds(period);
  for (Timer& tm : t.timers) {
    if (tm.window == window && tm.timerId == id) {
      tm.periodMs = period;
      tm.due = due;
      return 0;
    }
  }
  t.timers.push_back(Timer{t.nextId++, window, id, period, due, false, w->second.owner});
  wake(*w->second.owner);
  return 0;
}

int mw_kill_timer(mw_window window, unsigned id) {
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  for (auto it = t.timers.begin(); it != t.timers.end(); ++it) {
    if (it->window != window || it->timerId != id) continue;
    // A tick still queued is dropped too: no MW_TIMER arrives after the kill.
    uint64_t timerKey = it->id;
    std::erase_if(it->owner->queue, [&](const Message& m) {
      return m.origin == Origin::Timer && m.sourceId == timerKey;
    });
    t.timers.erase(it);
    return 0;
  }
  return -1;
}

int mw_pump(int timeout_ms) {
  auto ts = currentThread();
  if (!ts) return -1;
  if (pollOnce(ts, timeout_ms) != 0) return -1;
  Tables& t = tables();
  uint64_t last;
  {
    std::lock_guard lock(t.mutex);
    // Only what is queued now: messages posted while delivering wait for the
    // next pass, so a procedure that posts to itself cannot hold the pump.
    last = t.nextSeq - 1;
  }
  int delivered = 0;
  for (;;) {
    Message m;
    mw_proc proc;
    {
      std::lock_guard lock(t.mutex);
      if (ts->queue.empty() || ts->queue.front().seq > last) break;
      m = ts->queue.front();
      ts->queue.pop_front();
      markDelivered(t, m);
      auto it = t.windows.find(m.window);
      if (it == t.windows.end()) continue;
      proc = it->second.proc;
    }
    proc(m.window, m.message, m.wparam, m.lparam);
    ++delivered;
  }
  return delivered;
}

int mw_watch_fds(int* fds, int max) {
  auto ts = currentThread();
  if (!ts) return -1;
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  int count = 0;
  auto add = [&](int fd) {
    if (count < max) fds[count] = fd;
    ++count;
  };
  add(ts->wakeFd);
  // Only what a pump would poll now: a socket whose close was reported stays
  // readable until its owner closes it, and watching it would spin the loop.
  for (auto& [fd, r] : t.registrations)
    if (r.owner == ts && wantedPollEvents(r) != 0) add(fd);
  return count;
}

int mw_next_timer_ms(void) {
  auto ts = currentThread();
  if (!ts) return -1;
  Tables& t = tables();
  std::lock_guard lock(t.mutex);
  return nextTimerMs(t, ts, Clock::now());
}

}  // extern "C"
