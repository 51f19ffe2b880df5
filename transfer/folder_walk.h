// The plan of a folder copy: walks a source folder (on a server, through
// the listing parsers of its host type, or on the local file system) and
// lists what a copy into a target folder (local or on a server) must do: the
// folders to create, parents first, and the files to copy, with every name
// that cannot be copied and why.
//
// The walk reaches nothing process-wide: the engine, the session and the
// host type come in as arguments, so it runs on any connection and thread.
// The plan is plain data, so a sequential run (folder_copy_run.h) and the
// transfer queue take the same files as their items.
//
// Host types: the UNIX family, Windows NT, DOS and OS/2 walk by the tree's
// folder rules (the CWD argument of SubfolderTarget, the path a PWD reply
// gives). VMS folders are listed as NAME.DIR;N and walked as [.NAME]; a
// file's version is cut for its target name as a single download cuts it,
// and of several versions only the newest is copied. IBM hosts (MVS, VM,
// AS/400) and templates are walked by the same rules wherever their parsers
// report folders; sizes are taken as exact from UNIX, PC and template
// listings only (VMS gives blocks, IBM records or tracks). Where the server
// offers MLSD (and the session has not given it up), each folder with files
// is also listed with MLSD for the files' exact times; what is copied, and
// how links are treated, is what LIST tells, whichever the server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine_interface/ftp_engine.h"
#include "model/host_types.h"
#include "model/program_state.h"

namespace trelvo {

// One end of a folder copy.
struct FolderEnd {
  bool remote = false;
  // Local: a path. Remote: the folder as the server's PWD reply names it
  // (read by ReadPwdReply), e.g. "/pub/docs" or "DISK$USER:[SMITH.DOCS]".
  std::string folder;
  int hostType = HOST_UNIX;  // remote only
  char separator = '/';      // remote only

  static FolderEnd Local(std::string path) { return {false, std::move(path), HOST_UNIX, '/'}; }
  static FolderEnd Remote(std::string folder, int hostType, char separator) {
    return {true, std::move(folder), hostType, separator};
  }
};

// A folder the copy creates at the target (the target folder itself first).
struct PlannedFolder {
  std::string parent;  // the target folder it is made in; empty for the target itself
  std::string name;    // its name there; empty for the target itself
  std::string path;    // parent and name joined by the target's rules
};

// A file the copy moves.
struct PlannedFile {
  std::string sourceFolder;  // where the source lists it (local path, or the PWD form)
  std::string sourceName;    // as listed (a VMS name keeps its version)
  std::string targetFolder;  // a PlannedFolder's path
  std::string targetName;
  std::optional<std::uint64_t> size;  // bytes, when the listing gives them exactly
  // The file's time: a local source's, or a server's to the second where its
  // MLSD listing tells it.
  std::optional<std::time_t> modified;
  std::string listedDate;  // server sources: the date as listed
  bool viaLink = false;    // a link, copied as the file it points to
};

enum class Refusal {
  kEmptyName,
  kDotName,     // "." or ".."
  kPathInName,  // "/" or the target's separator
  kControlCharacter,
  kNameTooLong,
  kLinkToFolder,    // links are never followed into folders
  kNotRegularFile,  // a local device, pipe or socket, or a link to nothing
  kOlderVersion,    // VMS: a newer version of the file is copied
  kLoop,            // the folder was already walked
  kTooDeep,
  kTooManyEntries,
  kCannotEnter,
  kCannotList,
};

// The words of a refusal, for messages.
std::string_view RefusalText(Refusal reason);

// A name the copy leaves out.
struct RefusedEntry {
  std::string folder;  // the source folder that lists it
  std::string name;    // as listed
  Refusal reason;
};
// "Not copied: " + the name (control characters shown as \xNN) + " in " +
// the folder + ": " + the reason.
std::string RefusedEntryText(const RefusedEntry& entry);
// `name` with every control or bidirectional character shown as \xNN, so a
// message never acts on a terminal.
std::string VisibleName(std::string_view name);

struct FolderCopyPlan {
  FolderEnd source;
  FolderEnd target;
  std::vector<PlannedFolder> folders;  // parents before their children
  std::vector<PlannedFile> files;
  std::vector<RefusedEntry> refused;
  // 0 when the source folder itself was walked; else the engine's result
  // (or kConnectionGone / kConnectionLost) or -1 when a local folder could
  // not be read. The entries found before a failure stay.
  int result = 0;
  bool aborted = false;
};

struct WalkOptions {
  int maxDepth = 64;                    // folders below the source folder
  std::size_t maxEntries = 10'000'000;  // of the whole walk
  ListingTemplate listingTemplate;      // read for HOST_TEMPLATE sources
  // While the flag this points to is set, the walk stops (null: never).
  const std::int32_t* abortFlag = nullptr;
};

// Why a name from a source cannot become a name at the target; nothing when
// it can. `targetSeparator` is refused besides "/".
std::optional<Refusal> CheckCopiedName(std::string_view name, char targetSeparator = '/');

// `name` inside `folder` by the rules of an end: "/" for local folders, the
// host's separator for remote ones, and "[A.B]" + "C" -> "[A.B.C]" for VMS.
std::string JoinFolderPath(const FolderEnd& end, std::string_view folder, std::string_view name);

// Walks the folder `source` on the server of session `handle` (the session
// is left in some folder of the walk).
FolderCopyPlan PlanRemoteFolderCopy(FtpEngine& engine, FtpHandle handle, const FolderEnd& source,
                                    const FolderEnd& target, const WalkOptions& options = {});
// Walks the local folder `source`.
FolderCopyPlan PlanLocalFolderCopy(const FolderEnd& source, const FolderEnd& target,
                                   const WalkOptions& options = {});

}  // namespace trelvo
