/*
 * Implements fixed-size record storage for the profile file with POSIX calls. ProfileFile owns a
 * file descriptor and reads or writes whole 1,024-byte records at index times the record size.
 * Record gives typed access to text, 32-bit and password fields inside one buffer. DecodeProfile
 * and EncodeProfile map a profile record to Profile and back, while FindProfile and
 * ListSavedConnections walk the records from 1 on. System failures go to standard error with
 * errno; the user-facing open-failure message goes through the installed Prompts.
 */
#include "profile/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "model/prompts.h"
#include "model/seams.h"

namespace trelvo {

namespace {

// The file-format scrambling byte, the same for profile and firewall
// passwords.
constexpr std::uint8_t kScrambleByte = 0xA7;

// Reads errno at call time, so it must be called straight after the failing system call.
void ReportSystemError(const char* what, const std::string& detail) {
  std::fprintf(stderr, "trelvo: %s %s: %s\n", what, detail.c_str(), std::strerror(errno));
}

// pread may return fewer bytes than asked, so the loop goes on from where it stopped, and EINTR
// retries. Reaching end of file before size bytes returns false without a message, so a partly
// written record counts as missing.
bool ReadFully(int fd, char* buffer, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ReportSystemError("read of", "profile file");
      return false;
    }
    if (n == 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteFully(int fd, const char* buffer, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure, so the loop cannot spin without progress.
    if (n <= 0) {
      ReportSystemError("write of", "profile file");
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Applying it twice restores the bytes, so the same call both scrambles and unscrambles.
void ScramblePasswordField(std::uint8_t* field, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) field[i] ^= kScrambleByte;
}

std::string Record::text(std::size_t offset, std::size_t width) const {
  // A field without a terminator (a damaged file) is read up to its width
  // minus one, as if it had been cut there.
  const char* p = data() + offset;
  return std::string(p, strnlen(p, width - 1));
}

void Record::setText(std::size_t offset, std::size_t width, std::string_view text) {
  // Text is cut to width - 1 bytes and the terminator is written after it. A 70-byte name in the
  // 64-byte name field keeps 63 bytes with the NUL at offset 63; empty text writes only the NUL.
  std::size_t n = text.size() < width - 1 ? text.size() : width - 1;
  if (n) std::memcpy(data() + offset, text.data(), n);
  bytes_[offset + n] = 0;
}

std::int32_t Record::int32(std::size_t offset) const {
  // Bytes are assembled low first: 15 00 00 00 gives 21, and FF FF FF FF becomes -1 through the
  // unsigned-to-signed conversion.
  std::uint32_t v = static_cast<std::uint32_t>(bytes_[offset]) |
                    static_cast<std::uint32_t>(bytes_[offset + 1]) << 8 |
                    static_cast<std::uint32_t>(bytes_[offset + 2]) << 16 |
                    static_cast<std::uint32_t>(bytes_[offset + 3]) << 24;
  return static_cast<std::int32_t>(v);
}

void Record::setInt32(std::size_t offset, std::int32_t value) {
  std::uint32_t v = static_cast<std::uint32_t>(value);
  // Writes the low byte first, matching int32.
  for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string Record::password(std::size_t offset) const {
  // The field is unscrambled in a local copy, so the record keeps its scrambled bytes, and the
  // copy is zeroed before returning. Both record layouts use a 34-byte password field, so the
  // profile width serves for both.
  std::uint8_t field[profile_field::kPasswordWidth];
  std::memcpy(field, bytes_.data() + offset, sizeof field);
  ScramblePasswordField(field, sizeof field);
  const char* p = reinterpret_cast<const char*>(field);
  // At most 33 characters are read, so a field whose last byte is not NUL still ends there.
  std::string plain(p, strnlen(p, kStoredPasswordMax));
  std::memset(field, 0, sizeof field);
  return plain;
}

void Record::setPassword(std::size_t offset, std::string_view plain) {
  // The whole field is written (terminator and the bytes after it included),
  // so an empty password is 34 scrambled NUL bytes.
  std::uint8_t* field = bytes_.data() + offset;
  std::memset(field, 0, profile_field::kPasswordWidth);
  // Capping at 33 keeps the last of the 34 bytes NUL before scrambling.
  std::size_t n = plain.size() < kStoredPasswordMax ? plain.size() : kStoredPasswordMax;
  if (n) std::memcpy(field, plain.data(), n);
  ScramblePasswordField(field, profile_field::kPasswordWidth);
}

Profile DecodeProfile(const Record& r) {
  using namespace profile_field;
  Profile p;
  p.name = r.text(kName, kNameWidth);
  p.host = r.text(kHost, kHostWidth);
  p.hostType = r.text(kHostType, kHostTypeWidth);
  p.login = r.text(kLogin, kLoginWidth);
  p.password = r.password(kPassword);
  p.account = r.text(kAccount, kAccountWidth);
  p.folder = r.text(kFolder, kFolderWidth);
  p.port = r.int32(kPort);
  p.savePassword = static_cast<char>(r.byte(kSavePassword));
  // The byte is read as signed, so kFirewallNotUsed (9) round-trips and a stored 0xFF decodes as
  // -1.
  p.firewallMode = static_cast<std::int8_t>(r.byte(kFirewallMode));
  p.useMlsd = r.byte(kNoMachineListing) != 'N';
  return p;
}

void EncodeProfile(const Profile& p, Record& r) {
  using namespace profile_field;
  r.setText(kName, kNameWidth, p.name);
  r.setText(kHost, kHostWidth, p.host);
  r.setText(kHostType, kHostTypeWidth, p.hostType);
  r.setText(kLogin, kLoginWidth, p.login);
  r.setPassword(kPassword, p.password);
  r.setText(kAccount, kAccountWidth, p.account);
  r.setText(kFolder, kFolderWidth, p.folder);
  r.setInt32(kPort, p.port);
  r.setByte(kSavePassword, static_cast<std::uint8_t>(p.savePassword));
  r.setByte(kFirewallMode, static_cast<std::uint8_t>(static_cast<std::int8_t>(p.firewallMode)));
  // MLSD on is encoded as zero, the value older records already hold.
  r.setByte(kNoMachineListing, p.useMlsd ? 0 : 'N');
}

std::string ProfileFilePath() {
  // A TRELVO_PROFILE that is set but empty is ignored.
  if (const char* over = std::getenv("TRELVO_PROFILE"); over && *over) return over;
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return (base + QStringLiteral("/Trelvo/Trelvo.WRK")).toStdString();
}

ProfileFile::ProfileFile(const std::string& path, Mode mode) {
  // There is no O_CREAT, so a missing file fails here; only CreateProfileFile makes one.
  fd_ = ::open(path.c_str(), (mode == Mode::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd_ < 0) ReportSystemError("cannot open", path);
}

ProfileFile::~ProfileFile() {
  if (fd_ >= 0 && ::close(fd_) != 0) ReportSystemError("close of", "profile file");
}

std::size_t ProfileFile::recordCount() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    ReportSystemError("stat of", "profile file");
    return 0;
  }
  // Integer division drops a partial tail: 2,500 bytes count as two records.
  return static_cast<std::size_t>(st.st_size) / kRecordSize;
}

bool ProfileFile::readRecord(std::size_t index, Record& r) const {
  if (fd_ < 0) return false;
  // Reading into a fresh Record leaves r untouched when the read fails.
  Record fresh;
  if (!ReadFully(fd_, fresh.data(), kRecordSize, static_cast<off_t>(index * kRecordSize)))
    return false;
  r = fresh;
  return true;
}

bool ProfileFile::writeRecord(std::size_t index, const Record& r) {
  // Writing at index recordCount() appends a record. An unopened file fails here without a
  // message.
  return fd_ >= 0 &&
         WriteFully(fd_, r.data(), kRecordSize, static_cast<off_t>(index * kRecordSize));
}

bool ProfileFile::truncateRecords(std::size_t records) {
  if (fd_ < 0) return false;
  if (::ftruncate(fd_, static_cast<off_t>(records * kRecordSize)) != 0) {
    ReportSystemError("truncate of", "profile file");
    return false;
  }
  return true;
}

bool CreateProfileFile(const std::string& path, const Record& record0) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      std::fprintf(stderr, "trelvo: cannot create folder %s: %s\n", folder.c_str(),
                   ec.message().c_str());
      return false;
    }
  }
  // O_EXCL makes an existing file a failure instead of overwriting it, and mode 0600 gives read
  // and write to the owner only.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    ReportSystemError("cannot create", path);
    return false;
  }
  // The close result also counts, since a failed close can mean the write did not reach the file.
  bool ok = WriteFully(fd, record0.data(), kRecordSize, 0);
  if (::close(fd) != 0) {
    ReportSystemError("close of", path);
    ok = false;
  }
  return ok;
}

