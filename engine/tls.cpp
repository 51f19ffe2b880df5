/*
 * Wraps OpenSSL client connections over non-blocking sockets that the caller owns, for the FTP
 * control and data connections. Create builds a context from the CA store or a pinned fingerprint
 * and passes it to Start, which attaches a BIO that reads and writes the descriptor without
 * blocking or raising SIGPIPE. follow reuses that context and a copy of the session for each data
 * connection. handshake, finishSending and TlsSendAll loop on a Waiter until the socket is ready.
 * receive and sendSome report a would-block as -1 with EAGAIN and record in awaits_ which
 * direction to wait for. AttachToTelnet routes the telnet library's control bytes through the same
 * stream.
 */
#include "engine/tls.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "telnet/qelnar.h"

namespace trelvo::vossik {

namespace {

// OpenSSL's own socket layer writes with write(), which raises SIGPIPE when
// the peer has gone; this one sends with MSG_NOSIGNAL and never waits.
int BioWrite(BIO* bio, const char* data, int size) {
  // Retry flags left by the previous call are cleared first, so OpenSSL sees a retry request only
  // when this send would block.
  BIO_clear_retry_flags(bio);
  // Start stores the descriptor in the BIO's data pointer, and the round trip through intptr_t
  // recovers the int.
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
  ssize_t n;
  // Interrupted sends are repeated, and MSG_DONTWAIT keeps this call non-blocking whatever flags
  // the descriptor carries.
  do n = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  // Only a would-block sets the retry flag, which SSL_get_error turns into a want-write. Any other
  // error returns -1 with errno left for receive and sendSome to read.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_write(bio);
  return static_cast<int>(n);
}

// Works like BioWrite for receiving. A return of 0 is the peer's orderly close, which receive
// treats as the end of the data.
int BioRead(BIO* bio, char* buffer, int size) {
  BIO_clear_retry_flags(bio);
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
  ssize_t n;
  do n = ::recv(fd, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_read(bio);
  return static_cast<int>(n);
}

// Flush succeeds at once because writes go straight to the socket. Every other control request
// answers 0.
long BioCtrl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

// Built on first use and shared by every stream. A null result makes Start fail with the queued
// OpenSSL error.
BIO_METHOD* SocketMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "trelvo socket");
    if (m) {
      BIO_meth_set_write(m, BioWrite);
      BIO_meth_set_read(m, BioRead);
      BIO_meth_set_ctrl(m, BioCtrl);
    }
    return m;
  }();
  return method;
}

// Gives an empty string for a null name or when OpenSSL cannot format it. The buffer OpenSSL
// allocates is freed before returning.
std::string Name(const X509_NAME* name) {
  if (!name) return {};
  char* text = X509_NAME_oneline(name, nullptr, 0);
  if (!text) return {};
  std::string out(text);
  OPENSSL_free(text);
  return out;
}

// Prints through a memory BIO, so the text is in OpenSSL's own format. Empty when the BIO cannot
// be made or printing fails.
std::string Time(const ASN1_TIME* time) {
  BIO* mem = BIO_new(BIO_s_mem());
  if (!mem) return {};
  std::string out;
  if (ASN1_TIME_print(mem, time) == 1) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(mem, &data);
    if (n > 0) out.assign(data, static_cast<std::size_t>(n));
  }
  BIO_free(mem);
  return out;
}

// Takes the earliest queued error and discards the rest, so the next OpenSSL call starts with an
// empty queue. With nothing queued it falls back to a generic text.
std::string OpenSslError() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (!code) return "TLS failure";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// Bytes a data connection's reads ask the socket for at once.
constexpr std::size_t kDataReadAhead = 256 * 1024;

}  // namespace

