#include "engine/vossik_engine.h"

#include <netdb.h>

#include <algorithm>
#include <cstring>

#include "brennal/firewall_request.h"
#include "engine/command_text.h"
#include "engine/session.h"
#include "telnet/qelnar.h"

namespace trelvo {

using vossik::ClassOf;
using vossik::Clock;
using vossik::FtpReply;
using vossik::ReplyClass;
using vossik::Session;

namespace {

constexpr unsigned kControlMessage = MW_USER + 1;
constexpr unsigned kIdleTimer = 1;
constexpr int kTnetClosed = 1;
constexpr int kTnetError = 3;

// Codes for failures found before the server is asked.
constexpr int kBadArgument = 501;
constexpr int kLocalError = 451;

// Copies `text` into the caller's buffer, cut to fit, always terminated.
void CopyOut(const std::string& text, char* out, int size) {
  if (!out || size <= 0) return;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

bool Positive(int code) {
  return code >= 100 && (ClassOf(code) == ReplyClass::kCompletion);
}

// The first address the resolver gives for `host`, so that the control
// connection and the data connections reach the same machine.
bool Resolve(const char* host, int port, vossik::SocketAddress& out) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return false;
  std::memcpy(&out.storage, list->ai_addr, list->ai_addrlen);
  out.length = list->ai_addrlen;
  freeaddrinfo(list);
  out.setPort(port);
  return true;
}

int TimeoutSeconds(std::chrono::milliseconds t) {
  return static_cast<int>(std::max<long long>(1, (t.count() + 999) / 1000));
}

}  // namespace

VossikEngine::VossikEngine(VossikSettings settings) : settings_(settings) {
  window_ = mw_create_window(&VossikEngine::WindowProc, this);
  setBlockSize(settings_.blockSize);
  setIdleTimeout(settings_.idleTimeout);
}

VossikEngine::~VossikEngine() {
  sessions_.clear();  // each control connection is reset by its destructor
  if (window_) mw_destroy_window(window_);
}

void VossikEngine::setBlockSize(int bytes) {
  settings_.blockSize = std::clamp(bytes, 4096, 16 * 1024 * 1024);
}

void VossikEngine::setIdleTimeout(std::chrono::milliseconds t) {
  settings_.idleTimeout = t;
  if (!window_) return;
  if (t.count() > 0)
    mw_set_timer(window_, kIdleTimer, static_cast<unsigned>(std::clamp<long long>(t.count() / 4, 50, 1000)));
  else
    mw_kill_timer(window_, kIdleTimer);
}

intptr_t VossikEngine::WindowProc(mw_window window, unsigned message, uintptr_t wparam,
                                  intptr_t lparam) {
  auto* self = static_cast<VossikEngine*>(mw_window_user(window));
  if (self && message == kControlMessage &&
      (lparam == 0 || lparam == kTnetClosed || lparam == kTnetError)) {
    self->onControlEvent(wparam);
    return 0;
  }
  if (self && message == MW_TIMER && wparam == kIdleTimer) {
    self->onIdleTimer();
    return 0;
  }
  return mw_def_window_proc(window, message, wparam, lparam);
}

// Control traffic on a session no call is waiting on: unsolicited replies
// are read (and traced); an end of the connection is reported as reason 1.
// A stale notice for a handle already closed finds no session.
void VossikEngine::onControlEvent(uintptr_t tnet) {
  for (auto& [h, s] : sessions_) {
    if (s->control.handle() != tnet) continue;
    if (s->busy || s->lost) return;
    SessionPtr keep = s;
    if (!keep->control.readAvailable()) {
      lose(*keep);
      reportEvent(keep, 1);
    }
    return;
  }
}

void VossikEngine::onIdleTimer() {
  if (settings_.idleTimeout.count() <= 0) return;
  const auto now = Clock::now();
  std::vector<SessionPtr> expired;
  for (auto& [h, s] : sessions_)
    if (!s->busy && !s->lost && now - s->lastUse >= settings_.idleTimeout) expired.push_back(s);
  for (auto& s : expired) {
    s->control.send("QUIT\r\n");
    lose(*s);
    reportEvent(s, 2);
  }
}

void VossikEngine::reportEvent(const SessionPtr& s, int reason) {
  if (s->event) s->event(s->eventContext, s->handle, reason);
}

VossikEngine::SessionPtr VossikEngine::find(FtpHandle h) const {
  auto it = sessions_.find(h);
  return it == sessions_.end() ? nullptr : it->second;
}

FtpHandle VossikEngine::greet(SessionPtr s, uintptr_t control) {
  if (!control) return 0;
  s->control.attach(control);
  vossik::BusyScope busy(*s);
  FtpReply greeting;
  const int code = awaitFinal(*s, greeting, Clock::now() + settings_.replyTimeout);
  if (!Positive(code)) return code < 0 ? -3 : 0;
  return addSession(std::move(s));
}

FtpHandle VossikEngine::addSession(SessionPtr s) {
  // Handles never take the values that mean failure (0, 3, -3).
  const FtpHandle h = nextHandle_++;
  if (nextHandle_ <= 0) nextHandle_ = 0x100;
  s->handle = h;
  sessions_[h] = std::move(s);
  return h;
}

void VossikEngine::idle() const {
  if (idleHook_) idleHook_();
}

int VossikEngine::lose(Session& s) {
  s.lost = true;
  s.control.close(true);
  return -3;
}

int VossikEngine::awaitReply(Session& s, FtpReply& reply, Clock::time_point deadline) {
  for (;;) {
    if (s.lost) return -3;
    if (s.control.nextReply(reply)) return reply.code;
    if (!s.control.readAvailable()) return lose(s);
    if (s.control.nextReply(reply)) return reply.code;
    if (Clock::now() >= deadline) return lose(s);
    // The pump sleeps until the control socket (registered by the telnet
    // library) has news, or the slice ends.
    mw_pump(settings_.pollSliceMs);
    idle();
  }
}

int VossikEngine::awaitFinal(Session& s, FtpReply& reply, Clock::time_point deadline) {
  for (;;) {
    const int code = awaitReply(s, reply, deadline);
    if (code < 100 || ClassOf(code) != ReplyClass::kPreliminary) return code;
  }
}

int VossikEngine::command(Session& s, std::string_view verb, std::string_view argument,
                          FtpReply* out) {
  if (s.lost || !s.control.isOpen()) return 3;
  const auto line = vossik::BuildCommand(verb, argument);
  if (!line) return kBadArgument;
  s.control.discardPending();
  if (!s.control.send(*line)) return lose(s);
  FtpReply reply;
  const int code = awaitFinal(s, reply, Clock::now() + settings_.replyTimeout);
  if (out) *out = std::move(reply);
  return code;
}

int VossikEngine::simple(FtpHandle h, const char* verb, const char* argument) {
  SessionPtr s = find(h);
  if (!s) return 3;
  vossik::BusyScope busy(*s);
  const int code = command(*s, verb, argument ? argument : "");
  return Positive(code) ? 0 : code;
}

FtpHandle VossikEngine::ftp_open(WindowHandle window, const char* host, int port) {
  if (!host || !*host || !vossik::IsSafeArgument(host)) return 0;
  if (port <= 0 || port > 65535) port = 21;
  auto s = std::make_shared<Session>();
  if (!Resolve(host, port, s->peer)) return 0;
  const tnet_handle t =
      tnet_x_open(window_, s->peer.host().c_str(), static_cast<unsigned>(port), "", kControlMessage,
                  TimeoutSeconds(settings_.connectTimeout), 0, 0, nullptr);
  return greet(std::move(s), t);
}

FtpHandle VossikEngine::ftp_open_firewall(WindowHandle window, int port, int flags, int reserved,
                                          FirewallRequest* request) {
  if (!request || !request->targetHost || !request->firewallHost) return 0;
  if (request->targetPort == 0) request->targetPort = static_cast<uint16_t>(port > 0 ? port : 21);
  auto s = std::make_shared<Session>();
  // Passive data connections go straight to the server the proxy reaches.
  if (!Resolve(request->targetHost, request->targetPort, s->peer)) return 0;
  s->passiveOnly = true;
  const tnet_handle t = tnet_fw_x_open(window_, "", kControlMessage,
                                       TimeoutSeconds(settings_.connectTimeout), 0, 0, nullptr,
                                       request);
  return greet(std::move(s), t);
}

int VossikEngine::ftp_login(FtpHandle h, const char* user, const char* password) {
  SessionPtr s = find(h);
  if (!s) return 3;
  vossik::BusyScope busy(*s);
  int code = command(*s, "USER", user ? user : "");
  if (code == 331) code = command(*s, "PASS", password ? password : "");
  if (code == 230 || code == 202) return 0;
  return code;
}

int VossikEngine::ftp_account(FtpHandle h, const char* account) {
  SessionPtr s = find(h);
  if (!s) return 3;
  vossik::BusyScope busy(*s);
  const int code = command(*s, "ACCT", account ? account : "");
  return code == 230 || code == 202 ? 0 : code;
}

int VossikEngine::ftp_set_passive(FtpHandle h, int mode, int on) {
  SessionPtr s = find(h);
  if (!s) return 3;
  if (s->lost) return 3;
  s->passiveOnly = on != 0;
  if (on) s->noPassive = false;
  return 0;
}

int VossikEngine::ftp_quote(FtpHandle h, const char* commandText, char* reply, int size) {
  CopyOut("", reply, size);
  SessionPtr s = find(h);
  if (!s) return 3;
  std::string_view text = commandText ? commandText : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty()) return kBadArgument;
  vossik::BusyScope busy(*s);
  FtpReply answer;
  const int code = command(*s, text, "", &answer);
  if (code < 100) return code;
  CopyOut(answer.text, reply, size);
  return ClassOf(code) <= ReplyClass::kIntermediate ? 0 : code;
}

