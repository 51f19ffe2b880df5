/*
 * Turns one typed or pre-parsed line into an engine call on the session of the section that is
 * current in the active tree, and reports the outcome as text and message boxes. dispatch compares
 * the parsed word with fixed upper-case names: open, ?, lpwd, lcd and set run without a
 * connection, and every other command needs the section's connected flag. Output goes straight to
 * the front end's sink when one is set; otherwise it collects in commandOutput_, and finish
 * appends it to the output area only when a step called endWithOutput. A lost connection is
 * recorded by clearing the section's connected flag, so the next command asks for a connection
 * first. The entry points return an empty outcome while App().busy is set, and hold ScopedBusy
 * while a command runs.
 */
#include "cmdline/command_interpreter.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "cmdline/cli_messages.h"
#include "cmdline/command_parser.h"
#include "cmdline/host_url.h"
#include "cmdline/matching_names.h"
#include "cmdline/output_area.h"
#include "cmdline/partial_file.h"
#include "cmdline/progress_text.h"
#include "cmdline/size_time_reply.h"
#include "listing/listing_run.h"
#include "localfs/local_name.h"
#include "localfs/replaced_file_mode.h"
#include "model/prompts.h"
#include "model/seams.h"
#include "model/sections.h"
#include "model/shown_text.h"
#include "transfer/file_copy.h"

namespace trelvo {
namespace {

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Trailing blanks go after the text and before CR LF: Line("x", 3) gives "x   \r\n".
std::string Line(std::string_view text, int blanks) {
  std::string out(text);
  out += Blanks(blanks);
  out += "\r\n";
  return out;
}

// Each group lists the spellings that dispatch routes to one handler; "ASCI" counts as a type word
// just as "ASCII" does.
bool IsListWord(const std::string& w) { return w == "LS" || w == "LIST" || w == "DIR"; }
bool IsCloseWord(const std::string& w) { return w == "CLOSE" || w == "QUIT" || w == "BYE"; }
bool IsTypeWord(const std::string& w) {
  return w == "TYPE" || w == "BIN" || w == "ASCII" || w == "ASCI";
}
bool IsRenameWord(const std::string& w) { return w == "REN" || w == "RENA" || w == "RENAME"; }
bool IsAccountWord(const std::string& w) { return w == "ACCO" || w == "ACCOUNT"; }

// The engine takes NUL-terminated texts and the control connection is line
// based: a text with one of these could not be sent as it stands.
bool Sendable(std::string_view text) {
  // The set is built with an explicit length of 3 so that the NUL is part of it; a plain "\0\r\n"
  // literal would end at its first character and match nothing.
  return text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

// mget's listing: the names it keeps, and the session to stop once they
// pass their limits.
struct MgetListing {
  // Filled by TakeMgetName during the short listing; mget reads it per pattern afterwards.
  MatchingNames& names;
  // The session whose listing is aborted once the names pass their limits.
  FtpHandle handle;
  // Makes sure ftp_abort is called only once, even if the engine delivers more lines after the
  // abort.
  bool stopped = false;
};

// Listing callback for ftp_list: returning 1 asks for the next line and returning 0 ends the
// listing. A negative length is read as an empty name.
int TakeMgetName(void* context, char* line, int length) {
  auto* listing = static_cast<MgetListing*>(context);
  const std::string_view name(line, length > 0 ? static_cast<std::size_t>(length) : 0);
  // A listed name the engine could not take back is passed over.
  if (!Sendable(name) || listing->names.take(name)) return 1;
  // take returned false, so the limits are reached: the running listing is aborted and mget later
  // sees names.full().
  if (!listing->stopped) {
    listing->stopped = true;
    Seams().engine->ftp_abort(listing->handle);
  }
  return 0;
}

// The folders (not links: one may lead to a file) that a long listing of
// the current folder shows among the names mget matched. Only those are
// kept, so its memory is bounded by mget's own limits.
class MatchedFolders final : public ListingSink {
 public:
  // Keeps a reference to the matched set, which must outlive this object; mget declares both in
  // the same scope.
  MatchedFolders(const std::set<std::string, std::less<>>& matched, std::string_view folderPath)
      : matched_(matched), folderPath_(folderPath) {}
  void folder(std::string_view name, bool isLink) override {
    if (!isLink && matched_.contains(name)) folders_.emplace(name);
  }
  // Files carry nothing mget needs here; only folders are recorded.
  void file(const DirEntry&) override {}
  // The folder the listing belongs to, as given by mget from the section's current folder.
  std::string_view folderPath() const override { return folderPath_; }
  // mget skips a name found here instead of trying to download a folder.
  bool contains(const std::string& name) const { return folders_.contains(name); }

 private:
  const std::set<std::string, std::less<>>& matched_;
  std::string folderPath_;
  // Only names that are both folders in the long listing and matched by some pattern, so its size
  // never exceeds the matched set.
  std::set<std::string> folders_;
};

// A raw reply counts as success when its code is 1xx, 2xx or 3xx.
bool ReplyIsPositive(const char* reply) { return reply[0] >= '1' && reply[0] <= '3'; }

}  // namespace

// The commands dispatch handles itself; help() appends the front end's own list after it. The port
// range shown matches PortFromArgument's cap of 9999.
const char* const kInterpreterHelp =
    "Commands (names with blanks or hyphens go in double quotes: get \"my file.txt\"):\r\n"
    "  open HOST [PORT]     connect and log in (PORT 1 to 9999, otherwise 21)\r\n"
    "  close                close the connection\r\n"
    "  ls [-l], dir, list   list the remote folder (dir and ls -l in full)\r\n"
    "  cd FOLDER            change the remote folder\r\n"
    "  get NAME, put NAME   download, upload one file\r\n"
    "  reget NAME, get -c NAME  resume a download kept from an interrupted get\r\n"
    "  reput NAME           resume an upload: send what the server's copy lacks\r\n"
    "  set keep-times on|off  copies keep the file's modification time (on)\r\n"
    "  mget PATTERN...      download the files of the remote folder that match\r\n"
    "  size NAME, modtime NAME  show a remote file's size, modification time\r\n"
    "  mput PATTERN...      upload the local files that match\r\n"
    "  delete NAME          delete a remote file\r\n"
    "  mkdir NAME, rmdir NAME  make, remove a remote folder\r\n"
    "  rename OLD NEW       rename a remote file\r\n"
    "  type [ascii|binary], bin, ascii  show or set the transfer type\r\n"
    "  account TEXT         send an account\r\n"
    "  lcd [FOLDER], lpwd   change, show the local folder\r\n"
    "  ?                    this help\r\n";

// Reads an optional sign and then leading decimal digits, ignoring whatever follows: "8021x" gives
// 8021, "+21" gives 21. A minus sign, an empty text or a value of 0 gives the fallback, as does
// "12345", which is rejected as soon as the fifth digit takes the value past 9999, so a long run
// of digits can never overflow.
int CommandInterpreter::PortFromArgument(std::string_view text, int fallback) {
  // The value of the leading decimal digits, as the string-to-number
  // conversion of the C library would read them.
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 9999) return fallback;
  }
  // Covers "-21", "0", "" and "abc", where no digit was read and value stayed 0.
  if (negative || value < 1) return fallback;
  return static_cast<int>(value);
}

