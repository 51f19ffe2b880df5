// Lines per second through the dispatcher, parsers and store for listings of
// 200,000 lines, as ListCurrentFolder runs them (one folder batch a listing).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/host_types.h"
#include "app/session_model.h"
#include "listing/listing_store.h"

namespace {

constexpr int kLines = 200000;

std::string RandomName(std::mt19937& random, int length) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
  std::uniform_int_distribution<int> pick(0, sizeof kChars - 2);
  std::string name;
  for (int i = 0; i < length; ++i) name.push_back(kChars[pick(random)]);
  return name;
}

// Half folders in random order, half files.
std::vector<std::string> UnixListing() {
  std::mt19937 random(1);
  std::vector<std::string> lines{"total 400000"};
  for (int i = 1; i < kLines; ++i) {
    std::string name = RandomName(random, 12);
    if (i % 2)
      lines.push_back("drwxr-xr-x   2 smith  users      512 Feb 10 09:00 " + name);
    else
      lines.push_back("-rw-r--r--   1 smith  users " + std::to_string(1000 + i) +
                      " Jan  5 10:30 " + name + ".txt");
  }
  return lines;
}

std::vector<std::string> MultiNetListing() {
  std::mt19937 random(2);
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) {
    std::string name = RandomName(random, 14);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (i % 4 == 0)
      lines.push_back(name + ".DIR;1          1  15-MAR-1996 10:23 [SMITH] (RWE,RWE,RE,E)");
    else
      lines.push_back(name + ".TXT;" + std::to_string(1 + i % 9) + "     " +
                      std::to_string(i % 5000) + "  15-MAR-1996 10:23 [SMITH] (RWED,RWED,RE,)");
  }
  return lines;
}

std::vector<std::string> WindowsNtListing() {
  std::mt19937 random(3);
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) {
    std::string name = RandomName(random, 10);
    if (i % 4 == 0)
      lines.push_back("03-12-96  10:31AM       <DIR>          " + name);
    else
      lines.push_back("03-12-96  10:30AM      " + std::to_string(100000 + i) + " " + name +
                      " copy.dat");
  }
  return lines;
}

// `fresh`: every listing starts from a new tree (the first listing
// after start, memory not yet held); otherwise the arrays are emptied and
// reused, as listing a folder again does.
void RunListing(benchmark::State& state, int hostType, const std::vector<std::string>& lines,
                bool fresh = false) {
  std::vector<char> buffer;
  std::size_t stored = 0;
  auto tree = std::make_unique<trelvo::Tree>();
  for (auto _ : state) {
    if (fresh)
      tree = std::make_unique<trelvo::Tree>();
    else
      tree->listing.clear();
    trelvo::TreeListingSink sink(*tree);
    trelvo::ListingRun run(hostType, sink);
    {
      trelvo::FolderBatch batch(tree->listing);
      for (const std::string& line : lines) {
        buffer.assign(line.begin(), line.end());
        buffer.push_back('\0');
        trelvo::ListLine(&run, buffer.data(), static_cast<int>(line.size()));
      }
    }
    const trelvo::TreeListing& listing = tree->listing;
    stored = listing.folderNames.size() + listing.fileNames.size();
    benchmark::DoNotOptimize(stored);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(lines.size()));
  state.counters["entries"] = static_cast<double>(stored);
}

void BM_UnixRandomFolders(benchmark::State& state) {
  static const std::vector<std::string> lines = UnixListing();
  RunListing(state, trelvo::HOST_UNIX, lines);
}
void BM_UnixRandomFoldersFirstListing(benchmark::State& state) {
  static const std::vector<std::string> lines = UnixListing();
  RunListing(state, trelvo::HOST_UNIX, lines, true);
}
void BM_VmsMultiNet(benchmark::State& state) {
  static const std::vector<std::string> lines = MultiNetListing();
  RunListing(state, trelvo::HOST_VMS_MULTINET, lines);
}
void BM_WindowsNt(benchmark::State& state) {
  static const std::vector<std::string> lines = WindowsNtListing();
  RunListing(state, trelvo::HOST_WINDOWS_NT, lines);
}

BENCHMARK(BM_UnixRandomFolders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnixRandomFoldersFirstListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmsMultiNet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowsNt)->Unit(benchmark::kMillisecond);

}  // namespace
