/*
 * Walks a source folder tree, on a server or on this machine, and builds a FolderCopyPlan: the
 * target folders to create (root first, each parent before its children), the files to copy with
 * their listed sizes and times, and each entry left out with its reason. SourceReader hides the
 * source: RemoteReader drives one engine session, changing and reading its folder, listing and,
 * where allowed, taking MLSD times, while LocalReader uses stat and readdir. Walker opens the root
 * once, then for each folder lists it, resolves links and enters each subfolder, depth first.
 * Folder identities guard against loops, and a depth limit and a running entry total cap the walk.
 * Free functions supply refusal texts, shown names, name checks and path joins for the copy as
 * well.
 */
#include "transfer/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "listing/listing_run.h"
#include "listing/machine_listing.h"
#include "localfs/local_name.h"
#include "session/folder_navigation.h"
#include "transfer/vms_paths.h"

namespace trelvo {

namespace {

// Size of the buffer ftp_pwd writes its reply into.
constexpr int kPwdBuffer = 1024;
// The result for a failed local stat or folder read, used as well when a PWD reply yields no path.
constexpr int kLocalReadFailed = -1;

// An entry of a source folder, whatever lists it.
struct SourceEntry {
  // kOther covers anything that is not a file, folder or link, and any local entry that could not
  // be examined.
  enum Kind { kFile, kFolder, kLink, kOther };
  std::string name;
  Kind kind = kFile;
  // Absent when the listing gave no exact size; modified is absent without an exact time, and
  // listedDate keeps the listing's own date text.
  std::optional<std::uint64_t> size;
  std::optional<std::time_t> modified;
  std::string listedDate;
};

// What a link leads to.
enum class LinkTarget { kFile, kFolder, kNothing };

// The source side of a walk: a server session or the local file system.
class SourceReader {
 public:
  virtual ~SourceReader() = default;
  // Checks the walk's first folder; its identity for the loop check.
  virtual int open(const std::string& folder, std::string& identity) = 0;
  // Enters subfolder `name` of `parent`: the child as later calls name it and
  // its identity. 0, or why not (an engine result, or kLocalReadFailed).
  virtual int enter(const std::string& parent, std::string_view name, std::string& child,
                    std::string& identity) = 0;
  // Lists `folder` into `entries`: 0, or why not.
  virtual int list(const std::string& folder, std::vector<SourceEntry>& entries) = 0;
  // What link `entry` of `folder` leads to; a file's details go into `entry`.
  virtual LinkTarget resolveLink(const std::string& folder, SourceEntry& entry, int& result) = 0;
  // The last listing passed its limits and was cut short.
  virtual bool listingCut() const { return false; }
};

// ---- a server as the source ----

// Collects one folder's listing for the walk.
class WalkSink final : public ListingSink {
 public:
  WalkSink(std::vector<SourceEntry>& entries, std::string_view folder, bool exactSizes)
      : entries_(entries), folder_(folder), exactSizes_(exactSizes) {}
  void folder(std::string_view name, bool isLink) override {
    // Names count toward the byte limit; once full, every later entry is dropped.
    if (!room(name.size())) return;
    SourceEntry e;
    e.name = name;
    e.kind = isLink ? SourceEntry::kLink : SourceEntry::kFolder;
    entries_.push_back(std::move(e));
  }
  void file(const DirEntry& entry) override {
    // The listed date's text counts toward the byte limit as well.
    if (!room(entry.name.size() + entry.date.size())) return;
    SourceEntry e;
    e.name = entry.name;
    e.kind = entry.isFolder ? SourceEntry::kFolder
             : entry.isLink ? SourceEntry::kLink
                            : SourceEntry::kFile;
    // A saturated size says only "very large".
    if (exactSizes_ && entry.size != std::numeric_limits<std::uint32_t>::max()) e.size = entry.size;
    e.listedDate = entry.date;
    entries_.push_back(std::move(e));
  }
  std::string_view folderPath() const override { return folder_; }
  bool full() const override { return full_; }