// Connection state and the session handle live in this section, so every command works on
// whichever section is current at the moment it is called.
TreeSection& CommandInterpreter::section() {
  Tree& tree = App().trees[static_cast<std::size_t>(App().activeTree)];
  return tree.sections[static_cast<std::size_t>(tree.current)];
}

// dispatch checks this flag, so the next server command is refused with the "connect first" box.
void CommandInterpreter::connectionLost() { section().connected = 0; }

// Without a prompts seam no events are pumped, so an abort requested from the window cannot be
// seen during a copy.
void CommandInterpreter::pumpMessages() {
  if (Seams().prompts) Seams().prompts->pumpMessages();
}

// Every box shown by the interpreter has only an OK button; without a prompts seam the message is
// dropped.
void CommandInterpreter::messageBox(std::string_view text, std::string_view caption, Icon icon) {
  if (Seams().prompts) Seams().prompts->messageBox(text, caption, icon, Buttons::Ok);
}

// The width counts the terminating NUL: with width 80 a text of 79 characters fits and one of 80
// is refused with a message naming 79. The text shown in the box is cut to 60 characters plus
// "..."; for a password the caller passes the word "Password" so the secret is never shown.
bool CommandInterpreter::fits(std::string_view text, std::size_t width, std::string_view shown) {
  if (text.size() < width) return true;
  constexpr std::size_t kShownMax = 60;
  std::string message(cli::kArgumentTooLong);
  message += std::to_string(width - 1);
  message += cli::kArgumentTooLongTail;
  if (shown.size() > kShownMax) {
    message += shown.substr(0, kShownMax);
    message += "...";
  } else {
    message += shown;
  }
  messageBox(message, kAppTitle, Icon::Stop);
  return false;
}

// finish reads this flag to decide whether the command's output is shown and the input line
// selected.
void CommandInterpreter::endWithOutput() { endedWithOutput_ = true; }

// With no sink, text waits in commandOutput_ until finish moves it to the output area.
void CommandInterpreter::emit(std::string_view text) {
  if (outputSink_) {
    outputSink_(text);
  } else {
    commandOutput_ += text;
  }
}

void CommandInterpreter::emitLine(std::string_view text, int blanks) { emit(Line(text, blanks)); }

// The echo goes to the area at once, not into commandOutput_, so the typed line shows even when
// the command ends without output.
void CommandInterpreter::echo(std::string_view line) {
  std::string text = "ftp> ";
  if (CarriesSecret(line)) {
    // The typed word only: the area keeps what the input line loses.
    const std::size_t start = line.find_first_not_of(' ');
    // Keeps leading blanks and cuts at the first blank or hyphen after the word: "  pass secret"
    // is echoed as "ftp>   pass ****".
    text += line.substr(0, line.find_first_of(" -", start));
    text += " ****";
  } else {
    text += line;
  }
  text += "\r\n";
  if (outputSink_) {
    outputSink_(text);
  } else {
    outputArea_ = AppendCommandOutput(outputArea_, text);
  }
}

// The front end's note (standard error in the terminal shell) takes precedence; otherwise the note
// becomes a line of command output.
void CommandInterpreter::note(std::string_view text) {
  if (frontEnd_.note) {
    frontEnd_.note(text);
    return;
  }
  emitLine(text, 0);
  endWithOutput();
}

// bytesMoved_ keeps the last count even when no progress sink is set.
void CommandInterpreter::reportProgress(std::uint64_t done) {
  bytesMoved_ = done;
  if (progressSink_) progressSink_(bytesMoved_);
}

// Enter is seen as the same text arriving twice: the first call with a new text only records it,
// clears the selection and the abort request, and returns an empty outcome; a second call with
// unchanged text runs it. Nothing happens while another command holds the busy flag.
CommandOutcome CommandInterpreter::inputChanged(std::string_view text) {
  AppState& app = App();
  if (app.busy) return {};
  ScopedBusy busy;
  if (text != lastInputText_) {
    lastInputText_ = std::string(text);
    inputSelected_ = false;
    app.abortRequested = 0;
    return {};
  }
  return runCommand(text);
}

// "ls" typed while the input held "pwd" takes two calls, the first recording "ls" and the second
// running it; if the input already held "ls", the first call is skipped and one call runs it.
CommandOutcome CommandInterpreter::enterLine(std::string_view line) {
  // Typing a line that differs from the one in the input changes the text
  // first; a line typed over with the same text reaches Enter unchanged.
  if (line != lastInputText_) inputChanged(line);
  return inputChanged(line);
}

