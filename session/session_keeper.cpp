/*
 * Wraps an FtpEngine so that a logged-in session survives the server closing it while idle. Each
 * open records how the session was made in a Session keyed by the handle the caller receives, and
 * later login, account, passive, type, trace and event calls add to that record when they succeed.
 * Most commands go through run(), which reopens a dropped session with reopen() before calling the
 * engine under the session's current engine handle, and may reopen and retry once when the call
 * itself finds the server gone. EventThunk marks sessions dropped on the engine's close event,
 * SendKeepAlives sends NOOP on idle ones, and running_ counts calls under way so keep-alives skip
 * while one is counted.
 */
#include "session/session_keeper.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "model/sections.h"
#include "socks/firewall_request.h"

namespace trelvo {

namespace {

// Overwrites every character with NUL in place, keeping the length, so a password is blanked
// before its string is replaced or destroyed.
void Scrub(std::string& secret) { std::fill(secret.begin(), secret.end(), '\0'); }

// "421 Service not available, closing control connection."
constexpr int kReplyClosing = 421;

// A null C string becomes an empty string, so Session fields can be filled straight from caller
// pointers.
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

}  // namespace

// Wraps a call's callbacks to note whether anything reached them: a listing
// that delivered lines or a transfer that moved bytes is not run again.
struct SessionKeeper::Delivery {
  // The caller's own context, passed back to the caller's callback unchanged.
  void* context = nullptr;
  FtpLineCallback line = nullptr;
  FtpSinkCallback sink = nullptr;
  FtpSourceCallback source = nullptr;
  // Set before the first forwarded callback returns, so even a callback that refuses its data
  // counts as delivered.
  bool delivered = false;

