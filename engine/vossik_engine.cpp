/*
 * Implements the FTP engine's public calls over control connections from the telnet library, with
 * optional TLS. An open resolves the server, connects directly or through a firewall request, and
 * passes the result to greet, which reads the banner and secures the connection before
 * addConnection gives it a handle. Each call finds its connection, marks it busy, sends one
 * command and waits for the final reply by pumping the message window. It ends in finish, which
 * records the cause for lastFailure. lose marks a connection dead. A message window relays socket
 * notices and an idle timer that act only on connections no call is using.
 */
#include "engine/vossik_engine.h"

#include <netdb.h>

#include <algorithm>
#include <cstring>

#include "engine/command_text.h"
#include "engine/ftp_connection.h"
#include "socks/firewall_request.h"
#include "telnet/qelnar.h"

namespace trelvo {

using vossik::ClassOf;
using vossik::Clock;
using vossik::FailureCause;
using vossik::FtpReply;
using vossik::ReplyClass;

namespace {

// Control-socket notices arrive as this message, with the telnet handle in wparam and the event in
// lparam.
constexpr unsigned kControlMessage = MW_USER + 1;
constexpr unsigned kIdleTimer = 1;
constexpr int kTnetClosed = 1;
constexpr int kTnetError = 3;

// Codes for failures found before the server is asked.
constexpr int kBadArgument = 501;
// Local failures reuse FTP reply codes, so callers read them like a server's refusal.
constexpr int kLocalError = 451;

vossik::Outcome BadArgument() {
  return vossik::Outcome::Failure(kBadArgument, FailureCause::kRefusedHere);
}
vossik::Outcome LocalError() {
  return vossik::Outcome::Failure(kLocalError, FailureCause::kLocalError);
}

// Copies `text` into the caller's buffer, cut to fit, always terminated.
void CopyOut(const std::string& text, char* out, int size) {
  // A null buffer or non-positive size writes nothing. A size of 1 holds only the terminator, and
  // a 10-byte buffer keeps at most 9 characters.
  if (!out || size <= 0) return;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Only completion replies count as success; preliminary and intermediate ones do not.
bool Positive(int code) { return ClassOf(code) == ReplyClass::kCompletion; }

// A SIZE or MDTM reply without its number: a refusal stays the server's,
// any other answer counts as not offered.
vossik::Outcome UnreadableAnswer(int code) {
  // A positive reply that carries no number becomes kNotImplemented, while a refusal keeps its own
  // code.
  return vossik::Outcome::Reply(Positive(code) ? kNotImplemented : code);
}
// Both 230 and 202 count as logged in. 331 and 332 are handled by the callers.
bool LoggedIn(int code) { return code == 230 || code == 202; }

// The first address the resolver gives for `host`, so that the control
// connection and the data connections reach the same machine.
bool Resolve(const char* host, int port, vossik::SocketAddress& out) {
  // AI_ADDRCONFIG skips families the machine has no address for. No service is given, and the port
  // is set afterwards with setPort.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return false;
  // Only the first entry is used, with the length the resolver reports.
  std::memcpy(&out.storage, list->ai_addr, list->ai_addrlen);
  out.length = list->ai_addrlen;
  freeaddrinfo(list);
  out.setPort(port);
  return true;
}

// Rounds up to whole seconds, at least one: 1500 ms gives 2, and 0 ms gives 1.
int TimeoutSeconds(std::chrono::milliseconds t) {
  return static_cast<int>(std::max<long long>(1, (t.count() + 999) / 1000));
}

// Why an open of the control connection failed. The telnet library reports
// every failed connect alike; one that lasted the whole connect time-out
// ran into it (a refusal or an unreachable network comes back at once).
FailureCause OpenFailure(Clock::time_point start, std::chrono::milliseconds timeout) {
  // The limit is 90% of the seconds actually passed to the telnet library. A 2500 ms time-out
  // becomes 3 s, so a failure after 2700 ms or more counts as a time-out.
  const auto limit = std::chrono::milliseconds(TimeoutSeconds(timeout) * 900);
  return Clock::now() - start >= limit ? FailureCause::kTimedOut : FailureCause::kConnectFailed;
}

}  // namespace

namespace vossik {

// A value not listed in the switch gives "unknown".
const char* DescribeFailure(FailureCause cause) {
  switch (cause) {
    case FailureCause::kNone:
      return "succeeded";
    case FailureCause::kUnknownHost:
      return "unknown host";
    case FailureCause::kConnectFailed:
      return "could not connect";
    case FailureCause::kServerReply:
      return "refused by the server";
    case FailureCause::kRefusedHere:
      return "refused before sending (unsafe or missing argument)";
    case FailureCause::kNoDataConnection:
      return "no data connection";
    case FailureCause::kNotConnected:
      return "not connected";
    case FailureCause::kClosedByServer:
      return "closed by the server";
    case FailureCause::kTimedOut:
      return "timed out";
    case FailureCause::kBadServer:
      return "protocol violation by the server";
    case FailureCause::kStopped:
      return "aborted";
    case FailureCause::kLocalError:
      return "local error";
    case FailureCause::kNotSecure:
      return "no trusted TLS connection";
    case FailureCause::kIncomplete:
      return "incomplete data";
  }
  return "unknown";
}

}  // namespace vossik

VossikEngine::VossikEngine(VossikSettings settings) : settings_(settings) {
  // The window exists before the setters run, so setIdleTimeout can start its timer. Both setters
  // re-apply the given settings through their clamps.
  window_ = mw_create_window(&VossikEngine::WindowProc, this);
  setBlockSize(settings_.blockSize);
  setIdleTimeout(settings_.idleTimeout);
}

VossikEngine::~VossikEngine() {
  connections_.clear();  // each control connection is reset by its destructor
  // Connections are dropped before the window that receives their notices is destroyed.
  if (window_) mw_destroy_window(window_);
}

void VossikEngine::setBlockSize(int bytes) {
  // For example, 1000 bytes becomes 4096, and 64 MiB becomes 16 MiB.
  settings_.blockSize = std::clamp(bytes, 4096, 16 * 1024 * 1024);
}

// The timer ticks at a quarter of the time-out, kept between 50 ms and 1 s. A 60 s time-out gives
// a 1 s tick and 120 ms gives 50 ms, so a drop comes about one tick after the limit. A zero
// time-out stops the timer. Without a window, the value is only stored.
void VossikEngine::setIdleTimeout(std::chrono::milliseconds t) {
  settings_.idleTimeout = t;
  if (!window_) return;
  if (t.count() > 0)
    mw_set_timer(window_, kIdleTimer,
                 static_cast<unsigned>(std::clamp<long long>(t.count() / 4, 50, 1000)));
  else
    mw_kill_timer(window_, kIdleTimer);
}

intptr_t VossikEngine::WindowProc(mw_window window, unsigned message, uintptr_t wparam,
                                  intptr_t lparam) {
  // The engine pointer registered when the window was created. If it is null, the message falls
  // through to the default procedure.
  auto* self = static_cast<VossikEngine*>(mw_window_user(window));
  // Only success, closed and error notices are handled here. Any other telnet notice goes to the
  // default procedure.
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

// Control traffic on a connection no call is waiting on: unsolicited
// replies are read (and traced); an end of the connection is reported as
// reason 1. A stale notice for a handle already closed finds nothing.
void VossikEngine::onControlEvent(uintptr_t tnet) {
  for (auto& [h, c] : connections_) {
    if (c->control.handle() != tnet) continue;
    // A busy connection is being read by its running call, which would lose replies taken here. A
    // lost connection has nothing left to read.
    if (c->busy || c->lost) return;
    // The extra reference keeps the connection alive even if the event callback closes the handle
    // and erases it from the map.
    ConnectionPtr keep = c;
    // With the maximum deadline, readControl waits only one poll slice, so this reads what has
    // already arrived.
    if (!readControl(*keep, Clock::time_point::max()).succeeded()) reportEvent(keep, 1);
    return;
  }
}

// Expired connections are collected before any is handled, because a callback from reportEvent may
// close a handle and change the map being walked. QUIT is sent without waiting for a reply, and
// reason 2 reports an idle drop.
void VossikEngine::onIdleTimer() {
  if (settings_.idleTimeout.count() <= 0) return;
  const auto now = Clock::now();
  std::vector<ConnectionPtr> expired;
  for (auto& [h, c] : connections_)
    if (!c->busy && !c->lost && now - c->lastUse >= settings_.idleTimeout) expired.push_back(c);
  for (auto& c : expired) {
    c->control.send("QUIT\r\n");
    lose(*c, FailureCause::kTimedOut);
    reportEvent(c, 2);
  }
}

void VossikEngine::reportEvent(const ConnectionPtr& c, int reason) {
  if (c->event) c->event(c->eventContext, c->handle, reason);
}

// Records the cause and, on failure only, the reason for the caller to query. reason_ is cleared
// so a message set during one call never carries over to the next.
int VossikEngine::finish(const Outcome& outcome) {
  lastFailure_ = outcome.cause();
  lastReason_ = outcome.succeeded() ? std::string() : std::move(reason_);
  reason_.clear();
  return outcome.result();
}

FtpHandle VossikEngine::finishOpen(FtpHandle h, FailureCause cause) {
  // A valid handle clears the failure. Any other value, including -3, keeps the cause it was
  // given.
  lastFailure_ = IsValidHandle(h) ? FailureCause::kNone : cause;
  return h;
}

// Causes with no public counterpart, such as kStopped, kRefusedHere or kIncomplete, map to
// kUnknown.
CallFailure VossikEngine::lastFailure() const {
  switch (lastFailure_) {
    case FailureCause::kUnknownHost:
      return CallFailure::kUnknownHost;
    case FailureCause::kConnectFailed:
      return CallFailure::kNotReached;
    case FailureCause::kTimedOut:
      return CallFailure::kTimedOut;
    case FailureCause::kClosedByServer:
      return CallFailure::kClosedByServer;
    case FailureCause::kNotSecure:
      return CallFailure::kNotSecure;
    case FailureCause::kServerReply:
      return CallFailure::kServerReply;
    default:
      return CallFailure::kUnknown;
  }
}

std::string VossikEngine::lastReply() const {
  // The server's last reply line is reported only when the last call failed because of that reply.
  return lastFailure_ == FailureCause::kServerReply ? lastReply_ : std::string();
}

bool VossikEngine::isProtected(FtpHandle h) const {
  const ConnectionPtr c = find(h);
  return c && c->tls != nullptr;
}

Protection VossikEngine::ftp_protection(FtpHandle h) const {
  const ConnectionPtr c = find(h);
  if (!c) return {};
  return {static_cast<TlsMode>(c->tlsMode), c->tls != nullptr, c->protectData};
}

ServerFeatures VossikEngine::ftp_features(FtpHandle h) const {
  const ConnectionPtr c = find(h);
  return c ? c->offered : ServerFeatures{};
}

// Without a second line break there is no fact line, and the call succeeds with entry empty. For
// "250-Listing\r\n type=file; a\r\n250 End", the middle text " type=file; a\r" is trimmed to
// "type=file; a".
int VossikEngine::ftp_mlst(FtpHandle h, const char* path, std::string& entry) {
  entry.clear();
  ConnectionPtr c = find(h);
  if (!c) return finish(Outcome::Gone());
  vossik::BusyScope busy(*c);
  FtpReply reply;
  const Outcome o = command(*c, "MLST", path ? path : "", &reply).judged(Positive);
  if (!o.succeeded()) return finish(o);
  // "250-Listing", " facts name", "250 End": the facts are the middle line.
  const std::size_t first = reply.text.find('\n');
  const std::size_t next = first == std::string::npos ? first : reply.text.find('\n', first + 1);
  if (next == std::string::npos) return finish(Outcome::Success());
  std::string_view line(reply.text.data() + first + 1, next - first - 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  entry.assign(line);
  return finish(Outcome::Success());
}

std::string VossikEngine::ftp_tls_version(FtpHandle h) {
  const ConnectionPtr c = find(h);
  return c && c->tls ? c->tls->protocol() : std::string();
}

VossikEngine::ConnectionPtr VossikEngine::find(FtpHandle h) const {
  auto it = connections_.find(h);
  return it == connections_.end() ? nullptr : it->second;
}

// A zero control handle is a failed connect, reported with the cause OpenFailure worked out.
// Implicit TLS starts before the banner, and explicit TLS starts after it. Until addConnection the
// connection is held only here, so every failure return drops it, leaving its untraced notes in
// lastOpenNotes_.
FtpHandle VossikEngine::greet(ConnectionPtr c, uintptr_t control, FailureCause openFailure) {
  lastOpenNotes_.clear();
  if (!control) return finishOpen(0, openFailure);
  c->control.attach(control);
  vossik::BusyScope busy(*c);
  const bool implicit = c->tlsMode == static_cast<int>(TlsMode::kImplicit);
  if (implicit) {
    if (const Outcome t = startTls(*c); !t.succeeded()) {
      lastOpenNotes_ = c->control.untracedNotes();
      return finishOpen(0, t.cause());
    }
  }
  FtpReply greeting;
  const Outcome o =
      awaitFinal(*c, greeting, Clock::now() + settings_.replyTimeout).judged(Positive);
  // A refusing banner returns 0, and a time-out or lost connection returns -3. Both keep their
  // cause.
  if (!o.succeeded()) return finishOpen(o.isReply() ? 0 : -3, o.cause());
  if (!implicit) {
    if (const Outcome t = secureControl(*c, implicit); !t.succeeded()) {
      if (!c->lost) lose(*c, t.cause());
      lastOpenNotes_ = c->control.untracedNotes();
      return finishOpen(0, t.cause());
    }
  }
  return finishOpen(addConnection(std::move(c)), FailureCause::kNone);
}

// Only a 234 answer to AUTH starts TLS. Any other reply means no TLS: kExplicitIfOffered then
// continues in the clear, while the required mode refuses and sends nothing more. A lost
// connection or time-out is returned as it is.
vossik::Outcome VossikEngine::secureControl(FtpConnection& c, bool implicit) {
  const auto mode = static_cast<TlsMode>(c.tlsMode);
  if (implicit || mode == TlsMode::kPlain) return Outcome::Success();
  const Outcome o = command(c, "AUTH", "TLS");
  if (o.isReply() && o.code() == 234) return startTls(c);
  if (!o.isReply()) return o;
  if (mode == TlsMode::kExplicitIfOffered) {
    c.control.note("The server does not offer TLS: the connection is not protected\r\n");
    return Outcome::Success();
  }
  c.control.note("The server does not offer TLS: connection refused, nothing more sent\r\n");
  return Outcome::Failure(o.code(), FailureCause::kNotSecure);
}

// Reached only for a certificate that neither the CAs nor a pin accepted. A fingerprint remembered
// for this host and port decides without asking: a match accepts, a mismatch refuses and warns.
// Otherwise the ask callback may accept once or always. "Always" is written to the file only when
// one is configured, and a failed write is noted without refusing. With a pin, both steps are
// skipped.
bool VossikEngine::acceptCertificate(FtpConnection& c, const vossik::TlsStream& tls,
                                     const std::string& why) {
  const vossik::CertificateFacts facts = tls.certificate();
  const std::string details = "  Subject: " + facts.subject + "\r\n  Issuer: " + facts.issuer +
                              "\r\n  Valid from " + facts.notBefore + " until " + facts.notAfter +
                              "\r\n  SHA-256 fingerprint: " + facts.fingerprint + "\r\n";
  const int port = c.peer.port();
  const vossik::KnownCertificates known(knownCertificates_);
  if (!tls.pinned() && !knownCertificates_.empty()) {
    if (const auto accepted = known.find(c.host, port)) {
      if (*accepted == facts.fingerprint) return true;
      c.control.note("WARNING: the certificate of " + c.host + " port " + std::to_string(port) +
                     " is not the one accepted before: connection refused\r\n" + details +
                     "  Accepted before: " + *accepted +
                     "\r\n  Only if the server's certificate was really replaced, remove the "
                     "line of " +
                     c.host + " " + std::to_string(port) + " from " + knownCertificates_ +
                     " to be asked again\r\n");
      if (warnCertificate_) warnCertificate_({c.host, port, why, facts}, *accepted);
      return false;
    }
  }
  if (!tls.pinned() && askCertificate_) {
    const auto choice = askCertificate_({c.host, port, why, facts});
    if (choice == vossik::CertificateChoice::kAcceptOnce) return true;
    if (choice == vossik::CertificateChoice::kAcceptAlways) {
      if (knownCertificates_.empty()) return true;
      if (const int error = known.remember(c.host, port, facts.fingerprint); error != 0)
        c.control.note("The certificate could not be kept: " + std::string(std::strerror(error)) +
                       "\r\n");
      return true;
    }
  }
  c.control.note("The server's certificate is not trusted (" + why + "): connection refused\r\n" +
                 details);
  return false;
}

// The stream uses the telnet connection's own socket and resumes no session. It becomes the telnet
// transport only after the handshake and the trust checks, so no command travels before the
// certificate is accepted. Every failure drops the connection through lose.
vossik::Outcome VossikEngine::startTls(FtpConnection& c) {
  const vossik::TlsTrust trust{settings_.caFile, settings_.fingerprint};
  std::string error;
  auto tls =
      vossik::TlsStream::Create(tnet_socket(c.control.handle()), c.host, trust, nullptr, error);
  if (!tls) {
    c.control.note("TLS not started: " + error + "\r\n");
    return lose(c, FailureCause::kNotSecure);
  }
  vossik::Waiter waiter{settings_.pollSliceMs, idleHook_, nullptr};
  vossik::DataFault fault;
  if (!tls->handshake(waiter, Clock::now() + settings_.replyTimeout, fault)) {
    c.control.note("TLS handshake failed: " + fault.text() + "\r\n");
    return lose(c, FailureCause::kNotSecure);
  }
  std::string why;
  if (!tls->trusted(why) && !acceptCertificate(c, *tls, why))
    return lose(c, FailureCause::kNotSecure);
  if (!vossik::AttachToTelnet(c.control.handle(), *tls)) return lose(c, FailureCause::kLocalError);
  // From here the connection owns the stream, keeping alive the object whose address the telnet
  // transport holds.
  c.tls = std::move(tls);
  c.control.note("TLS connection established\r\n");
  return Outcome::Success();
}

FtpHandle VossikEngine::addConnection(ConnectionPtr c) {
  // Handles never take the values that mean failure (0, 3, -3).
  const FtpHandle h = nextHandle_++;
  // When the counter wraps to zero or below, numbering starts again at 0x100.
  if (nextHandle_ <= 0) nextHandle_ = 0x100;
  c->handle = h;
  connections_[h] = std::move(c);
  return h;
}

void VossikEngine::idle() const {
  if (idleHook_) idleHook_();
}

// Marks the connection lost with its cause, so any later awaitReply returns that cause at once,
// and closes the control connection. Only time-outs, server closes and floods add a note. The Lost
// outcome is returned so callers can pass it straight on.
vossik::Outcome VossikEngine::lose(FtpConnection& c, FailureCause why) {
  switch (why) {
    case FailureCause::kTimedOut:
      c.control.note("Connection timed out: dropped\r\n");
      break;
    case FailureCause::kClosedByServer:
      c.control.note("Connection closed by the server\r\n");
      break;
    case FailureCause::kBadServer:
      c.control.note("Too many replies from the server: connection dropped\r\n");
      break;
    default:
      break;
  }
  c.lost = true;
  c.lostCause = why;
  c.control.close(true);
  return Outcome::Lost(why);
}

vossik::Outcome VossikEngine::readControl(FtpConnection& c, TimePoint deadline) {
  // Each read waits at most one poll slice, or less when the deadline is nearer, so callers can
  // check their deadline and pump the window between reads.
  const auto until =
      std::min(deadline, Clock::now() + std::chrono::milliseconds(settings_.pollSliceMs));
  switch (c.control.readAvailable(until)) {
    case vossik::ControlConnection::ReadState::kOpen:
      return Outcome::Success();
    case vossik::ControlConnection::ReadState::kClosed:
      return lose(c, FailureCause::kClosedByServer);
    case vossik::ControlConnection::ReadState::kFlooded:
      return lose(c, FailureCause::kBadServer);
  }
  return lose(c, FailureCause::kBadServer);
}

// A reply already queued is returned before any read. The queue is checked again after each read
// and before the deadline test, so a reply that arrives just at the deadline is still taken.
vossik::Outcome VossikEngine::awaitReply(FtpConnection& c, FtpReply& reply, TimePoint deadline) {
  for (;;) {
    if (c.lost) return Outcome::Lost(c.lostCause);
    if (c.control.nextReply(reply)) return Outcome::Reply(reply.code);
    if (const Outcome read = readControl(c, deadline); !read.succeeded()) return read;
    if (c.control.nextReply(reply)) return Outcome::Reply(reply.code);
    if (Clock::now() >= deadline) return lose(c, FailureCause::kTimedOut);
    // The pump sleeps until the control socket (registered by the telnet
    // library) has news, or the slice ends.
    mw_pump(settings_.pollSliceMs);
    // The idle hook runs once per slice, letting the host program do its own work during long
    // waits.
    idle();
  }
}

vossik::Outcome VossikEngine::awaitFinal(FtpConnection& c, FtpReply& reply, TimePoint deadline) {
  for (;;) {
    const Outcome o = awaitReply(c, reply, deadline);
    if (!o.isReply()) return o;
    if (ClassOf(o.code()) != ReplyClass::kPreliminary) {
      // Only the last line of the final reply is kept: for a multi-line answer that ends "550 No
      // such file", that line alone.
      const std::size_t lastLine = reply.text.rfind('\n');
      lastReply_ = lastLine == std::string::npos ? reply.text : reply.text.substr(lastLine + 1);
      return o;
    }
    // Preliminary replies, however many, do not move the deadline.
    if (Clock::now() >= deadline) return lose(c, FailureCause::kTimedOut);
  }
}

// Replies left over from earlier commands are discarded before sending, so the final reply read
// belongs to this command. A failed send counts as closed by the server. out receives the reply
// even when the outcome is a failure.
vossik::Outcome VossikEngine::command(FtpConnection& c, std::string_view verb,
                                      std::string_view argument, FtpReply* out) {
  // Nothing is sent on a connection that is lost or closed; such a call reports Gone.
  if (c.lost || !c.control.isOpen()) return Outcome::Gone();
  const auto line = vossik::BuildCommand(verb, argument);
  if (!line) return BadArgument();
  c.control.discardPending();
  if (!c.control.send(*line)) return lose(c, FailureCause::kClosedByServer);
  FtpReply reply;
  const Outcome o = awaitFinal(c, reply, Clock::now() + settings_.replyTimeout);
  if (out) *out = std::move(reply);
  return o;
}

vossik::Outcome VossikEngine::simple(FtpHandle h, const char* verb, const char* argument) {
  ConnectionPtr c = find(h);
  if (!c) return Outcome::Gone();
  vossik::BusyScope busy(*c);
  return command(*c, verb, argument ? argument : "").judged(Positive);
}

FtpHandle VossikEngine::ftp_open(WindowHandle window, const char* host, int port) {
  return ftp_open_tls(window, host, port, settings_.tlsMode);
}

FtpHandle VossikEngine::ftp_open_tls(WindowHandle window, const char* host, int port,
                                     TlsMode mode) {
  if (!host || !*host || !vossik::IsSafeArgument(host))
    return finishOpen(0, FailureCause::kRefusedHere);
  const bool implicit = mode == TlsMode::kImplicit;
  // A port outside 1 to 65535, such as 0 or 70000, takes the protocol default: 990 for implicit
  // TLS, 21 otherwise.
  if (port <= 0 || port > 65535) port = implicit ? 990 : 21;
  auto c = std::make_shared<FtpConnection>();
  c->host = host;
  c->port = port;
  c->tlsMode = static_cast<int>(mode);
  // The resolved address is stored in peer, and its text is what the telnet library connects to,
  // so control and data connections reach the same machine.
  if (!Resolve(host, port, c->peer)) return finishOpen(0, FailureCause::kUnknownHost);
  const auto start = Clock::now();
  const tnet_handle t =
      tnet_x_open(window_, c->peer.host().c_str(), static_cast<unsigned>(port), "", kControlMessage,
                  TimeoutSeconds(settings_.connectTimeout), 0, 0, nullptr);
  // OpenFailure is measured right after the open returns, so the elapsed time covers the whole
  // connect attempt.
  return greet(std::move(c), t, OpenFailure(start, settings_.connectTimeout));
}

FtpHandle VossikEngine::ftp_open_firewall(WindowHandle window, int port, int flags, int reserved,
                                          FirewallRequest* request) {
  return ftp_open_firewall_tls(window, port, flags, reserved, request, settings_.tlsMode);
}

FtpHandle VossikEngine::ftp_open_firewall_tls(WindowHandle window, int port, int flags,
                                              int reserved, FirewallRequest* request,
                                              TlsMode mode) {
  if (!request || !request->targetHost || !request->firewallHost)
    return finishOpen(0, FailureCause::kRefusedHere);
  const int standardPort = mode == TlsMode::kImplicit ? 990 : 21;
  // A zero target port in the request is filled in with the given port, or with the protocol
  // default, before the request is used.
  if (request->targetPort == 0)
    request->targetPort = static_cast<uint16_t>(port > 0 ? port : standardPort);
  auto c = std::make_shared<FtpConnection>();
  // The certificate must be the target server's, whom the proxy reaches.
  c->host = request->targetHost;
  c->port = request->targetPort;
  c->throughFirewall = true;
  c->tlsMode = static_cast<int>(mode);
  // Passive data connections go straight to the server the proxy reaches.
  if (!Resolve(request->targetHost, request->targetPort, c->peer))
    return finishOpen(0, FailureCause::kUnknownHost);
  c->passiveOnly = true;
  const auto start = Clock::now();
  const tnet_handle t =
      tnet_fw_x_open(window_, "", kControlMessage, TimeoutSeconds(settings_.connectTimeout), 0, 0,
                     nullptr, request);
  return greet(std::move(c), t, OpenFailure(start, settings_.connectTimeout));
}

// A 331 answer to USER leads to PASS, and the result is judged by 230 or 202. A 332 still stores
// the credentials but returns the failure, leaving finishLogin to ftp_account. loginFinished is
// reset first, so a new login repeats PBSZ, PROT and FEAT.
int VossikEngine::ftp_login(FtpHandle h, const char* user, const char* password) {
  ConnectionPtr c = find(h);
  if (!c) return finish(Outcome::Gone());
  vossik::BusyScope busy(*c);
  c->loginFinished = false;
  Outcome o = command(*c, "USER", user ? user : "");
  if (o.isReply() && o.code() == 331) o = command(*c, "PASS", password ? password : "");
  o = o.judged(LoggedIn);
  if (!o.succeeded() && !(o.isReply() && o.code() == 332)) return finish(o);
  c->user = user ? user : "";
  c->password = password ? password : "";
  if (!o.succeeded()) return finish(o);
  return finish(finishLogin(*c));
}

// Runs once per login. Under TLS, PBSZ 0 and then PROT P decide protectData. FEAT then fills
// features and offered. MLST facts and UTF-8 are requested when offered, and refusals of those
// options are ignored. Only a lost connection or time-out ends the call early.
vossik::Outcome VossikEngine::finishLogin(FtpConnection& c) {
  if (c.loginFinished) return Outcome::Success();
  c.loginFinished = true;
  if (c.tls) {
    // Data connections are protected too: no buffering (PBSZ 0), private.
    Outcome prot = command(c, "PBSZ", "0").judged(Positive);
    if (prot.succeeded()) prot = command(c, "PROT", "P").judged(Positive);
    c.protectData = prot.succeeded();
    // A lost connection or time-out during PBSZ or PROT ends the call before any refusal is
    // judged.
    if (!prot.isReply()) return prot;
    if (!prot.succeeded()) {
      if (c.tlsMode != static_cast<int>(TlsMode::kExplicitIfOffered)) {
        // Nothing more goes over a session whose data would travel in the
        // clear; the refusal, not the password, is what the user must hear.
        reason_ =
            "The server refuses protected data connections (PROT P) and TLS is required: "
            "disconnected";
        c.control.note(reason_ + "\r\n");
        lose(c, FailureCause::kNotSecure);
        // The failure carries the refusing reply's code with kNotSecure, and reason_ becomes the
        // call's reason through finish.
        return Outcome::Failure(prot.code(), FailureCause::kNotSecure);
      }
      c.control.note("The server refuses protected data connections: data are not protected\r\n");
    }
  }
  // Names go to the server and come back as bytes, untouched, either way;
  // a server that speaks UTF-8 is told that its client does too (RFC 2640).
  FtpReply reply;
  const Outcome feat = command(c, "FEAT", "", &reply);
  if (!feat.isReply()) return feat;
  // A FEAT refusal leaves the feature set empty, so UTF8 ON is never sent.
  c.features = feat.code() == 211 ? vossik::ParseFeatures(reply.text) : std::set<std::string>{};
  c.offered = vossik::ParseServerFeatures(feat.code(), reply.text);
  c.control.note(vossik::DescribeFeatures(c.offered) + "\r\n");
  if (c.offered.mlst) {
    // Listings then carry the facts the program shows, and no others.
    if (const std::string facts = vossik::MlstFactsToAsk(c.offered.mlstFacts); !facts.empty()) {
      const Outcome opts = command(c, "OPTS", "MLST " + facts);
      if (!opts.isReply()) return opts;
    }
  }
  if (c.features.contains("UTF8")) {
    const Outcome opts = command(c, "OPTS", "UTF8 ON");
    if (!opts.isReply()) return opts;
  }
  return Outcome::Success();
}

// Returned only for a live session opened directly, not through a firewall, whose login finished.
// The credentials are the ones ftp_login and ftp_account stored.
std::optional<SessionLogin> VossikEngine::sessionLogin(FtpHandle h) const {
  const ConnectionPtr c = find(h);
  if (!c || c->lost || c->throughFirewall || !c->loginFinished) return std::nullopt;
  return SessionLogin{c->host, c->port,     static_cast<TlsMode>(c->tlsMode),
                      c->user, c->password, c->account};
}

int VossikEngine::ftp_account(FtpHandle h, const char* account) {
  ConnectionPtr c = find(h);
  if (!c) return finish(Outcome::Gone());
  vossik::BusyScope busy(*c);
  const Outcome o = command(*c, "ACCT", account ? account : "").judged(LoggedIn);
  if (!o.succeeded()) return finish(o);
  c->account = account ? account : "";
  // After a login that asked for the account (332), this finishes it.
  return finish(finishLogin(*c));
}

int VossikEngine::ftp_set_passive(FtpHandle h, int mode, int on) {
  ConnectionPtr c = find(h);
  if (!c || c->lost) return finish(Outcome::Gone());
  c->passiveOnly = on != 0;
  // Compulsory passive mode asks for it again even after a refusal.
  if (on && !vossik::IsPassive(c->dataMode)) c->dataMode = vossik::DataMode::kEpsv;
  return finish(Outcome::Success());
}

// The reply buffer is emptied first, so it is empty on every failure path. Trailing CR and LF are
// removed, and text made only of line ends is refused as a bad argument. Any reply up to the
// intermediate class counts as success.
int VossikEngine::ftp_quote(FtpHandle h, const char* commandText, char* reply, int size) {
  CopyOut("", reply, size);
  ConnectionPtr c = find(h);
  if (!c) return finish(Outcome::Gone());
  std::string_view text = commandText ? commandText : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty()) return finish(BadArgument());
  vossik::BusyScope busy(*c);
  // A command sent as typed may change the type (TYPE, REIN, a new USER).
  c->typeHeld = false;
  FtpReply answer;
  const Outcome o = command(*c, text, "", &answer);
  if (o.isReply() && o.code() >= 100) CopyOut(answer.text, reply, size);
  return finish(o.judged([](int code) { return ClassOf(code) <= ReplyClass::kIntermediate; }));
}

int VossikEngine::ftp_pwd(FtpHandle h, char* reply, int size) {
  CopyOut("", reply, size);
  ConnectionPtr c = find(h);
  if (!c) return finish(Outcome::Gone());
  vossik::BusyScope busy(*c);
  FtpReply answer;
  const Outcome o = command(*c, "PWD", "", &answer);
  if (o.isReply() && o.code() >= 100) CopyOut(answer.text, reply, size);
  return finish(o.judged(Positive));
}

int VossikEngine::ftp_chdir(FtpHandle h, const char* path) {
  return finish(simple(h, "CWD", path));
}
int VossikEngine::ftp_cdup(FtpHandle h) { return finish(simple(h, "CDUP", nullptr)); }
// size is written only when ParseSizeReply finds a number in the reply.
int VossikEngine::ftp_size(FtpHandle h, const char* remoteName, std::uint64_t& size) {
  ConnectionPtr c = find(h);
  if (!c) return finish(Outcome::Gone());
  vossik::BusyScope busy(*c);
  FtpReply reply;
  const Outcome o = command(*c, "SIZE", remoteName ? remoteName : "", &reply);
  if (!o.isReply()) return finish(o);
  const auto value = vossik::ParseSizeReply(reply);
  if (!value) return finish(UnreadableAnswer(o.code()));
  size = *value;
  return finish(Outcome::Success());
}

int VossikEngine::ftp_modtime(FtpHandle h, const char* remoteName, std::int64_t& utcSeconds) {
  ConnectionPtr c = find(h);
  if (!c) return finish(Outcome::Gone());
  vossik::BusyScope busy(*c);
  FtpReply reply;
  const Outcome o = command(*c, "MDTM", remoteName ? remoteName : "", &reply);
  if (!o.isReply()) return finish(o);
  const auto value = vossik::ParseTimeReply(reply);
  if (!value) return finish(UnreadableAnswer(o.code()));
  utcSeconds = *value;
  return finish(Outcome::Success());
}

int VossikEngine::ftp_set_modtime(FtpHandle h, const char* remoteName, std::int64_t utcSeconds) {
  ConnectionPtr c = find(h);
  if (!c) return finish(Outcome::Gone());
  vossik::BusyScope busy(*c);
  // The formatted time goes before the name, separated by a single space.
  const std::string argument =
      vossik::FormatFtpTime(utcSeconds) + " " + (remoteName ? remoteName : "");
  return finish(command(*c, "MFMT", argument).judged(Positive));
}

int VossikEngine::ftp_delete(FtpHandle h, const char* name) {
  return finish(simple(h, "DELE", name));
}
int VossikEngine::ftp_rmdir(FtpHandle h, const char* name) {
  return finish(simple(h, "RMD", name));
}
int VossikEngine::ftp_mkdir(FtpHandle h, const char* name) {
  return finish(simple(h, "MKD", name));
}

// The new name is checked before RNFR, so an unsafe target never leaves a pending rename on the
// server. Only a 350 answer leads to RNTO; any other answer ends the call with that outcome.
int VossikEngine::ftp_rename(FtpHandle h, const char* oldName, const char* newName) {
  ConnectionPtr c = find(h);
  if (!c) return finish(Outcome::Gone());
  vossik::BusyScope busy(*c);
  if (!vossik::IsSafeArgument(newName ? newName : "")) return finish(BadArgument());
  const Outcome o = command(*c, "RNFR", oldName ? oldName : "");
  if (!o.isReply() || o.code() != 350) return finish(o);
  return finish(command(*c, "RNTO", newName ? newName : "").judged(Positive));
}

int VossikEngine::ftp_set_type(FtpHandle h, int type) {
  if (type != kTypeAscii && type != kTypeBinary) return finish(BadArgument());
  ConnectionPtr c = find(h);
  if (!c) return finish(Outcome::Gone());
  // A type the server has already confirmed is not sent again. ftp_quote or a failed TYPE clears
  // typeHeld, so the next call sends it.
  if (c->typeHeld && c->type == type && !c->lost) return finish(Outcome::Success());
  vossik::BusyScope busy(*c);
  const Outcome o = command(*c, "TYPE", type == kTypeAscii ? "A" : "I").judged(Positive);
  c->typeHeld = o.succeeded();
  if (o.succeeded()) c->type = type;
  return finish(o);
}

int VossikEngine::ftp_capture(FtpHandle h, int mode, const char* fileName, int reserved) {
  ConnectionPtr c = find(h);
  if (!c) return finish(Outcome::Gone());
  // A null name stops the capture; an empty name is a local error rather than a stop.
  if (!fileName) return finish(c->control.stopCapture() == 0 ? Outcome::Success() : LocalError());
  if (!*fileName) return finish(LocalError());
  return finish(c->control.startCapture(fileName) == 0 ? Outcome::Success() : LocalError());
}

int VossikEngine::ftp_set_trace(FtpHandle h, FtpTraceCallback cb, void* context) {
  ConnectionPtr c = find(h);
  if (!c) return finish(Outcome::Gone());
  c->control.setTrace(cb, context);
  return finish(Outcome::Success());
}

int VossikEngine::ftp_set_event_callback(FtpHandle h, FtpEventCallback cb, void* context) {
  ConnectionPtr c = find(h);
  if (!c) return finish(Outcome::Gone());
  c->event = cb;
  c->eventContext = context;
  return finish(Outcome::Success());
}

int VossikEngine::ftp_abort(FtpHandle h) {
  ConnectionPtr c = find(h);
  if (!c) return finish(Outcome::Gone());
  // The running listing or transfer sees the flag at its next block or wait
  // slice and ends itself; with nothing running there is nothing to stop.
  if (c->busy) c->abortRequested = true;
  return 0;
}

// The handle is erased first so nothing can find it again, while c keeps the connection alive
// until the end. An idle connection sends QUIT and waits at most 5 s, or the reply time-out if
// shorter. It then sends close_notify and closes the control connection.
int VossikEngine::ftp_close(FtpHandle h) {
  ConnectionPtr c = find(h);
  if (!c) return finish(Outcome::Gone());
  connections_.erase(h);
  if (c->lost) return finish(Outcome::Success());
  if (c->busy) {
    // Closed from a callback of a running call: that call ends as lost.
    lose(*c, FailureCause::kStopped);
    return 0;
  }
  vossik::BusyScope busy(*c);
  if (c->control.send("QUIT\r\n")) {
    FtpReply bye;
    awaitFinal(*c, bye,
               Clock::now() + std::min(settings_.replyTimeout, std::chrono::milliseconds(5000)));
  }
  if (c->tls) c->tls->shutdown();
  c->lost = true;
  c->control.close(false);
  return finish(Outcome::Success());
}

}  // namespace trelvo