// Both flags are set: aborted_ is seen by mget and mput between files, App().abortRequested by the
// copy progress and listings. The engine abort interrupts a call that is waiting on the server.
void CommandInterpreter::abort() {
  aborted_ = true;
  App().abortRequested = 1;
  TreeSection& sec = section();
  if (Seams().engine && sec.connected) Seams().engine->ftp_abort(sec.sessionHandle);
}

// For front ends that parse the line themselves: nothing is echoed, and the busy guard is the same
// as for typed lines.
CommandOutcome CommandInterpreter::runParsed(const ParsedCommand& command, std::string_view line) {
  if (App().busy) return {};
  ScopedBusy busy;
  return dispatch(command, line);
}

// Bypasses dispatch, so it clears the output state itself, and calls open directly, so the port is
// not capped at 9999 as PortFromArgument caps a typed one.
CommandOutcome CommandInterpreter::openHost(const std::string& host, int port) {
  if (App().busy) return {};
  ScopedBusy busy;
  commandOutput_.clear();
  endedWithOutput_ = false;
  return finish(open(host, port));
}

// The echo comes before parsing, so even a refused line appears in the output.
CommandOutcome CommandInterpreter::runCommand(std::string_view line) {
  if (options_.echoInput) echo(line);
  return dispatch(ParseCommandLineQuoted(line), line);
}

// aborted_ is cleared here at the start of each command; an abort during mget stays set until the
// next dispatch.
CommandOutcome CommandInterpreter::dispatch(const ParsedCommand& cmd, std::string_view line) {
  commandOutput_.clear();
  endedWithOutput_ = false;
  aborted_ = false;

  // Checked before anything else, so no text with NUL, CR or LF ever reaches the engine.
  if (!Sendable(line) || !Sendable(cmd.first) || !Sendable(cmd.second)) {
    messageBox(cli::kControlCharacter, kAppTitle, Icon::Stop);
    return finish(false);
  }

  const std::string& w = cmd.word;
  bool ok = false;
  // The commands before the connected check work without a session; open, ?, lpwd, lcd and set are
  // the only ones.
  if (w == "OPEN") {
    if (cmd.first.empty()) {
      messageBox(texts::kGiveHostName, kAppTitle, Icon::Stop);
    } else {
      ok = openTyped(cmd.first, cmd.second);
    }
  } else if (w == "?") {
    ok = help();
  } else if (w == "LPWD") {
    ok = localFolder();
  } else if (w == "LCD") {
    ok = changeLocalFolder(WholeArgument(line));
  } else if (w == "SET") {
    ok = setOption(cmd.first, cmd.second);
  } else if (!section().connected) {
    messageBox(texts::kConnectFirst, kAppTitle, Icon::Stop);
  } else if (IsListWord(w)) {
    ok = list(w, cmd.first, cmd.second);
  } else if (IsCloseWord(w)) {
    ok = close();
  } else if (w == "GET" && cmd.first == "-c") {
    ok = transferFile(true, cmd.second, true);
  } else if (w == "GET" || w == "PUT") {
    ok = transferFile(w == "GET", cmd.first);
  } else if (w == "REGET" || w == "REPUT") {
    ok = transferFile(w == "REGET", cmd.first, true);
  } else if (w == "MGET" || w == "MPUT") {
    // Patterns are read from the raw text after the first blank rather than from cmd.first and
    // cmd.second, so more than two patterns are kept.
    std::size_t sep = line.find(' ');
    std::vector<std::string> patterns =
        SplitWords(sep == std::string_view::npos ? std::string_view() : line.substr(sep));
    if (patterns.empty()) {
      emitLine(cli::kGiveFileName, 4);
      endWithOutput();
    } else {
      ok = w == "MGET" ? mget(patterns) : mput(patterns);
    }
  } else if (w == "SIZE" || w == "MODTIME") {
    // The name is read from the line by WholeArgument rather than taken from cmd.first.
    ok = sizeOrTime(w == "MODTIME", WholeArgument(line));
  } else if (w == "DELETE") {
    ok = onServer("DELE", WholeArgument(line));
  } else if (w == "MKDIR") {
    ok = onServer("MKD", WholeArgument(line));
  } else if (w == "RMDIR") {
    ok = onServer("RMD", WholeArgument(line));
  } else if (IsTypeWord(w)) {
    ok = type(w, cmd.first);
  } else if (IsRenameWord(w)) {
    ok = rename(cmd.first, cmd.second);
  } else if (IsAccountWord(w)) {
    ok = account(line);
  } else if (w == "CD") {
    // cd sends CWD through quote, so its reply text is shown and a reply code of 4xx or 5xx makes
    // it fail.
    ok = quote("CWD " + cmd.first);
  } else {
    // Any unknown word sends the whole typed line as a raw command.
    ok = quote(std::string(line));
  }
  return finish(ok);
}

// When no step called endWithOutput, the outcome reports nothing shown and buffered text stays
// unappended. With output, the input is selected so that typing replaces it, and a pending abort
// request is cleared.
CommandOutcome CommandInterpreter::finish(bool ok) {
  CommandOutcome outcome;
  outcome.ran = true;
  outcome.succeeded = ok;
  if (endedWithOutput_) {
    outcome.outputShown = true;
    if (!outputSink_) outputArea_ = AppendCommandOutput(outputArea_, commandOutput_);
    inputSelected_ = true;
    App().abortRequested = 0;
  }
  return outcome;
}

// A host that is no URL uses the typed port or the default FTP port. A URL with an empty host or a
// negative port is refused; a URL port of 0 means none was given, so the typed port is used,
// falling back to the standard port of the URL's protection mode.
bool CommandInterpreter::openTyped(const std::string& host, const std::string& port) {
  const std::optional<HostUrl> url = SplitHostUrl(host);
  if (!url) return open(host, port.empty() ? kDefaultFtpPort : PortFromArgument(port));
  if (url->host.empty() || url->port < 0) {
    messageBox(std::string(cli::kNotHostUrl) + host, kAppTitle, Icon::Stop);
    return false;
  }
  int number = url->port;
  if (number == 0) number = PortFromArgument(port, StandardPort(url->mode));
  return open(url->host, number, url->mode);
}

