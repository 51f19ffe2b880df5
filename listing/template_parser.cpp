// Listings described by a user-defined template. The format walks the
// blank-separated tokens of a line: "%p%3x%s%3d%n" reads
//   -rw-r--r-- 1 smith users 12345 Jan 5 10:30 notes.txt
// as attributes, three skipped tokens, the size, a three-token date and the
// name. A conversion is '%', an optional repeat digit and a letter.
#include "listing/template_parser.h"

#include <utility>

#include "listing/listing_store.h"
#include "listing/parsers.h"
#include "listing/tokens.h"

namespace trelvo {
namespace {

using namespace listing;

constexpr std::size_t kSkipPrefixes = 3;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// "<DIR>" in the size column marks a folder, whatever its case.
bool IsFolderSizeToken(std::string_view token) { return StartsWithNoCase(token, "<DIR>"); }

// "drwxr-xr-x" in the attribute column marks a folder.
bool IsFolderAttributeToken(std::string_view token) {
  return !token.empty() && (token[0] == 'd' || token[0] == 'D');
}

// Tokens of one field are joined with one space; the field is cut at its width.
void AppendToField(std::string& field, std::string_view token) {
  if (!field.empty() && field.size() < kTemplateFieldMax) field.push_back(' ');
  const std::size_t room = kTemplateFieldMax - field.size();
  field.append(token.substr(0, room));
}

struct TemplateFields {
  std::string name;
  std::string date;
  std::string attributes;
  std::string size;
  bool isFolder = false;
};

void ApplyConversion(char letter, std::string_view token, TemplateFields& fields) {
  switch (letter) {
    case 'n':
      AppendToField(fields.name, token);
      break;
    case 'd':
      AppendToField(fields.date, token);
      break;
    case 'p':
      if (IsFolderAttributeToken(token)) {
        fields.isFolder = true;
      } else {
        AppendToField(fields.attributes, token);
      }
      break;
    case 's':
      if (IsFolderSizeToken(token)) {
        fields.isFolder = true;
      } else {
        AppendToField(fields.size, token);
      }
      break;
    default:
      break;
  }
}

// Walks the format over the line; stops when either is used up.
TemplateFields ReadFields(std::string_view format, std::string_view line) {
  TemplateFields fields;
  std::size_t at = 0;
  std::size_t f = 0;
  while ((f = format.find('%', f)) != std::string_view::npos) {
    ++f;
    int count = 1;
    if (f < format.size() && format[f] >= '0' && format[f] <= '9') {
      count = format[f] == '0' ? 1 : format[f] - '0';
      ++f;
    }
    if (f >= format.size()) break;  // a '%' without its letter ends the format
    const char letter = format[f++];
    for (int i = 0; i < count; ++i) {
      while (at < line.size() && IsBlank(line[at])) ++at;
      if (at >= line.size()) return fields;
      const std::size_t start = at;
      while (at < line.size() && !IsBlank(line[at])) ++at;
      ApplyConversion(letter, line.substr(start, at - start), fields);
      if (at < line.size()) ++at;  // the blank after the token
    }
  }
  return fields;
}

bool StartsWithSkipPrefix(std::string_view line, const ListingTemplate& listingTemplate) {
  for (const std::string& prefix : listingTemplate.skip) {
    if (!prefix.empty() && line.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

}  // namespace

TemplateEntry SplitTemplateEntry(std::string_view entry) {
  TemplateEntry result;
  const std::size_t equals = entry.find('=');
  result.name = entry.substr(0, equals);
  if (equals != std::string_view::npos) result.definition = entry.substr(equals + 1);
  return result;
}

TemplateDefinition ReadTemplateDefinition(std::string_view definition) {
  TemplateDefinition result;
  // "/%p%3x%s%3d%n,total": the first character is the path separator unless
  // the definition starts right away with a conversion.
  if (!definition.empty() && definition[0] != '%') {
    result.separator = definition[0];
    definition.remove_prefix(1);
  }
  // Pieces after the format and three skip prefixes are ignored.
  for (std::size_t piece = 0; piece <= kSkipPrefixes; ++piece) {
    const std::size_t comma = definition.find(',');
    const std::string_view text = definition.substr(0, comma);
    if (piece == 0) {
      result.listingTemplate.format = text.substr(0, kTemplateFormatMax);
    } else {
      result.listingTemplate.skip[piece - 1] = text.substr(0, kTemplateSkipPrefixMax);
    }
    if (comma == std::string_view::npos) break;
    definition.remove_prefix(comma + 1);
  }
  return result;
}

char SetCurrentTemplate(std::string_view definition) {
  TemplateDefinition read = ReadTemplateDefinition(definition);
  App().currentTemplate = std::move(read.listingTemplate);
  return read.separator;
}

int ParseTemplateLine(ListingRun& run, char* line, int length) {
  if (line == nullptr || length <= 0) return 0;
  std::string_view text(line, static_cast<std::size_t>(length));
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);

  const ListingTemplate& listingTemplate = run.listingTemplate;
  if (StartsWithSkipPrefix(text, listingTemplate)) return 0;

  TemplateFields fields = ReadFields(listingTemplate.format, text);
  if (fields.name == "." || fields.name == "..") return 0;
  if (fields.isFolder) {
    StoreFolder(run, fields.name, false);
    return 1;
  }
  if (FileHiddenByFilter(run, fields.name)) return 0;

  DirEntry entry;
  entry.name = std::move(fields.name);
  entry.size = ListedSize(fields.size);
  entry.date = std::move(fields.date);
  entry.attributes = std::move(fields.attributes);
  StoreFile(run, entry);
  return 1;
}

}  // namespace trelvo