  // Trampolines handed to the engine with this Delivery as context; each marks delivery and
  // returns the caller's callback result unchanged.
  static int Line(void* d, char* text, int length) {
    auto* self = static_cast<Delivery*>(d);
    self->delivered = true;
    return self->line(self->context, text, length);
  }
  static int Sink(void* d, char* buffer, int length) {
    auto* self = static_cast<Delivery*>(d);
    self->delivered = true;
    return self->sink(self->context, buffer, length);
  }
  static int Source(void* d, char* buffer, int length) {
    auto* self = static_cast<Delivery*>(d);
    self->delivered = true;
    return self->source(self->context, buffer, length);
  }
};

// Counts an engine call under way for as long as it runs.
class SessionKeeper::Running {
 public:
  // RAII count: a nested call through the idle hook raises the count above 1, and each destructor
  // lowers it on every return path.
  explicit Running(int& count) : count_(count) { ++count_; }
  ~Running() { --count_; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  int& count_;
};

// Example: an empty user, host "h" and the standard port of `mode` give "anonymous@h"; any other
// port p gives "anonymous@h:p".
std::string SessionName(const std::string& user, const std::string& host, int port, TlsMode mode) {
  std::string name = (user.empty() ? std::string("anonymous") : user) + "@" + host;
  if (port != StandardPort(mode)) name += ":" + std::to_string(port);
  return name;
}

// Looks the handle up in the application's trees; when no section holds it the result is empty,
// which reopen() treats as no folder to return to.
std::string SectionFolder(FtpHandle h) {
  const SectionRef ref = FindSectionByHandle(h);
  if (!ref.found()) return {};
  return App()
      .trees[static_cast<std::size_t>(ref.tree)]
      .sections[static_cast<std::size_t>(ref.section)]
      .currentFolder.str();
}

SessionKeeper::SessionKeeper(FtpEngine& engine) : engine_(engine) {}

// Blanks every stored password before the map frees its strings.
SessionKeeper::~SessionKeeper() {
  for (auto& [h, s] : sessions_) Scrub(s.password);
}

// A handle the keeper does not know is passed to the engine unchanged, so untracked handles still
// work.
Protection SessionKeeper::ftp_protection(FtpHandle h) const {
  const auto it = sessions_.find(h);
  return engine_.ftp_protection(it == sessions_.end() ? h : it->second.engineHandle);
}

ServerFeatures SessionKeeper::ftp_features(FtpHandle h) const {
  const auto it = sessions_.find(h);
  return engine_.ftp_features(it == sessions_.end() ? h : it->second.engineHandle);
}

std::string SessionKeeper::ftp_tls_version(FtpHandle h) {
  const Session* s = find(h);
  return engine_.ftp_tls_version(s ? s->engineHandle : h);
}

// The pointer stays valid until this entry is erased in ftp_close; since an engine call may pump
// and close the session, callers look it up again after each such call.
SessionKeeper::Session* SessionKeeper::find(FtpHandle h) {
  auto it = sessions_.find(h);
  return it == sessions_.end() ? nullptr : &it->second;
}

// Only a logged-in session yields a Login; the password is copied out in plain text.
std::optional<SessionKeeper::Login> SessionKeeper::login(FtpHandle h) const {
  auto it = sessions_.find(h);
  if (it == sessions_.end() || !it->second.loggedIn) return std::nullopt;
  const Session& s = it->second;
  return Login{s.host, s.port, s.user, s.password, s.account, s.tlsMode, s.throughFirewall};
}

// A session capturing to a file, or one whose reopen already failed, is never reopened.
bool SessionKeeper::canReopen(const Session& s) const {
  return s.loggedIn && !s.capturing && !s.failed;
}

// The real engine never hands out a handle twice, so a new session's
// handle is never one a reopened session still answers under.
FtpHandle SessionKeeper::opened(FtpHandle h, Session s) {
  // A failed open is returned as is and nothing is recorded; otherwise the entry is keyed by, and
  // initially points at, the same handle.
  if (!IsValidHandle(h)) return h;
  s.engineHandle = h;
  s.lastUse = Clock::now();
  sessions_.insert_or_assign(h, std::move(s));
  return h;
}

FtpHandle SessionKeeper::ftp_open(WindowHandle window, const char* host, int port) {
  Session s;
  s.window = window;
  s.host = Text(host);
  s.port = port;
  // Counts the open as a running call, so SendKeepAlives does not send NOOP while the engine is
  // connecting.
  Running running(running_);
  return opened(engine_.ftp_open(window, host, port), std::move(s));
}

FtpHandle SessionKeeper::ftp_open_tls(WindowHandle window, const char* host, int port,
                                      TlsMode mode) {
  Session s;
  s.window = window;
  s.host = Text(host);
  s.port = port;
  s.tlsMode = mode;
  Running running(running_);
  return opened(engine_.ftp_open_tls(window, host, port, mode), std::move(s));
}

FtpHandle SessionKeeper::ftp_open_firewall(WindowHandle window, int port, int flags, int reserved,
                                           FirewallRequest* request) {
  Running running(running_);
  const FtpHandle h = engine_.ftp_open_firewall(window, port, flags, reserved, request);
  // Without a request there is nothing to reopen from, so the handle goes back untracked and later
  // calls pass straight to the engine.
  if (!IsValidHandle(h) || !request) return h;
  return opened(h, FirewallSession(window, flags, reserved, *request, std::nullopt));
}

FtpHandle SessionKeeper::ftp_open_firewall_tls(WindowHandle window, int port, int flags,
                                               int reserved, FirewallRequest* request,
                                               TlsMode mode) {
  Running running(running_);
  const FtpHandle h = engine_.ftp_open_firewall_tls(window, port, flags, reserved, request, mode);
  if (!IsValidHandle(h) || !request) return h;
  return opened(h, FirewallSession(window, flags, reserved, *request, mode));
}

// Copies the request's texts into strings, because its pointers belong to the caller and reopen()
// needs them after the call has returned.
SessionKeeper::Session SessionKeeper::FirewallSession(WindowHandle window, int flags, int reserved,
                                                      const FirewallRequest& request,
                                                      std::optional<TlsMode> mode) {
  Session s;
  s.window = window;
  s.tlsMode = mode;
  s.throughFirewall = true;
  s.firewallFlags = flags;
  s.firewallReserved = reserved;
  s.host = Text(request.targetHost);
  s.firewallHost = Text(request.firewallHost);
  s.requestFirstFlag = request.firstFlag;
  s.requestSecondFlag = request.secondFlag;
  s.requestReserved = request.reserved;
  s.firewallPort = request.firewallPort;
  // The engine fills in the target's port when it was left 0.
  s.port = request.targetPort;
  return s;
}

// Reopens session `h` under a new engine handle with its recorded open, login, settings and
// folder; false when it is unknown, cannot be opened or answered differently, or vanished
// meanwhile.
bool SessionKeeper::reopen(FtpHandle h) {
  Session* s = find(h);
  if (!s) return false;
  Running running(running_);
  // Cleared first, so a reopen that fails ends with the session marked failed rather than dropped.
  s->dropped = false;
  engine_.ftp_close(s->engineHandle);
  // Copies: the engine calls below may pump, and what they pump may close
  // this session (its entry goes then).
  Session was = *s;
  // Blanks the copied password on every return path of reopen.
  struct ScrubOnExit {
    std::string& secret;
    ~ScrubOnExit() { Scrub(secret); }
  } scrub{was.password};
  FtpHandle n = 0;
  if (was.throughFirewall) {
    // A writable two-character reply text, as a caller of the first firewall open would supply;
    // its content is not read here.
    char replyText[2] = {'0', '\0'};
    FirewallRequest request{};
    request.replyText = replyText;
    // Session keeps these as int; the request takes narrower types, so the stored values are cast
    // back.
    request.firstFlag = static_cast<std::uint8_t>(was.requestFirstFlag);
    request.secondFlag = static_cast<std::uint8_t>(was.requestSecondFlag);
    request.reserved = was.requestReserved;
    request.firewallHost = was.firewallHost.c_str();
    request.targetHost = was.host.c_str();
    request.firewallPort = static_cast<std::uint16_t>(was.firewallPort);
    request.targetPort = static_cast<std::uint16_t>(was.port);
    n = was.tlsMode ? engine_.ftp_open_firewall_tls(was.window, was.port, was.firewallFlags,
                                                    was.firewallReserved, &request, *was.tlsMode)
                    : engine_.ftp_open_firewall(was.window, was.port, was.firewallFlags,
                                                was.firewallReserved, &request);
  } else {
    n = was.tlsMode ? engine_.ftp_open_tls(was.window, was.host.c_str(), was.port, *was.tlsMode)
                    : engine_.ftp_open(was.window, was.host.c_str(), was.port);
  }
  // Closes any new handle and marks the session failed, so run() returns kConnectionGone on every
  // later call without trying again; it looks the session up again because it may be gone.
  auto fail = [&] {
    if (IsValidHandle(n)) engine_.ftp_close(n);
    if (Session* still = find(h)) still->failed = true;
    return false;
  };
  if (!IsValidHandle(n)) return fail();
  // Trace and event are set again on the new handle; the event goes through EventThunk with this
  // keeper as context, as in ftp_set_event_callback.
  if (was.trace) engine_.ftp_set_trace(n, was.trace, was.traceContext);
  if (was.event) engine_.ftp_set_event_callback(n, &EventThunk, this);
  // The login as it went the first time: an account after 332, or sent
  // after the login when one was given, its answer not counting.
  int result = engine_.ftp_login(n, was.user.c_str(), was.password.c_str());
  // Example: a login answering 332 makes the account's answer the result; a login answering 0
  // after an account was sent resends it and ignores that answer.
  if (result == 332)
    result = engine_.ftp_account(n, was.account.c_str());
  else if (result == 0 && was.accountSent)
    engine_.ftp_account(n, was.account.c_str());
  if (result != 0) return fail();
  // Passive mode and type are replayed only when they were set; any refusal counts as a failed
  // reopen.
  if (was.passive && engine_.ftp_set_passive(n, was.passive->first, was.passive->second) != 0)
    return fail();
  if (was.type && engine_.ftp_set_type(n, *was.type) != 0) return fail();
  // A command in another folder than the one it was meant for could touch
  // another file: no folder, no session.
  const std::string folder = folderOf_ ? folderOf_(h) : std::string();
  if (!folder.empty() && engine_.ftp_chdir(n, folder.c_str()) != 0) return fail();
  // Looked up again: the pumping engine calls may have closed it, and then the new handle is
  // closed without marking anything.
  s = find(h);
  if (!s) {
    engine_.ftp_close(n);
    return false;
  }
  // Only the engine handle changes; the caller keeps using `h`.
  s->engineHandle = n;
  s->lastUse = Clock::now();
  if (notice_)
    notice_("Reconnected to " +
            SessionName(was.user, was.host, was.port, was.tlsMode.value_or(TlsMode::kPlain)));
  return true;
}

template <typename Call, typename Retry>
int SessionKeeper::run(FtpHandle h, Call call, Retry retry) {
  Session* s = find(h);
  if (!s) return call(h);
  if (s->failed) return kConnectionGone;
  const bool reopened = s->dropped;
  if (reopened && !reopen(h)) return kConnectionGone;
  auto once = [&] {
    Running running(running_);
    // Looked up inside the lambda so the retry uses the engine handle set by the second reopen.
    return call(find(h)->engineHandle);
  };
  int result = once();
  // The call may have closed the session, in which case its result is returned untouched.
  s = find(h);
  if (!s) return result;
  // A session the server closed while it sat idle, found by this call
  // before its event came: lost at once, or answered with the 421 the
  // server sent as it closed (the command was not carried out).
  const bool closedByServer =
      (IsConnectionLost(result) && engine_.lastFailure() == CallFailure::kClosedByServer) ||
      result == kReplyClosing;
  // Example: a listing whose first try hit 421 before any line arrived has retry() true and is
  // reopened and run again; had a line arrived, the 421 goes back to the caller.
  if (closedByServer && !reopened && canReopen(*s) && retry()) {
    if (!reopen(h)) return kConnectionGone;
    result = once();
    s = find(h);
    if (!s) return result;
  }
  // Only a session still present after the call has its idle time restarted.
  s->lastUse = Clock::now();
  return result;
}

// Matches the engine's handle, not the caller's, by scanning every session. A close by the server
// on a reopenable session is swallowed and marked dropped; other events reach the caller's
// callback under the caller's handle; an unknown handle yields 0.
int SessionKeeper::EventThunk(void* context, FtpHandle engineHandle, int reason) {
  auto* self = static_cast<SessionKeeper*>(context);
  for (auto& [h, s] : self->sessions_) {
    if (s.engineHandle != engineHandle) continue;
    if (reason == kEventClosedByServer && self->canReopen(s)) {
      // Reopened at its next call; nobody needs to hear of it before.
      s.dropped = true;
      return 1;
    }
    return s.event ? s.event(s.eventContext, h, reason) : 0;
  }
  return 0;
}

int SessionKeeper::SendKeepAlives(Clock::time_point now) {
  // Sends nothing while any engine call is counted, so a NOOP never interleaves with a running
  // command.
  if (running_ > 0) return 0;
  // Due handles are collected first because each NOOP may pump and change the map. Example:
  // interval 90 s and last use 100 s ago makes a session due.
  std::vector<FtpHandle> due;
  for (const auto& [h, s] : sessions_)
    if (s.loggedIn && !s.dropped && !s.failed && now - s.lastUse >= interval_) due.push_back(h);
  int sent = 0;
  for (const FtpHandle h : due) {
    Session* s = find(h);
    // Checked again per session: an earlier NOOP may have pumped events that closed, dropped or
    // started a call.
    if (!s || s->dropped || running_ > 0) continue;
    char reply[256] = {};
    int result;
    {
      Running running(running_);
      result = engine_.ftp_quote(s->engineHandle, "NOOP", reply, static_cast<int>(sizeof reply));
    }
    // Counted whether or not the NOOP succeeded.
    ++sent;
    s = find(h);
    if (!s) continue;
    s->lastUse = Clock::now();
    // A lost or 421 answer marks the session dropped only when it may be reopened; otherwise
    // dropped is set false.
    if (IsConnectionLost(result) || result == kReplyClosing) s->dropped = canReopen(*s);
  }
  return sent;
}

// Credentials are stored only when the server accepted them or asked for an account (332), the old
// password blanked first; loggedIn and accountPending follow every result, failed logins included.
int SessionKeeper::ftp_login(FtpHandle h, const char* user, const char* password) {
  const int result = run(h, [&](FtpHandle e) { return engine_.ftp_login(e, user, password); });
  if (Session* s = find(h)) {
    if (result == 0 || result == 332) {
      Scrub(s->password);
      s->user = Text(user);
      s->password = Text(password);
      s->accountSent = false;
    }
    s->loggedIn = result == 0;
    s->accountPending = result == 332;
  }
  return result;
}

// Recorded only for a session logged in or awaiting an account; a pending account decides
// loggedIn, while one sent after login leaves loggedIn as it was.
int SessionKeeper::ftp_account(FtpHandle h, const char* account) {
  const int result = run(h, [&](FtpHandle e) { return engine_.ftp_account(e, account); });
  if (Session* s = find(h); s && (s->loggedIn || s->accountPending)) {
    s->account = Text(account);
    s->accountSent = true;
    if (s->accountPending) s->loggedIn = result == 0;
    s->accountPending = false;
  }
  return result;
}

int SessionKeeper::ftp_set_passive(FtpHandle h, int mode, int on) {
  const int result = run(h, [&](FtpHandle e) { return engine_.ftp_set_passive(e, mode, on); });
  // Recorded only when the engine accepted it, for reopen() to replay.
  if (Session* s = find(h); s && result == 0) s->passive = std::make_pair(mode, on);
  return result;
}

int SessionKeeper::ftp_quote(FtpHandle h, const char* command, char* reply, int size) {
  return run(h, [&](FtpHandle e) { return engine_.ftp_quote(e, command, reply, size); });
}

int SessionKeeper::ftp_pwd(FtpHandle h, char* reply, int size) {
  return run(h, [&](FtpHandle e) { return engine_.ftp_pwd(e, reply, size); });
}

int SessionKeeper::ftp_chdir(FtpHandle h, const char* path) {
  return run(h, [&](FtpHandle e) { return engine_.ftp_chdir(e, path); });
}

int SessionKeeper::ftp_cdup(FtpHandle h) {
  return run(h, [&](FtpHandle e) { return engine_.ftp_cdup(e); });
}

// With a callback, lines pass through Delivery and retry() turns false once any arrived; without
// one, delivered stays false and a retry is always allowed.
int SessionKeeper::ftp_list(FtpHandle h, const char* path, int namesOnly, FtpLineCallback cb,
                            void* context) {
  Delivery d;
  d.context = context;
  d.line = cb;
  return run(
      h,
      [&](FtpHandle e) {
        return engine_.ftp_list(e, path, namesOnly, cb ? &Delivery::Line : nullptr,
                                cb ? static_cast<void*>(&d) : context);
      },
      [&] { return !d.delivered; });
}

int SessionKeeper::ftp_mlsd(FtpHandle h, const char* path, FtpLineCallback cb, void* context) {
  Delivery d;
  d.context = context;
  d.line = cb;
  return run(
      h,
      [&](FtpHandle e) {
        return engine_.ftp_mlsd(e, path, cb ? &Delivery::Line : nullptr,
                                cb ? static_cast<void*>(&d) : context);
      },
      [&] { return !d.delivered; });
}

// No callbacks here, so the default retry, which always allows a rerun, applies.
int SessionKeeper::ftp_mlst(FtpHandle h, const char* path, std::string& entry) {
  return run(h, [&](FtpHandle e) { return engine_.ftp_mlst(e, path, entry); });
}

int SessionKeeper::ftp_set_type(FtpHandle h, int type) {
  const int result = run(h, [&](FtpHandle e) { return engine_.ftp_set_type(e, type); });
  // Recorded only on success, for reopen() to replay.
  if (Session* s = find(h); s && result == 0) s->type = type;
  return result;
}

int SessionKeeper::ftp_get(FtpHandle h, const char* remoteName, FtpSinkCallback sink,
                           void* context) {
  Delivery d;
  d.context = context;
  d.sink = sink;
  return run(
      h,
      [&](FtpHandle e) {
        return engine_.ftp_get(e, remoteName, sink ? &Delivery::Sink : nullptr,
                               sink ? static_cast<void*>(&d) : context);
      },
      [&] { return !d.delivered; });
}

// A source counts as delivered as soon as the engine has asked it for bytes, even if nothing
// reached the server.
int SessionKeeper::ftp_put(FtpHandle h, int mode, const char* remoteName, FtpSourceCallback source,
                           void* context) {
  Delivery d;
  d.context = context;
  d.source = source;
  return run(
      h,
      [&](FtpHandle e) {
        return engine_.ftp_put(e, mode, remoteName, source ? &Delivery::Source : nullptr,
                               source ? static_cast<void*>(&d) : context);
      },
      [&] { return !d.delivered; });
}

int SessionKeeper::ftp_get_at(FtpHandle h, const char* remoteName, std::uint64_t offset,
                              FtpSinkCallback sink, void* context) {
  Delivery d;
  d.context = context;
  d.sink = sink;
  return run(
      h,
      [&](FtpHandle e) {
        return engine_.ftp_get_at(e, remoteName, offset, sink ? &Delivery::Sink : nullptr,
                                  sink ? static_cast<void*>(&d) : context);
      },
      [&] { return !d.delivered; });
}

int SessionKeeper::ftp_get_sized(FtpHandle h, const char* remoteName, std::uint64_t offset,
                                 std::uint64_t size, FtpSinkCallback sink, void* context) {
  Delivery d;
  d.context = context;
  d.sink = sink;
  return run(
      h,
      [&](FtpHandle e) {
        return engine_.ftp_get_sized(e, remoteName, offset, size, sink ? &Delivery::Sink : nullptr,
                                     sink ? static_cast<void*>(&d) : context);
      },
      [&] { return !d.delivered; });
}

int SessionKeeper::ftp_put_at(FtpHandle h, const char* remoteName, std::uint64_t offset,
                              bool append, FtpSourceCallback source, void* context) {
  Delivery d;
  d.context = context;
  d.source = source;
  return run(
      h,
      [&](FtpHandle e) {
        return engine_.ftp_put_at(e, remoteName, offset, append,
                                  source ? &Delivery::Source : nullptr,
                                  source ? static_cast<void*>(&d) : context);
      },
      [&] { return !d.delivered; });
}

int SessionKeeper::ftp_size(FtpHandle h, const char* remoteName, std::uint64_t& size) {
  return run(h, [&](FtpHandle e) { return engine_.ftp_size(e, remoteName, size); });
}

int SessionKeeper::ftp_modtime(FtpHandle h, const char* remoteName, std::int64_t& utcSeconds) {
  return run(h, [&](FtpHandle e) { return engine_.ftp_modtime(e, remoteName, utcSeconds); });
}

int SessionKeeper::ftp_set_modtime(FtpHandle h, const char* remoteName, std::int64_t utcSeconds) {
  return run(h, [&](FtpHandle e) { return engine_.ftp_set_modtime(e, remoteName, utcSeconds); });
}

// Reopens each dropped side first but never retries after the call; a failed side on either end
// returns kConnectionGone, and unknown handles pass through unchanged.
int SessionKeeper::ftp_transfer_between(FtpHandle source, FtpHandle target, int reserved,
                                        const char* sourceName, const char* targetName) {
  for (const FtpHandle h : {source, target}) {
    Session* s = find(h);
    if (!s) continue;
    if (s->failed) return kConnectionGone;
    if (s->dropped && !reopen(h)) return kConnectionGone;
  }
  auto engineHandle = [this](FtpHandle h) {
    Session* s = find(h);
    return s ? s->engineHandle : h;
  };
  int result;
  {
    Running running(running_);
    result = engine_.ftp_transfer_between(engineHandle(source), engineHandle(target), reserved,
                                          sourceName, targetName);
  }
  for (const FtpHandle h : {source, target})
    if (Session* s = find(h)) s->lastUse = Clock::now();
  return result;
}

int SessionKeeper::ftp_rename(FtpHandle h, const char* oldName, const char* newName) {
  return run(h, [&](FtpHandle e) { return engine_.ftp_rename(e, oldName, newName); });
}

int SessionKeeper::ftp_delete(FtpHandle h, const char* name) {
  return run(h, [&](FtpHandle e) { return engine_.ftp_delete(e, name); });
}

int SessionKeeper::ftp_rmdir(FtpHandle h, const char* name) {
  return run(h, [&](FtpHandle e) { return engine_.ftp_rmdir(e, name); });
}

int SessionKeeper::ftp_mkdir(FtpHandle h, const char* name) {
  return run(h, [&](FtpHandle e) { return engine_.ftp_mkdir(e, name); });
}

// Not run through run(): no reopen. A successful capture to a file sets capturing, which stops
// canReopen; a null file name clears it.
int SessionKeeper::ftp_capture(FtpHandle h, int mode, const char* fileName, int reserved) {
  Session* s = find(h);
  const int result = engine_.ftp_capture(s ? s->engineHandle : h, mode, fileName, reserved);
  if (s && result == 0) s->capturing = fileName != nullptr;
  return result;
}

// Recorded on success so reopen() sets the same trace on the new handle.
int SessionKeeper::ftp_set_trace(FtpHandle h, FtpTraceCallback cb, void* context) {
  Session* s = find(h);
  const int result = engine_.ftp_set_trace(s ? s->engineHandle : h, cb, context);
  if (s && result == 0) {
    s->trace = cb;
    s->traceContext = context;
  }
  return result;
}

int SessionKeeper::ftp_set_event_callback(FtpHandle h, FtpEventCallback cb, void* context) {
  Session* s = find(h);
  if (!s) return engine_.ftp_set_event_callback(h, cb, context);
  // The engine gets EventThunk with this keeper as context, so close events can be caught; a null
  // callback clears the engine's one.
  const int result =
      engine_.ftp_set_event_callback(s->engineHandle, cb ? &EventThunk : nullptr, this);
  if (result == 0) {
    s->event = cb;
    s->eventContext = context;
  }
  return result;
}

// Not run through run(), so a dropped session is not reopened just to abort.
int SessionKeeper::ftp_abort(FtpHandle h) {
  Session* s = find(h);
  return engine_.ftp_abort(s ? s->engineHandle : h);
}

// The entry is erased before the engine close, so events during the close no longer match it in
// EventThunk; unknown handles are closed directly.
int SessionKeeper::ftp_close(FtpHandle h) {
  auto it = sessions_.find(h);
  if (it == sessions_.end()) return engine_.ftp_close(h);
  const FtpHandle engineHandle = it->second.engineHandle;
  Scrub(it->second.password);
  sessions_.erase(it);
  return engine_.ftp_close(engineHandle);
}

}  // namespace trelvo
