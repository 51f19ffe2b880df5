#include "listing/listing_store.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

namespace trelvo {

namespace {

bool IsDotName(std::string_view name) { return name == "." || name == ".."; }

const char* LinkFlag(bool isLink) { return isLink ? "Y" : "N"; }

TreeListing& StoreListing() { return App().trees[App().listing.tree & 1].listing; }

// Byte order of the raw names, bytes compared as unsigned values (the
// character traits of std::string compare that way).
bool NameLess(std::string_view a, std::string_view b) { return a < b; }

// An equal name goes after the existing ones: the first place whose name is
// greater than the new one.
void InsertSorted(TreeListing& listing, std::string_view name, bool isLink) {
  auto at = std::upper_bound(listing.folderNames.begin(), listing.folderNames.end(), name,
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
    bool takeExisting = j == order.size() ||
                        (i < listing.folderNames.size() &&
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

void Capture(std::string_view name, const std::string* date, const std::string* attributes,
             const std::uint32_t* size) {
  CapturedEntry& c = App().listing.captured;
  c.name.assign(name);
  if (date) c.date = *date;
  if (attributes) c.attributes = *attributes;
  if (size) c.size = *size;
}

// Capture modes 1 to 3. Returns true when the entry was consumed by them.
bool CaptureInstead(std::string_view name, const DirEntry* file) {
  ListingControl& control = App().listing;
  switch (control.captureMode) {
    case 0:
      return false;
    case 2:
      if (name != control.soughtName) return true;
      control.captureMode = 3;
      break;
    case 1:
      break;
    default:  // 3: the sought entry is already found
      return true;
  }
  if (file)
    Capture(name, &file->date, &file->attributes, &file->size);
  else
    Capture(name, nullptr, nullptr, nullptr);
  return true;
}

}  // namespace

void StoreFolder(std::string_view name, bool isLink) {
  if (name.empty() || IsDotName(name)) return;
  try {
    if (CaptureInstead(name, nullptr)) return;
    TreeListing& listing = StoreListing();
    if (listing.batchDepth > 0)
      listing.pendingFolders.push_back({std::string(name), isLink});
    else
      InsertSorted(listing, name, isLink);
  } catch (const std::bad_alloc&) {
    // Out of memory: the folder is skipped, the arrays stay parallel.
  }
}

void StoreFile(const DirEntry& entry) {
  if (IsDotName(entry.name)) return;
  try {
    if (CaptureInstead(entry.name, &entry)) return;
  } catch (const std::bad_alloc&) {
    return;
  }
  TreeListing& listing = StoreListing();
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

FolderBatch::FolderBatch(int tree) : tree_(tree & 1) { ++App().trees[tree_].listing.batchDepth; }

FolderBatch::~FolderBatch() {
  TreeListing& listing = App().trees[tree_].listing;
  if (--listing.batchDepth > 0) return;
  listing.batchDepth = 0;
  try {
    MergePending(listing);
  } catch (const std::bad_alloc&) {
    // Out of memory: the held folders are skipped, the stored ones stay.
    listing.pendingFolders.clear();
  }
}

}  // namespace trelvo
