// A listing run: everything one listing needs from its first line to its
// last, handed to ftp_list as the context of ListLine. It holds the host type
// (and the template for HOST_TEMPLATE), the state a parser carries from one
// line to the next, and the sink its entries go to: a tree's listing
// (TreeListingSink) or a one-entry lookup (EntryLookupSink). Two runs never
// share anything, so listings of two trees or two hosts cannot mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/program_state.h"

namespace trelvo {

// Where the entries of a run go. StoreFolder / StoreFile have dropped
// ".", ".." and empty folder names before a sink sees an entry.
class ListingSink {
 public:
  virtual ~ListingSink() = default;
  virtual void folder(std::string_view name, bool isLink) = 0;
  virtual void file(const DirEntry& entry) = 0;
  // Partial display: true when the file `name` is not to be shown.
  virtual bool hidesFile(std::string_view name) const { return false; }
  // The folder being listed as its tree holds it: VMS UCX and MVS lines are
  // read relative to it.
  virtual std::string_view folderPath() const { return {}; }
  // A KALVENOR folder line's attributes, just before its name is stored
  // (the connection manager recognises that server by them).
  virtual void folderAttributes(std::string_view attributes) {}
  // True once the sink holds all it can: the rest of the listing is ignored.
  virtual bool full() const { return false; }
  // Drops every entry taken so far: the listing starts again (with LIST,
  // after an MLSD that could not be read).
  virtual void restart() {}
};

// What a parser carries from one line of a run to the next.
struct ParserCarryOver {
  // VMS servers listing one folder: raised by the first line (UCX version 1:
  // by a "Directory" header naming the requested folder).
  std::int32_t vmsInRequestedFolder = 0;
  // VMS one-line servers: a name alone on its line waits in heldLine for the
  // rest of its entry on the next line.
  std::int32_t wrappedLine = 0;
  std::string heldLine;
  // VMS UCX version 1: the lines of the entry being collected, each followed
  // by one space; empty while no entry is being collected.
  std::string vmsEntryText;
};

struct ListingRun {
  ListingRun(int hostType, ListingSink& sink) : hostType(hostType), sink(sink) {}
  ListingRun(const ListingRun&) = delete;
  ListingRun& operator=(const ListingRun&) = delete;

  int hostType;                     // selects the parser
  ListingSink& sink;                // where the entries go
  ListingTemplate listingTemplate;  // read when hostType is HOST_TEMPLATE
  // While the flag this points to is set, every line is ignored (the
  // program's abortRequested); null: never.
  const std::int32_t* abortFlag = nullptr;
  // Called once when the sink becomes full, to stop the listing at its
  // source (RunListing aborts the engine's listing); empty: lines are
  // ignored until the listing ends by itself.
  std::function<void()> stopListing;
  bool stopped = false;
  ParserCarryOver carry;
  // RunListing may list with MLSD where the session offers it (a tree's
  // listing; probes of the LIST format leave it off).
  bool mayUseMachineListing = false;
  // The lines are MLSD lines (listing/machine_listing.h), whatever the host
  // type; those that could not be read are counted.
  bool machineListing = false;
  std::size_t unreadMachineLines = 0;
};

// Line callback handed to ftp_list with a ListingRun* as its context:
// dispatches the line to the parser of the run's host type. Returns 1 when
// the line was taken, 0 when it was skipped (always with no run).
int ListLine(void* context, char* line, int length);

// What every parser calls: the entry store and the wildcard filter of `run`.
void StoreFolder(ListingRun& run, std::string_view name, bool isLink);
void StoreFile(ListingRun& run, const DirEntry& entry);
// True when partial display is on for the run's sink and its wildcard list
// hides this file name. Every parser asks this for files (never folders) and
// skips the line (returns 0) when it is true.
bool FileHiddenByFilter(const ListingRun& run, std::string_view name);

// The most one tree's listing holds: room for a folder of a million files,
// while a listing that never ends (a broken or hostile server) cannot take
// all memory.
struct ListingLimits {
  std::size_t entries = 2'000'000;
  std::size_t bytes = std::size_t{512} << 20;  // of the entries' texts
};

// Fills a tree's listing (capture mode 0): folders sorted by name with their
// link flags, files in server order. The tree's path, option bits and
// wildcard list are read as each line arrives. Past its limits it takes no
// more entries and is full(); the entries taken stay.
class TreeListingSink final : public ListingSink {
 public:
  explicit TreeListingSink(Tree& tree, ListingLimits limits = {}) : tree_(tree), limits_(limits) {}
  void folder(std::string_view name, bool isLink) override;
  void file(const DirEntry& entry) override;
  bool hidesFile(std::string_view name) const override;
  std::string_view folderPath() const override { return tree_.path.view(); }
  bool full() const override { return full_; }
  void restart() override;

 private:
  // Counts an entry of `bytes` bytes of text; false (and full) when it would
  // pass a limit.
  bool room(std::size_t bytes);

  Tree& tree_;
  ListingLimits limits_;
  std::size_t entries_ = 0;
  std::size_t bytes_ = 0;
  bool full_ = false;
};

// Capture modes of a one-entry lookup.
enum CaptureMode : int {
  kCaptureEvery = 1,   // every entry is captured; the last one wins
  kCaptureSought = 2,  // waiting for the entry of the sought name
  kCaptureFound = 3,   // the sought entry is captured; the rest is ignored
};

// Looks one entry up: nothing is stored, an entry is captured instead. The
// captured fields start as " " (texts) and 0 (size); a folder replaces only
// the captured name.
class EntryLookupSink final : public ListingSink {
 public:
  // soughtName null: capture every entry (kCaptureEvery); otherwise only the
  // entry of exactly that name (kCaptureSought). `folderPath` is the folder
  // being listed as a tree would hold it.
  explicit EntryLookupSink(const char* soughtName, std::string folderPath = {});
  void folder(std::string_view name, bool isLink) override;
  void file(const DirEntry& entry) override;
  std::string_view folderPath() const override { return folderPath_; }
  void folderAttributes(std::string_view attributes) override;

  int captureMode() const { return mode_; }
  const CapturedEntry& captured() const { return captured_; }
  // An entry (the sought one) was captured.
  bool found() const;

 private:
  // False when the entry is not to be captured.
  bool takes(std::string_view name);

  int mode_;
  std::string soughtName_;
  std::string folderPath_;
  CapturedEntry captured_{" ", " ", " ", 0};
};

}  // namespace trelvo
