/*
 * Drives the Connect dialog and the firewall settings dialog over plain structures, reading and
 * writing the profile file through ProfileFile and Record. InitConnectDialog fills the host-type
 * list and the sorted name list, then calls ShowProfile to load the most recent profile.
 * SaveProfile, DeleteProfile and ConnectDialogOk check the dialog's text, then update the file,
 * the TLS side store, the saved-password store and the name list together. Each operation opens
 * its own ProfileFile and closes it on return, so no handle is shared between calls. The tree
 * panes learn of added and removed names through the dialog's callbacks.
 */
#include "profile/profile_dialogs.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "profile/app_settings.h"
#include "model/host_types.h"
#include "model/message_texts.h"
#include "profile/profile_tls.h"
#include "model/prompts.h"
#include "profile/saved_passwords.h"
#include "model/seams.h"
#include "profile/site_import.h"

namespace trelvo {

namespace {

constexpr std::string_view kMsgEnterName = "Please enter configuration name";
constexpr std::string_view kMsgPasswordTooLong = "Password too long, only 29 characters saved";
constexpr std::string_view kMsgNotFound = "Unable to delete, record not found in settings file";
constexpr std::string_view kMsgCaptureBlank = "Capture file name cannot be blank";
constexpr std::string_view kMsgNoName =
    "Connection name not entered, ok to connect without saving recent connection history?";
constexpr std::string_view kMsgPortRange = "Please enter an integer between 1 and 30000.";
constexpr std::string_view kMyConnection = "My Connection";

// Strips only space characters from both ends, so tabs stay. A text of blanks alone gives an empty
// string, which the callers treat as missing input.
std::string Trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

// Case-blind ordering for the name list. Each byte goes through unsigned char before tolower, so
// characters above 127 never reach it as negative values.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

// True when text begins with prefix ignoring case. An empty prefix always matches.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// The Connection Name list is sorted.
void AddName(ConnectDialog& dlg, const std::string& name) {
  // upper_bound places the new name after every listed name that compares equal ignoring case, so
  // the list stays sorted and earlier entries keep their places.
  auto at = std::upper_bound(dlg.connectionNames.begin(), dlg.connectionNames.end(), name,
                             LessIgnoringCase);
  dlg.connectionNames.insert(at, name);
}

// Every refused field is reported through this stop-icon box with a single OK button.
void Fail(std::string_view text) {
  Seams().prompts->messageBox(text, kAppTitle, Icon::Stop, Buttons::Ok);
}

// Reads record 0 fresh and writes it back whole, so the firewall fields and application settings
// it also holds are kept. setText cuts a name longer than 63 bytes. False when either the read or
// the write fails.
bool RememberRecentName(ProfileFile& file, const std::string& name) {
  Record r0;
  if (!file.readRecord(0, r0)) return false;
  r0.setText(record0_field::kRecentName, record0_field::kRecentNameWidth, name);
  return file.writeRecord(0, r0);
}

}  // namespace

// Succeeds only when the whole trimmed text is a number from 1 to 30000. " 80 " gives 80, while
// "80x", "+80", "0", "30001" and "99999999999" all fail, because from_chars must consume every
// byte and report no error. port is left untouched on failure.
bool ParsePort(std::string_view text, int& port) {
  std::string t = Trim(text);
  int value = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || ptr != t.data() + t.size() || value < 1 || value > 30000)
    return false;
  port = value;
  return true;
}

