// The "ftp>" command interpreter: runs typed FTP commands on one section, the
// current section of the active tree, by calling the engine directly.
//
// Both front ends, the command-line window and trelvo-cli, run their lines
// here, so they split arguments (double quotes) and know the commands alike:
// those of the window's first design, the local ones (?, lcd, lpwd) and
// delete, mkdir, rmdir, mget and mput. The front end feeds the input line's
// change notifications in and shows outputArea(). It reaches the engine,
// message boxes, the window pump and its dialogs through the program's seams
// (app/seams.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/program_state.h"
#include "cmdline/cli_prompts.h"
#include "cmdline/command_parser.h"

namespace trelvo {

// Widths of the buffers that carry arguments to the engine, terminator
// included: a text must be at least one byte shorter.
constexpr std::size_t kCliNameWidth = 128;  // file names, rename names, user, account
constexpr std::size_t kCliPasswordWidth = 40;
constexpr std::size_t kCliHostWidth = 40;
constexpr std::size_t kCliCommandWidth = 4096;  // raw command and its reply
constexpr std::size_t kCliFolderWidth = 512;    // LIST folder

constexpr int kDefaultFtpPort = 21;

struct CommandOutcome {
  bool ran = false;          // a command was run (Enter), not just a keystroke
  bool succeeded = false;    // it did what was asked
  bool outputShown = false;  // it ended through the output path
};

// How a front end differs from the command-line window.
struct InterpreterOptions {
  // GET's failures are told twice in the window, in a box and in the output.
  // On a terminal both become lines, so the output line is enough there.
  bool boxesBesideOutput = true;
  // The line Enter runs is shown first in the output, as "ftp> LINE" (a
  // terminal shows the typed line itself).
  bool echoInput = false;
  // "Get Successful" goes on with the local file's name, its bytes, the
  // time and the rate (trelvo-cli); the window shows the text alone.
  bool detailedGet = false;
};

// Takes a command's output as it is made (line ends are CR LF).
using OutputSink = std::function<void(std::string_view text)>;
// Takes the count of bytes the running GET or PUT has moved so far.
using ProgressSink = std::function<void(std::uint64_t bytes)>;

// What a front end adds around the shared commands; every part may be empty.
struct FrontEnd {
  // Lines `?` lists after the shared commands (the front end's own ones),
  // each ending in CR LF.
  std::string moreHelp;
  // A line of explanation that is no command output (why lcd failed, a
  // pattern that matched nothing): trelvo-cli writes it to standard error.
  // Without it the line goes into the output.
  std::function<void(std::string_view line)> note;
  // The server's last reply line, to say why mget could not list.
  std::function<std::string()> lastReply;
  // Before and after each file that GET, PUT, MGET and MPUT move.
  std::function<void(bool download, const std::string& name)> transferStarts;
  std::function<void(bool download, bool succeeded)> transferEnds;
  // `set keep-times` changed the setting (the window keeps it).
  std::function<void(bool on)> keepTimesChanged;
};

// The shared commands `?` lists, one a line.
extern const char* const kInterpreterHelp;

class CommandInterpreter {
 public:
  void setOptions(const InterpreterOptions& options) { options_ = options; }
  void setFrontEnd(FrontEnd frontEnd) { frontEnd_ = std::move(frontEnd); }
  // With a sink, output goes there as it is made, and neither
  // commandOutput() nor the output area keep it: a listing of any size is
  // passed on line by line.
  void setOutputSink(OutputSink sink) { outputSink_ = std::move(sink); }
  void setProgressSink(ProgressSink sink) { progressSink_ = std::move(sink); }
  // Copies keep the file's modification time (set keep-times on|off).
  void setKeepTimes(bool on) { keepTimes_ = on; }
  bool keepTimes() const { return keepTimes_; }

  // The input line's change notification with the line's text. A text that
  // differs from the last one is a keystroke and is only remembered; the same
  // text again is the Enter key and runs the line as a command.
  CommandOutcome inputChanged(std::string_view text);
  // Typing `line` into the input and pressing Enter once.
  CommandOutcome enterLine(std::string_view line);