// The display name is set before connecting, so later messages name the host even when the
// connection fails.
bool CommandInterpreter::open(const std::string& host, int port, TlsMode mode) {
  connectFailed_ = false;
  if (!fits(host, kCliHostWidth, host)) return false;
  TreeSection& sec = section();
  sec.displayName = host;

  FtpEngine& engine = *Seams().engine;
  // A session lost earlier is still held by the engine until it is closed.
  CloseSectionSession(sec);
  // Plain is left to the engine, which a program may have set to protect
  // every session it opens.
  FtpHandle h = mode == TlsMode::kPlain ? engine.ftp_open(0, host.c_str(), port)
                                        : engine.ftp_open_tls(0, host.c_str(), port, mode);
  // sessionHandle is zeroed on failure so that no later call uses the handle closed just above.
  connectFailed_ = !IsValidHandle(h);
  if (connectFailed_) {
    sec.sessionHandle = 0;
    messageBox(std::string(texts::kUnableToConnect) + host, kAppTitle, Icon::Stop);
    return false;
  }
  sec.sessionHandle = h;
  // The title carries the host and the current transfer type, e.g. "[host - ascii name]" between
  // the app title and the closing bracket.
  std::string title(kAppTitle);
  title += " [" + host + " - ";
  title += App().transferType == kTypeBinary ? cli::kBinaryName : cli::kAsciiName;
  title += "]";
  Seams().cliDialogs->setWindowTitle(title);
  // Told before the user name goes out in the clear.
  if (const char* notice = DowngradeNotice(engine.ftp_protection(h), false); *notice)
    messageBox(notice, kAppTitle, Icon::Exclamation);
  return login(h);
}

// Loops on the login dialog until a login succeeds, the user cancels, the connection is lost or
// the engine gives a reason of its own; again tells the dialog that an earlier attempt was
// refused. Each exit but success closes the session.
bool CommandInterpreter::login(FtpHandle h) {
  FtpEngine& engine = *Seams().engine;
  TreeSection& sec = section();
  auto cancel = [&] {
    emitLine("", 3);
    endWithOutput();
    CloseSectionSession(sec);
    return false;
  };
  LoginFields fields;
  bool again = false;
  for (;; again = true) {
    if (!Seams().loginDialog->loginDialog(fields, again)) return cancel();
    // A field that is too long shows its box and asks again without sending anything.
    if (!fits(fields.user, kCliNameWidth, fields.user) ||
        !fits(fields.password, kCliPasswordWidth, "Password") ||
        !fits(fields.account, kCliNameWidth, fields.account)) {
      continue;
    }
    // An empty user becomes "anonymous"; the stored anonymous password is used only when both user
    // and password were left empty.
    std::string user = fields.user.empty() ? "anonymous" : fields.user;
    std::string password =
        fields.user.empty() && fields.password.empty() ? anonymousPassword_ : fields.password;
    int result = engine.ftp_login(h, user.c_str(), password.c_str());
    // 332 is the FTP reply that asks for an account before the login completes.
    if (result == 332) {
      if (fields.account.empty()) {
        CliPrompts* dialogs = Seams().cliDialogs;
        // Without the dialogs seam the account is sent empty rather than asked for.
        if (dialogs && !dialogs->accountNeeded(fields.account)) return cancel();
        if (!fits(fields.account, kCliNameWidth, fields.account)) continue;
      }
      // The server asks for an account: its answer to the account decides.
      result = engine.ftp_account(h, fields.account.c_str());
    } else if (!fields.account.empty() && !IsConnectionLost(result)) {
      // An account given is sent after a refused login too. One the server
      // did not ask for does not undo the login, but a lost connection does.
      int accountResult = engine.ftp_account(h, fields.account.c_str());
      if (IsConnectionLost(accountResult)) result = accountResult;
    }
    // Only 0 counts as a completed login; the connected flag is set just here.
    if (result == 0) {
      emitLine(cli::kLoginSuccessful, 3);
      endWithOutput();
      sec.connected = 1;
      // Told before the first listing or file goes out in the clear.
      if (const char* notice = DowngradeNotice(engine.ftp_protection(h), true); *notice)
        messageBox(notice, kAppTitle, Icon::Exclamation);
      return true;
    }
    if (IsConnectionLost(result)) {
      messageBox(texts::kConnectionClosed, kAppTitle, Icon::Stop);
      CloseSectionSession(sec);
      return false;
    }
    // A refusal with a reason of its own (protection refused) is no wrong
    // password: asking for another would not help.
    if (const std::string why = engine.ftp_failure_reason(); !why.empty()) {
      messageBox(why, kAppTitle, Icon::Stop);
      CloseSectionSession(sec);
      return false;
    }
    // A plain refusal: the box is shown and the loop asks for the login again.
    messageBox(texts::kUnableToLogin, kAppTitle, Icon::Stop);
  }
}

// Each listing line is written followed by " \r\n"; returning 1 always lets the listing go on.
int CommandInterpreter::ListingLine(void* context, char* line, int length) {
  auto* self = static_cast<CommandInterpreter*>(context);
  std::string_view text(line, length > 0 ? static_cast<std::size_t>(length) : 0);
  self->emit(text);
  self->emit(" \r\n");
  return 1;
}

