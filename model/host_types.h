// Remote server types: their codes, the keywords that name them in the Host
// Type list and in connection profiles, the parser family that reads their
// listings and the path separator of a session.
#pragma once

#include <array>
#include <string_view>

namespace trelvo {

enum HostType : int {
  HOST_AUTODETECT = 0,
  HOST_UNIX = 1,
  HOST_ULTRIX = 2,
  HOST_VMS_UCX = 3,
  HOST_KALVENOR = 4,
  HOST_FTP_DOS = 5,
  HOST_DOS = 6,
  HOST_IBM_VM = 7,
  HOST_IBM_AIX = 8,
  HOST_VMS_MULTINET = 9,
  HOST_VMS_FUSION = 10,
  HOST_VMS_WGONG = 11,
  HOST_VMS_UCX_2 = 12,
  HOST_IBM_MVS_2 = 13,
  HOST_IBM_MVS_3 = 14,
  HOST_IBM_OS2 = 15,
  HOST_VMS_PROCESS = 16,
  HOST_IBM_AS_400 = 17,
  HOST_IBM_MVS_4 = 18,
  HOST_IBM_AS_400_3 = 19,
  HOST_WINDOWS_NT = 20,
  HOST_TEMPLATE = 99,
};

// The number of built-in keywords; list positions from here on hold
// user-defined template names.
constexpr int kBuiltinHostTypes = 21;

enum class ListingFamily { None, Unix, Vms, Ibm, Pc, Template };

struct HostTypeInfo {
  int code;
  std::string_view keyword;
  ListingFamily family;
  char separator;
};

// Codes 0 to 20 in order (the entry's position equals its code).
const std::array<HostTypeInfo, kBuiltinHostTypes>& BuiltinHostTypes();

// The code of a built-in keyword (exact, case-sensitive), or -1.
int HostTypeFromKeyword(std::string_view keyword);
// The keyword of a built-in code; empty for 99 and unknown codes.
std::string_view HostTypeKeyword(int code);
ListingFamily HostTypeFamily(int code);

// The path separator of a session. For a template it is the definition's
// first character, '/' when the definition is empty or starts with '%'.
char HostTypeSeparator(int code, std::string_view templateDefinition = {});

// The code kept for a session whose profile names `keyword`: "ULTRIX" and
// "IBM_AIX" become UNIX (1); any keyword that is not built in is a template.
int HostTypeForProfileKeyword(std::string_view keyword);
// The code kept for a choice in the Connect dialog's list: "ULTRIX" becomes
// UNIX (1), "IBM_AIX" keeps 8; positions after the built-in ones are templates.
int HostTypeForDialogChoice(int position);

// VMS types use VMS path syntax (3, 9, 10, 11, 12, 16).
bool IsVmsHostType(int code);
// IBM types with their own path syntax (7, 13, 14, 17, 18, 19); not OS/2.
bool IsIbmPathHostType(int code);

}  // namespace trelvo