 private:
  // Room for one more entry of `bytes` bytes of text.
  bool room(std::size_t bytes) {
    // `bytes > limits_.bytes - bytes_` cannot wrap, as bytes_ only grows within the limit. full_
    // never clears: after one entry does not fit, none is added, even a shorter one.
    if (entries_.size() >= limits_.entries || bytes > limits_.bytes - bytes_) full_ = true;
    if (!full_) bytes_ += bytes;
    return !full_;
  }

  std::vector<SourceEntry>& entries_;
  std::string_view folder_;
  bool exactSizes_;
  ListingLimits limits_;
  std::size_t bytes_ = 0;
  bool full_ = false;
};

class RemoteReader final : public SourceReader {
 public:
  // machine_ is set only when the server announces MLST and the session has not given up machine
  // listings.
  RemoteReader(FtpEngine& engine, FtpHandle handle, const FolderEnd& end,
               const WalkOptions& options)
      : engine_(engine),
        handle_(handle),
        end_(end),
        options_(options),
        machine_(engine.ftp_features(handle).mlst && MachineListingAllowed(handle)) {}

  int open(const std::string& folder, std::string& identity) override {
    // The PWD after moving there is the root's identity, so a subfolder leading back to it under
    // another name is caught as a loop.
    if (int r = moveTo(folder); r != 0) return r;
    return readPwd(identity);
  }

  int enter(const std::string& parent, std::string_view name, std::string& child,
            std::string& identity) override {
    if (int r = moveTo(parent); r != 0) return r;
    // Entered relative to its parent, in the host type's form; the PWD reply after it is both the
    // child's path for later calls and its identity.
    const std::string target = SubfolderTarget(name, parent, end_.hostType);
    current_.clear();
    if (int r = engine_.ftp_chdir(handle_, target.c_str()); r != 0) return r;
    if (int r = readPwd(child); r != 0) return r;
    current_ = child;
    identity = child;
    return 0;
  }

  int list(const std::string& folder, std::vector<SourceEntry>& entries) override {
    if (int r = moveTo(folder); r != 0) return r;
    const ListingFamily family = HostTypeFamily(end_.hostType);
    // Sizes count as exact only for the UNIX, PC and template listing families.
    WalkSink sink(entries, folder,
                  family == ListingFamily::Unix || family == ListingFamily::Pc ||
                      family == ListingFamily::Template);
    ListingRun run(end_.hostType, sink);
    run.listingTemplate = options_.listingTemplate;
    run.abortFlag = options_.abortFlag;
    FtpEngine& engine = engine_;
    const FtpHandle h = handle_;
    // Lets the listing run stop a listing by aborting the engine's transfer on this session.
    run.stopListing = [&engine, h] { engine.ftp_abort(h); };
    // A UNIX folder is listed as the tree lists it: "LIST .".
    const int r =
        engine_.ftp_list(handle_, end_.hostType == HOST_UNIX ? "." : nullptr, 0, ListLine, &run);
    cut_ = sink.full();
    // Times are asked only after a LIST that succeeded, and of the MLSD's results only a lost
    // connection fails the listing.
    if (r == 0 && machine_) {
      if (const int m = addExactTimes(entries); IsConnectionLost(m)) return m;
    }
    // A listing stopped at the sink's limits ended as the walk asked.
    return cut_ && !IsConnectionLost(r) ? 0 : r;
  }
  bool listingCut() const override { return cut_; }

  // A link is a folder exactly when the server lets us enter it.
  LinkTarget resolveLink(const std::string& folder, SourceEntry& entry, int& result) override {
    // Entering the link decides. On success the session stays inside it with its folder unknown,
    // so the next moveTo changes folder again.
    result = moveTo(folder);
    if (result != 0) return LinkTarget::kNothing;
    const std::string target = SubfolderTarget(entry.name, folder, end_.hostType);
    current_.clear();
    const int r = engine_.ftp_chdir(handle_, target.c_str());
    if (IsConnectionLost(r)) {
      result = r;
      return LinkTarget::kNothing;
    }
    if (r == 0) return LinkTarget::kFolder;
    // A refused chdir is taken to leave the session where it was, so the cache is restored.
    current_ = folder;
    return LinkTarget::kFile;
  }

