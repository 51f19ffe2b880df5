#include "session/folder_navigation.h"

#include "model/host_types.h"
#include "model/message_texts.h"
#include "model/prompts.h"
#include "model/seams.h"
#include "model/sections.h"
#include "model/program_state.h"

namespace trelvo {

namespace {

// A VMS walk towards [000000] gives up at this depth.
constexpr int kMaxVmsDepth = 25;

std::string_view AfterLast(std::string_view path, char separator) {
  std::size_t at = path.rfind(separator);
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

// The text after the first `open` character up to the next `close` (or the
// end of the reply); empty when there is no `open`.
std::string_view Between(std::string_view reply, std::string_view open, char close) {
  std::size_t start = reply.find_first_of(open);
  if (start == std::string_view::npos) return {};
  std::string_view rest = reply.substr(start + 1);
  return rest.substr(0, rest.find(close));
}

// 257 "/home/smith" is the current directory.
// 257 "C:\TEMP\" is current directory.
PwdReading ReadQuotedPath(std::string_view reply, int hostType, char separator) {
  std::string path(Between(reply, "\"'", '"'));
  if (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] != ':') path.pop_back();
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string name(AfterLast(path, separator));
  if (hostType == HOST_WINDOWS_NT && name.empty()) name.assign(1, separator);
  return {path, name};
}

// Where the section holding session `h` is now, or -1 when it has left the
// tree: a host taken out during an engine call (its connection event) moves
// the later sections down by one.
int SectionNow(int treeIndex, FtpHandle h) {
  SectionRef ref = FindSectionByHandle(h);
  return ref.found() && ref.tree == treeIndex ? ref.section : -1;
}

// VM and MVS folders are not nested for the tree.
bool HasFixedDepth(int hostType) {
  return hostType == HOST_IBM_VM || hostType == HOST_IBM_MVS_2 || hostType == HOST_IBM_MVS_3 ||
         hostType == HOST_IBM_MVS_4;
}

}  // namespace

PwdReading ReadPwdReply(std::string_view reply, int hostType, char separator) {
  switch (hostType) {
    case HOST_VMS_UCX:
    case HOST_VMS_UCX_2: {
      // 257 DISK$USER:[SMITH] is current directory.
      std::size_t space = reply.find(' ');
      std::string_view word;
      if (space != std::string_view::npos) {
        word = reply.substr(space + 1);
        word = word.substr(0, word.find(' '));
      }
      return {std::string(word), std::string(Between(reply, "[", ']'))};
    }
    case HOST_FTP_DOS: {
      // 257 Current directory is C:\FTP
      std::size_t end = reply.find_last_not_of(" \t");
      std::string_view word;
      if (end != std::string_view::npos) {
        std::string_view head = reply.substr(0, end + 1);
        std::size_t start = head.find_last_of(" \t");
        word = start == std::string_view::npos ? head : head.substr(start + 1);
      }
      return {std::string(word), std::string(AfterLast(word, separator))};
    }
    case HOST_IBM_MVS_2:
    case HOST_IBM_MVS_3:
    case HOST_IBM_MVS_4: {
      // 257 "'SMITH.'" is working directory.
      std::string path(Between(reply, "\"", '"'));
      if (path.size() > 1 && path.back() == '.') path.pop_back();
      return {path, path};
    }
    case HOST_IBM_VM: {
      // 257 "SMITH.191" is working directory.
      std::string name(Between(reply, "\"", '"'));
      return {name, name};
    }
    case HOST_IBM_AS_400:
    case HOST_IBM_AS_400_3:
      return {std::string(reply), std::string(reply)};
    default:
      return ReadQuotedPath(reply, hostType, separator);
  }
}

std::string SubfolderTarget(std::string_view name, std::string_view currentFolder, int hostType) {
  if (IsVmsHostType(hostType)) {
    // DISK$USER:[SMITH] and WORK give DISK$USER:[.WORK], relative to the
    // current folder.
    std::size_t bracket = currentFolder.rfind('[');
    std::string target(bracket == std::string_view::npos ? std::string_view()
                                                         : currentFolder.substr(0, bracket + 1));
    return target + "." + std::string(name) + "]";
  }
  switch (hostType) {
    case HOST_DOS:
    case HOST_IBM_OS2:
      return std::string(name);
    case HOST_WINDOWS_NT:
      return ".\\" + std::string(name);
    default:
      return "./" + std::string(name);
  }
}

int RefreshRemoteFolder(int treeIndex, int section) {
  AppState& app = App();
  Tree& tree = app.trees[treeIndex];
  TreeSection& sec = tree.sections[section];
  if (!sec.connected) return kConnectionGone;
  const FtpHandle h = sec.sessionHandle;
  const int hostType = sec.hostType;
  const char separator = sec.separator;
  tree.path.clear();
  char reply[kPwdReplyBuffer] = {};
  int result = Seams().engine->ftp_pwd(h, reply, static_cast<int>(sizeof reply));
  if (result != 0) return result;
  reply[sizeof reply - 1] = '\0';
  PwdReading reading = ReadPwdReply(reply, hostType, separator);
  tree.path = reading.path;
  // A folder name longer than its field is cut for display; the full path
  // is kept.
  tree.folderName = reading.folderName;
  if (int now = SectionNow(treeIndex, h); now >= 0)
    tree.sections[now].currentFolder = tree.path.view();
  return 0;
}

int EnterRemoteFolder(std::string_view name, int treeIndex, int section) {
  AppState& app = App();
  Tree& tree = app.trees[treeIndex];
  const TreeSection& sec = tree.sections[section];
  const FtpHandle h = sec.sessionHandle;
  const std::string host = sec.displayName.str();
  std::string target = SubfolderTarget(name, sec.currentFolder.view(), sec.hostType);
  int result = Seams().engine->ftp_chdir(h, target.c_str());
  const int now = SectionNow(treeIndex, h);
  if (IsConnectionLost(result)) {
    if (now >= 0 && tree.sections[now].connected) {
      tree.sections[now].connected = 0;
      Seams().prompts->messageBox(std::string(texts::kConnectionClosed) + ":  " + host, kAppTitle,
                                  Icon::Stop, Buttons::Ok);
      RemoveSection(treeIndex, now);
    }
  } else if (result != 0) {
    std::string text = target + std::string(texts::kUnableToChangeFolder);
    if (result == 550) text += texts::kAccessDenied;
    Seams().prompts->messageBox(text, host, Icon::Stop, Buttons::Ok);
  }
  return result;
}

void ComputeFolderDepth(int treeIndex, int section) {
  AppState& app = App();
  Tree& tree = app.trees[treeIndex];
  TreeSection& sec = tree.sections[section];
  int depth = 1;
  if (IsVmsHostType(sec.hostType)) {
    FtpEngine& engine = *Seams().engine;
    const FtpHandle h = sec.sessionHandle;
    // The walk's engine calls may move the section down (SectionNow), so it
    // is looked up afresh at every step.
    auto where = [&] {
      int now = SectionNow(treeIndex, h);
      return now >= 0 || IsValidHandle(h) ? now : section;
    };
    auto refresh = [&] {
      if (int now = where(); now >= 0) RefreshRemoteFolder(treeIndex, now);
    };
    auto folder = [&] {
      int now = where();
      return now >= 0 ? tree.sections[now].currentFolder.str() : std::string();
    };
    refresh();
    const std::string start = folder();
    std::string previous = start;
    int cdup = engine.ftp_cdup(h);
    refresh();
    while (cdup == 0) {
      std::string current = folder();
      if (current == previous) break;
      std::size_t bracket = current.find('[');
      if (bracket != std::string::npos && current.compare(bracket + 1, 7, "000000]") == 0) break;
      if (++depth >= kMaxVmsDepth) break;
      previous = current;
      cdup = engine.ftp_cdup(h);
      refresh();
    }
    // Back to where the walk started whenever the server moved, also when
    // the first step up already reached [000000].
    if (folder() != start) {
      engine.ftp_chdir(h, start.c_str());
      refresh();
    }
    section = where();
    if (section < 0) return;  // the host left the tree meanwhile
  } else if (!HasFixedDepth(sec.hostType)) {
    std::string_view folder = sec.currentFolder.view();
    if (!(folder.size() == 1 && folder[0] == sec.separator)) {
      for (char c : folder)
        if (c == sec.separator) ++depth;
    }
  }
  tree.depth[section] = depth;
}

}  // namespace trelvo
