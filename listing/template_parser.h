// User-defined listing templates: reading a "Templates" value entry and its
// definition into the current template (App().currentTemplate), which each
// listing run of a template host copies and ParseTemplateLine
// (listing/parsers.h) applies to each line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "model/program_state.h"

namespace trelvo {

// Widths in characters; longer texts are cut to them.
constexpr std::size_t kTemplateFormatMax = 127;
constexpr std::size_t kTemplateSkipPrefixMax = 20;
constexpr std::size_t kTemplateFieldMax = 127;  // name, date, attributes, size text

// One "Templates" value entry, e.g. "MyUnix=/%p%3x%s%3d%n,total".
struct TemplateEntry {
  std::string name;        // the text before the first '='
  std::string definition;  // the text after it; empty when there is no '='
};
TemplateEntry SplitTemplateEntry(std::string_view entry);

// A definition, e.g. "/%p%3x%s%3d%n,total": an optional separator character,
// the format and up to three skip prefixes, separated by commas.
struct TemplateDefinition {
  char separator = '/';
  ListingTemplate listingTemplate;
};
TemplateDefinition ReadTemplateDefinition(std::string_view definition);

// Makes `definition` the current template and returns its path separator.
char SetCurrentTemplate(std::string_view definition);

}  // namespace trelvo