int VossikEngine::ftp_pwd(FtpHandle h, char* reply, int size) {
  CopyOut("", reply, size);
  SessionPtr s = find(h);
  if (!s) return 3;
  vossik::BusyScope busy(*s);
  FtpReply answer;
  const int code = command(*s, "PWD", "", &answer);
  if (code < 100) return code;
  CopyOut(answer.text, reply, size);
  return Positive(code) ? 0 : code;
}

int VossikEngine::ftp_chdir(FtpHandle h, const char* path) { return simple(h, "CWD", path); }
int VossikEngine::ftp_cdup(FtpHandle h) { return simple(h, "CDUP", nullptr); }
int VossikEngine::ftp_delete(FtpHandle h, const char* name) { return simple(h, "DELE", name); }
int VossikEngine::ftp_rmdir(FtpHandle h, const char* name) { return simple(h, "RMD", name); }
int VossikEngine::ftp_mkdir(FtpHandle h, const char* name) { return simple(h, "MKD", name); }

int VossikEngine::ftp_rename(FtpHandle h, const char* oldName, const char* newName) {
  SessionPtr s = find(h);
  if (!s) return 3;
  vossik::BusyScope busy(*s);
  if (!vossik::IsSafeArgument(newName ? newName : "")) return kBadArgument;
  int code = command(*s, "RNFR", oldName ? oldName : "");
  if (code != 350) return code;
  code = command(*s, "RNTO", newName ? newName : "");
  return Positive(code) ? 0 : code;
}

