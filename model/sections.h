// Operations on the two trees' section tables: finding a session, the
// current session, making room for a new remote host and taking one out.
#pragma once

#include <string_view>

#include "model/program_state.h"

namespace trelvo {

// Display names longer than the field are cut to its width less one.
inline constexpr std::size_t kDisplayNameMax = kDisplayNameWidth - 1;

struct SectionRef {
  int tree = -1;  // -1: not found
  int section = -1;
  bool found() const { return tree >= 0; }
};

// The first section (upper tree, then lower; in each from NDRIVES-1 up to
// count-1) whose session handle is `handle`. A handle that cannot stand for
// a session (0, 3, -3) is never found.
SectionRef FindSectionByHandle(FtpHandle handle);

// The current section of the active tree.
TreeSection& CurrentSection();

struct CurrentSessionInfo {
  FtpHandle handle = 0;
  int hostType = 0;
  std::string_view displayName;  // valid until the section changes
};
CurrentSessionInfo CurrentSession();

// True for a section holding a remote host (NDRIVES to count-2).
bool IsRemoteSection(int tree, int section);
// The number of remote hosts in a tree.
int RemoteHostCount(int tree);

// The tree the Connect command connects into: the upper tree when it is active
// and has room, else the lower tree. -1 after "Too Many Connections, Unable to
// connect" when both trees are full.
int ChooseConnectTree();

// Makes the "Remote Connections" index (count-1) of `tree` the current section
// for a new connection: the previous selection is remembered and the entry's
// record and depth are held after it. Returns that index, or -1 after
// "Too Many Connections in Upper Tree, Unable to connect" (or Lower) when the
// tree is full.
int BeginRemoteSection(int tree);
// The connection succeeded: the count grows by one, "Remote Connections"
// stays last.
void CommitRemoteSection(int tree);
// The connection failed or was cancelled: the entry goes back, the previous
// selection is restored and the count stays.
void AbandonRemoteSection(int tree);

// Told by RemoveSection, so that the tree pane can drop its own lines and
// requests; installed as a seam (app/seams.h). sectionRemoving runs while the
// section still holds its place; sectionRemoved after the later sections
// have moved down.
class SectionObserver {
 public:
  virtual ~SectionObserver() = default;
  virtual void sectionRemoving(int tree, int section) = 0;
  virtual void sectionRemoved(int tree, int section, bool wasCurrent) = 0;
};

// How much of a section's work ends before its session is closed.
enum class SessionEnd {
  kClose,  // the session is closed as it stands (a login given up, "close")
  // A connected section's capture is switched off first ("Unable to turn
  // Capture Off" when that fails) and the command under way is aborted.
  kStopWorkFirst,
};

// Ends the session of a section: for kStopWorkFirst a connected section's
// capture and command stop first; then the connected flag is cleared, the
// engine closes the session (it still holds one the server dropped) and the
// section keeps no handle. Every place that closes a section's session
// comes here.
void CloseSectionSession(TreeSection& section, SessionEnd end = SessionEnd::kClose);

// Closes a host's session (CloseSectionSession, stopping its work first) and
// takes its section out of the tree: moves the later sections down by one and
// lowers the count. When it was the current section, the last local drive whose folder
// can be entered becomes current, the listing is emptied and the running
// operation is asked to stop (abortRequested). Indices that are not a remote
// host are ignored.
void RemoveSection(int tree, int section);

}  // namespace trelvo
