// The operations of the FTP engine, as the program calls them.
//
// Every call runs to completion on the calling thread. Results: 0 success;
// 3 or -3 the control connection is gone; any other value is the server's
// reply code of the failure. Opening returns a session handle; 0, 3 and -3
// mean failure. Callbacks are invoked during the call that takes them, on the
// caller's thread; the event callback is invoked on the caller's thread too,
// from the engine's idle processing, also between calls.
//
// The real engine lives in engine/ (VossikEngine); tests may script one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct FirewallRequest;

namespace trelvo {

using FtpHandle = std::int32_t;
using WindowHandle = std::uintptr_t;  // 0: no window (the command line)

constexpr int kTypeAscii = 100;
constexpr int kTypeBinary = 101;

// Engine results that mean the control connection is gone: it was gone
// before the call, or it was lost during it.
constexpr int kConnectionGone = 3;
constexpr int kConnectionLost = -3;
constexpr bool IsConnectionLost(int result) {
  return result == kConnectionGone || result == kConnectionLost;
}
constexpr bool IsValidHandle(FtpHandle h) { return h != 0 && !IsConnectionLost(h); }

// The reply code an engine answers for an operation it does not offer (the
// server's "command not implemented").
constexpr int kNotImplemented = 502;

// Reasons of the event callback.
constexpr int kEventClosedByServer = 1;
constexpr int kEventTimedOut = 2;

// Why the last engine call failed, as far as the engine can tell.
enum class CallFailure {
  kUnknown,         // the engine cannot tell, or the call succeeded
  kUnknownHost,     // the host name did not resolve
  kNotReached,      // the server refused the connection or could not be reached
  kTimedOut,        // no connection, reply or data within its time-out
  kClosedByServer,  // the server closed the connection
  kNotSecure,       // TLS was required and could not be had
  kServerReply,     // the server refused; lastReply() holds its words
};

// How a connection is protected: plain, TLS after AUTH TLS (required, or
// taken when the server offers it), or TLS from the first byte.
enum class TlsMode { kPlain, kExplicit, kExplicitIfOffered, kImplicit };

// The port a connection of this mode takes unless told otherwise.
constexpr int StandardPort(TlsMode mode) { return mode == TlsMode::kImplicit ? 990 : 21; }

// How a session is protected: the mode it was opened in, whether its control
// connection runs over TLS, and whether its data connections do (PROT P,
// known once logged in).
struct Protection {
  TlsMode mode = TlsMode::kPlain;
  bool control = false;
  bool data = false;
};

// What the user must be told, before anything more goes to the server, of
// a session taken "if offered" that went without TLS: after opening (no
// user name sent yet) and after the login (no data connection made yet).
// Empty when there is nothing to tell.
inline const char* DowngradeNotice(const Protection& p, bool loggedIn) {
  if (p.mode != TlsMode::kExplicitIfOffered) return "";
  if (!p.control && !loggedIn)
    return "The server does not offer TLS: the session is not protected, the user name and "
           "password go in the clear";
  if (p.control && !p.data && loggedIn)
    return "The server refuses protected data connections: listings and files go in the clear";
  return "";
}

// What a server said it can do in its FEAT reply (RFC 2389), asked once
// after the login (and again after AUTH TLS). Nothing is assumed of a
// server that was not asked or refused FEAT: every flag false.
struct ServerFeatures {
  bool asked = false;     // FEAT was answered 211
  bool mlst = false;      // MLST and MLSD (RFC 3659)
  std::string mlstFacts;  // the MLST line's facts as offered ("type*;size*;modify*;perm;")
  bool size = false;
  bool mdtm = false;
  bool mfmt = false;
  bool restStream = false;  // REST STREAM: restart at a byte offset
  bool utf8 = false;
  bool epsv = false;
  bool tvfs = false;
};

// What the program passes to ftp_open_firewall (flags) and ftp_set_passive
// (mode).
constexpr int kFirewallOpenFlags = 0x8000;
constexpr int kPassiveModeAll = 3;

// Listing line: NUL-terminated at `length`, no line end; a blank line has
// length 0. The callee may write into the line (in place tokenising).
// Every line of a listing is delivered whatever earlier calls returned.
using FtpLineCallback = int (*)(void* context, char* line, int length);
// Data sink: received bytes; returns the count taken, 0 stops the transfer.
// A last call with length 0 ends the data.
using FtpSinkCallback = int (*)(void* context, char* buffer, int length);
// Data source: fills up to `length` bytes, returns the count; 0 ends the data.
using FtpSourceCallback = int (*)(void* context, char* buffer, int length);
// Control-connection text (commands sent and replies received, line ends kept).
using FtpTraceCallback = int (*)(void* context, const char* text, int length);
// reason kEventClosedByServer or kEventTimedOut.
using FtpEventCallback = int (*)(void* context, FtpHandle h, int reason);

class FtpEngine {
 public:
  virtual ~FtpEngine() = default;

