// The logic of the Connect dialog ("Connect To Host") and of the firewall
// settings dialog ("Socks Firewall Information") over plain structures: the
// widgets copy their controls into these, call the operations and show the
// result. Messages go through the installed Prompts (app/seams.h).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "profile/profile_file.h"
#include "model/prompts.h"
#include "engine_interface/ftp_engine.h"

namespace trelvo {

// The choices of the Connect dialog's TLS list, in TlsMode order.
inline constexpr std::array<std::string_view, 4> kTlsModeChoices = {
    "Plain FTP", "Explicit TLS (required)", "Explicit TLS if offered", "Implicit TLS"};

// What a connect starts from: the Connect dialog's choice or a saved profile.
struct ConnectParameters {
  std::string connectionName;
  std::string hostName;
  std::string hostTypeKeyword;
  int hostType = 1;
  std::string login;
  std::string password;
  std::string account;
  std::string folder;
  int port = 21;
  int firewallMode = kFirewallNotUsed;
  TlsMode tlsMode = TlsMode::kPlain;
  bool useMlsd = true;  // list with MLSD where the server offers it
  bool captureRequested = false;
  std::string captureFile;
};

enum class ConnectField { None, ConnectionName, HostName, Port, CaptureFile };

// The Connect dialog's controls.
struct ConnectDialog {
  std::vector<std::string> connectionNames;  // sorted drop-down list
  std::string connectionName;                // its edit text
  std::string hostName;
  std::string port = "21";
  std::vector<std::string> hostTypes;  // the built-in keywords in code order, then a template name
  int hostTypeIndex = 1;
  TlsMode tlsMode = TlsMode::kPlain;
  std::string login;
  std::string password;
  std::string account;
  std::string folder;
  bool savePassword = false;
  bool useMlsd = true;
  bool firewallUse = false;
  int firewallModeIndex = 0;  // 0 "Passive", 1 "Socks ver.5"
  bool modeListEnabled = false;
  bool serverButtonEnabled = false;
  bool capture = false;
  std::string captureFile;
  bool savingFromOk = false;
  ConnectField focus = ConnectField::None;
  // The tree panes list saved names under "Remote Connections" while it is
  // unfolded; they are told of names added and removed here.
  std::function<void(const std::string&)> onProfileAdded;
  std::function<void(const std::string&)> onProfileRemoved;
};

void InitConnectDialog(ConnectDialog& dlg);
// Fills the dialog from the named profile, its TLS mode from the side file
// (app/profile_tls.h); nothing changes when it is not found.
void ShowProfile(ConnectDialog& dlg, std::string_view name);
// The Save button (savingFromOk false) or the Connect button's save
// (savingFromOk true: the record is written only when the name is new, then
// without a password). The TLS mode is stored whenever the record is
// written. False when a field was refused or a file could not be written.
bool SaveProfile(ConnectDialog& dlg);
// Deletes the record and the stored TLS mode of the named profile.
void DeleteProfile(ConnectDialog& dlg);
void SetFirewallUse(ConnectDialog& dlg, bool use);
void SelectFirewallMode(ConnectDialog& dlg, int mode);
// A TLS mode chosen in the list. A port left at the standard port of the
// mode chosen before (21, or 990 for implicit TLS) moves to the new mode's;
// any other port is the user's and stays.
void SelectTlsMode(ConnectDialog& dlg, TlsMode mode);
// The Connect button: true when the dialog closes with OK and `out` holds
// the connection parameters; false keeps it open (focus names the field).
bool ConnectDialogOk(ConnectDialog& dlg, ConnectParameters& out);

// The "Import Sites..." button once a file was chosen: saves the file's
// sites (app/site_import.h), lists the new names (telling the trees) and
// shows what was imported and skipped, or why nothing was.
void ImportSitesFromFile(ConnectDialog& dlg, const std::string& path);

// Port edits accept 1 to 30000.
bool ParsePort(std::string_view text, int& port);

// The firewall settings dialog, on record 0.
struct FirewallDialog {
  std::string host;
  std::string login;
  std::string password;
  std::string port = "1080";
  bool savePassword = false;
};
// False (after the message) when the file cannot be opened or read.
bool InitFirewallDialog(FirewallDialog& dlg);
// "&Save": false when the port is refused or the file cannot be written.
bool SaveFirewallDialog(const FirewallDialog& dlg);

}  // namespace trelvo