int VossikEngine::ftp_set_type(FtpHandle h, int type) {
  if (type != kTypeAscii && type != kTypeBinary) return kBadArgument;
  SessionPtr s = find(h);
  if (!s) return 3;
  vossik::BusyScope busy(*s);
  const int code = command(*s, "TYPE", type == kTypeAscii ? "A" : "I");
  if (!Positive(code)) return code;
  s->type = type;
  return 0;
}

int VossikEngine::ftp_capture(FtpHandle h, int mode, const char* fileName, int reserved) {
  SessionPtr s = find(h);
  if (!s) return 3;
  if (!fileName) return s->control.stopCapture() == 0 ? 0 : kLocalError;
  if (!*fileName) return kLocalError;
  return s->control.startCapture(fileName) == 0 ? 0 : kLocalError;
}

int VossikEngine::ftp_set_trace(FtpHandle h, FtpTraceCallback cb, void* context) {
  SessionPtr s = find(h);
  if (!s) return 3;
  s->control.setTrace(cb, context);
  return 0;
}

int VossikEngine::ftp_set_event_callback(FtpHandle h, FtpEventCallback cb, void* context) {
  SessionPtr s = find(h);
  if (!s) return 3;
  s->event = cb;
  s->eventContext = context;
  return 0;
}

int VossikEngine::ftp_abort(FtpHandle h) {
  SessionPtr s = find(h);
  if (!s) return 3;
  // The running listing or transfer sees the flag at its next block or wait
  // slice and ends itself; with nothing running there is nothing to stop.
  if (s->busy) s->abortRequested = true;
  return 0;
}

int VossikEngine::ftp_close(FtpHandle h) {
  SessionPtr s = find(h);
  if (!s) return 3;
  sessions_.erase(h);
  if (s->lost) return 0;
  if (s->busy) {
    // Closed from a callback of a running call: that call ends with 3.
    lose(*s);
    return 0;
  }
  vossik::BusyScope busy(*s);
  if (s->control.send("QUIT\r\n")) {
    FtpReply bye;
    awaitFinal(*s, bye, Clock::now() + std::min(settings_.replyTimeout,
                                                std::chrono::milliseconds(5000)));
  }
  s->lost = true;
  s->control.close(false);
  return 0;
}

}  // namespace trelvo
