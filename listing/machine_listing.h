// Machine-readable listings (RFC 3659): the lines of MLSD and the answer of
// MLST, read into the same entries the LIST parsers give, and the choice
// between MLSD and LIST made for each connection.
//
//   type=file;size=12345;modify=20240105103000;perm=adfrw;UNIX.mode=0644; my notes.txt
//   type=dir;modify=20240210090000;UNIX.mode=0755; docs
//   type=OS.unix=slink:/usr/bin;modify=19960303000000; bin
//
// The facts run up to the first space; the name is everything after it,
// spaces and semicolons included. Fact names are read in any case. A line
// is taken only when every fact is "name=value;" and the facts used are
// well formed (a size of digits, a time of 14 digits and an optional
// fraction, a mode of octal digits): a server whose lines are not read
// exactly is listed with LIST instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "listing/listing_run.h"

namespace trelvo {

struct MachineEntry {
  enum class Kind {
    kUnreadable,  // not an MLSD line
    kSkipped,     // the listed folder itself or its parent (cdir, pdir)
    kFile,
    kFolder,
    kLink,  // offered as a folder, as links are in LIST listings
  };
  Kind kind = Kind::kUnreadable;
  // The name (for MLST, the pathname as the server gave it), the size, the
  // time of the modify fact in local time ("2024-01-05 11:30"; empty
  // without it), and the attributes: the UNIX.mode fact as `ls -l` shows
  // it, else the perm fact.
  DirEntry entry;
  // The modify fact exactly, in seconds since 1970 UTC (a folder copy keeps
  // it without asking MDTM).
  std::optional<std::int64_t> modified;
};

MachineEntry ReadMachineLine(std::string_view line);

// The parser of MLSD lines for a listing run (see listing/parsers.h):
// stores the entry and returns 1; 0 for a skipped line, and for a line that
// cannot be read, which is also counted in run.unreadMachineLines.
int ParseMachineLine(ListingRun& run, char* line, int length);

// Whether listings and look-ups of the session `handle` use MLSD and MLST:
// only when its server offers them (FEAT), the connection's setting allows
// them, and they have not failed on that session before. Needs the engine
// seam.
bool UsesMachineListing(FtpHandle handle);
// The same, the server's offer aside: the connection's setting allows them
// and they have not failed on the session. For callers that hold the engine
// themselves and ask it what the server offers.
bool MachineListingAllowed(FtpHandle handle);
// The connection's setting ("Use MLSD when offered"), off for servers whose
// machine listings are broken; on unless set. Setting it also forgets an
// earlier failure on that handle.
void SetMachineListingAllowed(FtpHandle handle, bool allowed);
// MLSD or MLST was refused, or its lines could not be read: the session
// lists with LIST from now on.
void GiveUpMachineListing(FtpHandle handle);
// A server that does not know MLSD or MLST after all, or does not take its
// argument (500, 501, 502, 504); a missing file or folder (550) is no
// refusal of the command.
bool RefusedMachineListing(int result);

}  // namespace trelvo
