// The texts of the transfers and file operations, exactly as the user sees
// them (trailing blanks included), and the builders of the longer questions.
// Texts other libraries show too are in app/message_texts.h.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "model/message_texts.h"

namespace trelvo::texts {

inline constexpr std::string_view kBadDropLocation =
    "Files cannot be transferred to this drop location ";
inline constexpr std::string_view kNotEnoughDiskSpace = "Not enough disk space to copy file";
inline constexpr std::string_view kServerDiskFull = "Not enough disk space to put file on server: ";
inline constexpr std::string_view kUnableToWrite = "Unable to write local file  ";
inline constexpr std::string_view kUnableToReplace =
    "Unable to replace file, disk may be write protected : ";
inline constexpr std::string_view kCannotOverwriteFolder =
    "Cannot overwrite Volume Label or Folder :";
inline constexpr std::string_view kIndirectQuestion =
    "Unable to transfer file directly(passive mode), do you want indirect transfer thru local "
    "system :  ";
inline constexpr std::string_view kGettingRemoteFile = " Please wait, getting remote file :";
inline constexpr std::string_view kNoFilesSelected =
    "No files selected, please select a file and retry";
inline constexpr std::string_view kMultipleSelections =
    "Multiple selections, please select only one file and retry";
inline constexpr std::string_view kNothingToView =
    " : File is either empty or of unknown type, nothing to view";
inline constexpr std::string_view kUnableToView = " : Unable to view file";
inline constexpr std::string_view kOkToPrint = " : Ok to print file ";
inline constexpr std::string_view kUnableToPrint = " : Unable to print";

// Copy confirmations, built by plain concatenation; folders as they stand.
std::string DownloadConfirmText(std::string_view name, std::string_view sourceFolder,
                                std::string_view sourceHost, std::string_view targetFolder);
std::string UploadConfirmText(std::string_view name, std::string_view sourceFolder,
                              std::string_view targetHost, std::string_view targetFolder);
std::string LocalCopyConfirmText(std::string_view name, std::string_view sourceFolder,
                                 std::string_view targetFolder);

// "12/14/2026   01:05 PM": month/day/year, three blanks, then the time as
// the file list shows it (TwelveHourTime).
std::string ModifiedText(const std::tm& local);
// The overwrite question for an existing local file.
std::string LocalOverwriteText(std::string_view path, std::uint64_t size, const std::tm& modified);
// The overwrite question for a file on the server, size and date as listed.
std::string RemoteOverwriteText(std::string_view name, std::uint64_t size, std::string_view date,
                                std::string_view host);
// What "Copying:" shows when "&Change name" is pressed: the question text
// after its first ": " up to the "(".
std::string OverwriteCopyingText(std::string_view question);

}  // namespace trelvo::texts
