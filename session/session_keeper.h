// Sessions that outlive a server's idle limit. The keeper stands in front of
// the real engine: it keeps every logged-in session alive with NOOP while it
// is idle, and it reopens a session that the server closed while it was
// idle at that session's next call (same host, port, protection, login,
// transfer type and folder), so the call goes on. A session keeps the handle
// of its first open: the tree's sections never see the reopened one.
//
// Reopened once: when that fails, the call returns kConnectionGone and the
// caller takes the host out as for any lost connection. A session that
// captures its dialogue to a file is not reopened (the capture would stop
// unseen).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine_interface/ftp_engine.h"

namespace trelvo {

class SessionKeeper : public FtpEngine {
 public:
  using Clock = std::chrono::steady_clock;
  // Within the 60 to 120 s that keep servers' idle limits (often 300 s)
  // from being reached without flooding them.
  static constexpr std::chrono::milliseconds kKeepAliveInterval{90000};

  explicit SessionKeeper(FtpEngine& engine);
  ~SessionKeeper() override;
  SessionKeeper(const SessionKeeper&) = delete;
  SessionKeeper& operator=(const SessionKeeper&) = delete;

  // The folder to go back to after reopening session `h`; empty: where the
  // login leaves it. Unset: none.
  void setFolderSource(std::function<std::string(FtpHandle h)> folder) {
    folderOf_ = std::move(folder);
  }
  // Told after a session was reopened ("Reconnected to user@host").
  void setReconnectNotice(std::function<void(const std::string& text)> notice) {
    notice_ = std::move(notice);
  }
  void setKeepAliveInterval(std::chrono::milliseconds interval) { interval_ = interval; }

  // How session `h` was opened and logged in, for another connection to
  // the same server with the same login (the transfer queue's workers).
  // Nothing for an unknown session; throughFirewall says it went through one.
  struct Login {
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    std::string account;
    std::optional<TlsMode> tls;  // none: the engine's own setting
    bool throughFirewall = false;
  };
  std::optional<Login> login(FtpHandle h) const;

  // Sends NOOP on every logged-in session that has been idle for the
  // keep-alive interval at `now`; nothing while any engine call runs. The
  // number of sessions it was sent on. A session found closed is reopened
  // at its next call.
  int SendKeepAlives(Clock::time_point now);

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
  int ftp_mlsd(FtpHandle h, const char* path, FtpLineCallback cb, void* context) override;
  int ftp_mlst(FtpHandle h, const char* path, std::string& entry) override;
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
  ServerFeatures ftp_features(FtpHandle h) const override;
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
  CallFailure lastFailure() const override { return engine_.lastFailure(); }
  std::string lastReply() const override { return engine_.lastReply(); }
  std::string ftp_failure_reason() const override { return engine_.ftp_failure_reason(); }
  // The protection of the session as it is now (after a reopen too).
  Protection ftp_protection(FtpHandle h) const override;
  std::string ftp_tls_version(FtpHandle h) override;
  void setIdleHook(std::function<void()> hook) override { engine_.setIdleHook(std::move(hook)); }

 private:
  // How a session was opened and logged in, to open it again.
  struct Session {
    FtpHandle engineHandle = 0;  // the real engine's handle of the session now
    WindowHandle window = 0;
    std::optional<TlsMode> tlsMode;  // none: the engine's own setting
    std::string host;
    int port = 0;
    bool throughFirewall = false;
    int firewallFlags = 0;
    int firewallReserved = 0;
    // The firewall request's fields (its texts are host and firewallHost).
    int requestFirstFlag = 0;
    int requestSecondFlag = 0;
    int requestReserved = 0;
    int firewallPort = 0;
    std::string firewallHost;
    std::string user;
    std::string password;
    std::string account;
    bool accountSent = false;
    bool accountPending = false;  // the login asked for an account (332)
    bool loggedIn = false;
    std::optional<std::pair<int, int>> passive;
    std::optional<int> type;
    FtpTraceCallback trace = nullptr;
    void* traceContext = nullptr;
    FtpEventCallback event = nullptr;
    void* eventContext = nullptr;
    bool capturing = false;
    bool dropped = false;  // the server closed it while it was idle
    bool failed = false;   // reopening it failed: gone for good
    Clock::time_point lastUse;
  };
  // What a call handed to its callbacks, to tell whether running it again
  // could repeat something.
  struct Delivery;
  class Running;

  static int EventThunk(void* context, FtpHandle engineHandle, int reason);
  // A session opened through the firewall, as `request` describes it.
  static Session FirewallSession(WindowHandle window, int flags, int reserved,
                                 const FirewallRequest& request, std::optional<TlsMode> mode);
  FtpHandle opened(FtpHandle h, Session s);
  Session* find(FtpHandle h);
  bool canReopen(const Session& s) const;
  bool reopen(FtpHandle h);
  // Runs `call` with the session's engine handle; reopens a dropped session
  // first, and once more after the call when the server had closed it and
  // `retry` says that running it again repeats nothing.
  template <typename Call, typename Retry>
  int run(FtpHandle h, Call call, Retry retry);
  template <typename Call>
  int run(FtpHandle h, Call call) {
    return run(h, call, [] { return true; });
  }

  FtpEngine& engine_;
  std::map<FtpHandle, Session> sessions_;
  int running_ = 0;  // engine calls under way (nested ones through the idle hook)
  std::chrono::milliseconds interval_ = kKeepAliveInterval;
  std::function<std::string(FtpHandle)> folderOf_;
  std::function<void(const std::string&)> notice_;
};

// The current folder of the tree section that holds session `h` (empty when
// none does): where a reopened session of the explorer goes back to.
std::string SectionFolder(FtpHandle h);

// "user@host", ":port" added when it is not the standard one of its
// protection.
std::string SessionName(const std::string& user, const std::string& host, int port, TlsMode mode);

}  // namespace trelvo
