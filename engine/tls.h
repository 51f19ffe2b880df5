// TLS for the control and data connections (RFC 4217), on OpenSSL. The
// control connection's session carries the telnet library's bytes through
// its transport layer; data connections resume that session, as servers
// that insist on session reuse demand.
#pragma once

#include <openssl/ssl.h>
#include <poll.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/data_connection.h"
#include "engine/known_certificates.h"

namespace trelvo::vossik {

// Who decides that a server's certificate is trusted.
struct TlsTrust {
  std::string caFile;       // CA certificates in PEM; empty: the system's store
  std::string fingerprint;  // a SHA-256 fingerprint trusted whatever the CAs say
};

// "AB:CD:..." from any spelling of the hex digits (colons, blanks, case);
// empty when it is not 32 bytes of hex.
std::string NormalizeFingerprint(const std::string& text);

// One TLS connection over a non-blocking socket the caller owns.
class TlsStream {
 public:
  ~TlsStream();
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  // A client stream on `fd` that checks the certificate against `host`;
  // `resume`, when given, is the session to resume. Null on failure, with
  // `error` telling why.
  static std::unique_ptr<TlsStream> Create(int fd, const std::string& host, const TlsTrust& trust,
                                           SSL_SESSION* resume, std::string& error);
  // A stream on `fd` (a data connection) with this one's settings and
  // trust, resuming its session. Shares the context, so the CA store is not
  // read again for every listing and transfer.
  std::unique_ptr<TlsStream> follow(int fd, const std::string& host, std::string& error) const;

  // Runs the handshake to its end; false on failure, time-out or stop.
  bool handshake(const Waiter& waiter, Clock::time_point deadline, DataFault& fault);
  // Whether the certificate is trusted (verified for the host, or pinned);
  // `why` tells what failed otherwise.
  bool trusted(std::string& why) const;
  // Whether a fingerprint was given to trust instead of the CAs.
  bool pinned() const { return !pinned_.empty(); }
  CertificateFacts certificate() const;
  bool resumed() const;
  // The protocol version the handshake agreed on, as "TLS 1.3".
  std::string protocol() const;

  // As a socket's recv and send without waiting: bytes moved, 0 at the end
  // of the data (receive only), -1 with errno EAGAIN when nothing can move.
  // The end may be the peer's close_notify or a bare close of the socket:
  // endedCleanly() tells which.
  long receive(unsigned char* buffer, std::size_t size);
  long sendSome(const unsigned char* bytes, std::size_t count);
  // What the last receive or send that could not move waits for: POLLIN or
  // POLLOUT. Waiting for the other (bytes the peer sent while we write,
  // such as session tickets) would wake at once and spin.
  short awaits() const { return awaits_; }
  // Whether the peer ended its data with close_notify. A connection closed
  // without it may have been cut short by anyone on the way.
  bool endedCleanly() const;
  // Says goodbye to the peer (close_notify), without waiting for its answer.
  void shutdown();
  // Ends an upload: close_notify, then our side of the socket, then waits
  // for the server to close its side. Closing with bytes of the server's
  // unread (session tickets) would reset the connection and lose the
  // data's end. False when the server did not close in time.
  bool finishSending(const Waiter& waiter, Clock::time_point deadline);

  int fd() const { return fd_; }

 private:
  TlsStream(SSL_CTX* ctx, SSL* ssl, int fd, std::string fingerprint)
      : ctx_(ctx), ssl_(ssl), fd_(fd), pinned_(std::move(fingerprint)) {}
  // A client stream on `ctx` (a reference the stream takes over).
  static std::unique_ptr<TlsStream> Start(SSL_CTX* ctx, int fd, const std::string& host,
                                          const std::string& pinned, SSL_SESSION* resume,
                                          std::string& error);

  SSL_CTX* ctx_;
  SSL* ssl_;
  int fd_;
  std::string pinned_;
  short awaits_ = POLLIN;
};

// Data-connection reads and sends over TLS, as ReadSome and SendAll.
long TlsReadSome(TlsStream& s, char* buffer, long size, DataFault& fault);
bool TlsSendAll(TlsStream& s, const char* data, long size, const Waiter& waiter,
                std::chrono::milliseconds idleLimit, DataFault& fault);

// Installs `stream` under the telnet connection `handle`.
bool AttachToTelnet(uintptr_t handle, TlsStream& stream);

}  // namespace trelvo::vossik
