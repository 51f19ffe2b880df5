// The connection-profile file: fixed 1,024-byte records. Record 0 holds the
// most recent connection name, the SOCKS firewall settings and the
// application settings; every further record is one saved connection.
//
// Numbers are 32-bit little-endian; text fields are NUL-terminated and never
// written past their width. Records that cannot be read whole count as
// missing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/prompts.h"

namespace trelvo {

constexpr std::size_t kRecordSize = 1024;

// Profile record layout.
namespace profile_field {
constexpr std::size_t kName = 0, kNameWidth = 64;
constexpr std::size_t kHost = 64, kHostWidth = 128;
constexpr std::size_t kHostType = 192, kHostTypeWidth = 30;
constexpr std::size_t kLogin = 222, kLoginWidth = 128;
constexpr std::size_t kPassword = 350, kPasswordWidth = 34;
constexpr std::size_t kAccount = 384, kAccountWidth = 128;
constexpr std::size_t kFolder = 512, kFolderWidth = 128;
constexpr std::size_t kPort = 644;
constexpr std::size_t kSavePassword = 652;
constexpr std::size_t kFirewallMode = 653;
// 'N': listings never use MLSD (a server whose machine listings are
// broken). The byte was unused before, so a record from an older file (a
// zero there) uses MLSD where the server offers it.
constexpr std::size_t kNoMachineListing = 654;
}  // namespace profile_field

// Record 0 layout (the application settings are in app_settings.h).
namespace record0_field {
constexpr std::size_t kRecentName = 0, kRecentNameWidth = 64;
constexpr std::size_t kFirewallHost = 64, kFirewallHostWidth = 128;
constexpr std::size_t kFirewallLogin = 192, kFirewallLoginWidth = 128;
constexpr std::size_t kFirewallPassword = 320, kFirewallPasswordWidth = 34;
constexpr std::size_t kFirewallPort = 356;
constexpr std::size_t kFirewallSavePassword = 360;
}  // namespace record0_field

// Firewall modes of a profile.
constexpr int kFirewallNotUsed = 9;
constexpr int kFirewallPassive = 0;
constexpr int kFirewallSocks5 = 1;

// Password characters a stored password field keeps (34 bytes with the
// terminator).
constexpr std::size_t kStoredPasswordMax = 33;

// The message shown whenever the file cannot be opened (two blanks after
// "file" are part of the text).
inline constexpr std::string_view kMsgCannotOpenProfileFile =
    "Unable to open file  for saving initial settings : ";

// One raw record with typed access to its fields.
class Record {
 public:
  Record() { bytes_.fill(0); }

  std::string text(std::size_t offset, std::size_t width) const;
  // Cuts the text to width - 1 bytes; bytes after the terminator keep what
  // they held.
  void setText(std::size_t offset, std::size_t width, std::string_view text);
  std::int32_t int32(std::size_t offset) const;
  void setInt32(std::size_t offset, std::int32_t value);
  std::uint8_t byte(std::size_t offset) const { return bytes_[offset]; }
  void setByte(std::size_t offset, std::uint8_t value) { bytes_[offset] = value; }

  // The 34-byte password field, scrambled as a whole.
  std::string password(std::size_t offset) const;
  void setPassword(std::size_t offset, std::string_view plain);

  char* data() { return reinterpret_cast<char*>(bytes_.data()); }
  const char* data() const { return reinterpret_cast<const char*>(bytes_.data()); }

 private:
  std::array<std::uint8_t, kRecordSize> bytes_;
};

// Combines each byte with the fixed scrambling byte; applying it twice gives
// the original. It keeps the stored file compatible; it is not protection.
void ScramblePasswordField(std::uint8_t* field, std::size_t width);

// A saved connection, decoded.
struct Profile {
  std::string name;
  std::string host;
  std::string hostType;  // keyword or template name
  std::string login;
  std::string password;  // plain
  std::string account;
  std::string folder;
  std::int32_t port = 21;
  char savePassword = 'N';
  int firewallMode = kFirewallNotUsed;
  bool useMlsd = true;
};

Profile DecodeProfile(const Record& r);
// Writes the profile's fields into `r` (other bytes stay as they were).
void EncodeProfile(const Profile& p, Record& r);

// The file's place: TRELVO_PROFILE when set, else Trelvo/Trelvo.WRK in the
// user's configuration folder.
std::string ProfileFilePath();

// An open profile file; closed by the destructor. Every operation opens it
// itself and closes it before returning.
class ProfileFile {
 public:
  enum class Mode { Read, ReadWrite };
  ProfileFile(const std::string& path, Mode mode);
  ~ProfileFile();
  ProfileFile(const ProfileFile&) = delete;
  ProfileFile& operator=(const ProfileFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  // Whole records in the file (a partly written last record does not count).
  std::size_t recordCount() const;
  // True only when the whole record was read.
  bool readRecord(std::size_t index, Record& r) const;
  bool writeRecord(std::size_t index, const Record& r);
  // Cuts the file after `records` records.
  bool truncateRecords(std::size_t records);

 private:
  int fd_ = -1;
};

// Creates a new file holding only the given record 0, readable and writable
// by the owner alone (the file holds passwords). False when it exists or
// cannot be made.
bool CreateProfileFile(const std::string& path, const Record& record0);

// 0 when not found, else k >= 2: the record at offset (k - 1) x 1,024, left in
// `out`.
int FindProfile(const ProfileFile& file, std::string_view name, Record& out);

// Connection names of every profile record, in file order (for the trees'
// "Remote Connections" entry). Shows the open-failure message and returns
// nothing when the file cannot be opened.
std::vector<std::string> ListSavedConnections();

// Shows kMsgCannotOpenProfileFile with the file name.
void ReportProfileFileOpenFailure(const std::string& path);

}  // namespace trelvo
