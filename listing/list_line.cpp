/*
 * Routes each line the engine delivers to a parser: MLSD lines go to ParseMachineLine, all others
 * to the parser kParsers pairs with the run's host type, with the UNIX parser as the default.
 * ListLine skips lines while the abort flag is set, when the line is null or its length negative,
 * and once the sink is full. After a line is parsed, the first time the sink reports full it marks
 * the run stopped and calls stopListing, so the source can be aborted.
 */
#include "model/host_types.h"
#include "listing/listing_run.h"
#include "listing/machine_listing.h"
#include "listing/parsers.h"

namespace trelvo {

namespace {

using Parser = int (*)(ListingRun& run, char* line, int length);

struct ParserRow {
  int hostType;
  Parser parse;
};

// MultiNet and UCX version 2 share the one-line VMS parser, which takes the host type as a fourth
// argument; these wrappers give it the Parser signature.
int ParseMultiNetLine(ListingRun& run, char* line, int length) {
  return ParseVmsOneLine(run, line, length, HOST_VMS_MULTINET);
}
int ParseUcx2Line(ListingRun& run, char* line, int length) {
  return ParseVmsOneLine(run, line, length, HOST_VMS_UCX_2);
}

// Host types without a row (UNIX, ULTRIX, IBM_AIX and any unknown code) are
// read as UNIX listings.
constexpr ParserRow kParsers[] = {
    {HOST_VMS_UCX, ParseVmsUcx1Line},
    {HOST_VMS_MULTINET, ParseMultiNetLine},
    {HOST_VMS_UCX_2, ParseUcx2Line},
    {HOST_VMS_FUSION, ParseVmsFusionLine},
    {HOST_VMS_WGONG, ParseVmsWollongongLine},
    {HOST_VMS_PROCESS, ParseVmsProcessLine},
    {HOST_IBM_VM, ParseIbmVmLine},
    {HOST_IBM_MVS_2, ParseMvs2Line},
    {HOST_IBM_MVS_3, ParseMvs3Line},
    {HOST_IBM_MVS_4, ParseMvs3Line},
    {HOST_IBM_AS_400, ParseAs400Line},
    {HOST_IBM_AS_400_3, ParseAs400v3Line},
    {HOST_KALVENOR, ParseKalvenorLine},
    {HOST_FTP_DOS, ParseFtpDosLine},
    {HOST_DOS, ParseDosLine},
    {HOST_IBM_OS2, ParseOs2Line},
    {HOST_WINDOWS_NT, ParseWindowsNtLine},
    {HOST_TEMPLATE, ParseTemplateLine},
};

// Linear scan of kParsers in order; with one row per host type the first match is the only match.
Parser ParserFor(int hostType) {
  for (const ParserRow& row : kParsers)
    if (row.hostType == hostType) return row.parse;
  return ParseUnixLine;
}

}  // namespace

int ListLine(void* context, char* line, int length) {
  auto* run = static_cast<ListingRun*>(context);
  if (!run) return 0;
  if (run->abortFlag && *run->abortFlag) return 0;
  if (!line || length < 0 || run->sink.full()) return 0;
  const int taken = run->machineListing ? ParseMachineLine(*run, line, length)
                                        : ParserFor(run->hostType)(*run, line, length);
  // The stopped flag makes stopListing run at most once per run, because lines keep arriving until
  // the abort takes effect; RunListing clears it again before retrying with LIST.
  if (run->sink.full() && !run->stopped) {
    run->stopped = true;
    if (run->stopListing) run->stopListing();
  }
  return taken;
}

}  // namespace trelvo