// Colons and blanks may appear anywhere and are skipped. Any other non-hex character rejects the
// whole text, and exactly 64 digits are required. For example, 64 digits written as "ab cd ..."
// become "AB:CD:...", 95 characters long. That is the same spelling certificate() produces, so
// trusted() can compare with plain string equality.
std::string NormalizeFingerprint(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c == ':' || c == ' ') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    digits.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  if (digits.size() != 64) return {};
  std::string out;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    if (i) out.push_back(':');
    out.push_back(digits[i]);
    out.push_back(digits[i + 1]);
  }
  return out;
}

// The stream owns one reference to the context and the SSL object, and SSL_free also releases the
// BIO that Start attached. The socket itself stays open for its owner.
TlsStream::~TlsStream() {
  SSL_free(ssl_);
  SSL_CTX_free(ctx_);
}

// A pin that is given but unreadable fails before any OpenSSL object exists. With no pin, pinned
// stays empty and trusted() falls back to CA verification.
std::unique_ptr<TlsStream> TlsStream::Create(int fd, const std::string& host, const TlsTrust& trust,
                                             SSL_SESSION* resume, std::string& error) {
  std::string pinned;
  if (!trust.fingerprint.empty()) {
    pinned = NormalizeFingerprint(trust.fingerprint);
    if (pinned.empty()) {
      error = "not a SHA-256 fingerprint: " + trust.fingerprint;
      return nullptr;
    }
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) {
    error = OpenSslError();
    return nullptr;
  }
  // TLS 1.0 and 1.1 are refused during the handshake.
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // The handshake completes whatever the certificate; trusted() decides
  // before a single command goes through the connection.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  // The store is loaded even though verification does not stop the handshake, because the verify
  // result that trusted() reads is computed against it.
  const int loaded = trust.caFile.empty()
                         ? SSL_CTX_set_default_verify_paths(ctx)
                         : SSL_CTX_load_verify_locations(ctx, trust.caFile.c_str(), nullptr);
  if (loaded != 1) {
    error =
        trust.caFile.empty() ? "cannot load the system's CA store" : "cannot load " + trust.caFile;
    SSL_CTX_free(ctx);
    // The loader's queued errors are dropped so that a later OpenSslError does not report them.
    ERR_clear_error();
    return nullptr;
  }
  // Start takes over the context reference created here and frees it if it fails.
  return Start(ctx, fd, host, pinned, resume, error);
}

std::unique_ptr<TlsStream> TlsStream::follow(int fd, const std::string& host,
                                             std::string& error) const {
  // The new stream gets its own context reference, so control and data streams can be destroyed in
  // any order.
  if (SSL_CTX_up_ref(ctx_) != 1) {
    error = OpenSslError();
    return nullptr;
  }
  // Each data connection gets a copy of the control connection's session.
  // Under TLS 1.2 a resumed connection shares the session object it was
  // given, and OpenSSL marks a session not resumable when a connection that
  // used it is freed without a close_notify sent (a transfer cut short, a
  // failure): the next data connection would then offer no session, and
  // servers that insist on reuse refuse it.
  SSL_SESSION* own = SSL_get1_session(ssl_);
  // The duplicate is released here after Start, because SSL_set_session takes its own reference.
  SSL_SESSION* session = own ? SSL_SESSION_dup(own) : nullptr;
  SSL_SESSION_free(own);
  auto stream = Start(ctx_, fd, host, pinned_, session, error);
  SSL_SESSION_free(session);
  // Start has already released the extra context reference on failure, balancing the up_ref above.
  if (stream) {
    // A data connection is read until nothing is left, so bytes read ahead
    // never wait unseen in the buffer: one recv then brings many records
    // instead of a header and a body each.
    SSL_set_read_ahead(stream->ssl_, 1);
    SSL_set_default_read_buffer_len(stream->ssl_, kDataReadAhead);
  }
  return stream;
}

