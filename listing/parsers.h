// One parser per family of server listings. Each takes one line without its
// line end, NUL-terminated at `length` (it may write into the line), hands
// folders to StoreFolder and files to StoreFile, and returns 1 when the line
// was taken (as an entry or as part of one) and 0 when it was skipped.
#pragma once

namespace trelvo {

int ParseUnixLine(char* line, int length);  // UNIX, ULTRIX, IBM_AIX and the rest

int ParseVmsUcx1Line(char* line, int length);                    // VMS_UCX (3), multi-line
int ParseVmsOneLine(char* line, int length, int hostType);       // VMS_MULTINET (9), VMS_UCX_2 (12)
int ParseVmsFusionLine(char* line, int length);                  // VMS_FUSION (10)
int ParseVmsWollongongLine(char* line, int length);              // VMS_WGONG (11)
int ParseVmsProcessLine(char* line, int length);                 // VMS_PROCESS (16)

int ParseIbmVmLine(char* line, int length);       // IBM_VM (7)
int ParseMvs2Line(char* line, int length);        // IBM_MVS_2 (13)
int ParseMvs3Line(char* line, int length);        // IBM_MVS_3 (14), IBM_MVS_4 (18)
int ParseAs400Line(char* line, int length);       // IBM_AS_400 (17)
int ParseAs400v3Line(char* line, int length);     // IBM_AS_400_3 (19)

int ParseKalvenorLine(char* line, int length);    // KALVENOR (4)
int ParseFtpDosLine(char* line, int length);      // FTP_DOS (5)
int ParseDosLine(char* line, int length);         // DOS (6)
int ParseOs2Line(char* line, int length);         // IBM_OS2 (15)
int ParseWindowsNtLine(char* line, int length);   // WINDOWS_NT (20)

int ParseTemplateLine(char* line, int length);    // user-defined template (99)

}  // namespace trelvo
