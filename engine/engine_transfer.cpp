// Listings, downloads, uploads and server-to-server copies: everything that
// moves bytes over a data connection, and aborting it.
#include <poll.h>

#include <algorithm>
#include <vector>

#include "engine/command_text.h"
#include "engine/line_ends.h"
#include "engine/session.h"
#include "engine/vossik_engine.h"

namespace trelvo {

using vossik::ClassOf;
using vossik::Clock;
using vossik::FtpReply;
using vossik::ReplyClass;
using vossik::Session;

namespace {

// Reply codes from RFC 959 that the engine returns itself: 501 for a bad argument, 425 when no
// data connection could be set up, 426 when a transfer was aborted.
constexpr int kBadArgument = 501;
constexpr int kNoDataConnection = 425;
constexpr int kAborted = 426;
// Internal outcome of a wait or data loop: the caller runs the abort.
constexpr int kStop = -100;
// A listing line longer than this is cut; the rest up to its line end is dropped.
constexpr std::size_t kMaxListingLine = 64 * 1024;

// Codes below 100 are the engine's own outcomes (0, -3, kStop), so they never count as preliminary
// or completion.
bool IsPreliminary(int code) { return code >= 100 && ClassOf(code) == ReplyClass::kPreliminary; }
bool IsCompletion(int code) { return code >= 100 && ClassOf(code) == ReplyClass::kCompletion; }

}  // namespace

// Only the callback for the transfer's direction is set: line for listings, sink for downloads,
// source for uploads; the other two stay null.
struct VossikEngine::TransferIo {
  FtpLineCallback line = nullptr;
  FtpSinkCallback sink = nullptr;
  FtpSourceCallback source = nullptr;
  void* context = nullptr;
};

// Used only for server-to-server copies. The server's PASV address is turned into a PORT argument
// exactly as given, with no replacement of the host. A 227 reply that cannot be parsed gives 425,
// and any other code is returned unchanged.
int VossikEngine::pasvAddress(Session& s, std::string& address) {
  FtpReply reply;
  int code = command(s, "PASV", "", &reply);
  if (code == 227) {
    if (auto a = vossik::ParsePasvReply(reply.text)) {
      address = vossik::FormatPortArgument(*a);
      return 0;
    }
    return kNoDataConnection;
  }
  return code;
}

int VossikEngine::openPassive(Session& s, vossik::DataChannel& data) {
  std::optional<vossik::SocketAddress> target;
  int code = 0;
  FtpReply reply;
  // EPSV is tried first unless an earlier permanent refusal set noEpsv. A 229 reply carries only a
  // port, so the host is always the control connection's peer.
  if (!s.noEpsv) {
    code = command(s, "EPSV", "", &reply);
    if (code < 100) return code;
    if (code == 229) {
      if (auto port = vossik::ParseEpsvReply(reply.text)) {
        target = s.peer;
        target->setPort(*port);
      }
    } else if (ClassOf(code) == ReplyClass::kPermanent) {
      s.noEpsv = true;
    }
  }
  // PASV is tried only for IPv4 peers, and only when EPSV gave no usable port, including a 229
  // reply whose text could not be parsed.
  if (!target && s.peer.family() == AF_INET) {
    code = command(s, "PASV", "", &reply);
    if (code < 100) return code;
    if (code == 227) {
      target = vossik::ParsePasvReply(reply.text);
      // A server behind a translating router, or a hostile one, may name
      // another host; the data connection goes to the server we talk to.
      if (target && !target->sameHost(s.peer)) {
        const int port = target->port();
        target = s.peer;
        target->setPort(port);
      }
    }
  }
  if (!target) {
    // A permanent refusal sets noPassive, and openData then falls back to active mode. A 227 or
    // 229 reply that could not be parsed, or no server code at all, gives 425. Example: EPSV
    // answered 500 and PASV answered 502 sets both flags and returns 502.
    if (code >= 100 && ClassOf(code) == ReplyClass::kPermanent) s.noPassive = true;
    return code >= 100 && code != 227 && code != 229 ? code : kNoDataConnection;
  }
  std::string error;
  // The connect wait stops as soon as an abort is requested or the session is lost.
  vossik::Waiter waiter{settings_.pollSliceMs, idleHook_, [&s] { return s.abortRequested || s.lost; }};
  data.socket = vossik::ConnectData(*target, waiter, Clock::now() + settings_.connectTimeout, error);
  // A lost session is checked before an abort, so -3 takes precedence over kStop.
  if (s.lost) return -3;
  if (s.abortRequested) return kStop;
  return data.socket.valid() ? 0 : kNoDataConnection;
}

int VossikEngine::openActive(Session& s, vossik::DataChannel& data) {
  vossik::SocketAddress local, bound;
  std::string error;
  if (!vossik::LocalAddressToward(s.peer, local, error)) return kNoDataConnection;
  data.listener = vossik::ListenData(local, bound, error);
  if (!data.listener.valid()) return kNoDataConnection;
  int code = 0;
  // EPRT is tried first unless noEprt is set; a completion reply means the listener is ready and 0
  // is returned. A permanent refusal sets noEprt so later transfers go straight to PORT.
  if (!s.noEprt) {
    code = command(s, "EPRT", vossik::FormatEprtArgument(bound));
    if (code < 100 || IsCompletion(code)) return code < 100 ? code : 0;
    if (ClassOf(code) == ReplyClass::kPermanent) s.noEprt = true;
  }
  // PORT is only possible for IPv4, so for any other family the EPRT reply code is the result.
  if (bound.family() != AF_INET) return code;
  code = command(s, "PORT", vossik::FormatPortArgument(bound));
  return IsCompletion(code) ? 0 : code;
}

int VossikEngine::openData(Session& s, vossik::DataChannel& data) {
  if (!s.noPassive) {
    const int code = openPassive(s, data);
    // Active mode is tried only when passive mode failed with a server code, passiveOnly is not
    // set, and openPassive has just set noPassive after a permanent refusal. A temporary failure
    // is returned as it is.
    if (code == 0 || code == kStop || code < 100 || s.passiveOnly || !s.noPassive) return code;
  } else if (s.passiveOnly) {
    return kNoDataConnection;
  }
  return openActive(s, data);
}

// After the transfer command: waits for its first reply and, in active mode,
// for the server to connect. Returns the preliminary code once data can
// flow, a completion code when the server finished without one, a failure
// code, -3, or kStop for an abort.
int VossikEngine::awaitDataStart(Session& s, vossik::DataChannel& data) {
  // The server's first reply must arrive within replyTimeout. The deadline for data starts only
  // once a preliminary reply has arrived, and each later preliminary restarts it.
  const auto replyDeadline = Clock::now() + settings_.replyTimeout;
  auto dataDeadline = Clock::time_point::max();
  int preliminary = 0;
  for (;;) {
    if (s.lost) return -3;
    if (s.abortRequested) return kStop;
    // In active mode an accept is tried on every pass, and the listener is closed after the first
    // accepted connection so no second one is taken.
    if (!data.socket.valid() && data.listener.valid()) {
      std::string error;
      data.socket = vossik::AcceptData(data.listener, error);
      if (data.socket.valid()) data.listener.reset();
    }
    if (!s.control.readAvailable()) return lose(s);
    FtpReply reply;
    while (s.control.nextReply(reply)) {
      // Any non-preliminary reply ends the wait at once, for example a 550 refusal before any data
      // connection was made.
      if (!IsPreliminary(reply.code)) return reply.code;
      preliminary = reply.code;
      dataDeadline = Clock::now() + settings_.dataTimeout;
    }
    // Data can flow only once both a preliminary reply has arrived and the data connection exists,
    // in either order.
    if (preliminary && data.socket.valid()) return preliminary;
    const auto now = Clock::now();
    if (!preliminary && now >= replyDeadline) return lose(s);
    // The server said it would send or receive but never connected or accepted within dataTimeout;
    // the caller then aborts.
    if (preliminary && now >= dataDeadline) return kNoDataConnection;
    // With a listener the slice is spent polling it for an incoming connection, so the pump is
    // called with 0.
    if (data.listener.valid()) {
      pollfd p{data.listener.fd(), POLLIN, 0};
      if (::poll(&p, 1, settings_.pollSliceMs) < 0 && errno != EINTR) return kNoDataConnection;
      mw_pump(0);
    } else {
      mw_pump(settings_.pollSliceMs);
    }
    idle();
  }
}

int VossikEngine::moveData(Session& s, vossik::DataChannel& data, Direction direction,
                           TransferIo& io) {
  // Listings are always split into lines by deliverLines; only file transfers in ASCII type go
  // through line-end conversion.
  const bool ascii = s.type == kTypeAscii && direction != Direction::kListing;
  std::vector<char> buffer(static_cast<std::size_t>(settings_.blockSize));
  std::string converted;
  std::string error;
  vossik::Waiter waiter{settings_.pollSliceMs, idleHook_,
                        [&s] { return s.abortRequested || s.lost; }};

  if (direction == Direction::kUpload) {
    const int want = ascii ? settings_.blockSize / 2 : settings_.blockSize;
    for (;;) {
      // The abort flag is checked both before and after the source callback, since the callback
      // itself may request an abort.
      if (s.abortRequested || s.lost) return kStop;
      int n = io.source(io.context, buffer.data(), want);
      if (s.abortRequested || s.lost) return kStop;
      // A zero or negative count from the source ends the upload with 0; runTransfer then closes
      // the data connection and waits for the server's final reply.
      if (n <= 0) return 0;
      n = std::min(n, want);
      const char* out = buffer.data();
      long length = n;
      if (ascii) {
        converted.clear();
        vossik::EncodeAscii(std::string_view(buffer.data(), static_cast<std::size_t>(n)), converted);
        out = converted.data();
        length = static_cast<long>(converted.size());
      }
      if (!vossik::SendAll(data.socket, out, length, waiter, settings_.dataTimeout, error))
        return s.abortRequested || s.lost ? kStop : kAborted;
      idle();
    }
  }

  vossik::AsciiDecoder decoder;
  std::string line;
  auto deliverLines = [&](const char* bytes, std::size_t count) {
    // Bytes past kMaxListingLine are dropped until the next line feed, and a carriage return
    // before it is removed. Once an abort is requested, the rest of the block is not delivered.
    for (std::size_t i = 0; i < count && !s.abortRequested; ++i) {
      const char c = bytes[i];
      if (c != '\n') {
        if (line.size() < kMaxListingLine) line.push_back(c);
        continue;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      io.line(io.context, line.data(), static_cast<int>(line.size()));
      line.clear();
    }
  };
  // Hands a block on; false when the sink asked to stop.
  auto deliver = [&](char* bytes, std::size_t count) {
    if (direction == Direction::kListing) {
      deliverLines(bytes, count);
      return true;
    }
    // A sink return of 0 or less asks for the transfer to stop.
    if (!ascii) return io.sink(io.context, bytes, static_cast<int>(count)) > 0;
    converted.clear();
    decoder.decode(std::string_view(bytes, count), converted);
    // When decoding yields no bytes, the sink is not called and the transfer goes on.
    if (converted.empty()) return true;
    return io.sink(io.context, converted.data(), static_cast<int>(converted.size())) > 0;
  };

  auto lastProgress = Clock::now();
  for (;;) {
    if (s.abortRequested || s.lost) return kStop;
    std::size_t fill = 0;
    bool ended = false;
    // The buffer is filled until it is full, no more data is waiting, or the server has ended the
    // data connection, so the sink gets as large a block as possible.
    while (fill < buffer.size()) {
      const long n = vossik::ReadSome(data.socket, buffer.data() + fill,
                                      static_cast<long>(buffer.size() - fill), error);
      if (n == -2) return kAborted;
      if (n == -1) break;
      if (n == 0) {
        ended = true;
        break;
      }
      fill += static_cast<std::size_t>(n);
    }
    if (fill > 0) {
      lastProgress = Clock::now();
      if (!deliver(buffer.data(), fill)) return kStop;
      idle();
    }
    if (ended) break;
    if (fill == 0) {
      // The wait lasts one slice, so kTimedOut here only means that slice was quiet. The real
      // limit is dataTimeout since the last bytes arrived: with 30 s, 30 s without any data gives
      // kAborted.
      switch (waiter.waitFd(data.socket.fd(), POLLIN, Clock::now() + std::chrono::milliseconds(settings_.pollSliceMs))) {
        case vossik::WaitResult::kReady:
          break;
        case vossik::WaitResult::kStopped:
          return kStop;
        case vossik::WaitResult::kFailed:
          return kAborted;
        case vossik::WaitResult::kTimedOut:
          if (Clock::now() - lastProgress >= settings_.dataTimeout) return kAborted;
          idle();
          break;
      }
    }
  }
  // deliverLines may have stopped partway through a block because of an abort, so the abort flag
  // is checked again before finishing.
  if (s.abortRequested) return kStop;
  if (direction == Direction::kListing) {
    // A last line with no line feed is still delivered.
    if (!line.empty()) {
      if (line.back() == '\r') line.pop_back();
      io.line(io.context, line.data(), static_cast<int>(line.size()));
    }
    return 0;
  }
  converted.clear();
  // finish hands over whatever the decoder still holds at the end of the data.
  if (ascii) decoder.finish(converted);
  if (!converted.empty() && io.sink(io.context, converted.data(), static_cast<int>(converted.size())) <= 0)
    return kStop;
  char end = '\0';
  // A call with zero length tells the sink the data has ended; its return value is ignored.
  io.sink(io.context, &end, 0);
  return 0;
}

// ABOR with the Telnet Synch before it, then the replies the server owes:
// the transfer's own final reply (426 or 226) when it was still due, and
// the reply to ABOR (226, or 225 when nothing was running any more).
int VossikEngine::abortTransfer(Session& s, vossik::DataChannel* data, bool finalPending,
                                int* transferCode) {
  // The data connections are closed first, so the server's transfer sees its connection end.
  if (data) {
    data->socket.reset();
    data->listener.reset();
  }
  if (s.lost) return -3;
  if (!s.control.sendSynch() || !s.control.send("ABOR\r\n")) return lose(s);
  const auto deadline = Clock::now() + settings_.replyTimeout;
  // Two final replies are owed when the transfer's own final reply is still due, otherwise one
  // (the reply to ABOR).
  int owed = finalPending ? 2 : 1;
  while (owed > 0) {
    FtpReply reply;
    const int code = awaitReply(s, reply, deadline);
    if (code < 100) return code;
    if (IsPreliminary(code)) continue;
    // 225 means nothing was running any more, so no other reply is owed and the wait ends.
    if (code == 225) break;
    // While two replies are owed, the first final one belongs to the transfer itself; it is the
    // code runTransfer reports for a broken data connection.
    if (transferCode && owed == 2) *transferCode = code;
    --owed;
  }
  // The flag is cleared so the next command is not taken as aborted. A completed abort always
  // returns 426; a code below 100 from awaitReply is passed on as it is.
  s.abortRequested = false;
  return kAborted;
}

int VossikEngine::runTransfer(FtpHandle h, const char* verb, const char* argument,
                              Direction direction, TransferIo& io) {
  SessionPtr keep = find(h);
  // An unknown or lost handle gives 3.
  if (!keep) return 3;
  Session& s = *keep;
  if (s.lost) return 3;
  vossik::BusyScope busy(s);
  // A stale abort flag from before this call must not stop the new transfer.
  s.abortRequested = false;
  const auto line = vossik::BuildCommand(verb, argument ? argument : "");
  if (!line) return kBadArgument;

  vossik::DataChannel data;
  int code = openData(s, data);
  // An abort while the data connection is being set up owes no transfer reply, because the
  // transfer command has not been sent yet.
  if (code == kStop) return abortTransfer(s, &data, false);
  if (code != 0) return code;
  // Late replies are dropped so the first reply read after sending belongs to the transfer
  // command.
  s.control.discardPending();
  if (!s.control.send(*line)) return lose(s);
  code = awaitDataStart(s, data);
  if (code == kStop) return abortTransfer(s, &data, true);
  // The abort's own result is replaced by 425 unless the session was lost.
  if (code == kNoDataConnection) return abortTransfer(s, &data, true) < 0 ? -3 : kNoDataConnection;
  if (code < 100 || (!IsPreliminary(code) && !IsCompletion(code))) return code;
  const bool finalPending = IsPreliminary(code);
  // With no data connection, a completion reply means the transfer is finished (0), while a
  // preliminary reply still owes a final reply, so the transfer is aborted.
  if (!data.socket.valid()) return finalPending ? abortTransfer(s, &data, true) : 0;

  const int moved = moveData(s, data, direction, io);
  if (moved == kStop || moved == kAborted) {
    int serverCode = 0;
    const int aborted = abortTransfer(s, &data, finalPending, &serverCode);
    if (aborted < 0) return aborted;
    // A data connection the server broke off: its reply says why (452 or
    // 552 when its disk filled up).
    if (moved == kAborted && serverCode >= 400) return serverCode;
    return kAborted;
  }
  data.socket.reset();
  // When the server finished without a preliminary reply, no further reply is owed.
  if (!finalPending) return IsCompletion(code) ? 0 : code;
  FtpReply reply;
  // After the data ends, the final reply must arrive within dataTimeout.
  code = awaitFinal(s, reply, Clock::now() + settings_.dataTimeout);
  return IsCompletion(code) ? 0 : code;
}

// Both servers' replies, until each of `pending` has its final one, the
// deadline passes (each pending server is sent ABOR) or either is aborted.
int VossikEngine::awaitBoth(Session* (&sessions)[2], bool (&pending)[2], int (&codes)[2],
                            bool finalsOnly, Clock::time_point deadline) {
  for (;;) {
    for (int i = 0; i < 2; ++i) {
      if (!pending[i]) continue;
      Session& s = *sessions[i];
      if (s.lost) return -3;
      if (!s.control.readAvailable()) return lose(s);
      FtpReply reply;
      // Only the first reply (or, with finalsOnly, the first final one) is taken for each session;
      // later replies stay queued for the next wait.
      while (pending[i] && s.control.nextReply(reply)) {
        if (finalsOnly && IsPreliminary(reply.code)) continue;
        codes[i] = reply.code;
        pending[i] = false;
      }
    }
    if (!pending[0] && !pending[1]) return 0;
    // An abort on either session, or the deadline, gives kStop; the caller then sends ABOR.
    if (sessions[0]->abortRequested || sessions[1]->abortRequested || Clock::now() >= deadline)
      return kStop;
    mw_pump(settings_.pollSliceMs);
    idle();
  }
}

int VossikEngine::ftp_transfer_between(FtpHandle source, FtpHandle target, int reserved,
                                       const char* sourceName, const char* targetName) {
  SessionPtr src = find(source);
  SessionPtr dst = find(target);
  // An unknown or lost handle on either side gives 3.
  if (!src || !dst || src->lost || dst->lost) return 3;
  if (src == dst) return kBadArgument;
  const auto retr = vossik::BuildCommand("RETR", sourceName ? sourceName : "");
  const auto stor = vossik::BuildCommand("STOR", targetName ? targetName : "");
  // Both names are required; a missing or empty name gives 501.
  if (!retr || !stor || !sourceName || !*sourceName || !targetName || !*targetName)
    return kBadArgument;
  vossik::BusyScope busySource(*src);
  vossik::BusyScope busyTarget(*dst);
  src->abortRequested = dst->abortRequested = false;

  // The source listens; its own address goes to the target as it stands.
  std::string address;
  // The source goes passive, and its address is passed to the target unchanged, since the target
  // must reach the source directly.
  int code = pasvAddress(*src, address);
  if (code != 0) return code;
  code = command(*dst, "PORT", address);
  if (!IsCompletion(code)) return code;

  // Index 0 is the target and index 1 the source, in the arrays used by awaitBoth and abortCopy.
  Session* sessions[2] = {dst.get(), src.get()};
  int codes[2] = {0, 0};
  bool pending[2] = {true, false};
  // Stops the copy on the target, and on the source once RETR went out.
  auto abortCopy = [&](bool retrSent) {
    const int a = abortTransfer(*dst, nullptr, pending[0]);
    const int b = retrSent ? abortTransfer(*src, nullptr, pending[1]) : 0;
    // The first negative result is returned, the target's before the source's; otherwise the
    // result is 426.
    return a < 0 ? a : b < 0 ? b : kAborted;
  };

  dst->control.discardPending();
  if (!dst->control.send(*stor)) return lose(*dst);
  // Waits for the target's first reply to STOR; the source owes nothing yet.
  code = awaitBoth(sessions, pending, codes, false, Clock::now() + settings_.replyTimeout);
  if (code == kStop) return abortCopy(false);
  if (code != 0) return code;
  // A target that completes STOR without a preliminary reply has started no copy, so the result is
  // 425.
  if (!IsPreliminary(codes[0])) return IsCompletion(codes[0]) ? kNoDataConnection : codes[0];

  src->control.discardPending();
  if (!src->control.send(*retr)) return lose(*src);
  // Both final replies are owed from here on, but the next wait only needs the source's first
  // reply to RETR.
  pending[0] = true;  // the target's final reply is still to come
  pending[1] = true;
  bool sourceOnly[2] = {false, true};
  code = awaitBoth(sessions, sourceOnly, codes, false, Clock::now() + settings_.replyTimeout);
  if (code == kStop) return abortCopy(true);
  if (code != 0) return code;
  // When the source refuses RETR, only the target's STOR is aborted, and the source's code is
  // returned.
  if (!IsPreliminary(codes[1])) {
    pending[1] = false;
    const int stopped = abortCopy(false);
    return stopped < 0 ? stopped : codes[1];
  }

  // The copy runs between the servers; only their final replies tell its end.
  code = awaitBoth(sessions, pending, codes, true, Clock::now() + settings_.dataTimeout);
  if (code == kStop) return abortCopy(true);
  if (code != 0) return code;
  // A failure on the source is reported before a failure on the target.
  if (!IsCompletion(codes[1])) return codes[1];
  return IsCompletion(codes[0]) ? 0 : codes[0];
}

int VossikEngine::ftp_list(FtpHandle h, const char* path, int namesOnly, FtpLineCallback cb,
                           void* context) {
  // The path may be null; it is then sent as an empty argument.
  if (!cb) return kBadArgument;
  TransferIo io;
  io.line = cb;
  io.context = context;
  return runTransfer(h, namesOnly ? "NLST" : "LIST", path, Direction::kListing, io);
}

int VossikEngine::ftp_get(FtpHandle h, const char* remoteName, FtpSinkCallback sink,
                          void* context) {
  // Null callbacks or an empty remote name give 501 before any session is looked up.
  if (!sink || !remoteName || !*remoteName) return kBadArgument;
  TransferIo io;
  io.sink = sink;
  io.context = context;
  return runTransfer(h, "RETR", remoteName, Direction::kDownload, io);
}

int VossikEngine::ftp_put(FtpHandle h, int mode, const char* remoteName, FtpSourceCallback source,
                          void* context) {
  // Null callbacks or an empty remote name give 501 before any session is looked up.
  if (!source || !remoteName || !*remoteName) return kBadArgument;
  TransferIo io;
  io.source = source;
  io.context = context;
  return runTransfer(h, "STOR", remoteName, Direction::kUpload, io);
}

}  // namespace trelvo
