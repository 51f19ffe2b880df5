// Brennal sessions: connect to the SOCKS5 firewall, negotiate, ask for the
// target, then hand the socket to the message-window layer.

#include "socks/brennal.h"

#include <netdb.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

#include "socks/credentials.h"
#include "socks/socks5.h"

namespace {

using Clock = std::chrono::steady_clock;

// One Deadline spans connect, negotiation and target request, so this bounds the whole fw_connect
// sequence.
constexpr unsigned kDefaultTimeoutMs = 20000;

// The window and message used for asynchronous notifications; fd stays -1 until fw_connect
// succeeds.
struct FirewallSession {
  mw_window window;
  unsigned message;
  int fd = -1;
};

struct FirewallSessions {
  std::mutex mutex;
  // Ids start at 1, so fw_open's 0 can only mean a rejected window.
  intptr_t next = 1;
  std::unordered_map<intptr_t, FirewallSession> byId;
};

// Never destroyed: a late fw_close during exit must still find the table.
FirewallSessions& firewallSessions() {
  static FirewallSessions* s = new FirewallSessions;
  return *s;
}

// 0 means no override is set.
std::atomic<unsigned> timeoutOverrideMs{0};

// Precedence: fw_set_timeout_ms, then the environment variable, then the default. The variable
// must be a whole decimal number from 1 to 3600000: "5000" gives 5000, while "0", "5000x" or an
// empty value fall back to the default.
unsigned timeoutMs() {
  if (unsigned ms = timeoutOverrideMs.load()) return ms;
  if (const char* env = std::getenv("BRENNAL_TIMEOUT_MS")) {
    char* end = nullptr;
    unsigned long ms = std::strtoul(env, &end, 10);
    if (end != env && *end == '\0' && ms > 0 && ms <= 3600000) return static_cast<unsigned>(ms);
  }
  return kDefaultTimeoutMs;
}

class Deadline {
 public:
  explicit Deadline(unsigned ms) : end_(Clock::now() + std::chrono::milliseconds(ms)) {}
  // Rounds up, so 0.4 ms left gives 1 rather than 0; 0 means the deadline has passed.
  int leftMs() const {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
  }

 private:
  Clock::time_point end_;
};

// Waits for `events` on fd: 0 when ready, FW_ERR_TIMEOUT or FW_ERR_PROTOCOL.
int waitFor(int fd, short events, const Deadline& deadline) {
  // EINTR retries with the time still left recomputed; any other poll error is a protocol failure.
  for (;;) {
    int left = deadline.leftMs();
    if (left == 0) return FW_ERR_TIMEOUT;
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, left);
    if (n > 0) return 0;
    if (n == 0) return FW_ERR_TIMEOUT;
    if (errno != EINTR) return FW_ERR_PROTOCOL;
  }
}

// MSG_NOSIGNAL makes a closed peer an error return instead of SIGPIPE; a send of 0 bytes ends as
// FW_ERR_PROTOCOL.
int sendAll(int fd, const uint8_t* data, size_t size, const Deadline& deadline) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (int rc = waitFor(fd, POLLOUT, deadline)) return rc;
      continue;
    }
    return FW_ERR_PROTOCOL;
  }
  return 0;
}

// Reads exactly `size` bytes; recv returning 0 means the firewall closed the connection.
int recvExact(int fd, uint8_t* data, size_t size, const Deadline& deadline) {
  while (size > 0) {
    ssize_t n = recv(fd, data, size, 0);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (int rc = waitFor(fd, POLLIN, deadline)) return rc;
      continue;
    }
    return FW_ERR_PROTOCOL;  // the firewall closed or reset the connection
  }
  return 0;
}

// A non-blocking TCP connection to the firewall, trying each of its addresses.
int connectFirewall(const char* host, uint16_t port, const Deadline& deadline, int& fdOut) {
  // All addresses share one deadline: a timeout stops the search, any other failure tries the next
  // address, and the last error is returned.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(host, service.c_str(), &hints, &list) != 0 || !list) return FW_ERR_RESOLVE;
  int result = FW_ERR_CONNECT;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    // Non-blocking, so connect returns EINPROGRESS and waitFor bounds it by the deadline.
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    int rc = connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      rc = waitFor(fd, POLLOUT, deadline);
      if (rc == 0) {
        int err = 0;
        socklen_t len = sizeof err;
        // Writability alone does not mean success; SO_ERROR holds the connect's outcome.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) rc = FW_ERR_CONNECT;
      }
    } else if (rc != 0) {
      rc = FW_ERR_CONNECT;
    }
    if (rc == 0) {
      fdOut = fd;
      result = 0;
      break;
    }
    close(fd);
    result = rc;
    if (rc == FW_ERR_TIMEOUT) break;
  }
  freeaddrinfo(list);
  return result;
}

// Offers the password method only when credentials were found; the firewall's choice of no
// authentication succeeds at once, and password without credentials is FW_ERR_AUTH.
int authenticate(int fd, const std::optional<brennal::Credentials>& login,
                 const Deadline& deadline) {
  auto greeting = brennal::Greeting(login.has_value());
  if (int rc = sendAll(fd, greeting.data(), greeting.size(), deadline)) return rc;
  uint8_t choice[2];
  if (int rc = recvExact(fd, choice, sizeof choice, deadline)) return rc;
  if (choice[0] != brennal::kVersion) return FW_ERR_PROTOCOL;
  if (choice[1] == brennal::kMethodNone) return 0;
  if (choice[1] != brennal::kMethodPassword || !login) return FW_ERR_AUTH;

  auto auth = brennal::PasswordRequest(login->user, login->password);
  if (!auth) return FW_ERR_AUTH;
  int rc = sendAll(fd, auth->data(), auth->size(), deadline);
  explicit_bzero(auth->data(), auth->size());  // the password is not left lying in freed memory
  if (rc) return rc;
  uint8_t status[2];
  if ((rc = recvExact(fd, status, sizeof status, deadline))) return rc;
  if (status[0] != brennal::kPasswordVersion) return FW_ERR_PROTOCOL;
  return status[1] == 0 ? 0 : FW_ERR_AUTH;
}

