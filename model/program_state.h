// The shared vocabulary of the program: the two explorer trees with their
// section tables and remote sessions, the listing of each tree's current
// folder and the process-wide flags. The state of a running listing is not
// here: it travels with the listing (listing/listing_run.h).
//
// All of it is process-wide state of the one user-interface thread (App()).
// Tests reset it with ResetAppState().
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/fixed_text.h"
#include "engine_interface/ftp_engine.h"

namespace trelvo {

constexpr int MAX_TREE_SECTIONS = 26;
// A section's display name holds a drive's text or a connection's name
// (app/connection_name.h): the TLS mark, a user and a host of up to 127
// characters each (the profile's widths), brackets and a port.
constexpr std::size_t kDisplayNameWidth = 272;
constexpr std::size_t kPathWidth = 512;
constexpr std::size_t kFolderNameWidth = 128;
constexpr std::size_t kPwdReplyBuffer = 512;
constexpr std::size_t kSystReplyBuffer = 4096;
constexpr std::size_t kWildcardListWidth = 128;

// One entry of a tree's section table. For a remote host (index NDRIVES to
// count-2) the session fields make up its RemoteSession.
struct TreeSection {
  FixedText<kDisplayNameWidth> displayName;
  FixedText<kPathWidth> currentFolder;
  std::int32_t connected = 0;
  FtpHandle sessionHandle = 0;
  std::int32_t hostType = 0;
  char separator = '/';
  std::int32_t captureOn = 0;
};

// One entry as a parser hands it to the store.
struct DirEntry {
  std::string name;  // at most 511 characters
  bool isFolder = false;
  bool isLink = false;
  std::uint64_t size = 0;
  std::string date;
  std::string attributes;
};

// The listing of a tree's current folder: six parallel arrays.
struct TreeListing {
  std::vector<std::string> folderNames;  // ascending byte order
  std::vector<std::string> folderLinks;  // "Y" / "N", parallel to folderNames
  std::vector<std::string> fileNames;    // server order
  std::vector<std::string> fileSizes;    // decimal text
  std::vector<std::string> fileDates;
  std::vector<std::string> fileAttributes;

  // Folders received while a bulk listing runs (see FolderBatch in
  // listing/listing_store.h); merged into folderNames / folderLinks in their
  // sorted places when the batch ends. Empty outside a batch.
  struct PendingFolder {
    std::string name;
    bool isLink = false;
  };
  std::vector<PendingFolder> pendingFolders;
  int batchDepth = 0;

  // Empties the six arrays and any pending folders (an open batch stays open).
  void clear();
};

// The display option word of a tree half.
constexpr int kOptionShort = 1;    // names only
constexpr int kOptionLong = 2;     // four columns
constexpr int kOptionAll = 4;      // every file
constexpr int kOptionPartial = 8;  // only files that the wildcard list shows

struct Tree {
  std::array<TreeSection, MAX_TREE_SECTIONS> sections{};
  // One more than the sections: while connecting, the depth of the
  // "Remote Connections" entry is held after the last section.
  std::array<std::int32_t, MAX_TREE_SECTIONS + 1> depth{};
  int count = 0;                           // NDRIVES + 1 + remote hosts
  int current = 0;                         // selected section
  int previous = 0;                        // restored when a new connection fails
  FixedText<kPathWidth> path;              // the tree's current path
  FixedText<kFolderNameWidth> folderName;  // last component of path
  TreeListing listing;
  // View options of this half: the kOption... bits below.
  int optionBits = 0;
  FixedText<kWildcardListWidth> wildcards;
};

struct CapturedEntry {
  std::string name;
  std::string date;
  std::string attributes;
  std::uint64_t size = 0;
};

// A user-defined listing template (format text and up to three skip prefixes).
struct ListingTemplate {
  std::string format;
  std::array<std::string, 3> skip;
};

struct AppState {
  std::array<Tree, 2> trees{};
  int ndrives = 0;
  int activeTree = 0;

  std::int32_t busy = 0;
  std::int32_t abortRequested = 0;
  std::int32_t transferType = kTypeAscii;

  // The user-defined listing template read when connecting to a host of type
  // 99; each listing run of such a host takes a copy (listing/listing_run.h).
  ListingTemplate currentTemplate;

  // The main window, handed to the engine's opens (0: the command line).
  WindowHandle mainWindow = 0;
};

AppState& App();
// Fresh state with `ndrives` local drives in both trees (count ndrives + 1).
// The seams (app/seams.h) are not part of it.
void ResetAppState(int ndrives = 0);

// Raises the busy flag for its lifetime when it was down. A flag that was up
// already (a longer operation around this one) is left up.
class ScopedBusy {
 public:
  ScopedBusy() : raised_(!App().busy) {
    if (raised_) App().busy = 1;
  }
  ~ScopedBusy() {
    if (raised_) App().busy = 0;
  }
  ScopedBusy(const ScopedBusy&) = delete;
  ScopedBusy& operator=(const ScopedBusy&) = delete;

 private:
  bool raised_;
};

}  // namespace trelvo