// Every failure path releases ctx: directly before the stream exists, and through the stream's
// destructor after it is created. The one BIO serves as both read and write BIO, so SSL_free
// releases it only once.
std::unique_ptr<TlsStream> TlsStream::Start(SSL_CTX* ctx, int fd, const std::string& host,
                                            const std::string& pinned, SSL_SESSION* resume,
                                            std::string& error) {
  BIO_METHOD* method = SocketMethod();
  SSL* ssl = method ? SSL_new(ctx) : nullptr;
  BIO* bio = ssl ? BIO_new(method) : nullptr;
  if (!bio) {
    error = OpenSslError();
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return nullptr;
  }
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
  BIO_set_init(bio, 1);
  SSL_set_bio(ssl, bio, bio);
  std::unique_ptr<TlsStream> stream(new TlsStream(ctx, ssl, fd, pinned));
  // inet_pton decides whether host is an address literal. An in6_addr is large enough for either
  // family.
  in6_addr address;
  const bool literal = inet_pton(AF_INET, host.c_str(), &address) == 1 ||
                       inet_pton(AF_INET6, host.c_str(), &address) == 1;
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  // An address literal is checked against the certificate's IP entries and sends no SNI. A name is
  // checked as a host name and also sent as SNI.
  const int named = literal ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                            : X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
  if (named != 1 || (!literal && SSL_set_tlsext_host_name(ssl, host.c_str()) != 1) ||
      (resume && SSL_set_session(ssl, resume) != 1)) {
    error = OpenSslError();
    return nullptr;
  }
  // In connect state, handshake() drives the client side of the exchange.
  SSL_set_connect_state(ssl);
  return stream;
}

// Each round goes as far as the non-blocking socket allows, then waits only in the direction
// OpenSSL asked for. A fatal error records errno when a system call set one, and EPROTO otherwise.
// A wait that ends without readiness passes the Waiter's result on and leaves fault.call and
// fault.error untouched.
bool TlsStream::handshake(const Waiter& waiter, Clock::time_point deadline, DataFault& fault) {
  for (;;) {
    // The queue must be empty for SSL_get_error to judge only this call.
    ERR_clear_error();
    const int r = SSL_do_handshake(ssl_);
    if (r == 1) return true;
    const int e = SSL_get_error(ssl_, r);
    short events;
    if (e == SSL_ERROR_WANT_READ)
      events = POLLIN;
    else if (e == SSL_ERROR_WANT_WRITE)
      events = POLLOUT;
    else {
      fault.why = WaitResult::kFailed;
      fault.call = "TLS handshake";
      fault.error = e == SSL_ERROR_SYSCALL && errno ? errno : EPROTO;
      ERR_clear_error();
      return false;
    }
    const WaitResult w = waiter.waitFd(fd_, events, deadline);
    if (w != WaitResult::kReady) {
      fault.why = w;
      return false;
    }
  }
}

// With a pin, only the fingerprint decides, even for a certificate the CAs reject. Without one,
// the certificate's presence is checked as well, because the verify result reads X509_V_OK when
// the peer sent no certificate.
bool TlsStream::trusted(std::string& why) const {
  if (!pinned_.empty()) {
    if (certificate().fingerprint == pinned_) return true;
    why = "the certificate's fingerprint is not the one given";
    return false;
  }
  const long result = SSL_get_verify_result(ssl_);
  X509* cert = SSL_get1_peer_certificate(ssl_);
  // Only whether the pointer is null is used, so the reference is dropped at once.
  X509_free(cert);
  if (!cert) {
    why = "the server sent no certificate";
    return false;
  }
  if (result == X509_V_OK) return true;
  why = X509_verify_cert_error_string(result);
  return false;
}

