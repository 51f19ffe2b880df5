// Sites brought over from another FTP client's site manager file
// (sitemanager.xml: a FileZilla3 element holding Servers, with Folder and
// Server elements). Each FTP site becomes a saved connection; its folders
// become a prefix of its name ("Work/Web/Site 1").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine_interface/ftp_engine.h"

namespace trelvo {

// A site as read from the file, before it is saved.
struct ImportedSite {
  std::string name;  // folders and name joined with "/"
  std::string host;
  int port = 21;
  TlsMode tlsMode = TlsMode::kPlain;
  std::string hostType;  // a host-type keyword
  std::string login;
  std::string password;
  bool hasPassword = false;
  std::string account;
  std::string folder;
  std::vector<std::string> notes;  // what was left out, and why
};

struct SkippedSite {
  std::string name;
  std::string reason;
};

struct SiteManagerContent {
  std::vector<ImportedSite> sites;
  std::vector<SkippedSite> skipped;
  // Set when the file is not a site manager file: "Not a site manager file:
  // REASON at line N". Nothing is to be imported then.
  std::string error;
};

// Reads the text of a site manager file; no file is touched.
SiteManagerContent ReadSiteManager(std::string_view xml);

struct SiteImportSummary {
  std::string error;                  // set: nothing (or, after a write failure, only `imported`)
  std::vector<std::string> imported;  // the names saved, in file order
  std::vector<SkippedSite> skipped;
  std::vector<std::string> notes;  // "NAME: what was left out"
};

// Reads the file at `path` and saves its sites in the profile file (made
// when it does not exist yet). A name already saved gets " (2)", " (3)", ...
// Passwords go through SaveConnectionPassword.
SiteImportSummary ImportSites(const std::string& path);

// The summary as lines for the user: "Imported N sites:", the names, then
// the skipped sites with their reasons and the notes.
std::string FormatSiteImportSummary(const SiteImportSummary& summary);

}  // namespace trelvo