int requestTarget(int fd, const brennal::Bytes& request, const FirewallRequest& req,
                  const Deadline& deadline) {
  if (int rc = sendAll(fd, request.data(), request.size(), deadline)) return rc;
  uint8_t head[4];  // VER REP RSV ATYP
  if (int rc = recvExact(fd, head, sizeof head, deadline)) return rc;
  if (head[0] != brennal::kVersion) return FW_ERR_PROTOCOL;
  // The firewall's reply code is reported as one digit only when it is 0 to 9.
  if (req.replyText && head[1] <= 9) {
    req.replyText[0] = static_cast<char>('0' + head[1]);
    req.replyText[1] = '\0';
  }
  if (head[1] != 0) return FW_ERR_REPLY;
  size_t addressSize;
  switch (head[3]) {
    case brennal::kAtypIPv4:
      addressSize = 4;
      break;
    case brennal::kAtypIPv6:
      addressSize = 16;
      break;
    case brennal::kAtypDomain: {
      uint8_t length;
      if (int rc = recvExact(fd, &length, 1, deadline)) return rc;
      addressSize = length;
      break;
    }
    default:
      return FW_ERR_PROTOCOL;
  }
  // The bound address and port are not needed, but must be taken off the
  // stream: what follows is the target's data.
  uint8_t rest[255 + 2];
  // Sized for the longest domain (255) plus two port bytes; example: an IPv4 reply needs 4 + 2 = 6
  // more bytes.
  return recvExact(fd, rest, addressSize + 2, deadline);
}

}  // namespace

extern "C" {

intptr_t fw_open(mw_window window, unsigned message) {
  // Window 0 means no notifications; a non-zero window that no longer exists is refused with 0.
  if (window != 0 && !mw_is_window(window)) return 0;
  FirewallSessions& s = firewallSessions();
  std::lock_guard lock(s.mutex);
  intptr_t id = s.next++;
  s.byId.emplace(id, FirewallSession{window, message});
  return id;
}

int fw_connect(intptr_t session, struct FirewallRequest* request) {
  // Copied under the lock so the network work runs without it and other sessions are not blocked.
  FirewallSession copy;
  {
    FirewallSessions& s = firewallSessions();
    std::lock_guard lock(s.mutex);
    auto it = s.byId.find(session);
    if (it == s.byId.end() || it->second.fd >= 0) return FW_ERR_ARGUMENT;
    copy = it->second;
  }
  if (!request || !request->firewallHost || !request->targetHost || request->firewallPort == 0)
    return FW_ERR_ARGUMENT;
  auto target = brennal::ConnectRequest(request->targetHost, request->targetPort);
  if (!target) return FW_ERR_ARGUMENT;

  Deadline deadline(timeoutMs());
  int fd = -1;
  auto login = brennal::FindCredentials(request->firewallHost, request->firewallPort);
  int rc = connectFirewall(request->firewallHost, request->firewallPort, deadline, fd);
  if (rc == 0) rc = authenticate(fd, login, deadline);
  // The password is blanked after negotiation whatever its outcome.
  if (login) explicit_bzero(login->password.data(), login->password.size());
  if (rc == 0) rc = requestTarget(fd, *target, *request, deadline);
  // Notifications are registered only when the session has a window.
  if (rc == 0 && copy.window != 0 &&
      mw_async_select(fd, copy.window, copy.message, MW_FD_READ | MW_FD_OOB | MW_FD_CLOSE) != 0)
    rc = FW_ERR_SELECT;
  if (rc == 0) {
    FirewallSessions& s = firewallSessions();
    std::lock_guard lock(s.mutex);
    auto it = s.byId.find(session);
    if (it != s.byId.end() && it->second.fd < 0) {
      it->second.fd = fd;
      return 0;
    }
    rc = FW_ERR_ARGUMENT;  // closed or connected by another thread meanwhile
    // The registration is undone before the socket is closed.
    if (copy.window != 0) mw_async_select(fd, copy.window, 0, 0);
  }
  if (fd >= 0 && close(fd) != 0) std::perror("Brennal: close");
  return rc;
}

// -1 for an unknown session and for one not yet connected.
int fw_get_socket(intptr_t session) {
  FirewallSessions& s = firewallSessions();
  std::lock_guard lock(s.mutex);
  auto it = s.byId.find(session);
  return it == s.byId.end() ? -1 : it->second.fd;
}

void fw_close(intptr_t session) {
  // The entry is removed under the lock, and the socket is closed outside it.
  FirewallSession ended;
  {
    FirewallSessions& s = firewallSessions();
    std::lock_guard lock(s.mutex);
    auto it = s.byId.find(session);
    if (it == s.byId.end()) return;
    ended = it->second;
    s.byId.erase(it);
  }
  if (ended.fd < 0) return;
  // The window may be gone already, and its registrations with it.
  if (ended.window != 0 && mw_is_window(ended.window))
    mw_async_select(ended.fd, ended.window, 0, 0);
  if (close(ended.fd) != 0) std::perror("Brennal: close");
}

// Storing 0 returns to the environment variable or the default.
void fw_set_timeout_ms(unsigned ms) { timeoutOverrideMs.store(ms); }

}  // extern "C"
