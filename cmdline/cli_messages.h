// The command line's texts. Message boxes and output lines use them exactly,
// trailing blanks included; the number is the text's string-table id. Texts
// other libraries show too are in app/message_texts.h.
#pragma once

#include <string_view>

#include "model/message_texts.h"

namespace trelvo::cli {

// The two transfer type names, in the case the output shows them.
inline constexpr std::string_view kAsciiName = "ASCII";    // 2041
inline constexpr std::string_view kBinaryName = "Binary";  // 2042
// Ends in one blank, as do 3040 and kArgumentTooLong, while 3038 ends in two; adding or trimming a
// blank changes what is printed.
inline constexpr std::string_view kPleaseRetry =
    "Unable to complete operation, please retry ";                                           // 3028
inline constexpr std::string_view kLoginSuccessful = "Login Successful";                     // 3030
inline constexpr std::string_view kUnableToGet = "Unable to get file(s)";                    // 3031
inline constexpr std::string_view kGetSuccessful = "Get Successful";                         // 3032
inline constexpr std::string_view kGiveFileName = "Please give a file name as an argument";  // 3033
inline constexpr std::string_view kPutSuccessful = "Put Successful";                         // 3034
inline constexpr std::string_view kTypeIsBinary = "Transfer Type is Binary";                 // 3035
inline constexpr std::string_view kTypeIsAscii = "Transfer Type is ASCII";                   // 3036
// The two blanks between "be" and "ASCII" are part of the text and stay.
inline constexpr std::string_view kTypeMustBe = "Transfer Type must be  ASCII or Binary";    // 3037
inline constexpr std::string_view kUnableToChangeType =
    "Unable to change Transfer Type, Error =  ";                                   // 3038
inline constexpr std::string_view kRenameSuccessful = "Rename Successful";         // 3039
inline constexpr std::string_view kUnableToRename = "Unable to Rename, Error = ";  // 3040
inline constexpr std::string_view kGiveAccount =
    "Syntax Error, Please enter Account name also";                                        // 3041
inline constexpr std::string_view kConnectionClosedBye = "Remote Connection closed, Bye";  // 3085
inline constexpr std::string_view kCommandAborted = "Command Aborted";                     // 3101

// Texts of this program's own refusals, which have no string-table id.
inline constexpr std::string_view kArgumentTooLong = "Argument too long, at most ";
// Starts with a blank, so it can follow a number that has no separator of its own.
inline constexpr std::string_view kArgumentTooLongTail = " characters: ";
// Says the whole command was not run, not that it was cut short at that character.
inline constexpr std::string_view kControlCharacter =
    "The command holds a NUL, CR or LF character and was not run";
inline constexpr std::string_view kNotLocalName = "Not a valid local file name: ";
// Ends with ": " so a name can follow it directly, as with kNotLocalName.
inline constexpr std::string_view kLocalFileKept = "Not fetched, the local file is kept: ";
// on and off are the only values this usage names; kKeepTimesOn and kKeepTimesOff report the
// setting after either one.
inline constexpr std::string_view kSetUsage = "Usage: set keep-times on|off";
inline constexpr std::string_view kKeepTimesOn = "keep-times is on";
inline constexpr std::string_view kKeepTimesOff = "keep-times is off";
// The range named here, 1 to 65535, is for the port a host URL carries; the shell's note for a
// separate open port argument names 1 to 9999.
inline constexpr std::string_view kNotHostUrl =
    "Not a valid host URL (a host name and a port from 1 to 65535): ";

}  // namespace trelvo::cli
