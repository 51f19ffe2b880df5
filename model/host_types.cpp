/*
 * One table of the built-in host types, indexed by code, answers the lookups: keyword to code,
 * code to keyword, listing family and path separator. Code 99, the template, is handled outside
 * the table, and other codes past the table fall back to UNIX listings and '/'. The profile and
 * dialog mappings fold aliases into UNIX before a code is kept.
 */
#include "model/host_types.h"

namespace trelvo {

namespace {

using F = ListingFamily;

constexpr std::array<HostTypeInfo, kBuiltinHostTypes> kHostTypes{{
    {HOST_AUTODETECT, "Autodetect", F::None, '/'},
    {HOST_UNIX, "UNIX", F::Unix, '/'},
    {HOST_ULTRIX, "ULTRIX", F::Unix, '/'},
    {HOST_VMS_UCX, "VMS_UCX", F::Vms, '/'},
    {HOST_KALVENOR, "KALVENOR", F::Pc, '/'},
    {HOST_FTP_DOS, "FTP_DOS", F::Pc, '\\'},
    {HOST_DOS, "DOS", F::Pc, '/'},
    {HOST_IBM_VM, "IBM_VM", F::Ibm, '/'},
    {HOST_IBM_AIX, "IBM_AIX", F::Unix, '/'},
    {HOST_VMS_MULTINET, "VMS_MULTINET", F::Vms, '/'},
    {HOST_VMS_FUSION, "VMS_FUSION", F::Vms, '/'},
    {HOST_VMS_WGONG, "VMS_WGONG", F::Vms, '/'},
    {HOST_VMS_UCX_2, "VMS_UCX_2", F::Vms, '/'},
    {HOST_IBM_MVS_2, "IBM_MVS_2", F::Ibm, '/'},
    {HOST_IBM_MVS_3, "IBM_MVS_3", F::Ibm, '/'},
    {HOST_IBM_OS2, "IBM_OS2", F::Pc, '/'},
    {HOST_VMS_PROCESS, "VMS_PROCESS", F::Vms, '/'},
    {HOST_IBM_AS_400, "IBM_AS_400", F::Ibm, '/'},
    {HOST_IBM_MVS_4, "IBM_MVS_4", F::Ibm, '/'},
    {HOST_IBM_AS_400_3, "IBM_AS_400_3", F::Ibm, '/'},
    {HOST_WINDOWS_NT, "WINDOWS_NT", F::Pc, '\\'},
}};

// Checked at compile time: the lookups index the table by code, so an entry out of order would
// make a code answer with its neighbour's data.
static_assert([] {
  for (int i = 0; i < kBuiltinHostTypes; ++i)
    if (kHostTypes[i].code != i) return false;
  return true;
}());

bool IsBuiltin(int code) { return code >= 0 && code < kBuiltinHostTypes; }

}  // namespace

const std::array<HostTypeInfo, kBuiltinHostTypes>& BuiltinHostTypes() { return kHostTypes; }

// A linear search; the 21 keywords are distinct, so the first match is the only one.
int HostTypeFromKeyword(std::string_view keyword) {
  for (const HostTypeInfo& t : kHostTypes)
    if (t.keyword == keyword) return t.code;
  return -1;
}

std::string_view HostTypeKeyword(int code) {
  return IsBuiltin(code) ? kHostTypes[code].keyword : std::string_view{};
}

ListingFamily HostTypeFamily(int code) {
  if (code == HOST_TEMPLATE) return ListingFamily::Template;
  if (IsBuiltin(code)) return kHostTypes[code].family;
  // The listing dispatcher reads every other code as UNIX.
  return ListingFamily::Unix;
}

char HostTypeSeparator(int code, std::string_view templateDefinition) {
  if (code == HOST_TEMPLATE) {
    // A definition that starts with '%' has no separator in front; e.g. ".x" gives '.', while "%x"
    // gives '/'.
    if (templateDefinition.empty() || templateDefinition.front() == '%') return '/';
    return templateDefinition.front();
  }
  return IsBuiltin(code) ? kHostTypes[code].separator : '/';
}

int HostTypeForProfileKeyword(std::string_view keyword) {
  int code = HostTypeFromKeyword(keyword);
  if (code < 0) return HOST_TEMPLATE;
  if (code == HOST_ULTRIX || code == HOST_IBM_AIX) return HOST_UNIX;
  return code;
}

// Positions follow the table, so position 8 stays IBM_AIX while 2 becomes UNIX; a negative
// position means autodetect.
int HostTypeForDialogChoice(int position) {
  if (position == HOST_ULTRIX) return HOST_UNIX;
  if (position >= kBuiltinHostTypes) return HOST_TEMPLATE;
  if (position < 0) return HOST_AUTODETECT;
  return position;
}

bool IsVmsHostType(int code) { return IsBuiltin(code) && kHostTypes[code].family == F::Vms; }

bool IsIbmPathHostType(int code) { return IsBuiltin(code) && kHostTypes[code].family == F::Ibm; }

}  // namespace trelvo
