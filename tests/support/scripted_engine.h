// An FtpEngine for tests: every operation records its call and returns a
// scripted result; listings feed scripted lines to the line callback, gets
// feed scripted data to the sink, puts collect what the source gives.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine_interface/ftp_engine.h"

namespace trelvo::test {

struct EngineCall {
  std::string method;  // e.g. "ftp_list"
  FtpHandle handle = 0;
  std::vector<std::string> args;  // text arguments; "(null)" for a null pointer
};

struct ScriptedListing {
  std::vector<std::string> lines;
  int result = 0;
};

class ScriptedEngine : public FtpEngine {
 public:
  std::vector<EngineCall> calls;

  // Results: each method answers from its queue, then from its default
  // (0 unless set; ftp_open and ftp_open_firewall default to handle 1).
  void script(const std::string& method, int result) { results_[method].push_back(result); }
  void setDefault(const std::string& method, int result) { defaults_[method] = result; }

  // The next ftp_list feeds these lines and then returns `result` (an empty
  // queue lists nothing and answers from the ftp_list results).
  void scriptListing(std::vector<std::string> lines, int result = 0) {
    listings_.push_back({std::move(lines), result});
  }
  // Reply texts for ftp_quote and ftp_pwd, in order; the last one repeats.
  void scriptReply(const std::string& method, std::string text) {
    replies_[method].push_back(std::move(text));
  }
  // Data the next ftp_get hands to its sink (the last one repeats).
  void scriptGetData(std::string data) { getData_.push_back(std::move(data)); }
  // Everything the put sources produced, one text per ftp_put.
  std::vector<std::string> putData;

  // Called before each listing line is fed (its index): lets a test act in
  // the middle of a listing, e.g. set abortRequested.
  std::function<void(std::size_t)> beforeLine;
  // Called after each call is recorded and before it answers.
  std::function<void(const EngineCall&)> onCall;

  // What ftp_tls_version answers per handle (none: not protected).
  std::map<FtpHandle, std::string> tlsVersions;

  FtpTraceCallback traceCallback = nullptr;
  void* traceContext = nullptr;
  FtpEventCallback eventCallback = nullptr;
  void* eventContext = nullptr;

  // How many calls of `method` were made.
  int count(const std::string& method) const;
  // The last call of `method`, or null.
  const EngineCall* last(const std::string& method) const;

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

 private:
  int record(const std::string& method, FtpHandle h, std::vector<std::string> args);
  std::string nextText(std::map<std::string, std::deque<std::string>>& queues,
                       const std::string& method);

  std::map<std::string, std::deque<int>> results_;
  std::map<std::string, int> defaults_;
  std::deque<ScriptedListing> listings_;
  std::map<std::string, std::deque<std::string>> replies_;
  std::deque<std::string> getData_;
};

}  // namespace trelvo::test
