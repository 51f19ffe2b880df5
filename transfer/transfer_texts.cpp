/*
 * Builds the questions the transfers show by joining their pieces in order through Cat, blanks
 * kept as written; ModifiedText formats the local date, and OverwriteCopyingText cuts the file
 * name back out of a finished overwrite question.
 */
#include "transfer/transfer_texts.h"

#include <cstdio>

#include "explorer/local_folder.h"

namespace trelvo::texts {

namespace {
// Appends each piece in order; an empty list yields an empty string.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}
}  // namespace

std::string DownloadConfirmText(std::string_view name, std::string_view sourceFolder,
                                std::string_view sourceHost, std::string_view targetFolder) {
  return Cat({name, " (", sourceFolder, ") ", " : Ok to get file  from server ", sourceHost, " To ",
              targetFolder, "?"});
}

std::string UploadConfirmText(std::string_view name, std::string_view sourceFolder,
                              std::string_view targetHost, std::string_view targetFolder) {
  return Cat({sourceFolder, name, ": Ok to put file on server  ", targetHost, " (", targetFolder,
              ")", "?"});
}

std::string LocalCopyConfirmText(std::string_view name, std::string_view sourceFolder,
                                 std::string_view targetFolder) {
  return Cat({sourceFolder, name, " : Ok to copy file ", " To ", targetFolder, "?"});
}

std::string ModifiedText(const std::tm& t) {
  char date[48];
  // tm_mon counts from 0 and tm_year from 1900, hence the shifts; the year is padded to four
  // digits.
  std::snprintf(date, sizeof date, "%d/%d/%04d   ", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  return date + TwelveHourTime(t);
}

std::string LocalOverwriteText(std::string_view path, std::uint64_t size, const std::tm& modified) {
  return Cat({"Ok to overwrite existing file : ", path, "(", std::to_string(size), " Bytes ", ",",
              " last modified on ", ModifiedText(modified), ")", "?"});
}

std::string RemoteOverwriteText(std::string_view name, std::uint64_t size, std::string_view date,
                                std::string_view host) {
  return Cat({"Ok to overwrite existing file : ", name, "(", std::to_string(size), " Bytes ",
              " last modified on ", date, ")", " on server ", host, "?"});
}

std::string OverwriteCopyingText(std::string_view question) {
  const std::size_t colon = question.find(": ");
  // Without ": " there is no name to show, so the result is empty.
  if (colon == std::string_view::npos) return {};
  std::string_view rest = question.substr(colon + 2);
  // For "Ok to overwrite existing file : a.txt(12 Bytes ...", rest begins at "a.txt(" and "a.txt"
  // is returned; with no "(" the whole rest is kept.
  return std::string(rest.substr(0, rest.find('(')));
}

}  // namespace trelvo::texts
