// Message texts that more than one library shows, spelled in one place.
// They are used exactly, trailing blanks included; the number after a text
// is its string-table id where it has one. A library's own texts stay with
// it (cmdline/cli_messages.h, transfer/transfer_texts.h, ...).
#pragma once

#include <string_view>

namespace trelvo::texts {

// A remote host dropped the connection; callers add ": " or " : " and the
// connection's name where they show it.
inline constexpr std::string_view kConnectionClosed =
    "Connection was closed by host, please connect again";                           // 2017
inline constexpr std::string_view kUnableToConnect = "Unable to connect to host :";  // 2015
inline constexpr std::string_view kConnectFirst =
    "Connect to host before executing this command";  // 2019
inline constexpr std::string_view kUnableToLogin =
    "Unable to Login to remote Host, case sensitive password may be incorrect ";     // 3027
inline constexpr std::string_view kGiveHostName = "Please give a remote Host Name";  // 3026

// A folder change the server refused: FOLDER + kUnableToChangeFolder, and
// kAccessDenied after it for a 550 reply.
inline constexpr std::string_view kUnableToChangeFolder = " : Unable to change to new folder";
inline constexpr std::string_view kAccessDenied = ", Access Denied";
inline constexpr std::string_view kUnableToChangeParent = "Unable to change to Parent Folder";

inline constexpr std::string_view kUnableToTransfer = "Unable to transfer file:  ";  // 3009
inline constexpr std::string_view kUnableToOpen = "Unable to open file :";           // 3029
inline constexpr std::string_view kUnableToCreate =
    "Unable to create file, disk may be write protected : ";  // 3109

// A typed name refused.
inline constexpr std::string_view kInvalidCharacters =
    "Name contains invalid character(s)";                                                 // 2035
inline constexpr std::string_view kInvalidFileName = "Specified file name is not valid";  // 2036

inline constexpr std::string_view kCaptureOnFailed = "Unable to switch on capture";

}  // namespace trelvo::texts