void InitConnectDialog(ConnectDialog& dlg) {
  // The list is rebuilt from the built-in host types, so calling this again does not duplicate
  // them. A non-empty template name is appended after them.
  dlg.hostTypes.clear();
  for (const HostTypeInfo& t : BuiltinHostTypes()) dlg.hostTypes.emplace_back(t.keyword);
  dlg.hostTypeIndex = HOST_UNIX;
  dlg.serverButtonEnabled = false;
  if (auto t = ReadTemplateEntry(); t && !t->name.empty()) dlg.hostTypes.push_back(t->name);

  std::string path = ProfileFilePath();
  std::string recent;
  bool recentRead = false;
  {
    // The block closes this read handle before ShowProfile opens the file again.
    ProfileFile file(path, ProfileFile::Mode::Read);
    if (!file.ok()) {
      // On open failure the dialog keeps its host types but gets no connection names.
      ReportProfileFileOpenFailure(path);
      return;
    }
    std::size_t count = file.recordCount();
    // Record 0 is not a profile, so names start at record 1. The first unreadable record ends the
    // list.
    for (std::size_t i = 1; i < count; ++i) {
      Record r;
      if (!file.readRecord(i, r)) break;
      AddName(dlg, r.text(profile_field::kName, profile_field::kNameWidth));
    }
    Record r0, found;
    if (file.readRecord(0, r0)) {
      recent = r0.text(record0_field::kRecentName, record0_field::kRecentNameWidth);
      // FindProfile returns 0 or an index of at least 2, so >= 2 means the recent name still has a
      // profile record.
      recentRead = FindProfile(file, recent, found) >= 2;
    }
  }
  // With no usable recent profile, the default name is listed and put in the edit, so the edit is
  // not left empty.
  if (!recentRead) {
    AddName(dlg, std::string(kMyConnection));
    dlg.connectionName = kMyConnection;
    return;
  }
  ShowProfile(dlg, recent);
}

void ShowProfile(ConnectDialog& dlg, std::string_view name) {
  std::string path = ProfileFilePath();
  ProfileFile file(path, ProfileFile::Mode::Read);
  if (!file.ok()) {
    ReportProfileFileOpenFailure(path);
    return;
  }
  Record r;
  // A name that is not found leaves every field as it was.
  if (FindProfile(file, name, r) < 2) return;
  Profile p = DecodeProfile(r);
  dlg.connectionName = p.name;
  // Stored host types are cut to 29 bytes, so the first entry that begins with the stored text is
  // chosen. An empty stored type matches entry 0, and with no match the index stays unchanged.
  for (std::size_t i = 0; i < dlg.hostTypes.size(); ++i) {
    if (StartsWithIgnoringCase(dlg.hostTypes[i], p.hostType)) {
      dlg.hostTypeIndex = static_cast<int>(i);
      break;
    }
  }
  // Only the passive and SOCKS5 values turn the firewall on. Any other byte, kFirewallNotUsed
  // included, clears it and leaves firewallModeIndex as it was.
  if (p.firewallMode == kFirewallPassive || p.firewallMode == kFirewallSocks5) {
    dlg.firewallUse = true;
    dlg.modeListEnabled = true;
    dlg.firewallModeIndex = p.firewallMode;
    dlg.serverButtonEnabled = p.firewallMode == kFirewallSocks5;
  } else {
    dlg.firewallUse = false;
    dlg.modeListEnabled = false;
    dlg.serverButtonEnabled = false;
  }
  dlg.tlsMode = StoredTlsMode(p.name);
  dlg.useMlsd = p.useMlsd;
  dlg.hostName = p.host;
  dlg.login = p.login;
  dlg.password = LoadSavedPassword(r, profile_field::kPassword, p.savePassword == 'Y',
                                   ConnectionSecretKey(p.name), Seams().secrets);
  dlg.account = p.account;
  dlg.folder = p.folder;
  // The stored 32-bit port is shown without the 1 to 30000 check.
  dlg.port = std::to_string(p.port);
}

