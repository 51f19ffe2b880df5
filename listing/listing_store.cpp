#include "listing/listing_store.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

namespace trelvo {

namespace {

bool IsDotName(std::string_view name) { return name == "." || name == ".."; }

const char* LinkFlag(bool isLink) { return isLink ? "Y" : "N"; }

// Byte order of the raw names, bytes compared as unsigned values (the
// character traits of std::string compare that way).
bool NameLess(std::string_view a, std::string_view b) { return a < b; }

// An equal name goes after the existing ones: the first place whose name is
// greater than the new one.
void InsertSorted(TreeListing& listing, std::string_view name, bool isLink) {
  auto at =
      std::upper_bound(listing.folderNames.begin(), listing.folderNames.end(), name,
                       [](std::string_view n, const std::string& e) { return NameLess(n, e); });
  auto index = at - listing.folderNames.begin();
  listing.folderNames.insert(at, std::string(name));
  try {
    listing.folderLinks.insert(listing.folderLinks.begin() + index, LinkFlag(isLink));
  } catch (const std::bad_alloc&) {
    listing.folderNames.erase(listing.folderNames.begin() + index);
    throw;
  }
}

// Merges the held folders into the sorted arrays. Held folders arrived after
// the ones already there, so on equal names the existing ones come first, and
// among themselves they keep their arrival order.
void MergePending(TreeListing& listing) {
  auto& pending = listing.pendingFolders;
  if (pending.empty()) return;
  // Sorting positions rather than the entries keeps the names in place; the
  // position breaks ties, which keeps arrival order among equal names.
  std::vector<std::uint32_t> order(pending.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    int c = pending[a].name.compare(pending[b].name);
    return c < 0 || (c == 0 && a < b);
  });
  std::vector<std::string> names;
  std::vector<std::string> links;
  std::size_t total = listing.folderNames.size() + pending.size();
  names.reserve(total);
  links.reserve(total);
  std::size_t i = 0, j = 0;
  while (i < listing.folderNames.size() || j < order.size()) {
    bool takeExisting =
        j == order.size() || (i < listing.folderNames.size() &&
                              !NameLess(pending[order[j]].name, listing.folderNames[i]));
    if (takeExisting) {
      names.push_back(std::move(listing.folderNames[i]));
      links.push_back(std::move(listing.folderLinks[i]));
      ++i;
    } else {
      TreeListing::PendingFolder& folder = pending[order[j]];
      names.push_back(std::move(folder.name));
      links.push_back(LinkFlag(folder.isLink));
      ++j;
    }
  }
  listing.folderNames = std::move(names);
  listing.folderLinks = std::move(links);
  pending.clear();
}

}  // namespace

void StoreFolder(ListingRun& run, std::string_view name, bool isLink) {
  if (name.empty() || IsDotName(name)) return;
  try {
    run.sink.folder(name, isLink);
  } catch (const std::bad_alloc&) {
    // Out of memory: the folder is skipped.
  }
}

void StoreFile(ListingRun& run, const DirEntry& entry) {
  if (IsDotName(entry.name)) return;
  try {
    run.sink.file(entry);
  } catch (const std::bad_alloc&) {
    // Out of memory: the file is skipped.
  }
}

bool FileHiddenByFilter(const ListingRun& run, std::string_view name) {
  return run.sink.hidesFile(name);
}

bool TreeListingSink::room(std::size_t bytes) {
  if (full_ || entries_ >= limits_.entries || bytes > limits_.bytes - bytes_) {
    full_ = true;
    return false;
  }
  ++entries_;
  bytes_ += bytes;
  return true;
}

void TreeListingSink::folder(std::string_view name, bool isLink) {
  if (!room(name.size())) return;
  TreeListing& listing = tree_.listing;
  if (listing.batchDepth > 0)
    listing.pendingFolders.push_back({std::string(name), isLink});
  else
    InsertSorted(listing, name, isLink);
}

void TreeListingSink::file(const DirEntry& entry) {
  // The size's text has at most ten digits.
  if (!room(entry.name.size() + entry.date.size() + entry.attributes.size() + 10)) return;
  TreeListing& listing = tree_.listing;
  std::size_t n = listing.fileNames.size();
  try {
    listing.fileNames.push_back(entry.name);
    listing.fileSizes.push_back(std::to_string(entry.size));
    listing.fileDates.push_back(entry.date);
    listing.fileAttributes.push_back(entry.attributes);
  } catch (const std::bad_alloc&) {
    // Out of memory: the file is skipped; cut the arrays back to one length.
    listing.fileNames.resize(std::min(listing.fileNames.size(), n));
    listing.fileSizes.resize(std::min(listing.fileSizes.size(), n));
    listing.fileDates.resize(std::min(listing.fileDates.size(), n));
    listing.fileAttributes.resize(std::min(listing.fileAttributes.size(), n));
  }
}

void TreeListingSink::restart() {
  tree_.listing.clear();
  entries_ = 0;
  bytes_ = 0;
  full_ = false;
}

bool TreeListingSink::hidesFile(std::string_view name) const {
  if (!(tree_.optionBits & kOptionPartial)) return false;
  return MatchWildcardList(name, tree_.wildcards.view(), false) == -1;
}

EntryLookupSink::EntryLookupSink(const char* soughtName, std::string folderPath)
    : mode_(soughtName ? kCaptureSought : kCaptureEvery),
      soughtName_(soughtName ? soughtName : ""),
      folderPath_(std::move(folderPath)) {}

bool EntryLookupSink::takes(std::string_view name) {
  switch (mode_) {
    case kCaptureEvery:
      return true;
    case kCaptureSought:
      if (name != soughtName_) return false;
      mode_ = kCaptureFound;
      return true;
    default:  // kCaptureFound: the rest is ignored
      return false;
  }
}

void EntryLookupSink::folder(std::string_view name, bool /*isLink*/) {
  if (takes(name)) captured_.name.assign(name);
}

void EntryLookupSink::file(const DirEntry& entry) {
  if (!takes(entry.name)) return;
  captured_.name = entry.name;
  captured_.date = entry.date;
  captured_.attributes = entry.attributes;
  captured_.size = entry.size;
}

void EntryLookupSink::folderAttributes(std::string_view attributes) {
  if (mode_ == kCaptureEvery) captured_.attributes.assign(attributes);
}

bool EntryLookupSink::found() const {
  if (mode_ == kCaptureEvery) return captured_.name != " ";
  return mode_ == kCaptureFound;
}

FolderBatch::FolderBatch(TreeListing& listing) : listing_(listing) { ++listing_.batchDepth; }

FolderBatch::~FolderBatch() {
  if (--listing_.batchDepth > 0) return;
  listing_.batchDepth = 0;
  try {
    MergePending(listing_);
  } catch (const std::bad_alloc&) {
    // Out of memory: the held folders are skipped, the stored ones stay.
    listing_.pendingFolders.clear();
  }
}

}  // namespace trelvo
