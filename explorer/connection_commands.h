// The frame's connection commands and the selection commands: Connect,
// Disconnect with its host list, RebuildRemoteSection, Select All,
// Deselect All, Invert Selection. RemoveSection itself is app/sections.h;
// the document takes the lines out through its section observer.
#pragma once

#include <string>
#include <vector>

namespace trelvo {

class CMainDoc;

// Connect (32769): leaves the connect request for the tree that connects.
void ConnectCommand(CMainDoc& doc);
// Disconnect (32791): the host list, the dialog, RemoveSection.
void DisconnectCommand(CMainDoc& doc);

// The host list of the Disconnect and Upload dialogs: the upper tree's
// hosts in section order, then the lower tree's.
std::vector<std::string> HostListNames();
struct HostChoice {
  int tree = -1;
  int section = -1;
};
HostChoice MapHostChoice(int item);
// The item of the active tree's current section, else 0.
int HostListPreselect();

// Rebuilds a host section's lines from the server's current folder.
void RebuildRemoteSection(CMainDoc& doc, int tree, int section);

// Select All and Invert Selection work on the upper list when it has
// selected rows, else the lower one when it has, else the active tree's;
// Deselect All on the active tree's list.
void SelectAllCommand(CMainDoc& doc);
void DeselectAllCommand(CMainDoc& doc);
void InvertSelectionCommand(CMainDoc& doc);

}  // namespace trelvo