 private:
  // The files' times to the second from the folder's MLSD listing (LIST
  // gives minutes at best), so that a copy keeps them without asking MDTM
  // file by file. Folders and links stay as LIST tells them: an MLSD line
  // may show a link to a folder as the folder itself. A server that
  // refuses MLSD or sends lines that are not exact MLSD lines is asked no
  // more (as its listings are not).
  int addExactTimes(std::vector<SourceEntry>& entries) {
    struct Collected {
      // Keys view the entries' own names; entries is not resized during the MLSD, so they stay
      // valid.
      std::unordered_map<std::string_view, SourceEntry*> files;
      std::vector<std::pair<SourceEntry*, std::time_t>> times;
      bool unread = false;
      const std::int32_t* abortFlag;
    } c{{}, {}, false, options_.abortFlag};
    // Only files are looked up; an MLSD line naming a folder or a link finds nothing.
    for (SourceEntry& e : entries)
      if (e.kind == SourceEntry::kFile) c.files.emplace(e.name, &e);
    // A folder without files costs no MLSD command.
    if (c.files.empty()) return 0;
    const int r = engine_.ftp_mlsd(
        handle_, nullptr,
        [](void* context, char* line, int length) {
          auto& c = *static_cast<Collected*>(context);
          if (c.abortFlag && *c.abortFlag) return 0;
          const MachineEntry m =
              ReadMachineLine(std::string_view(line, static_cast<std::size_t>(length)));
          if (m.kind == MachineEntry::Kind::kUnreadable) c.unread = true;
          if (m.kind != MachineEntry::Kind::kFile || !m.modified) return 0;
          const auto it = c.files.find(m.entry.name);
          if (it == c.files.end()) return 0;
          c.times.emplace_back(it->second, static_cast<std::time_t>(*m.modified));
          return 1;
        },
        &c);
    if (IsConnectionLost(r)) return r;
    // One unreadable line gives up MLSD for the whole session, as a refusal does; the folder's
    // listing still counts as read.
    if (RefusedMachineListing(r) || (r == 0 && c.unread)) {
      machine_ = false;
      GiveUpMachineListing(handle_);
      return 0;
    }
    // Times are applied only after a complete, unaborted MLSD, so a cut one leaves every file with
    // its LIST date.
    if (r != 0 || (c.abortFlag && *c.abortFlag)) return 0;
    for (const auto& [entry, time] : c.times) entry->modified = time;
    return 0;
  }

  int moveTo(const std::string& folder) {
    // An empty folder is never taken as cached, so an unknown session folder always gets a chdir.
    if (current_ == folder && !folder.empty()) return 0;
    current_.clear();
    if (int r = engine_.ftp_chdir(handle_, folder.c_str()); r != 0) return r;
    current_ = folder;
    return 0;
  }

  int readPwd(std::string& path) {
    char reply[kPwdBuffer] = {};
    if (int r = engine_.ftp_pwd(handle_, reply, static_cast<int>(sizeof reply)); r != 0) return r;
    // Ends the text at the buffer's last byte even when the engine fills all of it.
    reply[sizeof reply - 1] = '\0';
    path = ReadPwdReply(reply, end_.hostType, end_.separator).path;
    return path.empty() ? kLocalReadFailed : 0;
  }

