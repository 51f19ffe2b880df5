/*
 * Carries out the View command: a single selected file of the two file lists goes to the file
 * contents viewer. A local file is handed over by its path. A remote one is first fetched through
 * the engine into a private file of the view folder, after the view files of earlier remote views
 * there are deleted. ViewFileName turns the server's name into one safe local name, and
 * PrepareViewFolder checks that the folder is this user's alone before anything is written. The
 * viewer counts as having taken a path only when it reports the same path back, letter case aside.
 */
#include "transfer/file_view.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "profile/app_settings.h"
#include "model/seams.h"
#include "model/sections.h"
#include "model/program_state.h"
#include "explorer/file_list.h"
#include "explorer/file_viewer.h"
#include "explorer/main_doc.h"
#include "transfer/file_transfer.h"
#include "transfer/local_files.h"
#include "transfer/transfer_texts.h"

namespace trelvo {

namespace {

// Lets the prompts seam handle pending messages during a fetch; without a prompts seam it does
// nothing.
void Pump() {
  if (Seams().prompts) Seams().prompts->pumpMessages();
}

// A listed size of 0 ("0", "00"); a text that is not a number is not 0.
bool ListedEmpty(std::string_view size) {
  // Starts at 1 so that a parse which stores nothing cannot read as zero. Example: "0" and "00"
  // give true; "", "12" and "0 " give false, the last because the whole text must be the number.
  std::uint64_t value = 1;
  const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), value);
  return ec == std::errc() && end == size.data() + size.size() && value == 0;
}

// An ASCII upper-case copy, going through unsigned char because toupper of a negative char is
// undefined; used only to compare the viewer's path with ours regardless of case.
std::string Upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// The length of the UTF-8 sequence at `i`, 0 when the bytes there are not
// one. A name of another encoding (a Latin-1 server) would not survive the
// viewer's UTF-8 paths: its odd bytes become "_".
std::size_t Utf8Sequence(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  std::size_t n = 0;
  unsigned min = 0;
  // Worked example: C3 A9 gives n = 2 and cp = 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is at
  // least 0x80, so 2. The overlong C0 80 decodes to 0, below 0x80, so 0.
  if ((b & 0xe0) == 0xc0) {
    n = 2;
    min = 0x80;
  } else if ((b & 0xf0) == 0xe0) {
    n = 3;
    min = 0x800;
  } else if ((b & 0xf8) == 0xf0) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  // The lead byte keeps 7 - n payload bits: 5 for two bytes, 4 for three, 3 for four.
  unsigned cp = b & (0x7f >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3f);
  }
  // Overlong forms, values past U+10FFFF and the surrogate range D800 to DFFF are all refused.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

// The view file's descriptor, reaching ViewSink through the engine's context pointer;
// FetchViewFile keeps it and closes it.
struct ViewSinkState {
  int fd = -1;
};

// The engine's data callback of a remote view: the blocks go into the view
// file; Abort, or a write that fails, stops the transfer.
int ViewSink(void* context, char* buffer, int length) {
  // Messages are pumped before the flag is read, so an abort raised while handling them is seen on
  // this very block.
  Pump();
  AppState& app = App();
  // Returning 0 is how the sink stops the engine; a positive count means the whole block was
  // stored.
  if (app.abortRequested || length <= 0) return 0;
  auto* state = static_cast<ViewSinkState*>(context);
  if (!WriteAll(state->fd, buffer, static_cast<std::size_t>(length))) {
    std::fprintf(stderr, "trelvo: writing a view file: %s\n", std::strerror(errno));
    Message(std::string(texts::kUnableToWrite), Icon::Stop);
    // Setting the flag also marks the fetch as failed for FetchViewFile, so the partial file is
    // not shown.
    app.abortRequested = 1;
    return 0;
  }
  return length;
}