// Long format is chosen only for dir and for the options -l, -L, -al and -AL; any other option,
// such as -la, gives a short listing.
bool CommandInterpreter::list(const std::string& word, const std::string& option,
                              const std::string& folder) {
  if (!fits(folder, kCliFolderWidth, folder)) return false;
  bool longListing =
      word == "DIR" || option == "-l" || option == "-L" || option == "-al" || option == "-AL";
  TreeSection& sec = section();
  App().abortRequested = 0;
  commandOutput_.clear();
  // A null folder lists the current remote folder; the flag is 0 for a long listing and 1 for a
  // short one.
  int result =
      Seams().engine->ftp_list(sec.sessionHandle, folder.empty() ? nullptr : folder.c_str(),
                               longListing ? 0 : 1, &ListingLine, this);
  // The closing blank line is written whether the listing succeeded or not, so partial output is
  // still shown.
  emit("\r\n");
  endWithOutput();
  if (result == 0) return true;
  std::string name = sec.displayName.str();
  if (IsConnectionLost(result)) {
    sec.connected = 0;
    messageBox(" " + std::string(texts::kConnectionClosed) + ": " + name, name, Icon::Information);
  } else if (const std::string why = Seams().engine->ftp_failure_reason(); !why.empty()) {
    messageBox(" " + std::string(cli::kPleaseRetry) + ": " + name + ": " + why, name,
               Icon::Information);
  } else {
    messageBox(" " + std::string(cli::kPleaseRetry) + ": " + name, name, Icon::Information);
  }
  return false;
}

// Always succeeds; CloseSectionSession handles the session whatever state it is in.
bool CommandInterpreter::close() {
  CloseSectionSession(section());
  emitLine(cli::kConnectionClosedBye, 7);
  endWithOutput();
  return true;
}

namespace {

// A GET's or PUT's progress goes to the front end's sink; Abort, seen
// between blocks while the window's events are let through, stops it.
class InterpreterProgress final : public CopyProgress {
 public:
  // moved reports the count and then pumps the window's events, so an Abort click can set
  // abortRequested before the next block; the total passed to moved is not used.
  explicit InterpreterProgress(std::function<void(std::uint64_t)> report,
                               std::function<void()> pump)
      : report_(std::move(report)), pump_(std::move(pump)) {}
  void moved(std::uint64_t done, std::uint64_t) override {
    report_(done);
    pump_();
  }
  bool stopNow() override {
    pump_();
    return App().abortRequested != 0;
  }

 private:
  std::function<void(std::uint64_t)> report_;
  std::function<void()> pump_;
};

}  // namespace

// Checks the name, chooses a local name in the current folder, confirms replacing an existing
// file, then downloads through a partial file and writes one outcome line. Only a name already
// usable locally is kept as is; any other goes through the name conversion dialog, and a cancel or
// empty answer ends the command without output.
bool CommandInterpreter::get(const std::string& remoteName, bool resume) {
  if (remoteName.empty()) {
    emitLine(cli::kGiveFileName, 4);
    endWithOutput();
    return false;
  }
  if (IsTooLongForLocalName(remoteName)) {
    messageBox(FileNameTooLongText(remoteName), kAppTitle, Icon::Stop);
    return false;
  }
  if (!fits(remoteName, kCliNameWidth, remoteName)) return false;
  std::string localName;
  if (IsValidLocalName(remoteName) && !HoldsControlOrBidiCharacter(remoteName)) {
    // The name keeps its case: on a case-sensitive file system an
    // upper-cased copy would be a second, different file.
    localName = remoteName;
  } else {
    std::string to;
    if (!Seams().cliDialogs->nameConversion(remoteName, to) || to.empty()) return false;
    localName = to;
  }
  // The local file is always made in the current folder, whatever name the
  // server's file has or the user typed.
  if (!IsSafeLocalFileName(localName) || HoldsControlOrBidiCharacter(localName)) {
    messageBox(std::string(cli::kNotLocalName) + localName, kAppTitle, Icon::Stop);
    return false;
  }
  if (!fits(localName, kCliNameWidth, localName)) return false;

  // The data goes to a partial file beside the target and replaces it only
  // once the whole file is in, so a failed transfer leaves an older file
  // intact.
  auto refuse = [&] {
    messageBox(std::string(texts::kUnableToCreate) + ": " + localName, kAppTitle, Icon::Stop);
    return false;
  };
  struct stat st {};
  // An existing target must be a writable regular file; a folder or read-only file is refused
  // before the user is asked to replace it.
  if (::stat(localName.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || ::access(localName.c_str(), W_OK) != 0) return refuse();
    if (!Seams().cliDialogs->replaceLocalFile(localName)) {
      emitLine(std::string(cli::kLocalFileKept) + localName, 0);
      endWithOutput();
      return false;
    }
  }

  TreeSection& sec = section();
  FtpEngine& engine = *Seams().engine;
  App().abortRequested = 0;
  const auto started = std::chrono::steady_clock::now();
  const CopyOptions options{App().transferType, keepTimes_};
  DownloadRequest request;
  request.remoteName = remoteName;
  request.target = localName;
  // The remote facts (size, time) are asked before the copy so that reget can tell whether the
  // partial copy belongs to this version of the file.
  request.facts = AskRemoteFacts(engine, sec.sessionHandle, remoteName, options.type);
  if (resume) {
    request.resume = ResumableBytes(localName, request.facts).has_value();
    if (!request.resume)
      note("reget: nothing to resume of " + localName +
           " (no partial copy of this version of "
           "the file): fetched whole");
  }
  // The partial file's growth is watched only when the size is known and the type is binary, where
  // byte counts match.
  WatchPartialFile(PartialPath(localName), PartialInfoPath(localName),
                   request.facts.size.has_value() && options.type == kTypeBinary);
  bytesMoved_ = 0;
  InterpreterProgress progress([this](std::uint64_t done) { reportProgress(done); },
                               [this] { pumpMessages(); });
  const CopyResult copied = DownloadFile(engine, sec.sessionHandle, request, options, progress);
  ForgetPartialFile();
  if (!copied.startedOver.empty()) note(copied.startedOver);
  if (copied.end == CopyEnd::kLocalFailed) {
    std::fprintf(stderr, "trelvo: %s: %s\n", localName.c_str(), std::strerror(copied.localError));
    // Any local failure is written to standard error; only a failure to create the file ends here
    // with a box, the others fall through to the outcome lines.
    if (copied.localStep == LocalStep::kCreate) return refuse();
  }

  std::string name = sec.displayName.str();
  const bool ok = copied.ok();
  if (ok && options_.detailedGet) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    emitLine(std::string(cli::kGetSuccessful) + ": " + localName + " (" +
                 TransferSummary(copied.moved, took.count()) + ")",
             0);
  } else if (ok) {
    emitLine(cli::kGetSuccessful, 6);
  } else if (copied.end == CopyEnd::kConnectionLost) {
    sec.connected = 0;
    emitLine(texts::kConnectionClosed, 6);
    if (options_.boxesBesideOutput) {
      messageBox(std::string(texts::kConnectionClosed) + ": ", name, Icon::Stop);
    }
  } else if (copied.end == CopyEnd::kStopped || App().abortRequested) {
    emitLine(cli::kCommandAborted, 6);
  } else {
    if (options_.boxesBesideOutput) messageBox(cli::kUnableToGet, name, Icon::Stop);
    emitLine(cli::kUnableToGet, 3);
    // Data that came short or cannot be shown whole: the user learns why.
    if (const std::string why = engine.ftp_failure_reason();
        copied.engineResult != 0 && !why.empty())
      emitLine(why, 3);
  }
  if (copied.partialKept)
    note("The partial file " + PartialPath(localName) + " is kept: reget " + localName +
         " resumes it");
  endWithOutput();
  return ok;
}

