/*
 * Implements the engine's ftp_* calls without any network. Each call is appended to `calls` with
 * its handle and its arguments as text. Its result comes from that method's queue of scripted
 * results, then from a per-method default, then 1 for the two open calls and 0 for the rest. Reply
 * text, listings and download data come from separate queues, uploads are read whole into putData,
 * and the trace and event callbacks are only stored for a test to invoke.
 */
#include "support/scripted_engine.h"

#include <algorithm>
#include <cstring>

namespace trelvo::test {

namespace {

// A null argument is recorded as "(null)", so a test can tell it apart from an empty string.
std::string Text(const char* s) { return s ? std::string(s) : std::string("(null)"); }

// Copies `text` into a reply buffer of `size` bytes, cut to fit.
void FillReply(const std::string& text, char* reply, int size) {
  // `size` counts the terminator: "257 /pub" into 4 bytes becomes "257", and a size of 1 gives "".
  if (!reply || size <= 0) return;
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(reply, text.data(), n);
  reply[n] = '\0';
}

}  // namespace

int ScriptedEngine::count(const std::string& method) const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                        [&](const EngineCall& c) { return c.method == method; }));
}

// Finds the newest matching call. The pointer is invalidated by the next call the engine records.
const EngineCall* ScriptedEngine::last(const std::string& method) const {
  for (auto it = calls.rbegin(); it != calls.rend(); ++it)
    if (it->method == method) return &*it;
  return nullptr;
}

int ScriptedEngine::record(const std::string& method, FtpHandle h, std::vector<std::string> args) {
  calls.push_back({method, h, std::move(args)});
  // onCall sees the call once it is stored and before its result is chosen.
  if (onCall) onCall(calls.back());
  auto& queue = results_[method];
  if (!queue.empty()) {
    int result = queue.front();
    queue.pop_front();
    return result;
  }
  auto d = defaults_.find(method);
  if (d != defaults_.end()) return d->second;
  // The open calls default to 1, so an unscripted connect gets a nonzero handle.
  return method == "ftp_open" || method == "ftp_open_firewall" ? 1 : 0;
}

// The last entry is never popped, so it answers every later call. An empty queue gives "".
std::string ScriptedEngine::nextText(std::map<std::string, std::deque<std::string>>& queues,
                                     const std::string& method) {
  auto& queue = queues[method];
  if (queue.empty()) return {};
  std::string text = queue.front();
  if (queue.size() > 1) queue.pop_front();
  return text;
}

FtpHandle ScriptedEngine::ftp_open(WindowHandle, const char* host, int port) {
  return record("ftp_open", 0, {Text(host), std::to_string(port)});
}

FtpHandle ScriptedEngine::ftp_open_firewall(WindowHandle, int port, int flags, int reserved,
                                            FirewallRequest*) {
  return record("ftp_open_firewall", 0,
                {std::to_string(port), std::to_string(flags), std::to_string(reserved)});
}

int ScriptedEngine::ftp_login(FtpHandle h, const char* user, const char* password) {
  return record("ftp_login", h, {Text(user), Text(password)});
}

int ScriptedEngine::ftp_account(FtpHandle h, const char* account) {
  return record("ftp_account", h, {Text(account)});
}

int ScriptedEngine::ftp_set_passive(FtpHandle h, int mode, int on) {
  return record("ftp_set_passive", h, {std::to_string(mode), std::to_string(on)});
}

int ScriptedEngine::ftp_quote(FtpHandle h, const char* command, char* reply, int size) {
  int result = record("ftp_quote", h, {Text(command)});
  // The reply is filled even when the scripted result reports a failure.
  FillReply(nextText(replies_, "ftp_quote"), reply, size);
  return result;
}

int ScriptedEngine::ftp_pwd(FtpHandle h, char* reply, int size) {
  int result = record("ftp_pwd", h, {});
  FillReply(nextText(replies_, "ftp_pwd"), reply, size);
  return result;
}

int ScriptedEngine::ftp_chdir(FtpHandle h, const char* path) {
  return record("ftp_chdir", h, {Text(path)});
}

int ScriptedEngine::ftp_cdup(FtpHandle h) { return record("ftp_cdup", h, {}); }

