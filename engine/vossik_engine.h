// Vossik: the FTP engine (RFC 959, RFC 2428) behind the program's engine
// interface. The control connection runs over the telnet library; data
// connections are plain sockets.
//
// Results: 0 success; the server's reply code of a failure; 3 when the call
// finds the control connection already gone (closed earlier, or an unknown
// handle); -3 when it is lost during the call (the server closed or reset
// it, broke the protocol, or did not answer within the reply time-out, after
// which the connection is dropped because later replies could no longer be
// matched to their commands). A few failures are found before anything is
// sent and get the reply code a server would give: 501 for an argument
// holding CR, LF or NUL (it would smuggle in a command of its own), 425 when
// no data connection can be made, 426 for a transfer that was aborted or
// whose data stalled. lastFailureCause() tells what lay behind the last
// call's result (a time-out and a closed connection both give -3).
//
// A server-to-server copy goes directly when neither session protects its
// data, or when both do and one server lists SSCN (it then takes the TLS
// client's part on the data connection for that copy). Otherwise it is
// refused with 425 (kNotSecure) before anything of the copy is sent, and
// the trace of both sessions says why.
//
// Events: reason 1 when the server closes an idle connection, reason 2 when
// an idle connection is closed by the engine after the idle time-out (off
// unless set). A connection lost during a call is reported by that call's
// result, not by an event. Events are delivered from the engine's message
// window, so from mw_pump on the thread that made the engine.
//
// Threads: an engine and its connections belong to the thread that made it.
// Engines made on different threads (the transfer queue's workers) run at
// the same time without sharing anything but the telnet library's table and
// debug log, which are safe for it.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/known_certificates.h"
#include "engine/outcome.h"
#include "engine_interface/ftp_engine.h"
#include "msgwin/msgwin.h"

namespace trelvo {

namespace vossik {
struct FtpConnection;
struct DataChannel;
struct FtpReply;
class ControlConnection;
class TlsStream;
}  // namespace vossik

struct VossikSettings {
  std::chrono::milliseconds connectTimeout{30000};
  std::chrono::milliseconds replyTimeout{60000};
  // Longest pause of a data connection: no byte moved, or no connection made.
  std::chrono::milliseconds dataTimeout{120000};
  // An idle connection is closed after this long (event reason 2); 0 never.
  std::chrono::milliseconds idleTimeout{0};
  // Bytes handed to a sink or asked of a source at once.
  int blockSize = 1024 * 1024;
  // How long one wait lasts before the idle hook runs.
  int pollSliceMs = 20;
  // A download or listing on a plain data connection waits for this many
  // bytes before it wakes (less at the end, or after one poll slice); 0: the
  // system's default of one byte.
  int receiveLowWater = 256 * 1024;
  // An upload on a plain data connection queues at most about this many
  // bytes not yet sent; 0: as many as the send buffer holds.
  int unsentLimit = 128 * 1024;
  // Taken by each connection ftp_open and ftp_open_firewall make (TLS from
  // the first byte goes to port 990 unless one is given).
  TlsMode tlsMode = TlsMode::kPlain;
  // CA certificates (PEM) to verify servers with; empty: the system's store.
  std::string caFile;
  // A SHA-256 certificate fingerprint trusted instead of the CAs.
  std::string fingerprint;
};

// How a session was opened and logged in: what another connection to the
// same server needs to log in alike (the transfer queue's workers). The
// password stays in memory; nothing here is written anywhere.
struct SessionLogin {
  std::string host;
  int port = 0;
  TlsMode tls = TlsMode::kPlain;
  std::string user;
  std::string password;
  std::string account;  // empty: none was asked for
};

class VossikEngine : public FtpEngine {
 public:
  // The longest wait for the replies to ABOR (bounded by the reply
  // time-out): a server that stalled a transfer may not answer at all.
  static constexpr std::chrono::milliseconds kAbortReplyLimit{5000};

  explicit VossikEngine(VossikSettings settings = {});
  ~VossikEngine() override;
  VossikEngine(const VossikEngine&) = delete;
  VossikEngine& operator=(const VossikEngine&) = delete;

  const VossikSettings& settings() const { return settings_; }
  void setConnectTimeout(std::chrono::milliseconds t) { settings_.connectTimeout = t; }
  void setReplyTimeout(std::chrono::milliseconds t) { settings_.replyTimeout = t; }
  void setDataTimeout(std::chrono::milliseconds t) { settings_.dataTimeout = t; }
  void setIdleTimeout(std::chrono::milliseconds t);
  void setBlockSize(int bytes);
  void setTlsMode(TlsMode mode) { settings_.tlsMode = mode; }
  void setCaFile(std::string path) { settings_.caFile = std::move(path); }
  void setFingerprint(std::string sha256) { settings_.fingerprint = std::move(sha256); }
  // Asked about a certificate that cannot be verified (unless a fingerprint
  // is set, or the store knows the server); without it such a certificate
  // is refused. "Accept always" keeps it in the store, when there is one.
  void setCertificateQuestion(
      std::function<vossik::CertificateChoice(const vossik::CertificateQuestion&)> ask) {
    askCertificate_ = std::move(ask);
  }
  // Told of a certificate refused because the store keeps another one
  // (`acceptedBefore`) for that server; the refusal stands whatever it does.
  void setCertificateWarning(
      std::function<void(const vossik::CertificateQuestion&, const std::string& acceptedBefore)>
          warn) {
    warnCertificate_ = std::move(warn);
  }
  // The store of certificates accepted for good; an empty path: none.
  void setKnownCertificatesFile(std::string path) { knownCertificates_ = std::move(path); }
  // Runs between the slices of every wait and after every data block; the
  // program pumps its windows there, so an Abort command gets through.
  void setIdleHook(std::function<void()> hook) override { idleHook_ = std::move(hook); }

