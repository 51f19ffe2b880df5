// VossikEngine's data connections (the class's other half is
// vossik_engine.cpp): listings, downloads, uploads and server-to-server
// copies, everything that moves bytes over a data connection, and aborting it.
#include <poll.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/command_text.h"
#include "engine/ftp_connection.h"
#include "engine/line_ends.h"
#include "engine/line_splitter.h"
#include "engine/vossik_engine.h"

namespace trelvo {

using vossik::ClassOf;
using vossik::Clock;
using vossik::DataMode;
using vossik::FailureCause;
using vossik::FtpConnection;
using vossik::FtpReply;
using vossik::Outcome;
using vossik::ReplyClass;

namespace {

constexpr int kBadArgument = 501;
constexpr int kNoDataConnection = 425;
constexpr int kAborted = 426;

bool IsPreliminary(int code) { return code >= 100 && ClassOf(code) == ReplyClass::kPreliminary; }
bool IsCompletion(int code) { return code >= 100 && ClassOf(code) == ReplyClass::kCompletion; }
bool IsPermanent(int code) { return code >= 100 && ClassOf(code) == ReplyClass::kPermanent; }
bool Replied(const Outcome& o, int code) { return o.isReply() && o.code() == code; }

Outcome BadArgument() { return Outcome::Failure(kBadArgument, FailureCause::kRefusedHere); }
Outcome NoDataConnection(FailureCause cause = FailureCause::kNoDataConnection) {
  return Outcome::Failure(kNoDataConnection, cause);
}
// A data connection that failed or stalled in the middle of the data.
Outcome DataBroken(FailureCause cause) { return Outcome::Failure(kAborted, cause); }

FailureCause CauseOf(const vossik::DataFault& fault) {
  switch (fault.why) {
    case vossik::WaitResult::kTimedOut:
      return FailureCause::kTimedOut;
    case vossik::WaitResult::kStopped:
      return FailureCause::kStopped;
    default:
      return FailureCause::kNoDataConnection;
  }
}

// The trace's line for a failed data-connection step.
void NoteFault(FtpConnection& c, const vossik::DataFault& fault) {
  if (fault.why == vossik::WaitResult::kTimedOut)
    c.control.note("Data connection timed out\r\n");
  else if (fault.why == vossik::WaitResult::kFailed)
    c.control.note("Data connection failed: " + fault.text() + "\r\n");
}

// The connection's block buffer for the length of one transfer, given back
// after it. A buffer made for every transfer cost a zero-filled megabyte a
// file, which showed on folders of small files. A transfer nested in this
// one through a hook finds none and makes its own.
class LentBuffer {
 public:
  LentBuffer(std::vector<char>& home, int size) : home_(home), buffer_(std::move(home)) {
    buffer_.resize(static_cast<std::size_t>(size));
  }
  ~LentBuffer() { home_ = std::move(buffer_); }
  LentBuffer(const LentBuffer&) = delete;
  LentBuffer& operator=(const LentBuffer&) = delete;
  char* data() { return buffer_.data(); }
  std::size_t size() const { return buffer_.size(); }