int FindProfile(const ProfileFile& file, std::string_view name, Record& out) {
  std::size_t count = file.recordCount();
  // Matching is exact and case-sensitive. It starts at record 1, so record 0 is never matched; the
  // first match wins, and the first unreadable record ends the search. Returning i + 1 keeps 0
  // free for not found: record 3 gives 4.
  for (std::size_t i = 1; i < count; ++i) {
    Record r;
    if (!file.readRecord(i, r)) break;
    if (r.text(profile_field::kName, profile_field::kNameWidth) == name) {
      out = r;
      return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

std::vector<std::string> ListSavedConnections() {
  std::string path = ProfileFilePath();
  ProfileFile file(path, ProfileFile::Mode::Read);
  if (!file.ok()) {
    ReportProfileFileOpenFailure(path);
    return {};
  }
  std::vector<std::string> names;
  std::size_t count = file.recordCount();
  // Names come in file order, unsorted, and DeleteProfile's record move changes that order.
  for (std::size_t i = 1; i < count; ++i) {
    Record r;
    if (!file.readRecord(i, r)) break;
    names.push_back(r.text(profile_field::kName, profile_field::kNameWidth));
  }
  return names;
}

void ReportProfileFileOpenFailure(const std::string& path) {
  // The path is appended straight after the fixed text.
  Seams().prompts->messageBox(std::string(kMsgCannotOpenProfileFile) + path, kAppTitle, Icon::Stop,
                              Buttons::Ok);
}

}  // namespace trelvo