bool SaveProfile(ConnectDialog& dlg) {
  // Cutting to 63 and 127 bytes before trimming keeps the text within the 64- and 128-byte fields
  // with their terminators.
  std::string name = Trim(std::string_view(dlg.connectionName).substr(0, 63));
  if (name.empty()) {
    Fail(kMsgEnterName);
    dlg.focus = ConnectField::ConnectionName;
    return false;
  }
  std::string host = Trim(std::string_view(dlg.hostName).substr(0, 127));
  if (host.empty()) {
    Fail(texts::kGiveHostName);
    dlg.focus = ConnectField::HostName;
    return false;
  }
  int port = 0;
  if (!ParsePort(dlg.port, port)) {
    Fail(kMsgPortRange);
    dlg.focus = ConnectField::Port;
    return false;
  }

  std::string path = ProfileFilePath();
  ProfileFile file(path, ProfileFile::Mode::ReadWrite);
  if (!file.ok()) {
    ReportProfileFileOpenFailure(path);
    return false;
  }
  Record r;
  // FindProfile fills r only on a match, so for a new name r stays a zeroed Record. For an
  // existing name, EncodeProfile overwrites its fields and keeps its other bytes.
  int k = FindProfile(file, name, r);
  const bool isNew = k < 2;
  // This is read before EncodeProfile overwrites the save byte, to know whether a stored secret
  // has to be forgotten.
  const bool hadSavedPassword = !isNew && r.byte(profile_field::kSavePassword) == 'Y';

  Profile p;
  p.name = name;
  p.hostType = dlg.hostTypeIndex >= 0 && dlg.hostTypeIndex < static_cast<int>(dlg.hostTypes.size())
                   ? dlg.hostTypes[dlg.hostTypeIndex]
                   : std::string();
  p.firewallMode = dlg.firewallUse ? dlg.firewallModeIndex : kFirewallNotUsed;
  p.host = host;
  p.login = dlg.login;
  // The Connect button never stores a password (a new record written from
  // it gets none; an existing record is not rewritten).
  p.savePassword = 'N';
  // A password is stored only from the Save button with the box checked. A longer password is
  // warned about, then cut to kSavedPasswordChars.
  if (!dlg.savingFromOk && dlg.savePassword) {
    if (dlg.password.size() > kSavedPasswordChars)
      Seams().prompts->messageBox(kMsgPasswordTooLong, kAppTitle, Icon::Exclamation, Buttons::Ok);
    p.password = dlg.password.substr(0, kSavedPasswordChars);
    p.savePassword = 'Y';
  }
  p.account = dlg.account;
  p.folder = dlg.folder;
  p.port = port;
  p.useMlsd = dlg.useMlsd;
  EncodeProfile(p, r);
  // When the Save button is used with the box unchecked, a secret stored before is forgotten. The
  // Connect button's save touches neither the secret store nor a saved password.
  if (p.savePassword == 'Y')
    KeepSavedPassword(r, profile_field::kPassword, ConnectionSecretKey(name), p.password,
                      Seams().secrets);
  else if (!dlg.savingFromOk && hadSavedPassword)
    ForgetSavedPassword(ConnectionSecretKey(name), Seams().secrets);

  // Record 0 is never a profile, also in a file shorter than one record.
  std::size_t index =
      isNew ? std::max<std::size_t>(file.recordCount(), 1) : static_cast<std::size_t>(k - 1);
  // A new name is written from the Connect button too, so that the name now
  // listed in the trees opens a profile.
  bool write = !dlg.savingFromOk || isNew;
  // k - 1 is the index FindProfile matched, so k = 4 is record 3. A new record goes at recordCount
  // and so is appended: a file holding only record 0 gets the new profile at 1. A failed write
  // returns before the TLS mode, the name list or the recent name change.
  if (write && !file.writeRecord(index, r)) {
    ReportProfileFileOpenFailure(path);
    return false;
  }
  // The TLS mode lives in a separate file and is written only together with the record.
  if (write && !StoreTlsMode(name, dlg.tlsMode)) {
    ReportProfileFileOpenFailure(TlsModeFilePath());
    return false;
  }
  // Only new names are listed and announced, because an existing name is already in the list.
  if (isNew) {
    AddName(dlg, name);
    if (dlg.onProfileAdded) dlg.onProfileAdded(name);
  }
  // The recent name is updated on every accepted save, also from the Connect button when the
  // record itself is not rewritten. A failure here is reported, but the function still returns
  // true.
  if (!RememberRecentName(file, name)) ReportProfileFileOpenFailure(path);
  return true;
}