// Returns empty facts when no certificate came. The fingerprint is the SHA-256 digest of the DER
// certificate, written as 32 uppercase hex pairs joined by colons. That form matches
// NormalizeFingerprint and the remembered fingerprints that acceptCertificate compares.
CertificateFacts TlsStream::certificate() const {
  CertificateFacts facts;
  X509* cert = SSL_get1_peer_certificate(ssl_);
  if (!cert) return facts;
  facts.subject = Name(X509_get_subject_name(cert));
  facts.issuer = Name(X509_get_issuer_name(cert));
  facts.notBefore = Time(X509_get0_notBefore(cert));
  facts.notAfter = Time(X509_get0_notAfter(cert));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (X509_digest(cert, EVP_sha256(), digest, &length) == 1) {
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned i = 0; i < length; ++i) {
      if (i) facts.fingerprint.push_back(':');
      facts.fingerprint.push_back(kHex[digest[i] >> 4]);
      facts.fingerprint.push_back(kHex[digest[i] & 15]);
    }
  }
  X509_free(cert);
  return facts;
}

bool TlsStream::resumed() const { return SSL_session_reused(ssl_) == 1; }

std::string TlsStream::protocol() const {
  static constexpr struct {
    int version;
    const char* name;
  } kNames[] = {
      {TLS1_3_VERSION, "TLS 1.3"},
      {TLS1_2_VERSION, "TLS 1.2"},
      {TLS1_1_VERSION, "TLS 1.1"},
      {TLS1_VERSION, "TLS 1.0"},
  };
  const int version = SSL_version(ssl_);
  for (const auto& n : kNames)
    if (n.version == version) return n.name;
  // One this table does not know yet: OpenSSL's own word for it.
  return SSL_get_version(ssl_);
}

// errno is zeroed first so that SSL_ERROR_SYSCALL with errno still 0 can be recognised as the
// peer's bare close. A want-write during a read is also reported as EAGAIN, with awaits_ set to
// POLLOUT.
long TlsStream::receive(unsigned char* buffer, std::size_t size) {
  ERR_clear_error();
  std::size_t got = 0;
  errno = 0;
  const int r = SSL_read_ex(ssl_, buffer, size, &got);
  if (r == 1) return static_cast<long>(got);
  const int e = SSL_get_error(ssl_, r);
  if (e == SSL_ERROR_ZERO_RETURN) return 0;
  if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
    awaits_ = e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
    errno = EAGAIN;
    return -1;
  }
  // A peer that closes the socket without close_notify ends the data as
  // well (OpenSSL 3 reports it as an error of its own); the caller asks
  // endedCleanly() whether what came can be trusted to be whole.
  const bool bareClose = (e == SSL_ERROR_SYSCALL && errno == 0) ||
                         (e == SSL_ERROR_SSL &&
                          ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING);
  ERR_clear_error();
  if (bareClose) return 0;
  // A failure that left no usable errno becomes EPROTO, so callers never mistake it for a
  // would-block.
  if (errno == 0 || errno == EAGAIN) errno = EPROTO;
  return -1;
}

// The flag is set only after the peer's close_notify has been read. A bare close returns 0 from
// receive but leaves it clear.
bool TlsStream::endedCleanly() const {
  return (SSL_get_shutdown(ssl_) & SSL_RECEIVED_SHUTDOWN) != 0;
}

// An empty send returns 0 without calling OpenSSL. After an EAGAIN the same bytes must be offered
// again, as TlsSendAll does by resuming from its count of sent bytes.
long TlsStream::sendSome(const unsigned char* bytes, std::size_t count) {
  if (count == 0) return 0;
  ERR_clear_error();
  std::size_t sent = 0;
  const int r = SSL_write_ex(ssl_, bytes, count, &sent);
  if (r == 1) return static_cast<long>(sent);
  const int e = SSL_get_error(ssl_, r);
  if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
    awaits_ = e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
    errno = EAGAIN;
    return -1;
  }
  ERR_clear_error();
  if (errno == 0 || errno == EAGAIN) errno = EPROTO;
  return -1;
}

// A single call queues close_notify if the socket takes it. Its result and any errors are
// discarded because nothing waits for the peer.
void TlsStream::shutdown() {
  ERR_clear_error();
  SSL_shutdown(ssl_);
  ERR_clear_error();
}