int ScriptedEngine::ftp_list(FtpHandle h, const char* path, int namesOnly, FtpLineCallback cb,
                             void* context) {
  int result = record("ftp_list", h, {Text(path), std::to_string(namesOnly)});
  // Without a scripted listing the callback never runs. With one, the listing's result replaces
  // record's, although a queued result was still consumed.
  if (listings_.empty()) return result;
  ScriptedListing listing = std::move(listings_.front());
  listings_.pop_front();
  for (std::size_t i = 0; i < listing.lines.size(); ++i) {
    // beforeLine(i) runs before line i, letting a test act partway through a listing.
    if (beforeLine) beforeLine(i);
    // The callee may write into the line: hand it a private copy.
    std::vector<char> buffer(listing.lines[i].begin(), listing.lines[i].end());
    buffer.push_back('\0');
    // The length passed excludes the added terminator.
    if (cb) cb(context, buffer.data(), static_cast<int>(listing.lines[i].size()));
  }
  return listing.result;
}

int ScriptedEngine::ftp_set_type(FtpHandle h, int type) {
  return record("ftp_set_type", h, {std::to_string(type)});
}

int ScriptedEngine::ftp_get(FtpHandle h, const char* remoteName, FtpSinkCallback sink,
                            void* context) {
  int result = record("ftp_get", h, {Text(remoteName)});
  std::string data;
  // Same rule as nextText: the last data entry repeats.
  if (!getData_.empty()) {
    data = getData_.front();
    if (getData_.size() > 1) getData_.pop_front();
  }
  if (!sink) return result;
  // All the data goes to the sink in one call. If the sink returns 0 it stops there; otherwise a
  // final zero-length call follows, and that call is the only one when there is no data.
  if (!data.empty() && sink(context, data.data(), static_cast<int>(data.size())) == 0)
    return result;
  sink(context, data.data(), 0);
  return result;
}

int ScriptedEngine::ftp_put(FtpHandle h, int mode, const char* remoteName, FtpSourceCallback source,
                            void* context) {
  int result = record("ftp_put", h, {std::to_string(mode), Text(remoteName)});
  std::string collected;
  if (source) {
    char block[4096];
    int n;
    while ((n = source(context, block, sizeof block)) > 0) collected.append(block, n);
  }
  putData.push_back(std::move(collected));
  return result;
}

int ScriptedEngine::ftp_transfer_between(FtpHandle source, FtpHandle target, int reserved,
                                         const char* sourceName, const char* targetName) {
  // The source handle is the one recorded; the target handle goes in as the first argument.
  return record(
      "ftp_transfer_between", source,
      {std::to_string(target), std::to_string(reserved), Text(sourceName), Text(targetName)});
}

int ScriptedEngine::ftp_rename(FtpHandle h, const char* oldName, const char* newName) {
  return record("ftp_rename", h, {Text(oldName), Text(newName)});
}

int ScriptedEngine::ftp_delete(FtpHandle h, const char* name) {
  return record("ftp_delete", h, {Text(name)});
}

int ScriptedEngine::ftp_rmdir(FtpHandle h, const char* name) {
  return record("ftp_rmdir", h, {Text(name)});
}

int ScriptedEngine::ftp_mkdir(FtpHandle h, const char* name) {
  return record("ftp_mkdir", h, {Text(name)});
}

int ScriptedEngine::ftp_capture(FtpHandle h, int mode, const char* fileName, int reserved) {
  return record("ftp_capture", h, {std::to_string(mode), Text(fileName), std::to_string(reserved)});
}

int ScriptedEngine::ftp_set_trace(FtpHandle h, FtpTraceCallback cb, void* context) {
  // The callbacks are stored before record, so onCall can already invoke them.
  traceCallback = cb;
  traceContext = context;
  return record("ftp_set_trace", h, {});
}

int ScriptedEngine::ftp_set_event_callback(FtpHandle h, FtpEventCallback cb, void* context) {
  eventCallback = cb;
  eventContext = context;
  return record("ftp_set_event_callback", h, {});
}

int ScriptedEngine::ftp_abort(FtpHandle h) { return record("ftp_abort", h, {}); }

int ScriptedEngine::ftp_close(FtpHandle h) { return record("ftp_close", h, {}); }

// Not recorded as a call. A handle with no scripted version gets "".
std::string ScriptedEngine::ftp_tls_version(FtpHandle h) {
  auto it = tlsVersions.find(h);
  return it == tlsVersions.end() ? std::string() : it->second;
}

}  // namespace trelvo::test
