// Lines per second through the dispatcher, parsers and store for listings of
// 200,000 lines, as ListCurrentFolder runs them (one folder batch a listing).
// The UnixParser rows time the UNIX parser nearly alone (a one-entry capture
// instead of the store): standard lines, and the field forms (no group
// column, numeric dates, devices, names with spaces) that make it look for
// the date by its shape.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/host_types.h"
#include "model/program_state.h"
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
      lines.push_back("-rw-r--r--   1 smith  users " + std::to_string(1000 + i) + " Jan  5 10:30 " +
                      name + ".txt");
  }
  return lines;
}

// The same folder as UnixListing, listed with MLSD as pure-ftpd writes it.
std::vector<std::string> MachineListing() {
  std::mt19937 random(1);
  std::vector<std::string> lines{
      "type=cdir;sizd=4096;modify=20240210090000;UNIX.mode=0755;UNIX.uid=1000;UNIX.gid=100;"
      "unique=fe00g1; ."};
  for (int i = 1; i < kLines; ++i) {
    std::string name = RandomName(random, 12);
    if (i % 2)
      lines.push_back(
          "type=dir;sizd=512;modify=20240210090000;UNIX.mode=0755;UNIX.uid=1000;UNIX.gid=100;"
          "unique=fe00g" +
          std::to_string(i) + "; " + name);
    else
      lines.push_back("type=file;size=" + std::to_string(1000 + i) +
                      ";modify=20240105103000;UNIX.mode=0644;UNIX.uid=1000;UNIX.gid=100;"
                      "unique=fe00g" +
                      std::to_string(i) + "; " + name + ".txt");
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

// Standard lines as most servers print them: recent and older dates, files,
// folders and links, names with and without spaces.
std::vector<std::string> StandardUnixLines() {
  std::mt19937 random(4);
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) {
    std::string name = RandomName(random, 8 + i % 9);
    switch (i % 5) {
      case 0:
        lines.push_back("drwxr-xr-x   2 smith    users         512 Feb 10 09:00 " + name);
        break;
      case 1:
        lines.push_back("lrwxrwxrwx   1 root     root            7 Mar  3  1996 " + name +
                        " -> usr/bin");
        break;
      case 2:
        lines.push_back("-rw-r--r--   1 smith    users    " + std::to_string(100000 + i) +
                        " Jan  5 10:30 " + name + " copy.txt");
        break;
      default:
        lines.push_back("-rw-r--r--   1 smith    users    " + std::to_string(i) + " Dec 24  2003 " +
                        name + ".tar.gz");
        break;
    }
  }
  return lines;
}

// Lines of the forms field servers print, repeated to the same length.
std::vector<std::string> FieldFormUnixLines() {
  static const char* const kForms[] = {
      "-rw-r--r--   1 smith       12345 Jan  5 10:30 no group.txt",
      "drwxr-xr-x   1 Administrator Domain Users        0 Oct 14 10:59 .metadata",
      "-rw-r--r--   1 ftp      ftp          1234 2005-06-07 21:22 iso date.txt",
      "-rw-r--r--   1 ftp      ftp          1234 09-26 13:45 short date",
      "-rw-r--r--   1 ftp      ftp          1234 24-04-2003 17:12 european",
      "-rw-r--r--   1 ftp      ftp          1234 Oct 08, 2002 09:47 comma",
      "-rw-r--r--   1 ftp      ftp          1234 Okt  8 10:30 german",
      "-------r--         326  1391972  1392298 Nov 22  1995 MegaPhone.sit",
      "drwxrwxr-x               folder        2 May 10  1996 network",
      "crw-rw-rw-   1 root     tty        5,   0 Feb 10 09:00 tty",
      "-rw-r--r--+  1 smith    users        77 Jan  5 10:30 acl",
      "lrwxrwxrwx   1 root     root            7 2005-06-07 21:22 bin -> usr/bin",
  };
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) lines.push_back(kForms[i % std::size(kForms)]);
  return lines;
}

// `fresh`: every listing starts from a new tree (the first listing
// after start, memory not yet held); otherwise the arrays are emptied and
// reused, as listing a folder again does.
// `machine`: the lines are MLSD lines.
void RunListing(benchmark::State& state, int hostType, const std::vector<std::string>& lines,
                bool fresh = false, bool machine = false) {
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
    run.machineListing = machine;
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
void BM_MlsdRandomFolders(benchmark::State& state) {
  static const std::vector<std::string> lines = MachineListing();
  RunListing(state, trelvo::HOST_UNIX, lines, false, true);
}
void BM_VmsMultiNet(benchmark::State& state) {
  static const std::vector<std::string> lines = MultiNetListing();
  RunListing(state, trelvo::HOST_VMS_MULTINET, lines);
}
void BM_WindowsNt(benchmark::State& state) {
  static const std::vector<std::string> lines = WindowsNtListing();
  RunListing(state, trelvo::HOST_WINDOWS_NT, lines);
}

// The parser alone: every entry is captured over the one before it, so the
// store costs next to nothing.
void RunParserOnly(benchmark::State& state, const std::vector<std::string>& lines) {
  std::vector<char> buffer;
  for (auto _ : state) {
    trelvo::EntryLookupSink sink(nullptr);
    trelvo::ListingRun run(trelvo::HOST_UNIX, sink);
    for (const std::string& line : lines) {
      buffer.assign(line.begin(), line.end());
      buffer.push_back('\0');
      benchmark::DoNotOptimize(
          trelvo::ListLine(&run, buffer.data(), static_cast<int>(line.size())));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(lines.size()));
}

void BM_UnixParserStandardLines(benchmark::State& state) {
  static const std::vector<std::string> lines = StandardUnixLines();
  RunParserOnly(state, lines);
}
void BM_UnixParserFieldForms(benchmark::State& state) {
  static const std::vector<std::string> lines = FieldFormUnixLines();
  RunParserOnly(state, lines);
}

BENCHMARK(BM_UnixParserStandardLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnixParserFieldForms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnixRandomFolders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnixRandomFoldersFirstListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MlsdRandomFolders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmsMultiNet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowsNt)->Unit(benchmark::kMillisecond);

}  // namespace
