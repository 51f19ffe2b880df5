/*
 * Imports the servers of a site manager XML file as saved connections in the profile file.
 * ReadSiteManager walks the XML with a QXmlStreamReader and tracks open elements and Folder names
 * to build a "folder/" name prefix. It hands each Server element to ReadServer for the raw text
 * fields and to TakeServer for a checked ImportedSite or a skip reason. ImportSites reads the file
 * whole and creates the profile file if it does not exist. It then gives each site a free name,
 * encodes it, keeps its password through the keyring path, appends the record and stores its TLS
 * mode beside it.
 */
#include "profile/site_import.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "profile/app_settings.h"
#include "profile/profile_file.h"
#include "profile/profile_tls.h"
#include "profile/saved_passwords.h"
#include "model/seams.h"

namespace trelvo {

namespace {

// The Protocol element's values in that file.
// "FTP" (0) asks for TLS when the server offers it; 6 is plain FTP only.
struct ProtocolRow {
  // code is the number found in the Protocol element. A row with ftp false makes the site skipped,
  // with name in the reason. mode is the TLS mode stored for an imported site.
  int code;
  std::string_view name;
  bool ftp;
  TlsMode mode;
};
// Rows are looked up by code, not by position, and a code not listed is skipped as not FTP. Codes
// 0 and 6 share a name but differ in TLS mode.
constexpr std::array<ProtocolRow, 14> kProtocols = {{
    {0, "FTP", true, TlsMode::kExplicitIfOffered},
    {1, "SFTP", false, TlsMode::kPlain},
    {2, "HTTP", false, TlsMode::kPlain},
    {3, "FTPS", true, TlsMode::kImplicit},
    {4, "FTPES", true, TlsMode::kExplicit},
    {5, "HTTPS", false, TlsMode::kPlain},
    {6, "FTP", true, TlsMode::kPlain},
    {7, "S3", false, TlsMode::kPlain},
    {8, "Storj", false, TlsMode::kPlain},
    {9, "WebDAV", false, TlsMode::kPlain},
    {10, "Azure Files", false, TlsMode::kPlain},
    {11, "Azure Blob", false, TlsMode::kPlain},
    {12, "OpenStack Swift", false, TlsMode::kPlain},
    {13, "Google Cloud Storage", false, TlsMode::kPlain},
}};

// The Type element (the server's kind) and the host type it maps to; kinds
// without one of ours are left to autodetection.
struct ServerTypeRow {
  // keyword is the host type name written into the profile. Kinds the program has no type for map
  // to Autodetect.
  int code;
  std::string_view keyword;
};
// A Type number missing from this table, or one that is not a number, also becomes Autodetect,
// with a note.
constexpr std::array<ServerTypeRow, 11> kServerTypes = {{
    {0, "Autodetect"},  // default
    {1, "UNIX"},        // UNIX
    {2, "VMS_UCX"},     // VMS
    {3, "WINDOWS_NT"},  // DOS with backslashes
    {4, "IBM_MVS_2"},   // MVS, OS/390, z/OS
    {5, "Autodetect"},  // VxWorks
    {6, "IBM_VM"},      // z/VM
    {7, "Autodetect"},  // HP NonStop
    {8, "WINDOWS_NT"},  // DOS, virtual paths
    {9, "UNIX"},        // Cygwin
    {10, "DOS"},        // DOS with slashes
}};

// Each limit is its record field's width less one byte. kMaxName is also the length FreeName cuts
// names to.
constexpr std::size_t kMaxName = profile_field::kNameWidth - 1;
constexpr std::size_t kMaxHost = profile_field::kHostWidth - 1;
constexpr std::size_t kMaxLogin = profile_field::kLoginWidth - 1;
constexpr std::size_t kMaxAccount = profile_field::kAccountWidth - 1;
constexpr std::size_t kMaxFolder = profile_field::kFolderWidth - 1;
constexpr int kMaxPort = 30000;  // what the Connect dialog takes

// Qt's toStdString gives UTF-8, so every length check below counts bytes, not characters.
std::string Utf8(const QString& s) { return s.toStdString(); }

// Bytes below 0x20 and DEL count as control. The bytes of multi-byte UTF-8 characters are 0x80 or
// above and pass.
bool HasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The number in an element's text, or `fallback` when it is empty.
bool Number(const QString& text, int fallback, int& out) {
  // Surrounding whitespace is ignored. Text that is not a whole int leaves out unchanged and
  // returns false, so each caller chooses between rejecting the value and using a default.
  QString t = text.trimmed();
  if (t.isEmpty()) {
    out = fallback;
    return true;
  }
  bool ok = false;
  const int value = t.toInt(&ok);
  if (ok) out = value;
  return ok;
}

// The first `max` bytes of `s`, not cutting a UTF-8 character.
std::string CutUtf8(std::string s, std::size_t max) {
  // Backs up from byte max while that byte is a continuation byte (10xxxxxx), so the cut lands
  // before a lead byte. Example: "é" as C3 A9 with max 1: s[1] is A9, so n drops to 0 and the
  // result is empty rather than a lone C3.
  if (s.size() <= max) return s;
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  return s;
}

// The RemoteDir element: "TYPE PREFIXLEN [PREFIX] LEN SEGMENT LEN SEGMENT...",
// lengths counted in characters ("1 0 4 home 3 web" is /home/web). Only
// UNIX-style paths (types 0, 1 and 9) are taken; nothing for the others.
std::optional<std::string> DecodeRemoteDir(const QString& text, std::string& why) {
  // Works on UTF-32 so that the lengths in the text count characters, as the format does, rather
  // than UTF-8 bytes.
  std::u32string s = text.toStdU32String();
  std::size_t pos = 0;
  // Reads at most six digits and then needs a space or the end of the text, stepping over that
  // space. A seventh digit fails, which keeps value well inside long.
  auto number = [&](long& value) {
    std::size_t start = pos;
    value = 0;
    while (pos < s.size() && s[pos] >= U'0' && s[pos] <= U'9' && pos - start < 6)
      value = value * 10 + static_cast<long>(s[pos++] - U'0');
    if (pos == start || (pos < s.size() && s[pos] != U' ')) return false;
    if (pos < s.size()) ++pos;
    return true;
  };
  // Takes exactly length characters; after a non-empty piece, any following character must be a
  // space. A zero-length piece consumes nothing, which is how an empty prefix is read.
  auto piece = [&](long length, std::u32string& out) {
    if (pos + static_cast<std::size_t>(length) > s.size()) return false;
    out = s.substr(pos, static_cast<std::size_t>(length));
    pos += static_cast<std::size_t>(length);
    if (length > 0 && pos < s.size()) {
      if (s[pos] != U' ') return false;
      ++pos;
    }
    return true;
  };
  long type = 0, prefixLength = 0;
  std::u32string prefix;
  // Trace of "1 0 4 home 3 web": type 1, prefix length 0 and an empty prefix. The loop then reads
  // 4 "home" and 3 "web", building /home/web.
  if (!number(type) || !number(prefixLength) || !piece(prefixLength, prefix)) {
    why = "remote folder not kept (not understood)";
    return std::nullopt;
  }
  // A non-empty prefix is refused even for the UNIX types; only paths without a prefix are
  // converted.
  if ((type != 0 && type != 1 && type != 9) || !prefix.empty()) {
    why = "remote folder not kept (a path of server type " + std::to_string(type) + ")";
    return std::nullopt;
  }
  std::u32string path;
  while (pos < s.size()) {
    long length = 0;
    std::u32string segment;
    // A zero segment length is refused, since it would add an empty path component.
    if (!number(length) || length == 0 || !piece(length, segment)) {
      why = "remote folder not kept (not understood)";
      return std::nullopt;
    }
    path += U'/';
    path += segment;
  }
  // A type and prefix with no segments, such as "1 0", mean the root folder.
  if (path.empty()) path = U"/";
  return Utf8(QString::fromStdU32String(path));
}

struct ServerFields {
  QString host, port, protocol, type, logonType, user, pass, passEncoding, account, name, remoteDir;
  // Non-whitespace character data directly inside Server is collected here. It serves as the name
  // when no Name element is given.
  QString trailingText;  // the name, as older files wrote it
};

// Reads a Server element up to its end.
ServerFields ReadServer(QXmlStreamReader& xml) {
  ServerFields f;
  // readElementText reads each child to its own end, so the first end element seen here is the
  // Server's. A reader error ends the loop, and the caller checks hasError.
  while (xml.readNext() != QXmlStreamReader::Invalid) {
    if (xml.isEndElement()) break;  // the Server's own end: children are read whole below
    if (xml.isCharacters()) {
      if (!xml.isWhitespace()) f.trailingText += xml.text();
      continue;
    }
    if (!xml.isStartElement()) continue;
    const QString tag = xml.name().toString();
    // The encoding attribute is read first, because readElementText moves the reader past the
    // start element.
    const QString encoding = xml.attributes().value(QStringLiteral("encoding")).toString();
    const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
    if (tag == u"Host")
      f.host = text;
    else if (tag == u"Port")
      f.port = text;
    else if (tag == u"Protocol")
      f.protocol = text;
    else if (tag == u"Type")
      f.type = text;
    else if (tag == u"Logontype")
      f.logonType = text;
    else if (tag == u"User")
      f.user = text;
    else if (tag == u"Pass") {
      f.pass = text;
      f.passEncoding = encoding;
    } else if (tag == u"Account")
      f.account = text;
    else if (tag == u"Name")
      f.name = text;
    else if (tag == u"RemoteDir")
      f.remoteDir = text;
  }
  return f;
}

// Turns a Server's fields into a site, or says why it is skipped.
bool TakeServer(const ServerFields& f, const std::string& prefix, ImportedSite& site,
                std::string& reason) {
  // The Name element wins, then the older trailing text, then the host. The prefix is added before
  // any check, so a skipped site is still reported by its full name.
  std::string own = Utf8((f.name.isEmpty() ? f.trailingText : f.name).trimmed());
  std::string host = Utf8(f.host.trimmed());
  if (own.empty()) own = host;
  // Line ends and other controls have no place in a name shown in lists.
  for (char& c : own)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  site.name = prefix + own;

  // An empty Protocol counts as 0, so a Server without one is FTP with TLS when offered.
  int protocol = 0;
  if (!Number(f.protocol, 0, protocol)) {
    reason = "the protocol \"" + Utf8(f.protocol) + "\" is not understood";
    return false;
  }
  auto row = std::find_if(kProtocols.begin(), kProtocols.end(),
                          [&](const ProtocolRow& r) { return r.code == protocol; });
  if (row == kProtocols.end()) {
    reason = "protocol " + std::to_string(protocol) + " is not FTP";
    return false;
  }
  if (!row->ftp) {
    reason = std::string(row->name) + " is not FTP";
    return false;
  }
  site.tlsMode = row->mode;

  if (host.empty()) {
    reason = "no host";
    return false;
  }
  if (host.size() > kMaxHost || HasControl(host)) {
    reason = "the host name is longer than " + std::to_string(kMaxHost) +
             " bytes or holds a control character";
    return false;
  }
  site.host = host;
  // An empty Port reads as 0 and then becomes the standard port of the chosen TLS mode. Negative
  // values and values above kMaxPort skip the site.
  if (!Number(f.port, 0, site.port) || site.port < 0 || site.port > kMaxPort) {
    reason = "port " + Utf8(f.port.trimmed()) + " is outside 1 to " + std::to_string(kMaxPort);
    return false;
  }
  if (site.port == 0) site.port = StandardPort(site.tlsMode);

  int type = 0;
  auto typeRow = kServerTypes.end();
  // A Type that is not a number leaves typeRow at end, so it is handled like an unknown code.
  if (Number(f.type, 0, type))
    typeRow = std::find_if(kServerTypes.begin(), kServerTypes.end(),
                           [&](const ServerTypeRow& r) { return r.code == type; });
  site.hostType = typeRow == kServerTypes.end() ? "Autodetect" : std::string(typeRow->keyword);
  if (typeRow == kServerTypes.end())
    site.notes.push_back("server type \"" + Utf8(f.type) + "\" unknown: Autodetect");

  // An unreadable logon type counts as a normal login (the value stays 1).
  int logonType = 1;
  static_cast<void>(Number(f.logonType, 1, logonType));
  // Anonymous (0): an empty user name logs in anonymously here.
  std::string login = logonType == 0 ? std::string() : Utf8(f.user);
  // An overlong user name, or one with a control character, skips the whole site. The account and
  // folder are instead only dropped, with a note.
  if (login.size() > kMaxLogin || HasControl(login)) {
    reason = "the user name is longer than " + std::to_string(kMaxLogin) +
             " bytes or holds a control character";
    return false;
  }
  site.login = login;

  // No password is taken for anonymous logons. A Pass without an encoding is plain text, and
  // base64 must decode without error. Any other encoding is dropped with a note.
  if (logonType != 0 && !f.pass.isEmpty()) {
    if (f.passEncoding.isEmpty()) {
      site.password = Utf8(f.pass);
      site.hasPassword = true;
    } else if (f.passEncoding == u"base64") {
      // The text is trimmed and converted to Latin-1 first. With AbortOnBase64DecodingErrors, any
      // invalid character makes decoded false.
      auto decoded = QByteArray::fromBase64Encoding(f.pass.trimmed().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
      if (decoded) {
        site.password = decoded.decoded.toStdString();
        site.hasPassword = true;
      } else {
        site.notes.push_back("password not kept (not valid base64)");
      }
    } else {
      site.notes.push_back("password not kept (protected by a master password)");
    }
  }

  std::string account = Utf8(f.account);
  if (account.size() > kMaxAccount || HasControl(account))
    site.notes.push_back("account not kept (too long or with a control character)");
  else
    site.account = account;

  if (!f.remoteDir.trimmed().isEmpty()) {
    std::string why;
    // When DecodeRemoteDir gives nothing, its why text becomes the site's note.
    if (auto folder = DecodeRemoteDir(f.remoteDir.trimmed(), why)) {
      if (folder->size() > kMaxFolder || HasControl(*folder))
        site.notes.push_back("remote folder not kept (too long or with a control character)");
      else
        site.folder = *folder;
    } else {
      site.notes.push_back(why);
    }
  }
  return true;
}

// line is the reader's current line number, where reading stopped.
std::string NotAFile(const std::string& reason, qint64 line) {
  return "Not a site manager file: " + reason + " at line " + std::to_string(line);
}

// The name `wanted` or, when it is taken, with " (2)", " (3)", ... added;
// cut to fit the record's name field.
std::string FreeName(const std::string& wanted, const std::set<std::string>& taken) {
  // Trace: wanting "Work" with "Work" and "Work (2)" taken, the loop tries "Work", then "Work
  // (2)", then returns "Work (3)". The suffix is added after cutting wanted, so the result still
  // fits kMaxName.
  std::string name = CutUtf8(wanted, kMaxName);
  for (int n = 2; taken.count(name); ++n) {
    std::string suffix = " (" + std::to_string(n) + ")";
    name = CutUtf8(wanted, kMaxName - suffix.size()) + suffix;
  }
  return name;
}

// The file is opened in binary so the XML bytes reach the parser unchanged; only a bad stream
// counts as a read error here.
bool ReadWholeFile(const std::string& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "Cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) {
    error = "Cannot read " + path;
    return false;
  }
  text = all.str();
  return true;
}

}  // namespace

SiteManagerContent ReadSiteManager(std::string_view text) {
  SiteManagerContent content;
  QXmlStreamReader xml(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  // elements holds the tags above the reader. A Server's start is not pushed, since ReadServer
  // consumes the element through its end.
  std::vector<QString> elements;  // open elements above the reader
  std::vector<QString> folders;   // names of the open Folder elements
  bool sawRoot = false, sawServers = false;
  while (!xml.atEnd()) {
    QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::Invalid) break;
    if (token == QXmlStreamReader::Characters && !xml.isWhitespace() && !elements.empty() &&
        elements.back() == u"Folder") {
      // Character data directly inside a Folder is its name. It is appended because the reader may
      // deliver text in several pieces.
      folders.back() += xml.text();
    } else if (token == QXmlStreamReader::StartElement) {
      const QString tag = xml.name().toString();
      // Only the first start element is checked against the expected root name; any other root
      // ends reading with an error and no sites.
      if (!sawRoot) {
        sawRoot = true;
        if (tag != u"FileZilla3") {
          content.error =
              NotAFile("the first element is " + Utf8(tag) + ", not FileZilla3", xml.lineNumber());
          return content;
        }
      }
      const bool inServers =
          std::find(elements.begin(), elements.end(), QStringLiteral("Servers")) != elements.end();
      // sawServers needs Servers directly under the root (depth 1). A Server inside any Servers
      // element is still read.
      if (tag == u"Servers" && elements.size() == 1) sawServers = true;
      if (inServers && tag == u"Server") {
        std::string prefix;
        // Each open Folder's trimmed name adds "name/", so a Server in folders A and then B gets
        // the prefix "A/B/". Empty names add nothing.
        for (const QString& f : folders) {
          QString name = f.trimmed();
          if (!name.isEmpty()) prefix += Utf8(name) + "/";
        }
        ServerFields fields = ReadServer(xml);
        // A reader error inside a Server stops the loop at once. The check after the loop then
        // throws away everything read.
        if (xml.hasError()) break;
        ImportedSite site;
        std::string reason;
        if (TakeServer(fields, prefix, site, reason))
          content.sites.push_back(std::move(site));
        else
          content.skipped.push_back({site.name, reason});
        // Skips pushing the Server tag, because ReadServer already consumed its end element.
        continue;
      }
      elements.push_back(tag);
      // Folder names are tracked only inside Servers; a Folder elsewhere is pushed on elements but
      // gets no name slot.
      if (inServers && tag == u"Folder") folders.emplace_back();
    } else if (token == QXmlStreamReader::EndElement) {
      if (!elements.empty() && elements.back() == u"Folder" && !folders.empty()) folders.pop_back();
      if (!elements.empty()) elements.pop_back();
    }
  }
  // An error, or a missing Servers element, resets content, so no partial site list comes back
  // with the error.
  if (xml.hasError()) {
    content = {};
    content.error = NotAFile(Utf8(xml.errorString()), xml.lineNumber());
  } else if (!sawServers) {
    content = {};
    content.error = NotAFile("no Servers element", xml.lineNumber());
  }
  return content;
}

SiteImportSummary ImportSites(const std::string& path) {
  SiteImportSummary summary;
  std::string text;
  if (!ReadWholeFile(path, text, summary.error)) return summary;
  SiteManagerContent content = ReadSiteManager(text);
  if (!content.error.empty()) {
    summary.error = content.error;
    return summary;
  }
  summary.skipped = content.skipped;

  const std::string profilePath = ProfileFilePath();
  struct stat st {};
  // The profile file is created with a fresh record 0 only when stat says it does not exist. Any
  // other stat failure is left for the open below to report.
  if (::stat(profilePath.c_str(), &st) != 0 && errno == ENOENT &&
      !CreateProfileFile(profilePath, NewRecord0())) {
    summary.error = std::string(kMsgCannotOpenProfileFile) + profilePath;
    return summary;
  }
  ProfileFile file(profilePath, ProfileFile::Mode::ReadWrite);
  if (!file.ok()) {
    summary.error = std::string(kMsgCannotOpenProfileFile) + profilePath;
    return summary;
  }
  std::set<std::string> taken;
  std::size_t count = file.recordCount();
  // Names already in the profile, from index 1 on, are reserved. An unreadable record stops the
  // scan.
  for (std::size_t i = 1; i < count; ++i) {
    Record r;
    if (!file.readRecord(i, r)) break;
    taken.insert(r.text(profile_field::kName, profile_field::kNameWidth));
  }
  for (ImportedSite& site : content.sites) {
    Profile p;
    p.name = FreeName(site.name, taken);
    p.host = site.host;
    p.hostType = site.hostType;
    p.login = site.login;
    p.account = site.account;
    p.folder = site.folder;
    p.port = site.port;
    // SaveConnectionPassword refuses long passwords. The site is still imported without its
    // password, and a note says so.
    if (site.hasPassword && !SaveConnectionPassword(p, site.password))
      site.notes.push_back("password not kept (longer than " + std::to_string(kSavedPasswordChars) +
                           " characters)");
    Record r;
    EncodeProfile(p, r);
    // Into the desktop keyring when one answers, as the Connect dialog's Save.
    if (p.savePassword == 'Y')
      KeepSavedPassword(r, profile_field::kPassword, ConnectionSecretKey(p.name), p.password,
                        Seams().secrets);
    // New records go at the current end, and never at index 0, which holds the firewall record.
    const std::size_t index = std::max<std::size_t>(file.recordCount(), 1);
    if (!file.writeRecord(index, r)) {
      summary.error = std::string(kMsgCannotOpenProfileFile) + profilePath;
      return summary;
    }
    // The name is reserved at once, so later sites in the same file cannot reuse it.
    taken.insert(p.name);
    summary.imported.push_back(p.name);
    // A TLS store failure stops the import after the record was written. Sites already imported
    // stay listed, but this site's notes are not added.
    if (!StoreTlsMode(p.name, site.tlsMode)) {
      summary.error = std::string(kMsgCannotOpenProfileFile) + TlsModeFilePath();
      return summary;
    }
    for (const std::string& note : site.notes) summary.notes.push_back(p.name + ": " + note);
  }
  return summary;
}

// The error line comes first, so a partial import shows its failure above the sites that did get
// in.
std::string FormatSiteImportSummary(const SiteImportSummary& summary) {
  std::string out;
  if (!summary.error.empty()) out += summary.error + "\n";
  // Example: one import gives "Imported 1 site:" followed by its name, and none gives "Imported 0
  // sites.".
  out += "Imported " + std::to_string(summary.imported.size()) +
         (summary.imported.size() == 1 ? " site" : " sites") +
         (summary.imported.empty() ? ".\n" : ":\n");
  for (const std::string& name : summary.imported) out += "  " + name + "\n";
  if (!summary.skipped.empty()) {
    out += "Skipped " + std::to_string(summary.skipped.size()) +
           (summary.skipped.size() == 1 ? " site:\n" : " sites:\n");
    for (const SkippedSite& s : summary.skipped) out += "  " + s.name + ": " + s.reason + "\n";
  }
  if (!summary.notes.empty()) {
    out += "Notes:\n";
    for (const std::string& note : summary.notes) out += "  " + note + "\n";
  }
  return out;
}

}  // namespace trelvo