  FtpEngine& engine_;
  FtpHandle handle_;
  const FolderEnd& end_;
  const WalkOptions& options_;
  std::string current_;  // the session's folder; empty when unknown
  bool cut_ = false;
  bool machine_;  // MLSD tells the files' exact times
};

// ---- the local file system as the source ----

std::string StatIdentity(const struct stat& st) {
  // Device and inode, e.g. "2049:12", name a folder whatever path reaches it.
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

void Describe(SourceEntry& e, const struct stat& st) {
  // Only regular files get a size and time; other kinds keep the entry's defaults.
  if (S_ISREG(st.st_mode)) {
    e.kind = SourceEntry::kFile;
    e.size = static_cast<std::uint64_t>(st.st_size);
    e.modified = st.st_mtime;
  } else if (S_ISDIR(st.st_mode)) {
    e.kind = SourceEntry::kFolder;
  } else if (S_ISLNK(st.st_mode)) {
    e.kind = SourceEntry::kLink;
  } else {
    e.kind = SourceEntry::kOther;
  }
}

class LocalReader final : public SourceReader {
 public:
  // stat follows links, so the walk's root may be a link to a folder; subfolders, entered with
  // lstat, may not.
  int open(const std::string& folder, std::string& identity) override {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kLocalReadFailed;
    identity = StatIdentity(st);
    return 0;
  }

  int enter(const std::string& parent, std::string_view name, std::string& child,
            std::string& identity) override {
    child = JoinFolderPath(FolderEnd::Local(parent), parent, name);
    struct stat st {};
    // A subfolder replaced by a link or anything else since the listing fails here and is refused
    // as not enterable.
    if (::lstat(child.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kLocalReadFailed;
    identity = StatIdentity(st);
    return 0;
  }

  int list(const std::string& folder, std::vector<SourceEntry>& entries) override {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
      std::fprintf(stderr, "trelvo: reading folder %s: %s\n", folder.c_str(), std::strerror(errno));
      return kLocalReadFailed;
    }
    const int fd = ::dirfd(dir);
    int result = 0;
    for (;;) {
      // Cleared before each readdir because a null return means both end and error; only a set
      // errno marks the listing as failed, keeping the entries read so far.
      errno = 0;
      const dirent* d = ::readdir(dir);
      if (!d) {
        if (errno != 0) result = kLocalReadFailed;
        break;
      }
      const std::string_view name = d->d_name;
      if (name == "." || name == "..") continue;
      SourceEntry e;
      e.name = name;
      struct stat st {};
      // Examined without following links, so a link shows as kLink and is resolved later; one that
      // cannot be examined becomes kOther and is refused.
      if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        e.kind = SourceEntry::kOther;
      } else {
        Describe(e, st);
      }
      entries.push_back(std::move(e));
    }
    if (::closedir(dir) != 0)
      std::fprintf(stderr, "trelvo: closing folder %s: %s\n", folder.c_str(), std::strerror(errno));
    return result;
  }

  LinkTarget resolveLink(const std::string& folder, SourceEntry& entry, int& result) override {
    // Local resolution cannot lose a connection, so result is always 0.
    result = 0;
    const std::string path = JoinFolderPath(FolderEnd::Local(folder), folder, entry.name);
    struct stat st {};
    // stat follows the link: a dangling link or one to a device or pipe gives kNothing; a link to
    // a file takes the target's size and time.
    if (::stat(path.c_str(), &st) != 0) return LinkTarget::kNothing;
    if (S_ISDIR(st.st_mode)) return LinkTarget::kFolder;
    if (!S_ISREG(st.st_mode)) return LinkTarget::kNothing;
    Describe(entry, st);
    return LinkTarget::kFile;
  }
};

// ---- the walk ----

// The version number after a VMS name's last ";" (0 without one).
long VmsVersion(std::string_view name) {
  // Example: "A.TXT;12" gives 12, "A.TXT" and ";5" give 0, and "A.TXT;7X" gives 7, as digits end
  // at the first other character.
  const std::size_t semi = name.rfind(';');
  if (semi == std::string_view::npos || semi == 0) return 0;
  long v = 0;
  for (char c : name.substr(semi + 1)) {
    // Digits stop being added once the value passes 1,000,000, so a long digit run cannot
    // overflow.
    if (c < '0' || c > '9' || v > 1'000'000) break;
    v = v * 10 + (c - '0');
  }
  return v;
}

class Walker {
 public:
  Walker(SourceReader& reader, const WalkOptions& options, FolderCopyPlan& plan)
      : reader_(reader), options_(options), plan_(plan) {}

  void run() {
    std::string identity;
    // The target root goes first, with no parent or name, and is planned even when the source
    // cannot be opened.
    plan_.folders.push_back({{}, {}, plan_.target.folder});
    if (int r = reader_.open(plan_.source.folder, identity); r != 0) {
      plan_.result = r;
      return;
    }
    // The root's identity is recorded so no subfolder can lead back into it.
    visited_.insert(identity);
    if (int r = walk(plan_.source.folder, plan_.target.folder, 0); r != 0) plan_.result = r;
    plan_.aborted = aborted();
  }

 private:
  bool aborted() const { return options_.abortFlag && *options_.abortFlag != 0; }

  void refuse(const std::string& folder, std::string_view name, Refusal reason) {
    plan_.refused.push_back({folder, std::string(name), reason});
  }

  // The target name of a source name, or why there is none.
  std::optional<Refusal> targetName(const SourceEntry& e, std::string& out) const {
    // Only remote VMS files lose their version; folders keep their names.
    const bool vmsFile =
        plan_.source.remote && IsVmsHostType(plan_.source.hostType) && e.kind == SourceEntry::kFile;
    out = vmsFile ? CutVmsVersion(e.name) : e.name;
    // A local target is checked against "/" only; a remote one against its own separator too.
    return CheckCopiedName(out, plan_.target.remote ? plan_.target.separator : '/');
  }

  // Of several VMS versions of one file only the newest goes.
  void keepNewestVersions(const std::string& folder, std::vector<SourceEntry>& entries) {
    std::map<std::string, std::size_t> newest;
    std::vector<bool> keep(entries.size(), true);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].kind != SourceEntry::kFile) continue;
      // Keyed by the name without its version. Example: "A.TXT;3" then "A.TXT;5": the second is
      // newer, so ";3" is refused and ";5" stays; with equal versions the later entry is refused.
      auto [it, fresh] = newest.emplace(CutVmsVersion(entries[i].name), i);
      if (fresh) continue;
      std::size_t& held = it->second;
      const bool newer = VmsVersion(entries[i].name) > VmsVersion(entries[held].name);
      const std::size_t older = newer ? held : i;
      keep[older] = false;
      refuse(folder, entries[older].name, Refusal::kOlderVersion);
      if (newer) held = i;
    }
    // Kept entries are packed forward in their listed order.
    std::size_t out = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!keep[i]) continue;
      if (out != i) entries[out] = std::move(entries[i]);
      ++out;
    }
    entries.resize(out);
  }

  void planFile(const std::string& folder, const std::string& targetFolder, const SourceEntry& e,
                std::string name, bool viaLink) {
    PlannedFile f;
    f.sourceFolder = folder;
    f.sourceName = e.name;
    f.targetFolder = targetFolder;
    f.targetName = std::move(name);
    f.size = e.size;
    f.modified = e.modified;
    f.listedDate = e.listedDate;
    f.viaLink = viaLink;
    plan_.files.push_back(std::move(f));
  }

  // Walks one folder; nonzero stops the whole walk (the connection is gone).
  int walk(const std::string& folder, const std::string& targetFolder, int depth) {
    // An abort returns 0: the walk just ends, and run() records plan.aborted.
    if (aborted()) return 0;
    std::vector<SourceEntry> entries;
    const int listed = reader_.list(folder, entries);
    // A lost connection or an unlistable root stops the whole walk; a subfolder that cannot be
    // listed is refused and whatever entries it gave are still walked.
    if (IsConnectionLost(listed) || (listed != 0 && depth == 0)) return listed;
    if (listed != 0) refuse(folder, {}, Refusal::kCannotList);
    if (reader_.listingCut()) refuse(folder, {}, Refusal::kTooManyEntries);
    // The budget is shared by the whole walk and entryCount_ never exceeds maxEntries, so the
    // subtraction cannot wrap. Example: maxEntries 100, 95 counted and 8 listed keeps the first 5.
    if (entries.size() > options_.maxEntries - entryCount_) {
      refuse(folder, {}, Refusal::kTooManyEntries);
      entries.resize(options_.maxEntries - entryCount_);
    }
    entryCount_ += entries.size();
    // Older versions are dropped after the budget cut, so they still count toward it.
    if (plan_.source.remote && IsVmsHostType(plan_.source.hostType))
      keepNewestVersions(folder, entries);

    // Subfolders wait until each entry of this folder is handled, so a folder's files are planned
    // before those of its subfolders.
    std::vector<std::pair<std::string, std::string>> subfolders;  // source name, target name
    for (SourceEntry& e : entries) {
      if (aborted()) return 0;
      std::string name;
      if (auto refused = targetName(e, name)) {
        refuse(folder, e.name, *refused);
        continue;
      }
      switch (e.kind) {
        case SourceEntry::kFile:
          planFile(folder, targetFolder, e, std::move(name), false);
          break;
        case SourceEntry::kFolder:
          subfolders.emplace_back(e.name, std::move(name));
          break;
        case SourceEntry::kOther:
          refuse(folder, e.name, Refusal::kNotRegularFile);
          break;
        case SourceEntry::kLink: {
          int result = 0;
          const LinkTarget leads = reader_.resolveLink(folder, e, result);
          if (IsConnectionLost(result)) return result;
          // A link to a file is planned with viaLink set; a link to a folder is never followed.
          if (leads == LinkTarget::kFile) {
            planFile(folder, targetFolder, e, std::move(name), true);
          } else {
            refuse(
                folder, e.name,
                leads == LinkTarget::kFolder ? Refusal::kLinkToFolder : Refusal::kNotRegularFile);
          }
          break;
        }
      }
    }

    for (const auto& [sourceName, name] : subfolders) {
      if (aborted()) return 0;
      // The root is depth 0, so maxDepth 2 allows two levels of subfolders below it.
      if (depth + 1 > options_.maxDepth) {
        refuse(folder, sourceName, Refusal::kTooDeep);
        continue;
      }
      std::string child, identity;
      const int entered = reader_.enter(folder, sourceName, child, identity);
      if (IsConnectionLost(entered)) return entered;
      if (entered != 0) {
        refuse(folder, sourceName, Refusal::kCannotEnter);
        continue;
      }
      // Any identity seen already, by whatever path, is refused as a loop.
      if (!visited_.insert(identity).second) {
        refuse(folder, sourceName, Refusal::kLoop);
        continue;
      }
      const std::string path = JoinFolderPath(plan_.target, targetFolder, name);
      // The folder is planned before its contents, so parents precede children in plan_.folders.
      plan_.folders.push_back({targetFolder, name, path});
      if (int r = walk(child, path, depth + 1); r != 0) return r;
    }
    return 0;
  }

  SourceReader& reader_;
  const WalkOptions& options_;
  FolderCopyPlan& plan_;
  std::set<std::string> visited_;
  std::size_t entryCount_ = 0;
};