// Fetches the remote file `name` of `sec` into a new view file; the file's
// path, or empty after the command's message.
std::string FetchViewFile(CMainDoc& doc, TreeSection& sec, const std::string& name) {
  AppState& app = App();
  const std::string folder = ViewFolder();
  const std::string path = folder + "/" + ViewFileName(name);
  int fd = -1;
  if (PrepareViewFolder(folder)) {
    // Old view files go before the new one is created, so the deletion never removes it; a failed
    // fetch's file stays until the next remote view clears it.
    DeleteOldViewFiles(folder);
    // O_NOFOLLOW refuses a link planted at the path, mode 0600 keeps the file private, and O_TRUNC
    // empties a file left under the same name.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
      std::fprintf(stderr, "trelvo: creating %s: %s\n", path.c_str(), std::strerror(errno));
  }
  if (fd < 0) {
    Message(std::string(texts::kUnableToCreate) + path, Icon::Stop);
    return {};
  }
  FtpEngine& engine = *Seams().engine;
  const FtpHandle h = sec.sessionHandle;
  const std::string host = sec.displayName.str();
  engine.ftp_set_type(h, app.transferType);
  // Cleared before the transfer so an earlier Abort cannot stop this fetch.
  app.abortRequested = 0;
  doc.SetBusy(true);
  ViewSinkState state{fd};
  const int result = engine.ftp_get(h, name.c_str(), ViewSink, &state);
  struct stat st {};
  std::uint64_t length = 0;
  // The size is read from the descriptor after the transfer; a failed fstat leaves 0 and is
  // reported as nothing to view.
  if (::fstat(fd, &st) == 0) {
    length = static_cast<std::uint64_t>(st.st_size);
  } else {
    std::fprintf(stderr, "trelvo: reading the size of %s: %s\n", path.c_str(),
                 std::strerror(errno));
  }
  bool closed = ::close(fd) == 0;
  if (!closed) std::fprintf(stderr, "trelvo: closing %s: %s\n", path.c_str(), std::strerror(errno));
  doc.SetBusy(false);
  // A lost connection is told as such even when no byte came: the section
  // goes, whatever the file holds.
  if (IsConnectionLost(result)) {
    LoseConnection(h, std::string(texts::kConnectionClosed), host, Icon::Stop);
    return {};
  }
  // Checked before the result, so a fetch that fails with no byte written shows "nothing to view"
  // rather than "unable to view".
  if (length == 0) {
    Message(name + std::string(texts::kNothingToView), Icon::Stop);
    return {};
  }
  // An aborted or failed fetch leaves part of the file: it is not shown.
  if (result != 0 || app.abortRequested || !closed) {
    Message(name + std::string(texts::kUnableToView), Icon::Stop);
    return {};
  }
  return path;
}

}  // namespace

// Order of choice: $XDG_CACHE_HOME, then $HOME, each only when set and not empty, then the
// temporary folder (or /tmp when it cannot be found) with the effective user id in the name, e.g.
// Trelvo-1000 for uid 1000.
std::string ViewFolder() {
  namespace fs = std::filesystem;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
    return (fs::path(cache) / "Trelvo" / "view").string();
  if (const char* home = std::getenv("HOME"); home && *home)
    return (fs::path(home) / ".cache" / "Trelvo" / "view").string();
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  return (tmp / ("Trelvo-" + std::to_string(::geteuid()))).string();
}

bool PrepareViewFolder(const std::string& folder) {
  std::error_code ec;
  // The parents may be shared, so a failure here is only logged; the mkdir below decides.
  std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
  if (ec)
    std::fprintf(stderr, "trelvo: making the folder of %s: %s\n", folder.c_str(),
                 ec.message().c_str());
  // Mode 0700 at creation; an existing entry (EEXIST) is accepted here and checked below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "trelvo: making %s: %s\n", folder.c_str(), std::strerror(errno));
    return false;
  }
  struct stat st {};
  // lstat, not stat, so a link at the folder's path is seen as a link and refused.
  if (::lstat(folder.c_str(), &st) != 0) {
    std::fprintf(stderr, "trelvo: %s: %s\n", folder.c_str(), std::strerror(errno));
    return false;
  }
  // A link, or a folder someone else made in a shared place, is not ours
  // to write view files into.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    std::fprintf(stderr, "trelvo: %s is not a folder of this user\n", folder.c_str());
    return false;
  }
  // Group or other permission bits on our own folder are removed rather than refused.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    std::fprintf(stderr, "trelvo: chmod %s: %s\n", folder.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

