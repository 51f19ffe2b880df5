#include "session/connection_manager.h"

#include <algorithm>
#include <cctype>

#include "profile/app_settings.h"
#include "model/connection_name.h"
#include "model/fixed_text.h"
#include "model/host_types.h"
#include "model/message_texts.h"
#include "profile/profile_file.h"
#include "profile/profile_tls.h"
#include "model/prompts.h"
#include "profile/saved_passwords.h"
#include "model/seams.h"
#include "model/sections.h"
#include "model/program_state.h"
#include "listing/listing_store.h"
#include "listing/machine_listing.h"
#include "listing/template_parser.h"
#include "session/folder_navigation.h"
#include "session/network_trace.h"
#include "socks/brennal.h"

namespace trelvo {

namespace {

constexpr std::string_view kMsgLoginImpossible =
    "Unable to log in.This may be due to the fact that the server has reached the maximum no. "
    "of concurrent users. To see a detailed message from the server, turn on your Network Trace "
    "window and reconnect.";
constexpr std::string_view kMsgNoFirewallFile = "Unable to open file to read firewall information ";
constexpr std::string_view kMsgNoFirewallInfo =
    "Please enter firewall server information using \"Connect\" dialog ";
constexpr std::string_view kMsgFirewallFailed =
    "Unable to connect through firewall, ok to connect otherwise?";
constexpr std::string_view kMsgNoPassive = "Unable to set passive connection mode";
constexpr std::string_view kMsgUnknownSystem =
    "Unable to detect type of Operating System on remote server, please either try again with "
    "correct type or use command line window ";

// Working copies for the login; longer texts are cut to them.
using LoginText = FixedText<128>;
using PasswordText = FixedText<40>;
using AccountText = FixedText<128>;
using FolderText = FixedText<kPathWidth>;

struct LoginValues {
  LoginText login;
  PasswordText password;
  AccountText account;
};

void Show(std::string_view text) {
  Seams().prompts->messageBox(text, kAppTitle, Icon::Stop, Buttons::Ok);
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The section being connected. A host taken out of the same tree meanwhile
// (a connection event during an engine call) moves it down by one, so it is
// looked up afresh after every engine call rather than held.
TreeSection& ConnectingSection() {
  Tree& tree = App().trees[App().activeTree];
  return tree.sections[tree.current];
}

int EventThunk(void*, FtpHandle handle, int reason) {
  return HandleConnectionEvent(handle, reason);
}

// Whether a connection of this mode is protected whatever the server
// offers (it is refused otherwise).
bool TlsRequired(TlsMode mode) { return mode == TlsMode::kExplicit || mode == TlsMode::kImplicit; }

// The name of a connection in the making: protected when its mode demands
// it, and once its session is open when the engine says so (a server that
// does not offer TLS leaves "if offered" plain).
std::string NameOf(const ConnectParameters& params, std::string_view user, FtpHandle h) {
  const bool tls =
      IsValidHandle(h) ? !Seams().engine->ftp_tls_version(h).empty() : TlsRequired(params.tlsMode);
  return ConnectionName(user, params.hostName, params.port, tls);
}

// kConnected with the profile's parameters, or kConnectFailed /
// kConnectCancelled.
int ParametersFromProfile(std::string_view name, ConnectParameters& params) {
  std::string path = ProfileFilePath();
  Record r;
  {
    ProfileFile file(path, ProfileFile::Mode::Read);
    if (!file.ok()) {
      ReportProfileFileOpenFailure(path);
      return kConnectFailed;
    }
    if (FindProfile(file, name, r) < 2) return kConnectFailed;
  }
  Profile p = DecodeProfile(r);
  if (p.savePassword == 'Y' || p.login.empty()) {
    params.password = LoadSavedPassword(r, profile_field::kPassword, p.savePassword == 'Y',
                                        ConnectionSecretKey(p.name), Seams().secrets);
  } else {
    std::optional<std::string> typed = Seams().connectDialogs->passwordDialog(
        ConnectionName(p.login, p.host, p.port, TlsRequired(StoredTlsMode(p.name))));
    if (!typed) return kConnectCancelled;
    params.password = *typed;
  }
  params.connectionName = p.name;
  params.hostName = p.host;
  params.hostTypeKeyword = p.hostType;
  params.hostType = HostTypeForProfileKeyword(p.hostType);
  params.login = p.login;
  params.account = p.account;
  params.folder = p.folder;
  params.port = p.port;
  params.firewallMode = p.firewallMode;
  params.tlsMode = StoredTlsMode(p.name);
  params.useMlsd = p.useMlsd;
  return kConnected;
}

// Opens through the SOCKS firewall into `h` (0: connect directly instead).
// False when the user cancelled.
bool OpenThroughFirewall(const ConnectParameters& params, FtpHandle& h) {
  h = 0;
  AppState& app = App();
  std::string path = ProfileFilePath();
  Record r0;
  {
    ProfileFile file(path, ProfileFile::Mode::Read);
    if (!file.ok()) {
      Show(kMsgNoFirewallFile);
      return true;
    }
    if (!file.readRecord(0, r0)) {
      Show(kMsgNoFirewallInfo);
      return true;
    }
  }
  using namespace record0_field;
  std::string host = r0.text(kFirewallHost, kFirewallHostWidth);
  std::string user = r0.text(kFirewallLogin, kFirewallLoginWidth);
  std::string password =
      LoadSavedPassword(r0, kFirewallPassword, r0.byte(kFirewallSavePassword) == 'Y',
                        kFirewallSecretKey, Seams().secrets);
  char replyText[2] = {'0', '\0'};
  FirewallRequest request{};
  request.replyText = replyText;
  request.firstFlag = 1;
  request.secondFlag = 1;
  request.reserved = 0;
  request.firewallHost = host.c_str();
  // The full host name: the display name may have been cut to its field.
  request.targetHost = params.hostName.c_str();
  request.firewallPort = static_cast<std::uint16_t>(r0.int32(kFirewallPort));
  request.targetPort = static_cast<std::uint16_t>(params.port);
  // The SOCKS5 server's own login goes to the firewall library, not into the
  // request, so that proxies asking for one work. It can only be refused for
  // a missing host or port, and then the open fails as well.
  fw_set_credentials(host.c_str(), request.firewallPort, user.c_str(), password.c_str());
  FtpHandle opened = Seams().engine->ftp_open_firewall_tls(
      app.mainWindow, params.port, kFirewallOpenFlags, 0, &request, params.tlsMode);
  std::fill(password.begin(), password.end(), '\0');
  if (IsValidHandle(opened)) {
    h = opened;
    return true;
  }
  return Seams().prompts->messageBox(kMsgFirewallFailed, kAppTitle, Icon::Question,
                                     Buttons::OkCancel) != Answer::Cancel;
}

// One login as the first attempt makes it: an account after 332, else the
// account is sent when there is one and its answer does not count.
// `refusal` receives the server's words when it refused.
int LoginOnce(FtpHandle h, const LoginValues& v, std::string& refusal) {
  FtpEngine& engine = *Seams().engine;
  int result = engine.ftp_login(h, v.login.c_str(), v.password.c_str());
  if (result == 332) {
    result = engine.ftp_account(h, v.account.c_str());
    refusal = engine.lastReply();
    return result;
  }
  refusal = engine.lastReply();
  if (!v.account.empty()) engine.ftp_account(h, v.account.c_str());
  return result;
}

// A message followed by what the server said, when it said something.
std::string WithReply(std::string_view message, const std::string& reply) {
  std::string text(message);
  if (!reply.empty()) text += "\n" + reply;
  return text;
}

// kConnected when logged in (`v` then holds the login that was accepted);
// otherwise the session has been closed.
int LogIn(FtpHandle h, LoginValues& v) {
  FtpEngine& engine = *Seams().engine;
  std::string refusal;
  int result = LoginOnce(h, v, refusal);
  // A refusal with a reason of its own (protection refused) is no wrong
  // password: asking for another would not help.
  if (const std::string why = result != 0 ? engine.ftp_failure_reason() : std::string();
      !why.empty()) {
    Show(why);
    CloseSectionSession(ConnectingSection());
    return kConnectFailed;
  }
  if (result >= 531 && result <= 539) {
    Show(WithReply(kMsgLoginImpossible, refusal));
    CloseSectionSession(ConnectingSection());
    return kConnectFailed;
  }
  if (result != 0 && !IsConnectionLost(result) && v.login.empty()) {
    result = engine.ftp_login(h, "anonymous", "vindo@");
    refusal = engine.lastReply();
  }
  while (result != 0) {
    // A connection that is gone cannot be logged into: asking for another
    // password would only loop.
    if (IsConnectionLost(result)) {
      CloseSectionSession(ConnectingSection());
      return kConnectFailed;
    }
    Show(WithReply(texts::kUnableToLogin, refusal));
    LoginFields data{v.login.str(), v.password.str(), v.account.str()};
    if (!Seams().loginDialog->loginDialog(data, true)) {
      CloseSectionSession(ConnectingSection());
      return kConnectFailed;
    }
    v.login = data.user;
    v.password = data.password;
    v.account = data.account;
    result = LoginOnce(h, v, refusal);
  }
  return kConnected;
}

int ProbeKalvenor(FtpHandle h) {
  EntryLookup lookup = LookUpEntry(h, HOST_KALVENOR, ".", nullptr);
  std::string attributes = lookup.entry.attributes;
  if (attributes.size() == 5 &&
      (attributes[0] == '-' || attributes[0] == 'd' || attributes[0] == 'D'))
    return HOST_KALVENOR;
  return HOST_UNIX;
}

// An NT-style listing gives its date as the first token; a UNIX one its
// permissions. -1 when nothing usable was listed.
int ProbeWindowsNt(FtpHandle h) {
  EntryLookupSink sink(nullptr);
  ListingRun run(HOST_TEMPLATE, sink);
  run.listingTemplate.format = "%n%3s";
  RunListing(h, ".", run);
  const std::string& name = sink.captured().name;
  if (name.empty()) return -1;
  char first = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  return first == '-' || first == 'd' || first == 'l' ? HOST_UNIX : HOST_WINDOWS_NT;
}

// The session's host type (-1 when the connect fails); sets the template and
// separator for type 99.
int DetermineHostType(FtpHandle h, int type) {
  FtpEngine& engine = *Seams().engine;
  if (type == HOST_AUTODETECT) {
    char reply[kSystReplyBuffer] = {};
    if (engine.ftp_quote(h, "SYST", reply, static_cast<int>(sizeof reply)) != 0) {
      type = HOST_UNIX;
    } else {
      reply[sizeof reply - 1] = '\0';
      type = HostTypeFromSystReply(reply);
      if (type < 0) type = ProbeKalvenor(h);
    }
  }
  if (type == HOST_ULTRIX) type = HOST_UNIX;
  if (type == HOST_TEMPLATE) {
    std::optional<TemplateSetting> t = ReadTemplateEntry();
    ConnectingSection().separator = SetCurrentTemplate(t ? t->definition : std::string());
  }
  if (type == HOST_WINDOWS_NT) type = ProbeWindowsNt(h);
  return type;
}

}  // namespace

ConnectionManagerState& ConnectionManager() {
  static ConnectionManagerState manager;
  return manager;
}

void ResetConnectionManager() { ConnectionManager() = ConnectionManagerState{}; }

std::string OpenFailureText(int port) {
  const FtpEngine& engine = *Seams().engine;
  std::string reason;
  switch (engine.lastFailure()) {
    case CallFailure::kUnknownHost:
      reason = "Unknown host";
      break;
    case CallFailure::kNotReached:
      reason = "Connection refused";
      break;
    case CallFailure::kTimedOut:
      reason = "Timed out";
      break;
    case CallFailure::kClosedByServer:
      reason = "Closed by the server";
      break;
    case CallFailure::kNotSecure:
      reason = "No trusted TLS connection";
      break;
    case CallFailure::kServerReply:
      reason = engine.lastReply();
      break;
    case CallFailure::kUnknown:
      break;
  }
  // A connection's name carries its port unless it is 21.
  std::string text = port == 21 ? " port 21" : "";
  if (!reason.empty()) text += " (" + reason + ")";
  return text;
}

int HostTypeFromSystReply(std::string_view reply) {
  // 215 UNIX Type: L8
  // 215 VMS MULTINET V4.1
  std::string_view rest = reply.size() > 4 ? reply.substr(4) : std::string_view();
  std::size_t space = rest.find(' ');
  std::string word = Upper(rest.substr(0, space));
  static constexpr std::pair<std::string_view, int> kWords[] = {
      {"UNIX", HOST_UNIX},         {"ULTRIX", HOST_UNIX},
      {"KALVENOR", HOST_KALVENOR}, {"DOS", HOST_DOS},
      {"FTP/DOS", HOST_FTP_DOS},   {"VM", HOST_IBM_VM},
      {"MVS", HOST_IBM_MVS_2},     {"AS/400", HOST_IBM_AS_400},
      {"OS/2", HOST_IBM_OS2},      {"WINDOWS_NT", HOST_WINDOWS_NT}};
  for (const auto& [w, type] : kWords)
    if (word == w) return type;
  if (word != "VMS") return -1;
  std::string_view product =
      space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  product = product.substr(0, product.find(' '));
  static constexpr std::pair<std::string_view, int> kVms[] = {{"MULTINET", HOST_VMS_MULTINET},
                                                              {"FUSION", HOST_VMS_FUSION},
                                                              {"WGONG", HOST_VMS_WGONG},
                                                              {"PROCESS", HOST_VMS_PROCESS},
                                                              {"UCX", HOST_VMS_UCX}};
  std::string upper = Upper(product);
  for (const auto& [w, type] : kVms)
    if (upper == w) return type;
  return HOST_UNIX;
}

namespace {

// The connection's parameters: a saved connection's, or the Connect
// dialog's when no name is given or a Connect command asked for the dialog.
int ConnectParametersFor(std::optional<std::string_view> connectionName,
                         ConnectParameters& params) {
  ConnectionManagerState& manager = ConnectionManager();
  if (connectionName && !manager.connectRequest[0] && !manager.connectRequest[1])
    return ParametersFromProfile(*connectionName, params);
  manager.connectRequest = {0, 0};
  return Seams().connectDialogs->connectDialog(params) ? kConnected : kConnectCancelled;
}

// Opens the control connection, through the firewall when the connection
// asks for it, into the connecting section, with its trace, capture and
// connection events: the session's handle, or 0 when it could not be opened.
FtpHandle OpenControlConnection(const ConnectParameters& params) {
  FtpEngine& engine = *Seams().engine;
  {
    TreeSection& sec = ConnectingSection();
    sec.connected = 0;
    sec.captureOn = 0;
    sec.sessionHandle = 0;
    sec.displayName = NameOf(params, params.login, 0);
  }
  Seams().prompts->setStatusText("Please wait, Connecting to server... " +
                                 ConnectingSection().displayName.str());

  FtpHandle h = 0;
  if (params.firewallMode == kFirewallSocks5 && !OpenThroughFirewall(params, h)) {
    ConnectingSection().sessionHandle = 0;
    return 0;
  }
  if (h == 0)
    h = engine.ftp_open_tls(App().mainWindow, params.hostName.c_str(), params.port, params.tlsMode);
  if (!IsValidHandle(h)) {
    ConnectionManager().openFailure = OpenFailureText(params.port);
    ConnectingSection().sessionHandle = 0;
    return 0;
  }
  ConnectingSection().sessionHandle = h;
  ConnectingSection().displayName = NameOf(params, params.login, h);
  TraceNewSession(h);
  if (params.captureRequested) {
    if (engine.ftp_capture(h, 0, params.captureFile.c_str(), 0) == 0) {
      ConnectingSection().captureOn = 1;
    } else {
      Show(texts::kCaptureOnFailed);
      ConnectingSection().captureOn = 0;
    }
  }
  engine.ftp_set_event_callback(h, EventThunk, nullptr);
  return h;
}

// A session taken "if offered" that goes without TLS is told in the status
// bar, the trace and a message, before the user name goes out in the
// clear, and after the login before any listing or file does.
void AnnounceDowngrade(FtpHandle h, bool loggedIn) {
  const std::string notice = DowngradeNotice(Seams().engine->ftp_protection(h), loggedIn);
  if (notice.empty()) return;
  Seams().prompts->setStatusText(notice);
  if (TraceOn() && Seams().trace) Seams().trace->traceText(h, TraceHostName(h), notice + "\r\n");
  Show(notice);
}

// The connecting section's host type and path separator; false (the
// session closed) when the host type cannot be told.
bool SettleHostType(FtpHandle h, int requested) {
  const int type = DetermineHostType(h, requested);
  if (type < 0) {
    CloseSectionSession(ConnectingSection());
    return false;
  }
  TreeSection& sec = ConnectingSection();
  sec.hostType = type;
  if (type == HOST_FTP_DOS || type == HOST_WINDOWS_NT)
    sec.separator = '\\';
  else if (type != HOST_TEMPLATE)
    sec.separator = '/';
  return true;
}

// Into the connection's remote folder; a refusal is shown and the
// connection stands. False (the session closed) when the connection went.
bool EnterStartFolder(FtpHandle h, const std::string& folder) {
  if (folder.empty()) return true;
  FolderText text;
  // A folder too long for the working copy is not entered cut short (that
  // could be another folder); it fails like a refused change.
  const int result = text.assign(folder) ? Seams().engine->ftp_chdir(h, text.c_str()) : 550;
  if (IsConnectionLost(result)) {
    Show(std::string(texts::kConnectionClosed) + ": " + ConnectingSection().displayName.str());
    CloseSectionSession(ConnectingSection());
    return false;
  }
  if (result != 0) {
    std::string message = folder + std::string(texts::kUnableToChangeFolder);
    if (result == 550) message += texts::kAccessDenied;
    Seams().prompts->messageBox(message, ConnectingSection().displayName.view(), Icon::Stop,
                                Buttons::Ok);
  }
  return true;
}

}  // namespace

int ConnectSection(std::optional<std::string_view> connectionName) {
  ConnectionManager().openFailure.clear();
  ConnectParameters params;
  if (const int got = ConnectParametersFor(connectionName, params); got != kConnected) return got;

  const FtpHandle h = OpenControlConnection(params);
  if (h == 0) return kConnectFailed;
  AnnounceDowngrade(h, false);

  LoginValues values;
  values.login = params.login;
  values.password = params.password;
  values.account = params.account;
  if (LogIn(h, values) != kConnected) return kConnectFailed;
  AnnounceDowngrade(h, true);
  SetMachineListingAllowed(h, params.useMlsd);
  // The user may have logged in under another name after a refusal.
  ConnectingSection().displayName = NameOf(params, values.login.view(), h);

  if (params.firewallMode == kFirewallPassive &&
      Seams().engine->ftp_set_passive(h, kPassiveModeAll, 1) != 0)
    Show(kMsgNoPassive);

  if (!SettleHostType(h, params.hostType)) return kConnectFailed;
  if (!EnterStartFolder(h, params.folder)) return kConnectFailed;

  ConnectingSection().connected = 1;
  AppState& app = App();
  const int tree = app.activeTree;
  RefreshRemoteFolder(tree, app.trees[tree].current);
  ComputeFolderDepth(tree, app.trees[tree].current);
  return kConnected;
}

int CheckConnectedSection() {
  AppState& app = App();
  const std::string host = ConnectingSection().displayName.str();
  const int listed = ListCurrentFolder();
  TreeSection& sec = ConnectingSection();
  if (listed != 0) {
    CloseSectionSession(sec);
    return kConnectFailed;
  }
  const TreeListing& listing = app.trees[app.activeTree].listing;
  // A machine listing (MLSD) says what each entry is: the check of the
  // LIST lines' form does not apply to it.
  if (sec.hostType == HOST_UNIX && !listing.fileAttributes.empty() &&
      !UsesMachineListing(sec.sessionHandle)) {
    const std::string& a = listing.fileAttributes.front();
    bool plausible = a.size() >= 5 && a.size() <= 10 && (a[0] == 'l' || a[0] == 'd' || a[0] == '-');
    if (!plausible) {
      Show(kMsgUnknownSystem);
      CloseSectionSession(ConnectingSection());
      return kConnectFailed;
    }
  }
  Seams().prompts->setStatusText(
      "Connected to host :" + host +
      ProtectionNote(Seams().engine->ftp_tls_version(sec.sessionHandle)));
  return kConnected;
}

int HandleConnectionEvent(FtpHandle handle, int reason) {
  AppState& app = App();
  SectionRef ref = FindSectionByHandle(handle);
  if (!ref.found()) return 0;
  TreeSection& sec = app.trees[ref.tree].sections[ref.section];
  if (!sec.connected || (reason != kEventClosedByServer && reason != kEventTimedOut)) return 0;
  ScopedBusy busy;
  sec.connected = 0;
  const std::string host = sec.displayName.str();
  if (ref.tree == app.activeTree && ref.section == app.trees[ref.tree].current) {
    app.abortRequested = 1;
    Seams().engine->ftp_abort(handle);
  }
  std::string text(reason == kEventClosedByServer ? texts::kConnectionClosed
                                                  : "Connection closed after timeout");
  Seams().prompts->messageBox(text + ": " + host, kAppTitle, Icon::Stop, Buttons::Ok);
  // Another host's event handled while the message was shown may have moved
  // this section down.
  ref = FindSectionByHandle(handle);
  if (ref.found()) RemoveSection(ref.tree, ref.section);
  return 1;
}

}  // namespace trelvo
