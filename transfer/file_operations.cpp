/*
 * Renames, deletes and creates folders and files in either of the window's two trees, on a local
 * drive or on a server. RenameObject, DeleteObjects and CreateNewFolder read the selections in a
 * FileOpContext, pick the tree, reset App().abortRequested and refuse a section whose connection
 * is closed. They then hand the tree's current section to the helpers above them. Local sections
 * use POSIX calls; remote ones go through the engine, with their own name forms for VMS host
 * types. Remote successes edit the tree's listing in place, and each FileOpResult carries the tree
 * plus a hint or flags for the caller.
 */
#include "transfer/file_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "profile/app_settings.h"
#include "model/host_types.h"
#include "model/message_texts.h"
#include "model/seams.h"
#include "model/sections.h"
#include "model/program_state.h"
#include "localfs/local_name.h"
#include "listing/listing_store.h"
#include "session/folder_navigation.h"
#include "transfer/file_transfer.h"
#include "transfer/local_files.h"
#include "transfer/vms_paths.h"

namespace trelvo {

namespace {

// Refused in every new name, local or remote: the wildcards and both path separators.
constexpr std::string_view kWildOrSeparator = "*?/\\";

// Tree 0 gives 1 here and 2 in ListHintOf; any other tree gives 4 and 8, so the four values are
// separate bits.
int TreeHintOf(int tree) { return tree == 0 ? 1 : 4; }
int ListHintOf(int tree) { return tree == 0 ? 2 : 8; }

// Sections indexed below App().ndrives are local drives; every later index is a server.
bool IsLocal(int section) { return section < App().ndrives; }

// The remote section is gone: "Connection was closed by host, ..." with
// its display name as caption. False when the command may go on.
bool RemoteClosed(const TreeSection& sec, int section) {
  // A local section or a connected remote one lets the command go on without a message.
  if (IsLocal(section) || sec.connected) return false;
  Message(std::string(texts::kConnectionClosed), Icon::Stop, Buttons::Ok, sec.displayName.view());
  return true;
}

// An engine result that says the control connection went away.
void CheckLost(int result, const TreeSection& sec) {
  // Only a result that IsConnectionLost recognises drops the session; other failures are left to
  // the caller's own message.
  if (IsConnectionLost(result))
    LoseConnection(sec.sessionHandle,
                   std::string(texts::kConnectionClosed) + ":  " + sec.displayName.str(), kAppTitle,
                   Icon::Stop);
}

// "/a/b/c/" -> parent "/a/b/", name "c".
void SplitFolder(std::string_view folder, std::string& parent, std::string& name) {
  // Trace for "/a/b/c/": the trailing slash goes, rfind finds index 4, parent is "/a/b/" and name
  // is "c". With no slash at all, npos + 1 wraps to 0, so parent is empty and name is the whole
  // string.
  std::string_view f = folder;
  if (!f.empty() && f.back() == '/') f.remove_suffix(1);
  const std::size_t slash = f.rfind('/');
  parent = std::string(f.substr(0, slash + 1));
  name = std::string(f.substr(slash + 1));
}

// Local rename that never replaces an existing entry.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE makes the kernel refuse an existing target, even one that appears after
  // RenameLocalEntry's lstat check; errno goes to stderr.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  std::fprintf(stderr, "trelvo: rename %s: %s\n", from.c_str(), std::strerror(errno));
  return false;
}

std::string AlreadyExists(const std::string& what, std::string_view verb) {
  return what + " : Already  exists, cannot  " + std::string(verb);
}

// Precondition: i indexes fileNames. The other three parallel vectors may be shorter, so each is
// erased only when it reaches i.
void EraseFileEntry(TreeListing& l, std::size_t i) {
  const auto at = static_cast<std::ptrdiff_t>(i);
  l.fileNames.erase(l.fileNames.begin() + at);
  if (i < l.fileSizes.size()) l.fileSizes.erase(l.fileSizes.begin() + at);
  if (i < l.fileDates.size()) l.fileDates.erase(l.fileDates.begin() + at);
  if (i < l.fileAttributes.size()) l.fileAttributes.erase(l.fileAttributes.begin() + at);
}

// Subfolders and other entries of a local folder; false when it cannot be read.
bool LocalFolderContents(const std::string& path, bool& subfolders, bool& files) {
  // Cleared first, so a folder that cannot be opened leaves both outputs false.
  subfolders = files = false;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // `path` must end in "/" because the name is appended directly. lstat means a symlink to a
    // folder counts as a file, as does an entry whose lstat fails.
    if (::lstat((path + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      subfolders = true;
    } else {
      files = true;
    }
  }
  ::closedir(dir);
  return true;
}

// The Rename dialog for `oldName` and the checks every rename makes of the
// name typed: the new name, or nothing when the dialog was cancelled or the
// name refused (its message shown).
std::optional<std::string> AskNewName(const std::string& oldName, bool local) {
  // An empty optional from the dialog means Cancel. The checks run in order (same name, empty,
  // characters), and the first that fails shows its message.
  auto typed = Seams().transferDialogs->renameDialog(oldName);
  if (!typed) return std::nullopt;
  if (*typed == oldName) {
    Message("New and old names cannot be same ", Icon::Stop);
    return std::nullopt;
  }
  if (typed->empty()) {
    Message("New  name must not be empty ", Icon::Stop);
    return std::nullopt;
  }
  // Remote names get only the wildcard and separator check; local ones must also pass
  // IsPlainLocalName.
  if (typed->find_first_of(kWildOrSeparator) != std::string::npos ||
      (local && !IsPlainLocalName(*typed))) {
    Message(std::string(texts::kInvalidCharacters), Icon::Stop);
    return std::nullopt;
  }
  return typed;
}

// Renames `oldName` in the local folder `parent` (with its trailing "/"),
// never over an existing entry; false after the message.
bool RenameLocalEntry(const std::string& parent, const std::string& oldName,
                      const std::string& newName) {
  const std::string to = parent + newName;
  struct stat st {};
  // The lstat check gives the clearer "already exists" message; RenameNoReplace still guards
  // against an entry created in between.
  if (::lstat(to.c_str(), &st) == 0) {
    Message(AlreadyExists(to, "rename"), Icon::Information);
    return false;
  }
  if (!RenameNoReplace(parent + oldName, to)) {
    Message("Unable to complete rename operation", Icon::Stop);
    return false;
  }
  return true;
}

// Whether the server's rename went through; otherwise the message (or the
// lost connection) has been dealt with.
bool RemoteRenameDone(int result, const TreeSection& sec) {
  // CheckLost runs first, so a lost connection is reported through LoseConnection and the generic
  // rename message is not shown as well.
  CheckLost(result, sec);
  if (result == 0) return true;
  if (!IsConnectionLost(result)) Message("Unable to complete rename operation", Icon::Stop);
  return false;
}

FileOpResult RenameFolder(int treeIndex) {
  AppState& app = App();
  Tree& tree = app.trees[treeIndex];
  const int section = tree.current;
  TreeSection& sec = tree.sections[section];
  FileOpResult done;
  done.tree = treeIndex;
  const bool local = IsLocal(section);
  std::string parent, oldName;
  // A local folder is renamed through its parent path. A remote one is refreshed first, and the
  // tree's folderName is taken as its old name.
  if (local) {
    SplitFolder(sec.currentFolder.view(), parent, oldName);
  } else {
    const int r = RefreshRemoteFolder(treeIndex, section);
    CheckLost(r, sec);
    // A lost connection returns a result with no hint and no name change.
    if (IsConnectionLost(r)) return done;
    oldName = tree.folderName.str();
  }
  const std::optional<std::string> typed = AskNewName(oldName, local);
  if (!typed) return done;
  const std::string& newName = *typed;
  if (local) {
    if (!RenameLocalEntry(parent, oldName, newName)) return done;
    // The section keeps its trailing "/", as SplitFolder and RenameLocalEntry expect of current
    // folders.
    sec.currentFolder = parent + newName + "/";
  } else {
    const FtpHandle h = sec.sessionHandle;
    FtpEngine& engine = *Seams().engine;
    const bool vms = IsVmsHostType(sec.hostType);
    const std::string folder = sec.currentFolder.str();
    // The server renames from the parent folder. If CDUP fails, no rename is tried and its failure
    // result goes to RemoteRenameDone.
    int result = engine.ftp_cdup(h);
    if (result == 0) {
      // On VMS the folder is the file NAME.DIR, addressed with the current folder's prefix.
      const std::string from = vms ? VmsCurrentDirPrefix(folder) + oldName + ".DIR" : oldName;
      result = engine.ftp_rename(h, from.c_str(), newName.c_str());
      // Back into the folder under the name it now has, so that the
      // section's current folder stays true either way.
      const std::string& back = result == 0 ? newName : oldName;
      const std::string into = vms ? VmsSubfolderForm(folder, back) : back;
      // Only a lost connection is acted on here; a failed chdir otherwise goes unreported.
      const int cd = engine.ftp_chdir(h, into.c_str());
      CheckLost(cd, sec);
    }
    if (!RemoteRenameDone(result, sec)) return done;
    // Its result is ignored; the rename itself has already succeeded.
    RefreshRemoteFolder(treeIndex, section);
  }
  done.folderNameChanged = true;
  done.newFolderName = newName;
  done.hint = TreeHintOf(treeIndex);
  return done;
}

FileOpResult RenameFile(int treeIndex, const std::string& oldName) {
  AppState& app = App();
  Tree& tree = app.trees[treeIndex];
  const int section = tree.current;
  TreeSection& sec = tree.sections[section];
  FileOpResult done;
  done.tree = treeIndex;
  const bool local = IsLocal(section);
  const std::optional<std::string> typed = AskNewName(oldName, local);
  if (!typed) return done;
  const std::string& newName = *typed;
  if (local) {
    if (RenameLocalEntry(sec.currentFolder.str(), oldName, newName))
      done.hint = ListHintOf(treeIndex);
    return done;
  }
  TreeListing& listing = tree.listing;
  // Only names in the displayed listing are checked here; other entries, such as folders, are not.
  for (const std::string& n : listing.fileNames) {
    if (n == newName) {
      Message(AlreadyExists(newName, "rename"), Icon::Information);
      return done;
    }
  }
  // With kOptionPartial set, the listing may hide the new name, so the server is asked directly.
  if (tree.optionBits & kOptionPartial) {
    // The list hides some files: the server is asked for the new name too.
    const EntryLookup lookup = LookUpEntry(sec.sessionHandle, sec.hostType, newName.c_str(),
                                           newName.c_str(), tree.path.str());
    if (lookup.found) {
      Message(AlreadyExists(newName, "rename"), Icon::Information);
      return done;
    }
  }
  const std::string from = IsVmsHostType(sec.hostType)
                               ? VmsCurrentDirPrefix(sec.currentFolder.view()) + oldName
                               : oldName;
  const int result = Seams().engine->ftp_rename(sec.sessionHandle, from.c_str(), newName.c_str());
  if (!RemoteRenameDone(result, sec)) return done;
  // The entry moves to the new name's sorted place with its other fields.
  for (std::size_t i = 0; i < listing.fileNames.size(); ++i) {
    if (listing.fileNames[i] != oldName) continue;
    const std::string size = i < listing.fileSizes.size() ? listing.fileSizes[i] : "0";
    const std::string date = i < listing.fileDates.size() ? listing.fileDates[i] : "";
    const std::string attrs = i < listing.fileAttributes.size() ? listing.fileAttributes[i] : "";
    EraseFileEntry(listing, i);
    std::size_t at = 0;
    while (at < listing.fileNames.size() && listing.fileNames[at] < newName) ++at;
    const auto pos = static_cast<std::ptrdiff_t>(at);
    listing.fileNames.insert(listing.fileNames.begin() + pos, newName);
    listing.fileSizes.insert(listing.fileSizes.begin() + pos, size);
    listing.fileDates.insert(listing.fileDates.begin() + pos, date);
    listing.fileAttributes.insert(listing.fileAttributes.begin() + pos, attrs);
    break;
  }
  done.hint = ListHintOf(treeIndex);
  return done;
}

FileOpResult DeleteFolder(int treeIndex) {
  AppState& app = App();
  Tree& tree = app.trees[treeIndex];
  const int section = tree.current;
  TreeSection& sec = tree.sections[section];
  FileOpResult done;
  done.tree = treeIndex;
  const std::string host = sec.displayName.str();
  if (IsLocal(section)) {
    const std::string path = sec.currentFolder.str();
    std::string parent, name;
    SplitFolder(path, parent, name);
    const std::string failed = path + " : Unable to complete delete operation";
    // The process's working folder moves to the parent before the folder is inspected and removed;
    // if it cannot, nothing is deleted.
    if (::chdir(parent.c_str()) != 0) {
      Message(failed, Icon::Stop);
      return done;
    }
    bool subfolders = false, files = false;
    if (!LocalFolderContents(path, subfolders, files)) {
      Message(failed, Icon::Stop);
      return done;
    }
    // Subfolders are reported before files, so a folder holding both shows only the subfolder
    // message.
    if (subfolders) {
      Message(path + " : Folder contains subfolders", Icon::Stop);
      return done;
    }
    if (files) {
      Message(path + " : Folder is not empty", Icon::Stop);
      return done;
    }
    // Confirmation is asked only when the setting is on; any answer but Yes leaves the folder in
    // place.
    if (Settings().confirmDelete && Message(path + ": OK to delete folder on  " + host + "?",
                                            Icon::Question, Buttons::YesNo) != Answer::Yes)
      return done;
    if (::rmdir(path.c_str()) != 0) {
      std::fprintf(stderr, "trelvo: rmdir %s: %s\n", path.c_str(), std::strerror(errno));
      Message(failed, Icon::Stop);
      return done;
    }
  } else {
    // The refresh fills tree.listing with the folder's current contents, and emptiness is judged
    // from that listing, not from the server.
    const int r = RefreshRemoteFolder(treeIndex, section);
    CheckLost(r, sec);
    if (IsConnectionLost(r)) return done;
    const std::string name = tree.folderName.str();
    const std::string folder = sec.currentFolder.str();
    if (!tree.listing.folderNames.empty()) {
      Message(name + " (" + folder + ")" + " : Folder contains subfolders", Icon::Stop);
      return done;
    }
    if (!tree.listing.fileNames.empty()) {
      Message(name + " : Folder is not empty", Icon::Stop);
      return done;
    }
    if (Settings().confirmDelete && Message(name + ": OK to delete folder on  " + host + "?",
                                            Icon::Question, Buttons::YesNo) != Answer::Yes)
      return done;
    const FtpHandle h = sec.sessionHandle;
    FtpEngine& engine = *Seams().engine;
    const bool vms = IsVmsHostType(sec.hostType);
    // RMDIR is sent from the parent by name, with ".DIR;*" on VMS. If RMDIR fails but the
    // connection holds, the session changes back into the folder so the section's current folder
    // stays true.
    int result = engine.ftp_cdup(h);
    if (result == 0) {
      const std::string target = vms ? VmsCurrentDirPrefix(folder) + name + ".DIR;*" : name;
      result = engine.ftp_rmdir(h, target.c_str());
      if (result != 0 && !IsConnectionLost(result)) {
        const std::string back = vms ? VmsSubfolderForm(folder, name) : name;
        CheckLost(engine.ftp_chdir(h, back.c_str()), sec);
      }
    }
    CheckLost(result, sec);
    if (result != 0) {
      if (!IsConnectionLost(result))
        Message(name + " : Unable to complete delete operation", Icon::Stop);
      return done;
    }
  }
  done.folderDeleted = true;
  done.hint = TreeHintOf(treeIndex);
  return done;
}

FileOpResult DeleteFiles(int treeIndex, const std::vector<std::string>& names) {
  AppState& app = App();
  Tree& tree = app.trees[treeIndex];
  const int section = tree.current;
  TreeSection& sec = tree.sections[section];
  FileOpResult done;
  done.tree = treeIndex;
  const bool local = IsLocal(section);
  const std::string folder = sec.currentFolder.str();
  bool all = false;
  for (const std::string& name : names) {
    // Each file is confirmed until YesToAll. No skips that file; Cancel sets abortRequested and
    // returns with no hint, keeping the files already deleted.
    if (Settings().confirmDelete && !all) {
      const std::string what = local ? folder + name : name;
      const ConfirmAnswer a = Seams().transferDialogs->confirmDialog(
          what + ": OK to delete file on " + sec.displayName.str() + "?");
      if (a == ConfirmAnswer::No) continue;
      if (a == ConfirmAnswer::Cancel) {
        app.abortRequested = 1;
        return done;
      }
      if (a == ConfirmAnswer::YesToAll) all = true;
    }
    if (local) {
      const std::string path = folder + name;
      // The first failed unlink stops the run: the remaining names are left, and no hint is set.
      if (::unlink(path.c_str()) != 0) {
        std::fprintf(stderr, "trelvo: delete %s: %s\n", path.c_str(), std::strerror(errno));
        Message(path + " : Unable to complete delete operation", Icon::Information);
        return done;
      }
      continue;
    }
    const std::string target =
        IsVmsHostType(sec.hostType) ? VmsCurrentDirPrefix(folder) + name : name;
    const int result = Seams().engine->ftp_delete(sec.sessionHandle, target.c_str());
    CheckLost(result, sec);
    if (result != 0) {
      if (!IsConnectionLost(result))
        Message(name + " : Unable to complete delete operation", Icon::Stop);
      return done;
    }
    // A remote delete removes the entry from the listing right away; local listings are not edited
    // here.
    TreeListing& l = tree.listing;
    for (std::size_t i = 0; i < l.fileNames.size(); ++i) {
      if (l.fileNames[i] == name) {
        EraseFileEntry(l, i);
        break;
      }
    }
  }
  done.hint = ListHintOf(treeIndex);
  return done;
}

}  // namespace

FileOpResult RenameObject(const FileOpContext& c) {
  AppState& app = App();
  app.abortRequested = 0;
  // A one-file selection in tree 0 is taken first, then one in tree 1, whatever the other tree
  // holds. Any other non-empty selection is refused as multiple.
  const auto& upper = c.selected[0];
  const auto& lower = c.selected[1];
  int treeIndex = c.activeTree;
  const std::string* file = nullptr;
  if (!upper.empty() || !lower.empty()) {
    if (upper.size() == 1) {
      treeIndex = 0;
      file = &upper[0];
    } else if (lower.size() == 1) {
      treeIndex = 1;
      file = &lower[0];
    } else {
      Message("Multiple selections, please select only one file and retry", Icon::Stop);
      return {};
    }
  } else if (c.lastSelection[treeIndex & 1] == c.firstItem[treeIndex & 1]) {
    Message("Cannot rename root folder", Icon::Stop);
    return {};
  }
  const Tree& tree = app.trees[treeIndex];
  // A closed remote section is caught before any dialog opens; the empty result names no tree.
  if (RemoteClosed(tree.sections[tree.current], tree.current)) return {};
  return file ? RenameFile(treeIndex, *file) : RenameFolder(treeIndex);
}

FileOpResult DeleteObjects(const FileOpContext& c) {
  AppState& app = App();
  app.abortRequested = 0;
  int treeIndex = c.activeTree;
  const std::vector<std::string>* files = nullptr;
  // Any selection in tree 0 wins over one in tree 1; with none, the current folder is deleted, as
  // in RenameObject.
  if (!c.selected[0].empty()) {
    treeIndex = 0;
    files = &c.selected[0];
  } else if (!c.selected[1].empty()) {
    treeIndex = 1;
    files = &c.selected[1];
  } else if (c.lastSelection[treeIndex & 1] == c.firstItem[treeIndex & 1]) {
    Message("Cannot delete root folder", Icon::Stop);
    return {};
  }
  const Tree& tree = app.trees[treeIndex];
  if (RemoteClosed(tree.sections[tree.current], tree.current)) return {};
  return files ? DeleteFiles(treeIndex, *files) : DeleteFolder(treeIndex);
}

SystemVersion RunningSystemVersion() {
  // A non-empty Seams().systemVersion overrides uname's release string.
  std::string release = Seams().systemVersion;
  if (release.empty()) {
    struct utsname u {};
    if (::uname(&u) == 0) release = u.release;
  }
  SystemVersion v;
  // "3.10.0-1160" gives major 3 and minor 10. If no leading number parses, v is reset to all
  // zeros; if only the major parses, minor keeps the value v started with.
  if (std::sscanf(release.c_str(), "%d.%d", &v.major, &v.minor) < 1) v = {};
  return v;
}

// Blanks are refused when both major ≤ 3 and minor ≤ 11. So 3.10 and a failed parse (0.0) refuse,
// while 3.12, 4.0 and 2.20 allow.
bool BlankAllowedInFolderName(SystemVersion v) { return !(v.major <= 3 && v.minor <= 11); }

FileOpResult CreateNewFolder(const FileOpContext& c) {
  AppState& app = App();
  app.abortRequested = 0;
  // Only the active tree is used, and `& 1` keeps it to tree 0 or 1.
  const int treeIndex = c.activeTree & 1;
  Tree& tree = app.trees[treeIndex];
  const int section = tree.current;
  TreeSection& sec = tree.sections[section];
  FileOpResult done;
  done.tree = treeIndex;
  if (RemoteClosed(sec, section)) return done;
  auto typed = Seams().transferDialogs->mkdirDialog(sec.currentFolder.view());
  if (!typed) return done;
  const std::string& name = *typed;
  const bool local = IsLocal(section);
  // The checks run in order: a valid local name, then wildcards, separators or (on refusing local
  // systems) blanks, then empty or non-plain names. The first failure shows its message and stops.
  if (local && !IsValidLocalName(name)) {
    Message(std::string(texts::kInvalidFileName), Icon::Information);
    return done;
  }
  if (name.find_first_of(kWildOrSeparator) != std::string::npos ||
      (local && !BlankAllowedInFolderName(RunningSystemVersion()) &&
       name.find(' ') != std::string::npos)) {
    Message(std::string(texts::kInvalidCharacters), Icon::Information);
    return done;
  }
  // "." and ".." name folders that exist already; control characters no
  // folder should have.
  if (name.empty() || (local && !IsPlainLocalName(name))) {
    Message(std::string(texts::kInvalidFileName), Icon::Information);
    return done;
  }
  // Duplicates are checked only against the listing's folder names, on both local and remote
  // sections.
  for (const std::string& f : tree.listing.folderNames) {
    if (f == name) {
      Message(AlreadyExists(name, "create"), Icon::Information);
      return done;
    }
  }
  if (local) {
    const std::string path = sec.currentFolder.str() + name;
    // The mode 0777 is narrowed by the process umask.
    if (::mkdir(path.c_str(), 0777) != 0) {
      std::fprintf(stderr, "trelvo: mkdir %s: %s\n", path.c_str(), std::strerror(errno));
      Message(path + " : Unable to Create folder", Icon::Information);
      return done;
    }
  } else {
    // VMS servers get the folder in subfolder form under the current folder; other servers get the
    // bare name.
    const std::string sent =
        IsVmsHostType(sec.hostType) ? VmsSubfolderForm(sec.currentFolder.view(), name) : name;
    const int result = Seams().engine->ftp_mkdir(sec.sessionHandle, sent.c_str());
    CheckLost(result, sec);
    if (result != 0) {
      if (!IsConnectionLost(result))
        Message(sent + " : Unable to Create folder", Icon::Information);
      return done;
    }
  }
  // The new folder goes to the front, not to its sorted place, with folderLinks kept parallel. No
  // hint is set; folderCreated and createdFolder tell the caller.
  tree.listing.folderNames.insert(tree.listing.folderNames.begin(), name);
  tree.listing.folderLinks.insert(tree.listing.folderLinks.begin(), "N");
  done.folderCreated = true;
  done.createdFolder = name;
  return done;
}

}  // namespace trelvo