  virtual FtpHandle ftp_open(WindowHandle window, const char* host, int port) = 0;
  // flags: the program passes kFirewallOpenFlags; reserved: 0.
  virtual FtpHandle ftp_open_firewall(WindowHandle window, int port, int flags, int reserved,
                                      FirewallRequest* request) = 0;
  // ftp_open and ftp_open_firewall protected as `mode` says, whatever the
  // engine's own setting. An engine without TLS opens plain connections only
  // and refuses the others (0), so nothing asked to be protected goes out in
  // the clear.
  virtual FtpHandle ftp_open_tls(WindowHandle window, const char* host, int port, TlsMode mode) {
    return mode == TlsMode::kPlain ? ftp_open(window, host, port) : 0;
  }
  virtual FtpHandle ftp_open_firewall_tls(WindowHandle window, int port, int flags, int reserved,
                                          FirewallRequest* request, TlsMode mode) {
    return mode == TlsMode::kPlain ? ftp_open_firewall(window, port, flags, reserved, request) : 0;
  }
  virtual int ftp_login(FtpHandle h, const char* user, const char* password) = 0;
  virtual int ftp_account(FtpHandle h, const char* account) = 0;
  // The program passes mode kPassiveModeAll and on 1.
  virtual int ftp_set_passive(FtpHandle h, int mode, int on) = 0;
  // Sends `command` as is; the reply line (code first, no line end) is
  // stored NUL-terminated in `reply`, cut to fit `size`.
  virtual int ftp_quote(FtpHandle h, const char* command, char* reply, int size) = 0;
  virtual int ftp_pwd(FtpHandle h, char* reply, int size) = 0;
  virtual int ftp_chdir(FtpHandle h, const char* path) = 0;
  virtual int ftp_cdup(FtpHandle h) = 0;
  // path may be null (no argument); namesOnly 1 sends NLST, 0 LIST.
  virtual int ftp_list(FtpHandle h, const char* path, int namesOnly, FtpLineCallback cb,
                       void* context) = 0;
  // MLSD of `path` (null: the working folder), its lines delivered as
  // ftp_list delivers them. An engine without it refuses as a server
  // would (502).
  virtual int ftp_mlsd(FtpHandle h, const char* path, FtpLineCallback cb, void* context) {
    return 502;
  }
  // MLST of `path`: `entry` receives the facts line of the reply (the line
  // between its first and its last, leading blank removed). 502 from an
  // engine without it.
  virtual int ftp_mlst(FtpHandle h, const char* path, std::string& entry) { return 502; }
  virtual int ftp_set_type(FtpHandle h, int type) = 0;
  virtual int ftp_get(FtpHandle h, const char* remoteName, FtpSinkCallback sink, void* context) = 0;
  // mode: the program passes 0 (STOR).
  virtual int ftp_put(FtpHandle h, int mode, const char* remoteName, FtpSourceCallback source,
                      void* context) = 0;
  // RETR from byte `offset` of the file on (REST `offset` first, unless 0).
  // An engine that cannot restart takes offset 0 only (502 otherwise).
  virtual int ftp_get_at(FtpHandle h, const char* remoteName, std::uint64_t offset,
                         FtpSinkCallback sink, void* context) {
    return offset == 0 ? ftp_get(h, remoteName, sink, context) : kNotImplemented;
  }
  // ftp_get_at of a file whose size the caller was told already (a listing's
  // exact size, or SIZE asked just before), in Binary: the data are held to
  // `size` as to a SIZE reply, and SIZE is not asked. As that size may be
  // out of date, a count that differs is checked with SIZE after the data:
  // a download from the start that brought exactly what the server's file
  // holds now is whole. An engine that does not check sizes ignores it.
  virtual int ftp_get_sized(FtpHandle h, const char* remoteName, std::uint64_t offset,
                            std::uint64_t size, FtpSinkCallback sink, void* context) {
    return ftp_get_at(h, remoteName, offset, sink, context);
  }
  // The rest of a file the server holds `offset` bytes of: appended to it
  // (APPE), or stored from that byte on (REST `offset`, then STOR) where the
  // server restarts stores (REST STREAM). Offset 0 without append is STOR.
  virtual int ftp_put_at(FtpHandle h, const char* remoteName, std::uint64_t offset, bool append,
                         FtpSourceCallback source, void* context) {
    return offset == 0 && !append ? ftp_put(h, 0, remoteName, source, context) : kNotImplemented;
  }
  // SIZE: the file's size in bytes on the server, in the current type.
  virtual int ftp_size(FtpHandle h, const char* remoteName, std::uint64_t& size) {
    return kNotImplemented;
  }
  // MDTM: the file's modification time, in seconds since 1970 UTC.
  virtual int ftp_modtime(FtpHandle h, const char* remoteName, std::int64_t& utcSeconds) {
    return kNotImplemented;
  }
  // MFMT: sets the file's modification time (seconds since 1970 UTC).
  virtual int ftp_set_modtime(FtpHandle h, const char* remoteName, std::int64_t utcSeconds) {
    return kNotImplemented;
  }
  // reserved: 0. A direct copy from one server to the other; when a server
  // refuses, its reply code is returned so the caller can copy indirectly.
  virtual int ftp_transfer_between(FtpHandle source, FtpHandle target, int reserved,
                                   const char* sourceName, const char* targetName) = 0;
  virtual int ftp_rename(FtpHandle h, const char* oldName, const char* newName) = 0;
  virtual int ftp_delete(FtpHandle h, const char* name) = 0;
  virtual int ftp_rmdir(FtpHandle h, const char* name) = 0;
  virtual int ftp_mkdir(FtpHandle h, const char* name) = 0;
  // fileName null stops capturing; mode and reserved: 0.
  virtual int ftp_capture(FtpHandle h, int mode, const char* fileName, int reserved) = 0;
  virtual int ftp_set_trace(FtpHandle h, FtpTraceCallback cb, void* context) = 0;
  virtual int ftp_set_event_callback(FtpHandle h, FtpEventCallback cb, void* context) = 0;
  virtual int ftp_abort(FtpHandle h) = 0;
  virtual int ftp_close(FtpHandle h) = 0;
  // The TLS version the control connection of `h` agreed on, as "TLS 1.3";
  // empty for a session that is not protected (or an unknown handle). An
  // engine without TLS has none.
  virtual std::string ftp_tls_version(FtpHandle h) { return {}; }

  // The FEAT answer of session `h`; an engine that does not ask knows none.
  virtual ServerFeatures ftp_features(FtpHandle h) const { return {}; }

  // Why the last call failed, and the server's reply line that refused it
  // (code first, no line end; empty unless lastFailure() is kServerReply).
  virtual CallFailure lastFailure() const { return CallFailure::kUnknown; }
  virtual std::string lastReply() const { return {}; }
  // Why the last call failed, in words for the user, when its result code
  // cannot say ("received 4194304 of 8388608 bytes", a protected data
  // connection that ended without TLS's goodbye); empty otherwise.
  virtual std::string ftp_failure_reason() const { return {}; }
  // How the session `h` is protected; an engine without TLS protects none.
  virtual Protection ftp_protection(FtpHandle h) const { return {}; }

  // Run between the short slices of every wait (InstallSeams passes the
  // program's pump); empty: none. An engine that never waits ignores it.
  virtual void setIdleHook(std::function<void()> hook) {}
};

}  // namespace trelvo