FolderCopyPlan Plan(SourceReader& reader, const FolderEnd& source, const FolderEnd& target,
                    const WalkOptions& options) {
  FolderCopyPlan plan;
  plan.source = source;
  plan.target = target;
  Walker(reader, options, plan).run();
  return plan;
}

// The byte length of the UTF-8 character `text` starts with (1 for a byte
// that starts none).
std::size_t CharacterLength(std::string_view text) {
  // Only the lead byte is read; continuation bytes are not checked, and the length is cut to what
  // remains. Example: 0xE2 with two bytes left gives 2.
  const auto c = static_cast<unsigned char>(text[0]);
  const std::size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
  return std::min(n, text.size());
}

}  // namespace

std::string_view RefusalText(Refusal reason) {
  switch (reason) {
    case Refusal::kEmptyName:
      return "the name is empty";
    case Refusal::kDotName:
      return "the name is . or ..";
    case Refusal::kPathInName:
      return "the name holds a folder separator";
    case Refusal::kControlCharacter:
      return "the name holds a control character";
    case Refusal::kNameTooLong:
      return "the name is too long for a local file";
    case Refusal::kLinkToFolder:
      return "a link to a folder is not followed";
    case Refusal::kNotRegularFile:
      return "not a regular file";
    case Refusal::kOlderVersion:
      return "a newer version is copied";
    case Refusal::kLoop:
      return "the folder was copied already (a loop)";
    case Refusal::kTooDeep:
      return "too many folders deep";
    case Refusal::kTooManyEntries:
      return "too many entries: the rest of the folder is left out";
    case Refusal::kCannotEnter:
      return "the folder cannot be entered";
    case Refusal::kCannotList:
      return "the folder cannot be listed";
  }
  // Reached only for a value outside the enumerators.
  return "refused";
}

