/*
 * Checks the table of built-in host type codes. Each code's keyword has to map back to the same
 * code, and the test also checks each code's path separator, its listing family and the VMS and
 * IBM-path groups. It then checks how keywords stored in profiles and choices made in a dialog
 * become the codes that are stored. Codes run from 0 to kBuiltinHostTypes - 1, and HOST_TEMPLATE
 * stands for a host type that is not built in.
 */
#include "model/host_types.h"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

TEST(HostTypes, KeywordsSitAtTheirCodes) {
  // The array index is the code, so this order must match the codes 0 to kBuiltinHostTypes - 1.
  const char* keywords[] = {"Autodetect", "UNIX",        "ULTRIX",     "VMS_UCX",   "KALVENOR",
                            "FTP_DOS",    "DOS",         "IBM_VM",     "IBM_AIX",   "VMS_MULTINET",
                            "VMS_FUSION", "VMS_WGONG",   "VMS_UCX_2",  "IBM_MVS_2", "IBM_MVS_3",
                            "IBM_OS2",    "VMS_PROCESS", "IBM_AS_400", "IBM_MVS_4", "IBM_AS_400_3",
                            "WINDOWS_NT"};
  for (int code = 0; code < kBuiltinHostTypes; ++code) {
    EXPECT_EQ(HostTypeFromKeyword(keywords[code]), code);
    EXPECT_EQ(HostTypeKeyword(code), keywords[code]);
  }
  // Keyword lookup compares with case, an unknown keyword gives -1, and the template type has no
  // keyword.
  EXPECT_EQ(HostTypeFromKeyword("unix"), -1);
  EXPECT_EQ(HostTypeFromKeyword("MyUnix"), -1);
  EXPECT_EQ(HostTypeKeyword(HOST_TEMPLATE), "");
}

TEST(HostTypes, SeparatorsAndFamilies) {
  for (int code = 0; code < kBuiltinHostTypes; ++code) {
    // Among the built-in codes, only FTP_DOS and WINDOWS_NT use a backslash.
    char expected = code == HOST_FTP_DOS || code == HOST_WINDOWS_NT ? '\\' : '/';
    EXPECT_EQ(HostTypeSeparator(code), expected) << code;
  }
  // For the template type, a template starting with a backslash gives '\\'; one without it, or an
  // empty one, gives '/'.
  EXPECT_EQ(HostTypeSeparator(HOST_TEMPLATE, "\\%n%3s"), '\\');
  EXPECT_EQ(HostTypeSeparator(HOST_TEMPLATE, "%n%3s"), '/');
  EXPECT_EQ(HostTypeSeparator(HOST_TEMPLATE, ""), '/');
  EXPECT_EQ(HostTypeFamily(HOST_IBM_AIX), ListingFamily::Unix);
  // An unknown code such as 42 falls into the Unix family.
  EXPECT_EQ(HostTypeFamily(42), ListingFamily::Unix);
  EXPECT_EQ(HostTypeFamily(HOST_TEMPLATE), ListingFamily::Template);
  EXPECT_EQ(HostTypeFamily(HOST_IBM_OS2), ListingFamily::Pc);
  // In the keyword list, codes 3, 9, 10, 11, 12 and 16 are the VMS_ entries, and 7, 13, 14, 17, 18
  // and 19 are IBM_VM, the MVS entries and the AS_400 entries.
  for (int code : {3, 9, 10, 11, 12, 16}) EXPECT_TRUE(IsVmsHostType(code)) << code;
  for (int code : {7, 13, 14, 17, 18, 19}) EXPECT_TRUE(IsIbmPathHostType(code)) << code;
  EXPECT_FALSE(IsIbmPathHostType(HOST_IBM_OS2));
  EXPECT_FALSE(IsVmsHostType(HOST_UNIX));
}

TEST(HostTypes, StoredCodesFromProfilesAndDialogChoices) {
  // ULTRIX and IBM_AIX profiles load as UNIX and an unknown keyword loads as the template type,
  // while the dialog turns only ULTRIX into UNIX and maps a choice past the built-ins to the
  // template type.
  EXPECT_EQ(HostTypeForProfileKeyword("ULTRIX"), HOST_UNIX);
  EXPECT_EQ(HostTypeForProfileKeyword("IBM_AIX"), HOST_UNIX);
  EXPECT_EQ(HostTypeForProfileKeyword("VMS_UCX_2"), HOST_VMS_UCX_2);
  EXPECT_EQ(HostTypeForProfileKeyword("MyUnix"), HOST_TEMPLATE);
  EXPECT_EQ(HostTypeForDialogChoice(HOST_ULTRIX), HOST_UNIX);
  EXPECT_EQ(HostTypeForDialogChoice(HOST_IBM_AIX), HOST_IBM_AIX);
  EXPECT_EQ(HostTypeForDialogChoice(HOST_WINDOWS_NT), HOST_WINDOWS_NT);
  EXPECT_EQ(HostTypeForDialogChoice(kBuiltinHostTypes), HOST_TEMPLATE);
}

}  // namespace
}  // namespace trelvo