void DeleteProfile(ConnectDialog& dlg) {
  std::string name = dlg.connectionName;
  // An empty edit deletes nothing and shows no message.
  if (name.empty()) return;
  std::string path = ProfileFilePath();
  {
    ProfileFile file(path, ProfileFile::Mode::ReadWrite);
    if (!file.ok()) {
      ReportProfileFileOpenFailure(path);
      return;
    }
    Record r;
    int k = FindProfile(file, name, r);
    if (k < 2) {
      Fail(kMsgNotFound);
      return;
    }
    // The last record is copied into the matched slot and the file is cut by one record, so the
    // order of profiles in the file changes. With records 0 to 4, deleting record 2 copies record
    // 4 to slot 2 and leaves four records. When the deleted record is the last one, only the cut
    // happens.
    std::size_t gap = static_cast<std::size_t>(k - 1);
    std::size_t last = file.recordCount() - 1;
    Record moved;
    if (gap != last && !(file.readRecord(last, moved) && file.writeRecord(gap, moved))) {
      ReportProfileFileOpenFailure(path);
      return;
    }
    if (!file.truncateRecords(last)) {
      ReportProfileFileOpenFailure(path);
      return;
    }
    // r still holds the deleted record, so its save byte decides whether a stored secret is
    // forgotten.
    if (r.byte(profile_field::kSavePassword) == 'Y')
      ForgetSavedPassword(ConnectionSecretKey(name), Seams().secrets);
  }
  // The TLS mode is reset after the file handle has closed. A failure is reported, but the name
  // list is still updated.
  if (!StoreTlsMode(name, TlsMode::kPlain)) ReportProfileFileOpenFailure(TlsModeFilePath());
  auto it = std::find(dlg.connectionNames.begin(), dlg.connectionNames.end(), name);
  std::size_t position = 0;
  if (it != dlg.connectionNames.end()) {
    position = static_cast<std::size_t>(it - dlg.connectionNames.begin());
    dlg.connectionNames.erase(it);
  }
  if (dlg.onProfileRemoved) dlg.onProfileRemoved(name);
  // The name that followed the deleted one is shown next, and deleting the last name wraps to the
  // first: with [a, b, c], deleting c shows a.
  if (position >= dlg.connectionNames.size()) position = 0;
  if (dlg.connectionNames.empty()) {
    dlg.connectionName.clear();
    return;
  }
  dlg.connectionName = dlg.connectionNames[position];
  ShowProfile(dlg, dlg.connectionName);
}

void SetFirewallUse(ConnectDialog& dlg, bool use) {
  dlg.firewallUse = use;
  dlg.modeListEnabled = use;
  if (use) {
    dlg.firewallModeIndex = kFirewallPassive;
    dlg.serverButtonEnabled = false;
  } else {
    dlg.serverButtonEnabled = false;
  }
}

void SelectFirewallMode(ConnectDialog& dlg, int mode) {
  dlg.firewallModeIndex = mode;
  dlg.serverButtonEnabled = mode == kFirewallSocks5;
}

void SelectTlsMode(ConnectDialog& dlg, TlsMode mode) {
  int port = 0;
  // The port is compared with the old mode's standard port before tlsMode changes, so this order
  // matters. A port of " 21 " parses as 21 and is replaced. Any other number, or text that does
  // not parse, is kept.
  if (ParsePort(dlg.port, port) && port == StandardPort(dlg.tlsMode))
    dlg.port = std::to_string(StandardPort(mode));
  dlg.tlsMode = mode;
}

bool ConnectDialogOk(ConnectDialog& dlg, ConnectParameters& out) {
  int port = 0;
  // Checks run in the order port, capture file, host, connection name. The first failure sets
  // focus and keeps the dialog open.
  if (!ParsePort(dlg.port, port)) {
    Fail(kMsgPortRange);
    dlg.focus = ConnectField::Port;
    return false;
  }
  ConnectParameters p;
  p.hostType = HostTypeForDialogChoice(dlg.hostTypeIndex);
  if (dlg.hostTypeIndex >= 0 && dlg.hostTypeIndex < static_cast<int>(dlg.hostTypes.size()))
    p.hostTypeKeyword = dlg.hostTypes[dlg.hostTypeIndex];
  p.firewallMode = dlg.firewallUse ? dlg.firewallModeIndex : kFirewallNotUsed;
  p.tlsMode = dlg.tlsMode;
  p.useMlsd = dlg.useMlsd;
  if (dlg.capture) {
    if (Trim(dlg.captureFile).empty()) {
      Fail(kMsgCaptureBlank);
      dlg.focus = ConnectField::CaptureFile;
      return false;
    }
    p.captureRequested = true;
    p.captureFile = dlg.captureFile;
  }
  p.hostName = Trim(dlg.hostName);
  if (p.hostName.empty()) {
    Fail(texts::kGiveHostName);
    dlg.focus = ConnectField::HostName;
    return false;
  }
  p.connectionName = Trim(dlg.connectionName);
  if (p.connectionName.empty()) {
    // Answering No returns to the name field; Yes connects without saving anything.
    if (Seams().prompts->messageBox(kMsgNoName, kAppTitle, Icon::Question, Buttons::YesNo) ==
        Answer::No) {
      dlg.focus = ConnectField::ConnectionName;
      return false;
    }
  } else {
    // savingFromOk tells SaveProfile that this is the Connect button's save, so an existing record
    // is not rewritten and no password is stored. The flag is reset right after.
    dlg.savingFromOk = true;
    SaveProfile(dlg);
    dlg.savingFromOk = false;
  }
  p.login = dlg.login;
  // The typed password is passed on to the connection even when it is not saved.
  p.password = dlg.password;
  p.account = dlg.account;
  p.folder = dlg.folder;
  p.port = port;
  out = std::move(p);
  return true;
}