 private:
  std::vector<char>& home_;
  std::vector<char> buffer_;
};

// A tuning of the data connection the system refused: the transfer goes on
// without it.
void NoteUntuned(FtpConnection& c, const vossik::DataFault& fault) {
  c.control.note("Data connection left untuned: " + fault.text() + "\r\n");
}

}  // namespace

struct VossikEngine::TransferIo {
  FtpLineCallback line = nullptr;
  FtpSinkCallback sink = nullptr;
  FtpSourceCallback source = nullptr;
  void* context = nullptr;
  // A Binary download: the size the server announced before (SIZE), and
  // the bytes that came.
  std::optional<std::uint64_t> announced;
  std::uint64_t received = 0;
  // The whole file's size as the caller was told it (ftp_get_sized): SIZE
  // is asked only when the count differs.
  std::optional<std::uint64_t> told;
};

Outcome VossikEngine::pasvAddress(FtpConnection& c, std::string& address) {
  FtpReply reply;
  const Outcome o = command(c, "PASV", "", &reply);
  if (!Replied(o, 227)) return o;
  const auto a = vossik::ParsePasvReply(reply.text);
  if (!a) return NoDataConnection();
  address = vossik::FormatPortArgument(*a);
  return Outcome::Success();
}

// EPSV or PASV as the connection's mode says; a mode the server refuses for
// good is not asked again.
Outcome VossikEngine::openPassive(FtpConnection& c, vossik::DataChannel& data) {
  std::optional<vossik::SocketAddress> target;
  Outcome o = NoDataConnection();
  FtpReply reply;
  if (c.dataMode == DataMode::kEpsv) {
    o = command(c, "EPSV", "", &reply);
    if (!o.isReply()) return o;
    if (o.code() == 229) {
      if (auto port = vossik::ParseEpsvReply(reply.text)) {
        target = c.peer;
        target->setPort(*port);
      }
    } else if (IsPermanent(o.code())) {
      c.dataMode = c.peer.family() == AF_INET ? DataMode::kPasv : DataMode::kEprt;
    }
  }
  if (!target && c.peer.family() == AF_INET && vossik::IsPassive(c.dataMode)) {
    o = command(c, "PASV", "", &reply);
    if (!o.isReply()) return o;
    if (o.code() == 227) {
      target = vossik::ParsePasvReply(reply.text);
      // A server behind a translating router, or a hostile one, may name
      // another host; the data connection goes to the server we talk to.
      if (target && !target->sameHost(c.peer)) {
        const int port = target->port();
        target = c.peer;
        target->setPort(port);
      }
    }
  }
  if (!target) {
    if (o.isReply() && IsPermanent(o.code())) c.dataMode = DataMode::kEprt;
    return o.code() >= 100 && o.code() != 227 && o.code() != 229 ? o : NoDataConnection();
  }
  vossik::DataFault fault;
  vossik::Waiter waiter{settings_.pollSliceMs, idleHook_,
                        [&c] { return c.abortRequested || c.lost; }};
  data.socket =
      vossik::ConnectData(*target, waiter, Clock::now() + settings_.connectTimeout, fault);
  if (c.lost) return Outcome::Lost(c.lostCause);
  if (c.abortRequested) return Outcome::Stopped();
  if (data.socket.valid()) return Outcome::Success();
  NoteFault(c, fault);
  return NoDataConnection(CauseOf(fault));
}

// EPRT or PORT as the connection's mode says, on a listener of our own.
Outcome VossikEngine::openActive(FtpConnection& c, vossik::DataChannel& data) {
  vossik::SocketAddress local, bound;
  vossik::DataFault fault;
  if (!vossik::LocalAddressToward(c.peer, local, fault)) return NoDataConnection();
  data.listener = vossik::ListenData(local, bound, fault);
  if (!data.listener.valid()) return NoDataConnection();
  Outcome o = NoDataConnection();
  if (c.dataMode == DataMode::kEprt) {
    o = command(c, "EPRT", vossik::FormatEprtArgument(bound)).judged(IsCompletion);
    if (!o.isReply() || o.succeeded()) return o;
    if (IsPermanent(o.code())) c.dataMode = DataMode::kPort;
  }
  // PORT also when EPRT failed for now: it may still work.
  if (bound.family() != AF_INET) return o;
  return command(c, "PORT", vossik::FormatPortArgument(bound)).judged(IsCompletion);
}

Outcome VossikEngine::openData(FtpConnection& c, vossik::DataChannel& data) {
  if (vossik::IsPassive(c.dataMode)) {
    const Outcome o = openPassive(c, data);
    // Only a refusal for good of both passive modes leads on to active mode.
    if (!o.isReply() || o.succeeded() || c.passiveOnly || vossik::IsPassive(c.dataMode)) return o;
  } else if (c.passiveOnly) {
    return NoDataConnection();
  }
  return openActive(c, data);
}

// After the transfer command: waits for its first reply and, in active mode,
// for the server to connect. A preliminary reply once data can flow, a
// completion when the server finished without one, a failure, a lost
// connection, or a stop.
Outcome VossikEngine::awaitDataStart(FtpConnection& c, vossik::DataChannel& data) {
  const auto replyDeadline = Clock::now() + settings_.replyTimeout;
  auto dataDeadline = Clock::time_point::max();
  int preliminary = 0;
  for (;;) {
    if (c.lost) return Outcome::Lost(c.lostCause);
    if (c.abortRequested) return Outcome::Stopped();
    while (!data.socket.valid() && data.listener.valid()) {
      vossik::DataFault fault;
      vossik::SocketAddress from;
      vossik::Socket accepted = vossik::AcceptData(data.listener, from, fault);
      if (!accepted.valid()) break;
      // Anyone may connect to the announced port; the data come from the
      // server we talk to, or from nobody.
      if (!from.sameHost(c.peer)) {
        c.control.note("Refused a data connection from " + from.host() + "\r\n");
        continue;
      }
      data.socket = std::move(accepted);
      data.listener.reset();
    }
    const Outcome read = readControl(c, preliminary ? dataDeadline : replyDeadline);
    if (!read.succeeded()) return read;
    FtpReply reply;
    while (c.control.nextReply(reply)) {
      if (!IsPreliminary(reply.code)) return Outcome::Reply(reply.code);
      // The first one starts the wait for the data connection; more of
      // them do not prolong it.
      if (!preliminary) dataDeadline = Clock::now() + settings_.dataTimeout;
      preliminary = reply.code;
    }
    if (preliminary && data.socket.valid()) return Outcome::Reply(preliminary);
    const auto now = Clock::now();
    if (!preliminary && now >= replyDeadline) return lose(c, FailureCause::kTimedOut);
    if (preliminary && now >= dataDeadline) {
      c.control.note("Data connection timed out: the server did not connect\r\n");
      return NoDataConnection(FailureCause::kTimedOut);
    }
    if (data.listener.valid()) {
      pollfd p{data.listener.fd(), POLLIN, 0};
      if (::poll(&p, 1, settings_.pollSliceMs) < 0 && errno != EINTR) return NoDataConnection();
      mw_pump(0);
    } else {
      mw_pump(settings_.pollSliceMs);
    }
    idle();
  }
}

// The source's blocks, converted to network text in ASCII, onto the data
// connection until the source ends. Copying through a buffer is no loss:
// sendfile() from the local file was slower over loopback (the server then
// reads pages no cache holds: 1 GiB to pyftpdlib in 1.19 s against 0.87 s),
// sending from a mapping of the file slower still (page faults), and block
// sizes from 64 KiB to 1 MiB or a 4 MiB SO_SNDBUF changed nothing beyond the
// noise.
//
// What did help is a short queue of bytes not yet sent: by default the send
// buffer fills with megabytes, which are out of the cache by the time the
// system moves them on, and the server copies them out colder still. The
// window on the way is not limited, so a distant server loses nothing (a
// small fixed SO_SNDBUF was quicker still over loopback, but caps every
// transfer at that much per round trip). Over TLS the cipher's cost decides,
// and the queue stays as the system has it.
Outcome VossikEngine::sendData(FtpConnection& c, vossik::DataChannel& data, TransferIo& io) {
  const bool ascii = c.type == kTypeAscii;
  const int want = ascii ? settings_.blockSize / 2 : settings_.blockSize;
  LentBuffer buffer(c.dataBuffer, settings_.blockSize);
  std::string converted;
  vossik::DataFault fault;
  if (!data.tls && settings_.unsentLimit > 0 &&
      !vossik::LimitUnsent(data.socket, settings_.unsentLimit, fault)) {
    NoteUntuned(c, fault);
    fault = {};
  }
  vossik::Waiter waiter{settings_.pollSliceMs, idleHook_,
                        [&c] { return c.abortRequested || c.lost; }};
  for (;;) {
    if (c.abortRequested || c.lost) return Outcome::Stopped();
    int n = io.source(io.context, buffer.data(), want);
    if (c.abortRequested || c.lost) return Outcome::Stopped();
    if (n <= 0) {
      if (data.tls && !data.tls->finishSending(waiter, Clock::now() + settings_.dataTimeout)) {
        if (c.abortRequested || c.lost) return Outcome::Stopped();
        c.control.note("Data connection did not end cleanly\r\n");
        return DataBroken(FailureCause::kTimedOut);
      }
      return Outcome::Success();
    }
    n = std::min(n, want);
    const char* out = buffer.data();
    long length = n;
    if (ascii) {
      converted.clear();
      vossik::EncodeAscii(std::string_view(buffer.data(), static_cast<std::size_t>(n)), converted);
      out = converted.data();
      length = static_cast<long>(converted.size());
    }
    const bool sent =
        data.tls ? vossik::TlsSendAll(*data.tls, out, length, waiter, settings_.dataTimeout, fault)
                 : vossik::SendAll(data.socket, out, length, waiter, settings_.dataTimeout, fault);
    if (!sent) {
      if (c.abortRequested || c.lost) return Outcome::Stopped();
      NoteFault(c, fault);
      return DataBroken(CauseOf(fault));
    }
    idle();
  }
}

// The data connection's bytes to the listing's line callback or the
// download's sink (converted to local text in ASCII) until the server ends
// the data.
Outcome VossikEngine::receiveData(FtpConnection& c, vossik::DataChannel& data, Direction direction,
                                  TransferIo& io) {
  const bool ascii = c.type == kTypeAscii && direction == Direction::kDownload;
  LentBuffer buffer(c.dataBuffer, settings_.blockSize);
  std::string converted;
  vossik::AsciiDecoder decoder;
  vossik::LineSplitter lines;
  vossik::DataFault fault;
  // Woken at every segment that arrives, the loop reads a few KiB at a time,
  // and its wake-ups slow the sending server as much as the reading here;
  // waiting for a larger amount cuts them tenfold. What trickles in below it
  // is read after one poll slice. Not over TLS: a server that sends its
  // close_notify and waits for ours before it closes would wait that slice.
  if (!data.tls && settings_.receiveLowWater > 0 &&
      !vossik::WakeForReadingAt(data.socket, settings_.receiveLowWater, fault)) {
    NoteUntuned(c, fault);
    fault = {};
  }
  vossik::Waiter waiter{settings_.pollSliceMs, idleHook_,
                        [&c] { return c.abortRequested || c.lost; }};

  auto deliverLine = [&] {
    std::string& line = lines.line();
    io.line(io.context, line.data(), static_cast<int>(line.size()));
  };
  // Hands a block on; false when the sink asked to stop.
  auto deliver = [&](char* bytes, std::size_t count) {
    if (direction == Direction::kListing) {
      // Every line is delivered whatever the callback returns; only an
      // abort stops the listing.
      std::string_view rest(bytes, count);
      while (!rest.empty() && !c.abortRequested) {
        rest.remove_prefix(lines.feed(rest));
        if (lines.lineReady()) deliverLine();
      }
      return true;
    }
    if (!ascii) {
      io.received += count;
      return io.sink(io.context, bytes, static_cast<int>(count)) > 0;
    }
    converted.clear();
    decoder.decode(std::string_view(bytes, count), converted);
    if (converted.empty()) return true;
    return io.sink(io.context, converted.data(), static_cast<int>(converted.size())) > 0;
  };

  auto lastProgress = Clock::now();
  for (;;) {
    if (c.abortRequested || c.lost) return Outcome::Stopped();
    std::size_t fill = 0;
    bool ended = false;
    while (fill < buffer.size()) {
      const long room = static_cast<long>(buffer.size() - fill);
      const long n = data.tls ? vossik::TlsReadSome(*data.tls, buffer.data() + fill, room, fault)
                              : vossik::ReadSome(data.socket, buffer.data() + fill, room, fault);
      if (n == -2) {
        NoteFault(c, fault);
        return DataBroken(FailureCause::kClosedByServer);
      }
      if (n == -1) break;
      if (n == 0) {
        ended = true;
        break;
      }
      fill += static_cast<std::size_t>(n);
    }
    if (fill > 0) {
      lastProgress = Clock::now();
      if (!deliver(buffer.data(), fill)) return Outcome::Stopped();
      idle();
    }
    if (ended) break;
    if (fill > 0) continue;
    switch (waiter.waitFd(data.socket.fd(), data.tls ? data.tls->awaits() : POLLIN,
                          Clock::now() + std::chrono::milliseconds(settings_.pollSliceMs))) {
      case vossik::WaitResult::kReady:
        break;
      case vossik::WaitResult::kStopped:
        return Outcome::Stopped();
      case vossik::WaitResult::kFailed:
        NoteFault(c, vossik::DataFault{vossik::WaitResult::kFailed, "poll", errno});
        return DataBroken(FailureCause::kNoDataConnection);
      case vossik::WaitResult::kTimedOut:
        if (Clock::now() - lastProgress >= settings_.dataTimeout) {
          c.control.note("Data connection timed out: no data\r\n");
          return DataBroken(FailureCause::kTimedOut);
        }
        idle();
        break;
    }
  }
  if (c.abortRequested) return Outcome::Stopped();
  // Only TLS tells a cut made on the way from the server's own end; the
  // server's final reply cannot, as it sent everything. An announced size
  // met exactly is proof enough for a Binary download.
  if (data.tls && !data.tls->endedCleanly() &&
      (direction == Direction::kListing || !io.announced || *io.announced != io.received))
    return cutShort(c,
                    "the server closed the protected data connection without ending TLS: the "
                    "data may be cut short");
  if (direction == Direction::kDownload && !ascii && io.announced && *io.announced != io.received)
    return cutShort(c, "received " + std::to_string(io.received) + " of " +
                           std::to_string(*io.announced) + " bytes");
  if (direction == Direction::kListing) {
    if (lines.finish()) deliverLine();
    return Outcome::Success();
  }
  converted.clear();
  if (ascii) decoder.finish(converted);
  if (!converted.empty() &&
      io.sink(io.context, converted.data(), static_cast<int>(converted.size())) <= 0)
    return Outcome::Stopped();
  char end = '\0';
  io.sink(io.context, &end, 0);
  return Outcome::Success();
}

// ABOR with the Telnet Synch before it, then the replies the server owes:
// the transfer's own final reply (426 or 226) when it was still due, and
// the reply to ABOR (226, or 225 when nothing was running any more).
// A stop, or a lost connection.
Outcome VossikEngine::abortTransfer(FtpConnection& c, vossik::DataChannel* data, bool finalPending,
                                    int* transferReply) {
  if (data) {
    // A TLS data connection dropped without close_notify counts as broken:
    // servers then forget the session, and those that insist on resuming it
    // refuse every later data connection of the session.
    if (data->tls) data->tls->shutdown();
    data->socket.reset();
    data->listener.reset();
  }
  if (c.lost) return Outcome::Lost(c.lostCause);
  // Urgent data cannot travel inside TLS: there ABOR goes alone.
  if ((!c.tls && !c.control.sendSynch()) || !c.control.send("ABOR\r\n"))
    return lose(c, FailureCause::kClosedByServer);
  const auto deadline =
      Clock::now() + std::min<std::chrono::milliseconds>(settings_.replyTimeout, kAbortReplyLimit);
  int owed = finalPending ? 2 : 1;
  while (owed > 0) {
    FtpReply reply;
    const Outcome o = awaitReply(c, reply, deadline);
    if (!o.isReply()) return o;
    if (IsPreliminary(o.code())) continue;
    if (o.code() == 225) break;
    if (transferReply && owed == 2) *transferReply = o.code();
    --owed;
  }
  c.abortRequested = false;
  return Outcome::Stopped();
}

// A download held to a size the caller was told came out another length:
// when the server's file now holds exactly what came, it changed after the
// caller learnt its size, and the copy is whole.
Outcome VossikEngine::recheckToldSize(FtpConnection& c, const char* argument, TransferIo& io,
                                      const Outcome& incomplete) {
  FtpReply size;
  const Outcome o = command(c, "SIZE", argument, &size);
  if (!o.isReply()) return o;
  const auto now = vossik::ParseSizeReply(size);
  if (!now || *now != io.received) return incomplete;
  c.control.note("The file is " + std::to_string(*now) + " bytes now, not " +
                 std::to_string(*io.told) + ": it changed on the server, and came whole\r\n");
  reason_.clear();
  char end = '\0';
  io.sink(io.context, &end, 0);
  return Outcome::Success();
}

Outcome VossikEngine::cutShort(FtpConnection& c, std::string why) {
  c.control.note("Data incomplete: " + why + "\r\n");
  reason_ = std::move(why);
  return DataBroken(FailureCause::kIncomplete);
}

Outcome VossikEngine::runTransfer(FtpHandle h, const char* verb, const char* argument,
                                  Direction direction, TransferIo& io, std::uint64_t restart) {
  ConnectionPtr keep = find(h);
  if (!keep || keep->lost) return Outcome::Gone();
  FtpConnection& c = *keep;
  vossik::BusyScope busy(c);
  c.abortRequested = false;
  const auto line = vossik::BuildCommand(verb, argument ? argument : "");
  if (!line) return BadArgument();

  // The size, asked first (or told by the caller), is what a Binary
  // download's count is held to.
  const bool checksSize =
      direction == Direction::kDownload && c.type == kTypeBinary && c.features.contains("SIZE");
  if (checksSize && io.told) {
    io.announced = io.told;
  } else if (checksSize) {
    FtpReply size;
    const Outcome o = command(c, "SIZE", argument, &size);
    if (!o.isReply()) return o;
    io.announced = vossik::ParseSizeReply(size);
  }
  // From a restart on, the rest of the file is what must come.
  if (io.announced) io.announced = *io.announced >= restart ? *io.announced - restart : 0;
  if (!checksSize) io.told.reset();

  vossik::DataChannel data;
  Outcome o = openData(c, data);
  if (o.stopped()) return abortTransfer(c, &data, false);
  if (!o.succeeded()) return o;
  if (restart > 0) {
    // Right before the command it applies to, as RFC 3659 asks: a server
    // that refuses leaves nothing half-started (the data connection closes).
    const Outcome rest = command(c, "REST", std::to_string(restart));
    if (!rest.isReply()) return rest;
    if (rest.code() != 350) return Outcome::Reply(rest.code());
  }
  c.control.discardPending();
  if (!c.control.send(*line)) return lose(c, FailureCause::kClosedByServer);
  o = awaitDataStart(c, data);
  if (o.stopped()) return abortTransfer(c, &data, true);
  if (Replied(o, kNoDataConnection) && o.cause() != FailureCause::kServerReply) {
    const Outcome aborted = abortTransfer(c, &data, true);
    return aborted.stopped() ? o : aborted;
  }
  if (!o.isReply() || (!IsPreliminary(o.code()) && !IsCompletion(o.code()))) return o;
  const bool finalPending = IsPreliminary(o.code());
  if (!data.socket.valid())
    return finalPending ? abortTransfer(c, &data, true) : Outcome::Success();
  if (c.protectData) {
    const Outcome secured = secureData(c, data);
    if (secured.stopped()) return abortTransfer(c, &data, finalPending);
    if (!secured.succeeded()) {
      const Outcome aborted = abortTransfer(c, &data, finalPending);
      return aborted.stopped() ? secured : aborted;
    }
  }

  const Outcome moved =
      direction == Direction::kUpload ? sendData(c, data, io) : receiveData(c, data, direction, io);
  if (moved.cause() == FailureCause::kIncomplete) {
    // The data connection is over; the server's reply (a 226, as it sent
    // everything) is read so that the session goes on, and changes nothing.
    const bool cutInTls = data.tls && !data.tls->endedCleanly();
    data.tls.reset();
    data.socket.reset();
    int finalCode = o.code();
    if (finalPending) {
      FtpReply reply;
      const Outcome final = awaitFinal(c, reply, Clock::now() + settings_.dataTimeout);
      if (!final.isReply()) return final;
      finalCode = final.code();
    }
    if (io.told && !cutInTls && restart == 0 && IsCompletion(finalCode))
      return recheckToldSize(c, argument, io, moved);
    return moved;
  }
  if (!moved.succeeded()) {
    int serverCode = 0;
    const Outcome aborted = abortTransfer(c, &data, finalPending, &serverCode);
    if (!aborted.stopped()) return aborted;
    if (moved.stopped()) return moved;
    // A data connection the server broke off: its reply says why (452 or
    // 552 when its disk filled up). After a stall the time-out is the cause.
    if (serverCode >= 400)
      return moved.cause() == FailureCause::kTimedOut
                 ? Outcome::Failure(serverCode, FailureCause::kTimedOut)
                 : Outcome::Reply(serverCode);
    return moved;
  }
  data.socket.reset();
  if (!finalPending) return o.judged(IsCompletion);
  FtpReply reply;
  return awaitFinal(c, reply, Clock::now() + settings_.dataTimeout).judged(IsCompletion);
}

Outcome VossikEngine::secureData(FtpConnection& c, vossik::DataChannel& data) {
  std::string error;
  data.tls = c.tls->follow(data.socket.fd(), c.host, error);
  if (!data.tls) {
    c.control.note("TLS not started on the data connection: " + error + "\r\n");
    return NoDataConnection(FailureCause::kNotSecure);
  }
  vossik::DataFault fault;
  vossik::Waiter waiter{settings_.pollSliceMs, idleHook_,
                        [&c] { return c.abortRequested || c.lost; }};
  if (!data.tls->handshake(waiter, Clock::now() + settings_.dataTimeout, fault)) {
    if (fault.why == vossik::WaitResult::kStopped) return Outcome::Stopped();
    c.control.note("TLS handshake failed on the data connection: " + fault.text() + "\r\n");
    return NoDataConnection(CauseOf(fault));
  }
  // The data must come from the server the control connection trusts.
  if (data.tls->certificate().fingerprint != c.tls->certificate().fingerprint) {
    reason_ =
        "the data connection showed another certificate than the control connection's: refused";
    c.control.note("Data connection refused: " + reason_ + "\r\n");
    return NoDataConnection(FailureCause::kNotSecure);
  }
  return Outcome::Success();
}

// Both servers' replies, until each of `pending` has its final one, the
// deadline passes (426, timed out) or either is aborted (a stop). Either
// way the caller sends ABOR.
Outcome VossikEngine::awaitBoth(FtpConnection* (&connections)[2], bool (&pending)[2],
                                int (&codes)[2], bool finalsOnly, TimePoint deadline) {
  for (;;) {
    for (int i = 0; i < 2; ++i) {
      if (!pending[i]) continue;
      FtpConnection& c = *connections[i];
      if (c.lost) return Outcome::Lost(c.lostCause);
      if (const Outcome read = readControl(c, deadline); !read.succeeded()) return read;
      FtpReply reply;
      while (pending[i] && c.control.nextReply(reply)) {
        if (finalsOnly && IsPreliminary(reply.code)) continue;
        codes[i] = reply.code;
        pending[i] = false;
      }
    }
    if (!pending[0] && !pending[1]) return Outcome::Success();
    if (connections[0]->abortRequested || connections[1]->abortRequested) return Outcome::Stopped();
    if (Clock::now() >= deadline) return DataBroken(FailureCause::kTimedOut);
    mw_pump(settings_.pollSliceMs);
    idle();
  }
}

Outcome VossikEngine::copyBetween(FtpConnection& src, FtpConnection& dst, const std::string& retr,
                                  const std::string& stor) {
  // The source listens; its own address goes to the target as it stands.
  std::string address;
  Outcome o = pasvAddress(src, address);
  if (!o.succeeded()) return o;
  o = command(dst, "PORT", address);
  if (!o.isReply() || !IsCompletion(o.code())) return o;

  FtpConnection* connections[2] = {&dst, &src};
  int codes[2] = {0, 0};
  bool pending[2] = {true, false};
  // Stops the copy on the target, and on the source once RETR went out;
  // `why` is the result unless a connection is lost on the way.
  auto abortCopy = [&](bool retrSent, Outcome why) {
    const Outcome a = abortTransfer(dst, nullptr, pending[0]);
    const Outcome b = retrSent ? abortTransfer(src, nullptr, pending[1]) : Outcome::Stopped();
    return !a.stopped() ? a : !b.stopped() ? b : why;
  };
  auto interrupted = [](const Outcome& o) { return o.stopped() || Replied(o, kAborted); };

  dst.control.discardPending();
  if (!dst.control.send(stor)) return lose(dst, FailureCause::kClosedByServer);
  o = awaitBoth(connections, pending, codes, false, Clock::now() + settings_.replyTimeout);
  if (interrupted(o)) return abortCopy(false, o);
  if (!o.succeeded()) return o;
  if (!IsPreliminary(codes[0]))
    return IsCompletion(codes[0]) ? NoDataConnection() : Outcome::Reply(codes[0]);

  src.control.discardPending();
  if (!src.control.send(retr)) return lose(src, FailureCause::kClosedByServer);
  pending[0] = true;  // the target's final reply is still to come
  pending[1] = true;
  bool sourceOnly[2] = {false, true};
  o = awaitBoth(connections, sourceOnly, codes, false, Clock::now() + settings_.replyTimeout);
  if (interrupted(o)) return abortCopy(true, o);
  if (!o.succeeded()) return o;
  if (!IsPreliminary(codes[1])) {
    pending[1] = false;
    return abortCopy(false, Outcome::Reply(codes[1]));
  }

  // The copy runs between the servers; only their final replies tell its end.
  o = awaitBoth(connections, pending, codes, true, Clock::now() + settings_.dataTimeout);
  if (interrupted(o)) return abortCopy(true, o);
  if (!o.succeeded()) return o;
  if (!IsCompletion(codes[1])) return Outcome::Reply(codes[1]);
  return Outcome::Reply(codes[0]).judged(IsCompletion);
}

int VossikEngine::ftp_transfer_between(FtpHandle source, FtpHandle target, int reserved,
                                       const char* sourceName, const char* targetName) {
  ConnectionPtr src = find(source);
  ConnectionPtr dst = find(target);
  if (!src || !dst || src->lost || dst->lost) return finish(Outcome::Gone());
  if (src == dst) return finish(BadArgument());
  const auto retr = vossik::BuildCommand("RETR", sourceName ? sourceName : "");
  const auto stor = vossik::BuildCommand("STOR", targetName ? targetName : "");
  if (!retr || !stor || !sourceName || !*sourceName || !targetName || !*targetName)
    return finish(BadArgument());
  vossik::BusyScope busySource(*src);
  vossik::BusyScope busyTarget(*dst);
  src->abortRequested = dst->abortRequested = false;
  if (!src->protectData && !dst->protectData) return finish(copyBetween(*src, *dst, *retr, *stor));

  // Protected data between two servers: one of them must take the TLS
  // client's part on the data connection (SSCN, RFC 4217's companion
  // extension, when both protect their data and one lists it). Otherwise
  // the copy is refused: PROT C would drop the protection the user asked
  // for. The caller offers the copy through the client instead.
  std::string why;
  if (src->protectData && dst->protectData) {
    FtpConnection* client = src->features.contains("SSCN")   ? src.get()
                            : dst->features.contains("SSCN") ? dst.get()
                                                             : nullptr;
    if (client) {
      const Outcome on = command(*client, "SSCN", "ON");
      if (!on.isReply()) return finish(on);
      if (IsCompletion(on.code())) {
        Outcome o = copyBetween(*src, *dst, *retr, *stor);
        // The client's own data connections need the server's part again.
        if (!client->lost) {
          const Outcome off = command(*client, "SSCN", "OFF");
          if (!off.isReply() && o.succeeded()) o = off;
        }
        return finish(o);
      }
    }
    why =
        "both servers protect their data (PROT P) and neither takes the TLS client's part on "
        "the data connection (SSCN)";
  } else {
    const FtpConnection& protectedOne = src->protectData ? *src : *dst;
    const FtpConnection& plainOne = src->protectData ? *dst : *src;
    why = "the data of " + protectedOne.host + " are protected (PROT P), those of " +
          plainOne.host + " are not";
  }
  const std::string note = "No direct copy: " + why + "; the copy must go through the client\r\n";
  src->control.note(note);
  dst->control.note(note);
  return finish(NoDataConnection(FailureCause::kNotSecure));
}

int VossikEngine::ftp_list(FtpHandle h, const char* path, int namesOnly, FtpLineCallback cb,
                           void* context) {
  if (!cb) return finish(BadArgument());
  TransferIo io;
  io.line = cb;
  io.context = context;
  return finish(runTransfer(h, namesOnly ? "NLST" : "LIST", path, Direction::kListing, io));
}

int VossikEngine::ftp_mlsd(FtpHandle h, const char* path, FtpLineCallback cb, void* context) {
  if (!cb) return finish(BadArgument());
  TransferIo io;
  io.line = cb;
  io.context = context;
  return finish(runTransfer(h, "MLSD", path, Direction::kListing, io));
}

int VossikEngine::ftp_get(FtpHandle h, const char* remoteName, FtpSinkCallback sink,
                          void* context) {
  if (!sink || !remoteName || !*remoteName) return finish(BadArgument());
  TransferIo io;
  io.sink = sink;
  io.context = context;
  return finish(runTransfer(h, "RETR", remoteName, Direction::kDownload, io));
}

int VossikEngine::ftp_put(FtpHandle h, int mode, const char* remoteName, FtpSourceCallback source,
                          void* context) {
  if (!source || !remoteName || !*remoteName) return finish(BadArgument());
  TransferIo io;
  io.source = source;
  io.context = context;
  return finish(runTransfer(h, "STOR", remoteName, Direction::kUpload, io));
}

int VossikEngine::ftp_get_at(FtpHandle h, const char* remoteName, std::uint64_t offset,
                             FtpSinkCallback sink, void* context) {
  if (!sink || !remoteName || !*remoteName) return finish(BadArgument());
  TransferIo io;
  io.sink = sink;
  io.context = context;
  return finish(runTransfer(h, "RETR", remoteName, Direction::kDownload, io, offset));
}

int VossikEngine::ftp_get_sized(FtpHandle h, const char* remoteName, std::uint64_t offset,
                                std::uint64_t size, FtpSinkCallback sink, void* context) {
  if (!sink || !remoteName || !*remoteName) return finish(BadArgument());
  TransferIo io;
  io.sink = sink;
  io.context = context;
  io.told = size;
  return finish(runTransfer(h, "RETR", remoteName, Direction::kDownload, io, offset));
}

int VossikEngine::ftp_put_at(FtpHandle h, const char* remoteName, std::uint64_t offset, bool append,
                             FtpSourceCallback source, void* context) {
  if (!source || !remoteName || !*remoteName) return finish(BadArgument());
  TransferIo io;
  io.source = source;
  io.context = context;
  return finish(runTransfer(h, append ? "APPE" : "STOR", remoteName, Direction::kUpload, io,
                            append ? 0 : offset));
}

}  // namespace trelvo
