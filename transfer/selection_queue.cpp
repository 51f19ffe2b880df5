/*
 * Turns a list selection into a FolderCopyPlan with one PlannedFile per accepted file, all from
 * one source folder into one target folder. Each target name is checked with CheckCopiedName
 * against the target's separator ('/' for a local target). A local source is stat'ed for its size
 * and time and refused unless it is a regular file. A remote source keeps its listed size only for
 * exact-size listing families. A clash of target names is settled only for VMS sources, where the
 * higher version stays and the other is refused.
 */
#include "transfer/selection_queue.h"

#include <sys/stat.h>

#include <limits>
#include <map>

#include "model/host_types.h"

namespace trelvo {

namespace {

// The version after a VMS name's last ";" (0 without one).
long VmsVersion(const std::string& name) {
  const std::size_t semi = name.rfind(';');
  // A ";" at position 0 leaves no name before it, so ";5" counts as no version.
  if (semi == std::string::npos || semi == 0) return 0;
  long v = 0;
  for (char c : name.substr(semi + 1)) {
    // Digits end at the first non-digit, so "F.TXT;2A" gives 2. The cap stops growth once v passes
    // 1,000,000, which keeps the multiplication inside long.
    if (c < '0' || c > '9' || v > 1'000'000) break;
    v = v * 10 + (c - '0');
  }
  return v;
}

bool ExactSizes(const FolderEnd& source) {
  const ListingFamily family = HostTypeFamily(source.hostType);
  return family == ListingFamily::Unix || family == ListingFamily::Pc ||
         family == ListingFamily::Template;
}

}  // namespace

FolderCopyPlan PlanSelectedFiles(const FolderEnd& source, const FolderEnd& target,
                                 const std::vector<ChosenFile>& files) {
  FolderCopyPlan plan;
  plan.source = source;
  plan.target = target;
  const bool vms = source.remote && IsVmsHostType(source.hostType);
  // Where two files would take one target name, the newer VMS version wins.
  std::map<std::string, std::size_t> taken;
  for (const ChosenFile& f : files) {
    if (auto refused = CheckCopiedName(f.targetName, target.remote ? target.separator : '/')) {
      plan.refused.push_back({source.folder, f.sourceName, *refused});
      continue;
    }
    PlannedFile p;
    p.sourceFolder = source.folder;
    p.sourceName = f.sourceName;
    p.targetFolder = target.folder;
    p.targetName = f.targetName;
    if (!source.remote) {
      const std::string path = JoinFolderPath(source, source.folder, f.sourceName);
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        plan.refused.push_back({source.folder, f.sourceName, Refusal::kNotRegularFile});
        continue;
      }
      p.size = static_cast<std::uint64_t>(st.st_size);
      p.modified = st.st_mtime;
    } else if (ExactSizes(source) && f.listedSize != std::numeric_limits<std::uint32_t>::max()) {
      // A saturated size says only "very large".
      p.size = f.listedSize;
    }
    // emplace keeps the first index for a name, so `at` points at the file already holding that
    // target name.
    const auto [at, fresh] = taken.emplace(p.targetName, plan.files.size());
    if (!fresh && vms) {
      PlannedFile& held = plan.files[at->second];
      // Example: "F.TXT;3" is held and "F.TXT;5" arrives. 5 > 3, so ";3" is refused as
      // kOlderVersion and ";5" replaces it in the same slot, keeping the plan's order.
      const bool newer = VmsVersion(p.sourceName) > VmsVersion(held.sourceName);
      plan.refused.push_back(
          {source.folder, newer ? held.sourceName : p.sourceName, Refusal::kOlderVersion});
      if (newer) held = std::move(p);
      continue;
    }
    plan.files.push_back(std::move(p));
  }
  return plan;
}

}  // namespace trelvo