// The local file must exist, be regular and readable, or nothing is sent; the remote file gets the
// same name.
bool CommandInterpreter::put(const std::string& name, bool resume) {
  if (name.empty()) {
    emitLine(cli::kGiveFileName, 4);
    endWithOutput();
    return false;
  }
  if (!fits(name, kCliNameWidth, name)) return false;
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(name.c_str(), R_OK) != 0) {
    messageBox(std::string(texts::kUnableToOpen) + name, kAppTitle, Icon::Exclamation);
    return false;
  }

  TreeSection& sec = section();
  FtpEngine& engine = *Seams().engine;
  App().abortRequested = 0;
  // Local name, remote name and the offset to resume from, which stays 0 for a plain put.
  UploadRequest request{name, name, 0};
  if (resume) {
    // The size in the type the rest goes in.
    engine.ftp_set_type(sec.sessionHandle, App().transferType);
    std::uint64_t remoteSize = 0;
    const bool known = engine.ftp_size(sec.sessionHandle, name.c_str(), remoteSize) == 0;
    // Resuming needs a known server size no larger than the local file: with 4096 bytes on the
    // server and 10000 locally, sending starts at byte 4096.
    if (known && remoteSize <= static_cast<std::uint64_t>(st.st_size)) {
      request.resumeFrom = remoteSize;
    } else {
      note("reput: the server holds no shorter copy of " + name + ": sent whole");
    }
  }
  bytesMoved_ = 0;
  InterpreterProgress progress([this](std::uint64_t done) { reportProgress(done); },
                               [this] { pumpMessages(); });
  const CopyResult copied = UploadFile(engine, sec.sessionHandle, request,
                                       CopyOptions{App().transferType, keepTimes_}, progress);
  if (!copied.startedOver.empty()) note(copied.startedOver);
  if (copied.end == CopyEnd::kLocalFailed && copied.localStep == LocalStep::kCreate) {
    messageBox(std::string(texts::kUnableToOpen) + name, kAppTitle, Icon::Exclamation);
    return false;
  }
  const bool localFailed = copied.end == CopyEnd::kLocalFailed;
  if (localFailed)
    std::fprintf(stderr, "trelvo: reading %s: %s\n", name.c_str(),
                 std::strerror(copied.localError));
  int result = copied.engineResult;
  // An engine success with a copy that did not finish still counts as failure, as -1.
  if (result == 0 && !copied.ok()) result = -1;
  lastUploadResult_ = result;

  if (result == 0) {
    emitLine(cli::kPutSuccessful, 5);
  } else if (App().abortRequested) {
    emitLine(cli::kCommandAborted, 6);
  } else {
    emitLine(texts::kUnableToTransfer, 5);
  }
  // After an abort or a local read failure on a live connection the remote file of that name is
  // deleted; a lost connection only clears the connected flag.
  if (IsConnectionLost(result)) {
    sec.connected = 0;
  } else if (result != 0 && (App().abortRequested || localFailed)) {
    engine.ftp_delete(sec.sessionHandle, name.c_str());
  }
  endWithOutput();
  return result == 0;
}

// The front end's start and end hooks are always called as a pair, and only when there is a name.
bool CommandInterpreter::transferFile(bool download, const std::string& name, bool resume) {
  // A missing name is only refused: nothing is moved.
  const bool watched = !name.empty();
  if (watched && frontEnd_.transferStarts) frontEnd_.transferStarts(download, name);
  bool ok = download ? get(name, resume) : put(name, resume);
  if (watched && frontEnd_.transferEnds) frontEnd_.transferEnds(download, ok);
  return ok;
}

