// One parser per family of server listings. Each takes the listing run and
// one line without its line end, NUL-terminated at `length` (it may write
// into the line), hands folders to StoreFolder and files to StoreFile of the
// run, and returns 1 when the line was taken (as an entry or as part of one)
// and 0 when it was skipped.
#pragma once

#include "listing/listing_run.h"

namespace trelvo {

// UNIX, ULTRIX, IBM_AIX and the rest
int ParseUnixLine(ListingRun& run, char* line, int length);

// VMS_UCX (3), multi-line
int ParseVmsUcx1Line(ListingRun& run, char* line, int length);
// VMS_MULTINET (9), VMS_UCX_2 (12)
int ParseVmsOneLine(ListingRun& run, char* line, int length, int hostType);
// VMS_FUSION (10)
int ParseVmsFusionLine(ListingRun& run, char* line, int length);
// VMS_WGONG (11)
int ParseVmsWollongongLine(ListingRun& run, char* line, int length);
// VMS_PROCESS (16)
int ParseVmsProcessLine(ListingRun& run, char* line, int length);

// IBM_VM (7)
int ParseIbmVmLine(ListingRun& run, char* line, int length);
// IBM_MVS_2 (13)
int ParseMvs2Line(ListingRun& run, char* line, int length);
// IBM_MVS_3 (14), IBM_MVS_4 (18)
int ParseMvs3Line(ListingRun& run, char* line, int length);
// IBM_AS_400 (17)
int ParseAs400Line(ListingRun& run, char* line, int length);
// IBM_AS_400_3 (19)
int ParseAs400v3Line(ListingRun& run, char* line, int length);

// KALVENOR (4)
int ParseKalvenorLine(ListingRun& run, char* line, int length);
// FTP_DOS (5)
int ParseFtpDosLine(ListingRun& run, char* line, int length);
// DOS (6)
int ParseDosLine(ListingRun& run, char* line, int length);
// IBM_OS2 (15)
int ParseOs2Line(ListingRun& run, char* line, int length);
// WINDOWS_NT (20)
int ParseWindowsNtLine(ListingRun& run, char* line, int length);

// user-defined template (99)
int ParseTemplateLine(ListingRun& run, char* line, int length);

}  // namespace trelvo