std::string VisibleName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = CharacterLength(name.substr(i));
    const std::string_view character = name.substr(i, n);
    // A character holding a control or bidirectional mark is shown byte by byte as \xNN, e.g. a
    // tab as "\x09", so a name cannot hide or reorder text in a message.
    if (HoldsControlOrBidiCharacter(character)) {
      for (char c : character) {
        char hex[5];
        // Four characters and the NUL fill the 5-byte buffer exactly.
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
        out += hex;
      }
    } else {
      out += character;
    }
    i += n;
  }
  return out;
}

std::string RefusedEntryText(const RefusedEntry& entry) {
  std::string text = "Not copied: ";
  // Folder-level refusals have an empty name and read "Not copied: <folder>: <reason>".
  if (!entry.name.empty()) text += VisibleName(entry.name) + " in ";
  return text + VisibleName(entry.folder) + ": " + std::string(RefusalText(entry.reason));
}

std::optional<Refusal> CheckCopiedName(std::string_view name, char targetSeparator) {
  if (name.empty()) return Refusal::kEmptyName;
  if (name == "." || name == "..") return Refusal::kDotName;
  // The first failing check gives the reason; "/" is refused for every target, the target's own
  // separator as well.
  if (name.find('/') != std::string_view::npos ||
      name.find(targetSeparator) != std::string_view::npos)
    return Refusal::kPathInName;
  // NUL counts among the control characters.
  if (HoldsControlOrBidiCharacter(name)) return Refusal::kControlCharacter;
  if (IsTooLongForLocalName(name)) return Refusal::kNameTooLong;
  return std::nullopt;
}