  // What lay behind the result of the last call (kNone after a success);
  // vossik::DescribeFailure gives it in words.
  vossik::FailureCause lastFailureCause() const { return lastFailure_; }
  CallFailure lastFailure() const override;
  std::string lastReply() const override;
  // Why the last ftp_open that failed on TLS refused the server, in the
  // trace's words (the certificate's subject, issuer, validity and
  // fingerprint when it was not trusted); empty otherwise.
  const std::string& lastOpenNotes() const { return lastOpenNotes_; }
  // Whether the control connection of `h` runs over TLS.
  bool isProtected(FtpHandle h) const;
  // The login of session `h` once it is complete; nothing for an unknown or
  // lost session, or one opened through a firewall (another connection
  // would need the firewall too).
  std::optional<SessionLogin> sessionLogin(FtpHandle h) const;
  std::string ftp_failure_reason() const override { return lastReason_; }
  Protection ftp_protection(FtpHandle h) const override;

  FtpHandle ftp_open(WindowHandle window, const char* host, int port) override;
  FtpHandle ftp_open_firewall(WindowHandle window, int port, int flags, int reserved,
                              FirewallRequest* request) override;
  FtpHandle ftp_open_tls(WindowHandle window, const char* host, int port, TlsMode mode) override;
  FtpHandle ftp_open_firewall_tls(WindowHandle window, int port, int flags, int reserved,
                                  FirewallRequest* request, TlsMode mode) override;
  int ftp_login(FtpHandle h, const char* user, const char* password) override;
  int ftp_account(FtpHandle h, const char* account) override;
  int ftp_set_passive(FtpHandle h, int mode, int on) override;
  int ftp_quote(FtpHandle h, const char* command, char* reply, int size) override;
  int ftp_pwd(FtpHandle h, char* reply, int size) override;
  int ftp_chdir(FtpHandle h, const char* path) override;
  int ftp_cdup(FtpHandle h) override;
  int ftp_list(FtpHandle h, const char* path, int namesOnly, FtpLineCallback cb,
               void* context) override;
  int ftp_set_type(FtpHandle h, int type) override;
  int ftp_get(FtpHandle h, const char* remoteName, FtpSinkCallback sink, void* context) override;
  int ftp_put(FtpHandle h, int mode, const char* remoteName, FtpSourceCallback source,
              void* context) override;
  int ftp_get_at(FtpHandle h, const char* remoteName, std::uint64_t offset, FtpSinkCallback sink,
                 void* context) override;
  int ftp_get_sized(FtpHandle h, const char* remoteName, std::uint64_t offset, std::uint64_t size,
                    FtpSinkCallback sink, void* context) override;
  int ftp_put_at(FtpHandle h, const char* remoteName, std::uint64_t offset, bool append,
                 FtpSourceCallback source, void* context) override;
  int ftp_size(FtpHandle h, const char* remoteName, std::uint64_t& size) override;
  int ftp_modtime(FtpHandle h, const char* remoteName, std::int64_t& utcSeconds) override;
  int ftp_set_modtime(FtpHandle h, const char* remoteName, std::int64_t utcSeconds) override;
  int ftp_transfer_between(FtpHandle source, FtpHandle target, int reserved, const char* sourceName,
                           const char* targetName) override;
  int ftp_rename(FtpHandle h, const char* oldName, const char* newName) override;
  int ftp_delete(FtpHandle h, const char* name) override;
  int ftp_rmdir(FtpHandle h, const char* name) override;
  int ftp_mkdir(FtpHandle h, const char* name) override;
  int ftp_capture(FtpHandle h, int mode, const char* fileName, int reserved) override;
  int ftp_set_trace(FtpHandle h, FtpTraceCallback cb, void* context) override;
  int ftp_set_event_callback(FtpHandle h, FtpEventCallback cb, void* context) override;
  int ftp_abort(FtpHandle h) override;
  int ftp_close(FtpHandle h) override;
  std::string ftp_tls_version(FtpHandle h) override;
  ServerFeatures ftp_features(FtpHandle h) const override;
  int ftp_mlsd(FtpHandle h, const char* path, FtpLineCallback cb, void* context) override;
  int ftp_mlst(FtpHandle h, const char* path, std::string& entry) override;