void ImportSitesFromFile(ConnectDialog& dlg, const std::string& path) {
  // Each name is added on its own, so it lands in sorted order and the trees are told. The summary
  // box takes a stop icon when the import reports an error.
  const SiteImportSummary summary = ImportSites(path);
  for (const std::string& name : summary.imported) {
    AddName(dlg, name);
    if (dlg.onProfileAdded) dlg.onProfileAdded(name);
  }
  Seams().prompts->messageBox(FormatSiteImportSummary(summary), kAppTitle,
                              summary.error.empty() ? Icon::Information : Icon::Stop, Buttons::Ok);
}

bool InitFirewallDialog(FirewallDialog& dlg) {
  using namespace record0_field;
  std::string path = ProfileFilePath();
  ProfileFile file(path, ProfileFile::Mode::Read);
  Record r0;
  // A missing file, or one too short to hold record 0, fails here.
  if (!file.ok() || !file.readRecord(0, r0)) {
    ReportProfileFileOpenFailure(path);
    return false;
  }
  dlg.host = r0.text(kFirewallHost, kFirewallHostWidth);
  dlg.login = r0.text(kFirewallLogin, kFirewallLoginWidth);
  dlg.port = std::to_string(r0.int32(kFirewallPort));
  dlg.savePassword = r0.byte(kFirewallSavePassword) == 'Y';
  dlg.password = LoadSavedPassword(r0, kFirewallPassword, dlg.savePassword, kFirewallSecretKey,
                                   Seams().secrets);
  return true;
}

bool SaveFirewallDialog(const FirewallDialog& dlg) {
  using namespace record0_field;
  int port = 0;
  if (!ParsePort(dlg.port, port)) {
    Fail(kMsgPortRange);
    return false;
  }
  std::string path = ProfileFilePath();
  ProfileFile file(path, ProfileFile::Mode::ReadWrite);
  Record r0;
  // Record 0 is read first and written back whole, so the recent name and application settings
  // survive.
  if (!file.ok() || !file.readRecord(0, r0)) {
    ReportProfileFileOpenFailure(path);
    return false;
  }
  // This is read before setByte overwrites it.
  const bool hadSavedPassword = r0.byte(kFirewallSavePassword) == 'Y';
  r0.setByte(kFirewallSavePassword, dlg.savePassword ? 'Y' : 'N');
  if (dlg.savePassword) {
    KeepSavedPassword(r0, kFirewallPassword, kFirewallSecretKey, dlg.password, Seams().secrets);
  } else {
    // Unchecking the box blanks the scrambled field in the file and forgets any secret stored
    // before.
    r0.setPassword(kFirewallPassword, "");
    if (hadSavedPassword) ForgetSavedPassword(kFirewallSecretKey, Seams().secrets);
  }
  r0.setText(kFirewallHost, kFirewallHostWidth, dlg.host);
  r0.setText(kFirewallLogin, kFirewallLoginWidth, dlg.login);
  r0.setInt32(kFirewallPort, port);
  if (!file.writeRecord(0, r0)) {
    ReportProfileFileOpenFailure(path);
    return false;
  }
  return true;
}

}  // namespace trelvo