std::string JoinFolderPath(const FolderEnd& end, std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (end.remote && IsVmsHostType(end.hostType)) {
    // DISK:[A.B] and C give DISK:[A.B.C]; the top folder DISK:[000000] gives DISK:[C].
    const std::size_t open = folder.rfind('[');
    // A VMS folder without a closing bracket gets a relative subfolder appended, e.g. "DISK:" and
    // C give "DISK:[.C]".
    if (folder.empty() || folder.back() != ']' || open == std::string_view::npos)
      return out + "[." + std::string(name) + "]";
    const std::string_view inner = folder.substr(open + 1, folder.size() - open - 2);
    if (inner.empty() || inner == "000000")
      return std::string(folder.substr(0, open + 1)) + std::string(name) + "]";
    out.pop_back();
    return out + "." + std::string(name) + "]";
  }
  const char separator = end.remote ? end.separator : '/';
  // The separator is added only when missing: "/a" and b give "/a/b", "/" and b give "/b"; an
  // empty folder gives the bare name.
  if (!out.empty() && out.back() != separator) out += separator;
  return out + std::string(name);
}

FolderCopyPlan PlanRemoteFolderCopy(FtpEngine& engine, FtpHandle handle, const FolderEnd& source,
                                    const FolderEnd& target, const WalkOptions& options) {
  // The walk moves this session's folder and leaves it wherever the walk last went.
  RemoteReader reader(engine, handle, source, options);
  return Plan(reader, source, target, options);
}

FolderCopyPlan PlanLocalFolderCopy(const FolderEnd& source, const FolderEnd& target,
                                   const WalkOptions& options) {
  LocalReader reader;
  return Plan(reader, source, target, options);
}

}  // namespace trelvo