std::string ViewFileName(std::string_view remoteName) {
  // Worked example: "a/b" becomes the prefix + "a_b"; "x\tz" becomes the prefix + "x_z".
  std::string out(kViewFilePrefix);
  for (std::size_t i = 0; i < remoteName.size();) {
    const auto b = static_cast<unsigned char>(remoteName[i]);
    const std::size_t n = Utf8Sequence(remoteName, i);
    if (n == 0 || b == '/' || b < 0x20 || b == 0x7f) {
      out.push_back('_');
      ++i;
    } else {
      // A multi-byte character that would pass NAME_MAX ends the name before it, so no character
      // is ever split.
      if (out.size() + n > NAME_MAX) break;
      out.append(remoteName.substr(i, n));
      i += n;
    }
    // The one-byte "_" branch can reach the limit too; the loop stops there.
    if (out.size() >= NAME_MAX) break;
  }
  return out;
}

void DeleteOldViewFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    std::fprintf(stderr, "trelvo: reading %s: %s\n", folder.c_str(), std::strerror(errno));
    return;
  }
  while (const dirent* e = ::readdir(dir)) {
    // Only names starting with the prefix are touched. unlinkat works relative to the open folder,
    // and an entry already gone (ENOENT) is not reported.
    if (std::string_view(e->d_name).substr(0, kViewFilePrefix.size()) != kViewFilePrefix) continue;
    if (::unlinkat(::dirfd(dir), e->d_name, 0) != 0 && errno != ENOENT)
      std::fprintf(stderr, "trelvo: removing %s/%s: %s\n", folder.c_str(), e->d_name,
                   std::strerror(errno));
  }
  ::closedir(dir);
}

std::vector<SelectedFile> SelectedFiles(const FileRows& rows) {
  std::vector<SelectedFile> out;
  // Rows are read in order, so the result follows the list; the name is the listed one, not a
  // local path.
  for (int r = 0; r < rows.count(); ++r)
    if (rows.at(r).selected) out.push_back({rows.at(r).listedName(), rows.at(r).size});
  return out;
}

void ViewSelectedFile(CMainDoc& doc) {
  const std::vector<SelectedFile> upper = SelectedFiles(doc.list(0).rows());
  const std::vector<SelectedFile> lower = SelectedFiles(doc.list(1).rows());
  if (upper.empty() && lower.empty()) {
    Message(std::string(texts::kNoFilesSelected), Icon::Stop);
    return;
  }
  int tree = 0;
  const SelectedFile* file = nullptr;
  // The upper list wins when it has exactly one selection, whatever the lower holds; otherwise the
  // lower needs exactly one. Example: upper 2 and lower 1 picks the lower's file; upper 2 and
  // lower 0 gives the multiple-selections message.
  if (upper.size() == 1) {
    file = &upper[0];
  } else if (lower.size() == 1) {
    tree = 1;
    file = &lower[0];
  } else {
    Message(std::string(texts::kMultipleSelections), Icon::Stop);
    return;
  }
  AppState& app = App();
  Tree& t = app.trees[static_cast<std::size_t>(tree)];
  const int section = t.current;
  TreeSection& sec = t.sections[static_cast<std::size_t>(section)];
  const std::string& name = file->name;
  std::string path;
  // Sections below app.ndrives are local; the others are server sessions.
  if (section < app.ndrives) {
    // A local file listed with size 0 is refused without opening it; a remote file's emptiness is
    // judged after the fetch.
    if (ListedEmpty(file->size)) {
      Message(name + std::string(texts::kNothingToView), Icon::Stop);
      return;
    }
    // No separator is added, so the folder text must already end with one.
    path = sec.currentFolder.str() + name;
  } else {
    if (!sec.connected) {
      Message(std::string(texts::kConnectionClosed), Icon::Stop, Buttons::Ok,
              sec.displayName.view());
      return;
    }
    path = FetchViewFile(doc, sec, name);
    if (path.empty()) return;
  }
  FileViewer* viewer = Seams().viewer;
  if (viewer) viewer->setViewerPath(path);
  // If the path the viewer reports back differs in more than letter case, the viewer did not take
  // the file and the view fails.
  if (!viewer || Upper(viewer->viewerPath()) != Upper(path)) {
    Message(name + std::string(texts::kUnableToView), Icon::Stop);
    return;
  }
  // The viewer row is shown only when the settings say it is hidden.
  if (!Settings().viewerShown) viewer->showViewerRow();
}

}  // namespace trelvo