// Lists short names first, bounded by MatchingNames' limits; a long listing then tells folders
// apart so only files are fetched. Each name is fetched once even when several patterns match it,
// in the order of the patterns.
bool CommandInterpreter::mget(const std::vector<std::string>& patterns) {
  TreeSection& sec = section();
  MatchingNames names(patterns);
  MgetListing listing{names, sec.sessionHandle};
  int result = Seams().engine->ftp_list(sec.sessionHandle, nullptr, 1, &TakeMgetName, &listing);
  // When the limits were reached the whole command fails and nothing is fetched, even if the
  // listing also lost the connection.
  if (names.full()) {
    if (IsConnectionLost(result)) sec.connected = 0;
    // Fetching part of what was asked for would pass for all of it.
    note("mget: the remote folder lists more than " + std::to_string(names.limits().names) +
         " matching names (or " + std::to_string(names.limits().bytes >> 20) +
         " MiB of them): the listing was stopped and nothing was fetched; use narrower patterns");
    return false;
  }
  if (result != 0) {
    const std::string reply = frontEnd_.lastReply ? frontEnd_.lastReply() : std::string();
    note("mget: the remote folder could not be listed" + (reply.empty() ? "" : ": " + reply));
    if (IsConnectionLost(result)) sec.connected = 0;
    return false;
  }
  // The short listing cannot tell folders from files: a long one, read by
  // the host type's parser, names the folders to pass over. Where it fails
  // or its lines do not read, every name is tried, as GET would be.
  std::set<std::string, std::less<>> matched;
  for (std::size_t p = 0; p < patterns.size(); ++p)
    matched.insert(names.names(p).begin(), names.names(p).end());
  MatchedFolders folders(matched, sec.currentFolder.view());
  ListingRun run(sec.hostType, folders);
  run.abortFlag = &App().abortRequested;
  // The long listing's result replaces the short one's; a failure other than a lost connection is
  // passed over and every matched name is tried.
  if (!matched.empty())
    result = Seams().engine->ftp_list(sec.sessionHandle, nullptr, 0, &ListLine, &run);
  if (aborted_ || App().abortRequested) {
    emitLine(cli::kCommandAborted, 6);
    endWithOutput();
    return false;
  }
  if (IsConnectionLost(result)) {
    sec.connected = 0;
    const std::string reply = frontEnd_.lastReply ? frontEnd_.lastReply() : std::string();
    note("mget: the remote folder could not be listed" + (reply.empty() ? "" : ": " + reply));
    return false;
  }
  bool ok = true;
  std::set<std::string> done;
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    // A pattern that matched folders only matched no file.
    bool fileMatched = names.names(p).empty() && names.matched(p);
    for (const std::string& name : names.names(p)) {
      if (folders.contains(name)) continue;
      fileMatched = true;
      if (!done.insert(name).second) continue;
      // A failed file makes the command fail but the loop goes on with the next name; only an
      // abort or a lost connection stops it.
      ok = transferFile(true, name) && ok;
      if (aborted_ || App().abortRequested || !sec.connected) return false;
    }
    if (!fileMatched) {
      note("mget: no remote file matches " + patterns[p]);
      ok = false;
    }
  }
  return ok;
}

// Each pattern is expanded by glob in the local current folder; only regular files are sent, each
// once even when several patterns match it.
bool CommandInterpreter::mput(const std::vector<std::string>& patterns) {
  bool ok = true;
  std::set<std::string> done;
  for (const std::string& pattern : patterns) {
    glob_t found{};
    int rc = ::glob(pattern.c_str(), 0, nullptr, &found);
    bool matched = false;
    if (rc == 0) {
      for (std::size_t i = 0; i < found.gl_pathc; ++i) {
        std::string name = found.gl_pathv[i];
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        matched = true;
        if (!done.insert(name).second) continue;
        ok = transferFile(false, name) && ok;
        // The glob result is freed before the early return as well as after each pattern.
        if (aborted_ || App().abortRequested || !section().connected) {
          ::globfree(&found);
          return false;
        }
      }
    } else if (rc != GLOB_NOMATCH) {
      note("mput: " + pattern + ": the local folder could not be read");
    }
    ::globfree(&found);
    if (!matched) {
      note("mput: no local file matches " + pattern);
      ok = false;
    }
  }
  return ok;
}

// Builds "VERB NAME" and sends it through quote, which shows the server's reply.
bool CommandInterpreter::onServer(std::string_view verb, const std::string& name) {
  if (name.empty()) {
    emitLine(cli::kGiveFileName, 4);
    endWithOutput();
    return false;
  }
  std::string command(verb);
  command += " " + name;
  return quote(command);
}

// Sends SIZE or MDTM and reads the reply: a value is printed as "name: N bytes" or as local time;
// a missing command, a refusal or an unreadable reply becomes a note that quotes the reply.
bool CommandInterpreter::sizeOrTime(bool time, const std::string& name) {
  if (name.empty()) {
    emitLine(cli::kGiveFileName, 4);
    endWithOutput();
    return false;
  }
  const std::string word = time ? "modtime" : "size";
  const std::string verb = time ? "MDTM" : "SIZE";
  const std::string command = verb + " " + name;
  // The whole command, verb included, must fit the command width.
  if (!fits(command, kCliCommandWidth, command)) return false;
  TreeSection& sec = section();
  FtpEngine& engine = *Seams().engine;
  auto lost = [&] {
    messageBox(texts::kConnectionClosed, kAppTitle, Icon::Stop);
    sec.connected = 0;
    return false;
  };
  // The size as GET would count it: in the transfer type, which the server
  // may not have been told yet (some refuse SIZE in ASCII).
  if (!time && IsConnectionLost(engine.ftp_set_type(sec.sessionHandle, App().transferType)))
    return lost();
  std::vector<char> buffer(kCliCommandWidth, '\0');
  const int result = engine.ftp_quote(sec.sessionHandle, command.c_str(), buffer.data(),
                                      static_cast<int>(buffer.size()));
  if (IsConnectionLost(result)) return lost();
  // Forces termination in case the engine filled the whole buffer.
  buffer.back() = '\0';
  const std::string reply = buffer.data();
  const SizeTimeReply read = time ? ReadModifyTimeReply(reply) : ReadSizeReply(reply);
  switch (read.kind) {
    case SizeTimeReply::Kind::kValue:
      emitLine(
          name + ": " + (time ? LocalTimeText(read.time) : std::to_string(read.size) + " bytes"),
          0);
      endWithOutput();
      return true;
    case SizeTimeReply::Kind::kNotOffered:
      note(word + ": the server does not offer " + verb + ": " + reply);
      break;
    case SizeTimeReply::Kind::kRefused:
      note(word + ": the server refused " + verb + " for " + name + ": " + reply);
      break;
    case SizeTimeReply::Kind::kUnreadable:
      note(word + ": the server's answer to " + verb + " cannot be read: " + reply);
      break;
  }
  return false;
}