 private:
  using Outcome = vossik::Outcome;
  using FtpConnection = vossik::FtpConnection;
  using ConnectionPtr = std::shared_ptr<FtpConnection>;
  using TimePoint = std::chrono::steady_clock::time_point;
  enum class Direction { kListing, kDownload, kUpload };
  struct TransferIo;

  static intptr_t WindowProc(mw_window window, unsigned message, uintptr_t wparam, intptr_t lparam);
  void onControlEvent(uintptr_t tnet);
  void onIdleTimer();
  void reportEvent(const ConnectionPtr& c, int reason);

  // The one place where an outcome becomes the interface's integer; it
  // also keeps the cause for lastFailureCause().
  int finish(const Outcome& outcome);
  FtpHandle finishOpen(FtpHandle h, vossik::FailureCause cause);

  ConnectionPtr find(FtpHandle h) const;
  // Takes over a new control connection and waits for the server's greeting;
  // the new connection's handle, or 0 / -3. `openFailure` is the cause when
  // the telnet library could not open it (`control` 0).
  FtpHandle greet(ConnectionPtr c, uintptr_t control, vossik::FailureCause openFailure);
  FtpHandle addConnection(ConnectionPtr c);
  // AUTH TLS (or, implicit, TLS at once) on a new control connection as its
  // mode says; a failure drops the connection before anything else is sent.
  Outcome secureControl(FtpConnection& c, bool implicit);
  Outcome startTls(FtpConnection& c);
  // A certificate that did not verify: known, or accepted by the user.
  bool acceptCertificate(FtpConnection& c, const vossik::TlsStream& tls, const std::string& why);
  // Once logged in: PBSZ and PROT on a protected session, then FEAT, and
  // OPTS UTF8 ON when the server lists UTF8.
  Outcome finishLogin(FtpConnection& c);
  // TLS on a data connection, resuming the control connection's session.
  Outcome secureData(FtpConnection& c, vossik::DataChannel& data);
  // Data that ended early or cannot be shown whole; `why` is the reason
  // the caller gets.
  Outcome cutShort(FtpConnection& c, std::string why);
  Outcome recheckToldSize(FtpConnection& c, const char* argument, TransferIo& io,
                          const Outcome& incomplete);
  void idle() const;
  // Drops the control connection (the trace says why).
  Outcome lose(FtpConnection& c, vossik::FailureCause why);
  // Reads the control connection for at most one wait slice, never past
  // `deadline`: Success(), or the outcome of losing it (closed, flooded).
  Outcome readControl(FtpConnection& c, TimePoint deadline);

  // One command and its final reply.
  Outcome command(FtpConnection& c, std::string_view verb, std::string_view argument,
                  vossik::FtpReply* reply = nullptr);
  Outcome awaitReply(FtpConnection& c, vossik::FtpReply& reply, TimePoint deadline);
  Outcome awaitFinal(FtpConnection& c, vossik::FtpReply& reply, TimePoint deadline);
  Outcome simple(FtpHandle h, const char* verb, const char* argument);

  Outcome openData(FtpConnection& c, vossik::DataChannel& data);
  Outcome openPassive(FtpConnection& c, vossik::DataChannel& data);
  Outcome openActive(FtpConnection& c, vossik::DataChannel& data);
  Outcome awaitDataStart(FtpConnection& c, vossik::DataChannel& data);
  // `restart`: REST with that offset just before the command (0: none).
  Outcome runTransfer(FtpHandle h, const char* verb, const char* argument, Direction direction,
                      TransferIo& io, std::uint64_t restart = 0);
  Outcome sendData(FtpConnection& c, vossik::DataChannel& data, TransferIo& io);
  Outcome receiveData(FtpConnection& c, vossik::DataChannel& data, Direction direction,
                      TransferIo& io);
  // `transferReply`, when given, receives the transfer's own final reply.
  Outcome abortTransfer(FtpConnection& c, vossik::DataChannel* data, bool finalPending,
                        int* transferReply = nullptr);
  Outcome pasvAddress(FtpConnection& c, std::string& address);
  Outcome awaitBoth(FtpConnection* (&connections)[2], bool (&pending)[2], int (&codes)[2],
                    bool finalsOnly, TimePoint deadline);
  Outcome copyBetween(FtpConnection& src, FtpConnection& dst, const std::string& retr,
                      const std::string& stor);

  VossikSettings settings_;
  std::function<void()> idleHook_;
  mw_window window_ = 0;
  std::map<FtpHandle, ConnectionPtr> connections_;
  FtpHandle nextHandle_ = 0x100;
  vossik::FailureCause lastFailure_ = vossik::FailureCause::kNone;
  // The reason of the running call's failure, and of the last call's.
  std::string reason_;
  std::string lastReason_;
  std::string lastOpenNotes_;
  // The last line of the last final reply received on any connection.
  std::string lastReply_;
  std::function<vossik::CertificateChoice(const vossik::CertificateQuestion&)> askCertificate_;
  std::function<void(const vossik::CertificateQuestion&, const std::string&)> warnCertificate_;
  std::string knownCertificates_;
};

}  // namespace trelvo
