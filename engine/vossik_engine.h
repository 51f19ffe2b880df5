// Vossik: the FTP engine (RFC 959, RFC 2428) behind the program's engine
// interface. The control connection runs over the telnet library; data
// connections are plain sockets.
//
// Results: 0 success; the server's reply code of a failure; 3 when the call
// finds the control connection already gone (closed earlier, or an unknown
// handle); -3 when it is lost during the call (the server closed or reset
// it, or did not answer within the reply time-out, after which the
// connection is dropped because later replies could no longer be matched
// to their commands). A few failures are found before anything is sent and
// get the reply code a server would give: 501 for an argument holding CR, LF
// or NUL (it would smuggle in a command of its own), 425 when no data
// connection can be made, 426 for a transfer that was aborted.
//
// Events: reason 1 when the server closes an idle session, reason 2 when an
// idle session is closed by the engine after the idle time-out (off unless
// set). A connection lost during a call is reported by that call's result,
// not by an event. Events are delivered from the engine's message window,
// so from mw_pump on the thread that made the engine.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "msgwin/msgwin.h"
#include "session/ftp_engine.h"

namespace trelvo {

namespace vossik {
struct Session;
struct DataChannel;
struct FtpReply;
class ControlConnection;
}  // namespace vossik

struct VossikSettings {
  std::chrono::milliseconds connectTimeout{30000};
  std::chrono::milliseconds replyTimeout{60000};
  // Longest pause of a data connection: no byte moved, or no connection made.
  std::chrono::milliseconds dataTimeout{120000};
  // An idle session is closed after this long (event reason 2); 0 never.
  std::chrono::milliseconds idleTimeout{0};
  // Bytes handed to a sink or asked of a source at once.
  int blockSize = 1024 * 1024;
  // How long one wait lasts before the idle hook runs.
  int pollSliceMs = 20;
};

class VossikEngine : public FtpEngine {
 public:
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
  // Runs between the slices of every wait and after every data block; the
  // program pumps its windows there, so an Abort command gets through.
  void setIdleHook(std::function<void()> hook) override { idleHook_ = std::move(hook); }

  FtpHandle ftp_open(WindowHandle window, const char* host, int port) override;
  FtpHandle ftp_open_firewall(WindowHandle window, int port, int flags, int reserved,
                              FirewallRequest* request) override;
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
  int ftp_transfer_between(FtpHandle source, FtpHandle target, int reserved,
                           const char* sourceName, const char* targetName) override;
  int ftp_rename(FtpHandle h, const char* oldName, const char* newName) override;
  int ftp_delete(FtpHandle h, const char* name) override;
  int ftp_rmdir(FtpHandle h, const char* name) override;
  int ftp_mkdir(FtpHandle h, const char* name) override;
  int ftp_capture(FtpHandle h, int mode, const char* fileName, int reserved) override;
  int ftp_set_trace(FtpHandle h, FtpTraceCallback cb, void* context) override;
  int ftp_set_event_callback(FtpHandle h, FtpEventCallback cb, void* context) override;
  int ftp_abort(FtpHandle h) override;
  int ftp_close(FtpHandle h) override;

 private:
  using SessionPtr = std::shared_ptr<vossik::Session>;
  enum class Direction { kListing, kDownload, kUpload };
  struct TransferIo;

  static intptr_t WindowProc(mw_window window, unsigned message, uintptr_t wparam,
                             intptr_t lparam);
  void onControlEvent(uintptr_t tnet);
  void onIdleTimer();
  void reportEvent(const SessionPtr& s, int reason);

  SessionPtr find(FtpHandle h) const;
  // Takes over a new control connection and waits for the server's greeting;
  // the new session's handle, or 0 / -3.
  FtpHandle greet(SessionPtr s, uintptr_t control);
  FtpHandle addSession(SessionPtr s);
  void idle() const;
  int lose(vossik::Session& s);

  // One command and its final reply; the reply's code, or 3 / -3 / 501.
  int command(vossik::Session& s, std::string_view verb, std::string_view argument,
              vossik::FtpReply* reply = nullptr);
  int awaitReply(vossik::Session& s, vossik::FtpReply& reply,
                 std::chrono::steady_clock::time_point deadline);
  int awaitFinal(vossik::Session& s, vossik::FtpReply& reply,
                 std::chrono::steady_clock::time_point deadline);
  int simple(FtpHandle h, const char* verb, const char* argument);

  int openData(vossik::Session& s, vossik::DataChannel& data);
  int openPassive(vossik::Session& s, vossik::DataChannel& data);
  int openActive(vossik::Session& s, vossik::DataChannel& data);
  int awaitDataStart(vossik::Session& s, vossik::DataChannel& data);
  int runTransfer(FtpHandle h, const char* verb, const char* argument, Direction direction,
                  TransferIo& io);
  int moveData(vossik::Session& s, vossik::DataChannel& data, Direction direction,
               TransferIo& io);
  // `transferCode`, when given, receives the transfer's own final reply.
  int abortTransfer(vossik::Session& s, vossik::DataChannel* data, bool finalPending,
                    int* transferCode = nullptr);
  int pasvAddress(vossik::Session& s, std::string& address);
  int awaitBoth(vossik::Session* (&sessions)[2], bool (&pending)[2], int (&codes)[2],
                bool finalsOnly, std::chrono::steady_clock::time_point deadline);

  VossikSettings settings_;
  std::function<void()> idleHook_;
  mw_window window_ = 0;
  std::map<FtpHandle, SessionPtr> sessions_;
  FtpHandle nextHandle_ = 0x100;
};

}  // namespace trelvo