  // Runs a command already split, as Enter would run `line` (which raw
  // commands and ACCOUNT use as it stands). Nothing runs while busy.
  CommandOutcome runParsed(const ParsedCommand& command, std::string_view line);
  // OPEN with a port already chosen (1 to 65535).
  CommandOutcome openHost(const std::string& host, int port);

  // The Abort command: stops the running listing or transfer, and the rest
  // of an mget or mput.
  void abort();

  const std::string& outputArea() const { return outputArea_; }
  // The text the last command produced.
  const std::string& commandOutput() const { return commandOutput_; }
  const std::string& lastInputText() const { return lastInputText_; }
  // Set after the output path: typing replaces the whole input line.
  bool inputSelected() const { return inputSelected_; }
  // The result of the last PUT's store.
  int lastUploadResult() const { return lastUploadResult_; }
  // The last OPEN failed to reach the host (not in the login).
  bool connectFailed() const { return connectFailed_; }

  // Sent as the password when both user name and password are left empty.
  void setAnonymousPassword(std::string password) { anonymousPassword_ = std::move(password); }

  // The port of OPEN's second argument: its decimal value when it lies in
  // 1..9999, else `fallback` (21, or the standard port of a host URL's
  // scheme).
  static int PortFromArgument(std::string_view text, int fallback = kDefaultFtpPort);

 private:
  CommandOutcome runCommand(std::string_view line);
  CommandOutcome dispatch(const ParsedCommand& cmd, std::string_view line);
  CommandOutcome finish(bool ok);

  // OPEN as typed: a host and an optional port, or a host URL.
  bool openTyped(const std::string& host, const std::string& port);
  bool open(const std::string& host, int port, TlsMode mode = TlsMode::kPlain);
  bool login(FtpHandle h);
  bool list(const std::string& word, const std::string& option, const std::string& folder);
  bool close();
  // `resume`: REGET / GET -c, REPUT.
  bool get(const std::string& remoteName, bool resume);
  bool put(const std::string& name, bool resume);
  // GET or PUT of one file, told to the front end before and after.
  bool transferFile(bool download, const std::string& name, bool resume = false);
  // SET NAME VALUE: keep-times on|off.
  bool setOption(const std::string& name, const std::string& value);
  bool mget(const std::vector<std::string>& patterns);
  bool mput(const std::vector<std::string>& patterns);
  // SIZE or MDTM of one remote file, through a raw command: the bytes, or
  // the modification time in local time.
  bool sizeOrTime(bool time, const std::string& name);
  // DELETE, MKDIR and RMDIR: `verb` and the name, as a raw command.
  bool onServer(std::string_view verb, const std::string& name);
  bool help();
  bool localFolder();
  bool changeLocalFolder(std::string folder);
  bool type(const std::string& word, const std::string& argument);
  bool setType(int requested);
  bool rename(const std::string& oldName, const std::string& newName);
  bool account(std::string_view line);
  bool quote(const std::string& command);

  TreeSection& section();
  void connectionLost();
  void endWithOutput();
  void emit(std::string_view text);
  void emitLine(std::string_view text, int blanks);
  void echo(std::string_view line);
  void note(std::string_view text);
  // The running file has `done` bytes in place.
  void reportProgress(std::uint64_t done);
  void messageBox(std::string_view text, std::string_view caption, Icon icon);
  // Refuses a text that does not fit its buffer; `shown` is what the message
  // names (never a password).
  bool fits(std::string_view text, std::size_t width, std::string_view shown);
  void pumpMessages();

  static int ListingLine(void* context, char* line, int length);

  InterpreterOptions options_;
  FrontEnd frontEnd_;
  OutputSink outputSink_;
  ProgressSink progressSink_;
  std::string lastInputText_;
  std::string commandOutput_;
  std::string outputArea_;
  bool inputSelected_ = false;
  bool endedWithOutput_ = false;
  int lastUploadResult_ = 0;
  bool connectFailed_ = false;
  // Abort was asked for since the command started: mget and mput stop.
  bool aborted_ = false;
  std::string anonymousPassword_ = "vindo@";

  // The bytes of the running GET's or PUT's file in place so far.
  std::uint64_t bytesMoved_ = 0;
  bool keepTimes_ = true;
};

}  // namespace trelvo