bool TlsStream::finishSending(const Waiter& waiter, Clock::time_point deadline) {
  // The last data can leave the send buffer full: then the close_notify
  // waits for room, or the server sees its data cut off.
  for (;;) {
    ERR_clear_error();
    const int r = SSL_shutdown(ssl_);
    // A result of 0 or more means close_notify went out. An error other than want-write also ends
    // the loop, and the half-close below still runs.
    if (r >= 0 || SSL_get_error(ssl_, r) != SSL_ERROR_WANT_WRITE) break;
    if (waiter.waitFd(fd_, POLLOUT, deadline) != WaitResult::kReady) {
      ERR_clear_error();
      return false;
    }
  }
  ERR_clear_error();
  // The half-close marks the end of the upload while the server's remaining bytes can still be
  // read.
  if (::shutdown(fd_, SHUT_WR) < 0) return false;
  char discard[4096];
  // The server's remaining bytes are read and discarded until it closes (recv returns 0), so
  // nothing unread is left when the socket closes. The deadline bounds each wait.
  for (;;) {
    const ssize_t n = ::recv(fd_, discard, sizeof discard, MSG_DONTWAIT);
    if (n == 0) return true;
    if (n > 0 || errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (waiter.waitFd(fd_, POLLIN, deadline) != WaitResult::kReady) return false;
  }
}

// Returns the bytes read (0 at the end of the data), -1 when nothing is available yet, or -2 on
// failure, with fault filled in.
long TlsReadSome(TlsStream& s, char* buffer, long size, DataFault& fault) {
  const long n =
      s.receive(reinterpret_cast<unsigned char*>(buffer), static_cast<std::size_t>(size));
  if (n >= 0) return n;
  if (errno == EAGAIN) return -1;
  fault = DataFault{WaitResult::kFailed, "TLS receive", errno};
  return -2;
}

// The idle limit restarts after every wait, so only a stall longer than idleLimit ends a slow
// upload. The wait direction comes from awaits(), because a TLS write may first need to read.
bool TlsSendAll(TlsStream& s, const char* data, long size, const Waiter& waiter,
                std::chrono::milliseconds idleLimit, DataFault& fault) {
  long sent = 0;
  while (sent < size) {
    const long n = s.sendSome(reinterpret_cast<const unsigned char*>(data + sent),
                              static_cast<std::size_t>(size - sent));
    if (n > 0) {
      sent += n;
      continue;
    }
    if (errno != EAGAIN) {
      fault = DataFault{WaitResult::kFailed, "TLS send", errno};
      return false;
    }
    const WaitResult w = waiter.waitFd(s.fd(), s.awaits(), Clock::now() + idleLimit);
    if (w != WaitResult::kReady) {
      fault.why = w;
      return false;
    }
  }
  return true;
}

namespace {

// The descriptor argument is ignored because the stream already holds its socket.
long LayerSend(void* context, int, const unsigned char* bytes, size_t count, int flags) {
  // Urgent data cannot travel inside TLS records.
  if (flags & MSG_OOB) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return static_cast<TlsStream*>(context)->sendSome(bytes, count);
}

// Peeking and out-of-band reads cannot be served from decrypted data, so they answer as if nothing
// were waiting.
long LayerRecv(void* context, int, unsigned char* buffer, size_t size, int flags) {
  if (flags & (MSG_OOB | MSG_PEEK)) {
    errno = EAGAIN;
    return -1;
  }
  return static_cast<TlsStream*>(context)->receive(buffer, size);
}

}  // namespace

// Only the stream's address is registered, so the stream must outlive the telnet connection's
// traffic. Any non-zero result from the library counts as failure.
bool AttachToTelnet(uintptr_t handle, TlsStream& stream) {
  return tnet_set_transport(handle, LayerSend, LayerRecv, &stream) == 0;
}

}  // namespace trelvo::vossik