bool CommandInterpreter::help() {
  emit(kInterpreterHelp);
  emit(frontEnd_.moreHelp);
  emit("Any other line goes to the server as typed (help, pwd, syst, site ...).\r\n");
  endWithOutput();
  return true;
}

// The option name must be exactly "keep-times"; the value is lower-cased first, so "OFF" is
// accepted and "yes" shows the usage line.
bool CommandInterpreter::setOption(const std::string& name, const std::string& value) {
  std::string lowered = value;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name != "keep-times" || (lowered != "on" && lowered != "off")) {
    emitLine(cli::kSetUsage, 0);
    endWithOutput();
    return false;
  }
  keepTimes_ = lowered == "on";
  // The front end hears of the change before the confirmation line is written.
  if (frontEnd_.keepTimesChanged) frontEnd_.keepTimesChanged(keepTimes_);
  emitLine(keepTimes_ ? cli::kKeepTimesOn : cli::kKeepTimesOff, 0);
  endWithOutput();
  return true;
}

bool CommandInterpreter::localFolder() {
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) {
    note(std::string("lpwd: ") + std::strerror(errno));
    return false;
  }
  emitLine(std::string("Local directory: ") + cwd, 0);
  endWithOutput();
  return true;
}

// An empty folder goes to HOME, or to "/" when HOME is unset.
bool CommandInterpreter::changeLocalFolder(std::string folder) {
  if (folder.empty()) {
    const char* home = std::getenv("HOME");
    folder = home ? home : "/";
  }
  if (::chdir(folder.c_str()) != 0) {
    note("lcd: " + folder + ": " + std::strerror(errno));
    return false;
  }
  char cwd[PATH_MAX];
  // Prints the folder as the system reports it, or the typed one when getcwd fails.
  emitLine(
      std::string("Local directory now: ") + (::getcwd(cwd, sizeof cwd) ? cwd : folder.c_str()), 0);
  endWithOutput();
  return true;
}

// bin sets binary and ascii or asci set ASCII; type with no argument shows the current type, and
// its argument is upper-cased so "type binary" works while "type i" is refused.
bool CommandInterpreter::type(const std::string& word, const std::string& argument) {
  if (word == "BIN") return setType(kTypeBinary);
  if (word != "TYPE") return setType(kTypeAscii);
  std::string arg = ToUpperAscii(argument);
  if (arg.empty()) {
    emitLine(App().transferType == kTypeBinary ? cli::kTypeIsBinary : cli::kTypeIsAscii, 5);
    endWithOutput();
    return true;
  }
  if (arg == "ASCII") return setType(kTypeAscii);
  if (arg == "BINARY") return setType(kTypeBinary);
  emitLine(cli::kTypeMustBe, 5);
  endWithOutput();
  return false;
}

bool CommandInterpreter::setType(int requested) {
  TreeSection& sec = section();
  int result = Seams().engine->ftp_set_type(sec.sessionHandle, requested);
  // Called before the result is checked, so the failure line is shown as well as the success line.
  endWithOutput();
  if (result != 0) {
    if (IsConnectionLost(result)) sec.connected = 0;
    emitLine(cli::kUnableToChangeType, 5);
    return false;
  }
  // The main frame's ASCII / Binary command: type and title change only
  // when the type is not already in force.
  if (App().transferType != requested) {
    App().transferType = requested;
    std::string title(kAppTitle);
    title += " - [";
    title += requested == kTypeBinary ? cli::kBinaryName : cli::kAsciiName;
    title += "]";
    Seams().cliDialogs->setWindowTitle(title);
  }
  emitLine(requested == kTypeBinary ? cli::kTypeIsBinary : cli::kTypeIsAscii, 5);
  return true;
}

// A failure line carries the engine's result number after the text.
bool CommandInterpreter::rename(const std::string& oldName, const std::string& newName) {
  if (!fits(oldName, kCliNameWidth, oldName) || !fits(newName, kCliNameWidth, newName)) {
    return false;
  }
  TreeSection& sec = section();
  int result = Seams().engine->ftp_rename(sec.sessionHandle, oldName.c_str(), newName.c_str());
  if (result == 0) {
    emitLine(cli::kRenameSuccessful, 5);
  } else {
    if (IsConnectionLost(result)) sec.connected = 0;
    emitLine(std::string(cli::kUnableToRename) + std::to_string(result), 5);
  }
  endWithOutput();
  return result == 0;
}

// The account text comes from the whole line; AccountArgument gives nothing when no text follows
// the word.
bool CommandInterpreter::account(std::string_view line) {
  std::optional<std::string> text = AccountArgument(line);
  if (!text) {
    emitLine(cli::kGiveAccount, 5);
    endWithOutput();
    return false;
  }
  if (!fits(*text, kCliNameWidth, *text)) return false;
  TreeSection& sec = section();
  int result = Seams().engine->ftp_account(sec.sessionHandle, text->c_str());
  if (IsConnectionLost(result)) sec.connected = 0;
  // Only a blank is written, so the account itself never appears in the output.
  emit(" ");
  endWithOutput();
  return result == 0;
}

// The reply is cut to the command width; success needs both an engine result of 0 and a reply code
// of 1xx, 2xx or 3xx.
bool CommandInterpreter::quote(const std::string& command) {
  if (!fits(command, kCliCommandWidth, command)) return false;
  TreeSection& sec = section();
  std::vector<char> reply(kCliCommandWidth, '\0');
  int result = Seams().engine->ftp_quote(sec.sessionHandle, command.c_str(), reply.data(),
                                         static_cast<int>(reply.size()));
  if (IsConnectionLost(result)) {
    messageBox(texts::kConnectionClosed, kAppTitle, Icon::Stop);
    sec.connected = 0;
    return false;
  }
  reply.back() = '\0';
  emit(std::string(reply.data()) + "\r\n");
  endWithOutput();
  return result == 0 && ReplyIsPositive(reply.data());
}

}  // namespace trelvo
