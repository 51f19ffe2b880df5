// parse-listing [--path TEXT] [--wildcards LIST] TYPE [FILE]
//
// Reads a server's LIST reply from FILE (or standard input), one line at a
// time, through the listing parser of TYPE and prints what was stored:
//   d<TAB>name<TAB>Y|N                            folders, in stored order
//   f<TAB>name<TAB>size<TAB>date<TAB>attributes   files, in server order
// TYPE is a host-type keyword (UNIX, VMS_MULTINET, WINDOWS_NT, ...) or a
// template value "name=definition".
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/host_types.h"
#include "model/program_state.h"
#include "listing/listing_store.h"
#include "listing/template_parser.h"

namespace {

constexpr int kUsageError = 2;

int Usage(const char* message) {
  std::cerr << "parse-listing: " << message << "\n"
            << "usage: parse-listing [--path TEXT] [--wildcards LIST] TYPE [FILE]\n"
            << "TYPE: a host-type keyword (UNIX, VMS_MULTINET, WINDOWS_NT, ...) or "
               "a template value name=definition\n";
  return kUsageError;
}

struct Options {
  std::string type;
  std::string file;
  std::string path;
  std::string wildcards;
  bool hasWildcards = false;
};

// Returns 0, or the exit status of a usage error.
int ReadOptions(int argc, char** argv, Options& options) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--path" || arg == "--wildcards") {
      if (i + 1 >= argc) return Usage("an option needs a value");
      if (arg == "--path") {
        options.path = argv[++i];
      } else {
        options.wildcards = argv[++i];
        options.hasWildcards = true;
      }
    } else if (arg.starts_with("--") && arg.size() > 2) {
      return Usage("unknown option");
    } else {
      positional.emplace_back(arg);
    }
  }
  if (positional.empty() || positional.size() > 2) return Usage("expected TYPE [FILE]");
  options.type = positional[0];
  if (positional.size() == 2) options.file = positional[1];
  return 0;
}

// The host type named by `type`, or -1. A template value is read into
// `listingTemplate`.
int SelectHostType(const std::string& type, trelvo::ListingTemplate& listingTemplate) {
  int code = trelvo::HostTypeFromKeyword(type);
  if (code >= 0) return code;
  trelvo::TemplateEntry entry = trelvo::SplitTemplateEntry(type);
  if (type.find('=') == std::string::npos || entry.name.empty()) return -1;
  listingTemplate = trelvo::ReadTemplateDefinition(entry.definition).listingTemplate;
  return trelvo::HOST_TEMPLATE;
}

bool ReadAll(const Options& options, std::string& text) {
  if (options.file.empty() || options.file == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
  }
  std::ifstream in(options.file, std::ios::binary);
  if (!in) {
    std::cerr << "parse-listing: cannot open " << options.file << ": " << std::strerror(errno)
              << "\n";
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::cerr << "parse-listing: cannot read " << options.file << "\n";
    return false;
  }
  return true;
}

// Feeds every line, without its LF or CR LF, to the dispatcher as the engine
// would: in a private, NUL-terminated buffer the parser may write into.
void FeedLines(const std::string& text, trelvo::ListingRun& run) {
  std::vector<char> buffer;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos)
      end = text.size();
    else if (end > start && text[end - 1] == '\r')
      --end;
    buffer.assign(text.begin() + static_cast<std::ptrdiff_t>(start),
                  text.begin() + static_cast<std::ptrdiff_t>(end));
    buffer.push_back('\0');
    trelvo::ListLine(&run, buffer.data(), static_cast<int>(end - start));
    start = next;
  }
}

void Print(const trelvo::TreeListing& listing) {
  std::string out;
  for (std::size_t i = 0; i < listing.folderNames.size(); ++i)
    out.append("d\t")
        .append(listing.folderNames[i])
        .append("\t")
        .append(listing.folderLinks[i])
        .append("\n");
  for (std::size_t i = 0; i < listing.fileNames.size(); ++i)
    out.append("f\t")
        .append(listing.fileNames[i])
        .append("\t")
        .append(listing.fileSizes[i])
        .append("\t")
        .append(listing.fileDates[i])
        .append("\t")
        .append(listing.fileAttributes[i])
        .append("\n");
  std::cout << out;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (int status = ReadOptions(argc, argv, options)) return status;

  trelvo::ListingTemplate listingTemplate;
  int hostType = SelectHostType(options.type, listingTemplate);
  if (hostType < 0) {
    std::cerr << "parse-listing: unknown host type '" << options.type
              << "' (expected a keyword such as UNIX or a template name=definition)\n";
    return kUsageError;
  }

  std::string text;
  if (!ReadAll(options, text)) return 1;

  auto tree = std::make_unique<trelvo::Tree>();
  tree->path = options.path;
  if (options.hasWildcards) {
    tree->optionBits |= trelvo::kOptionPartial;
    tree->wildcards = options.wildcards;
  }
  trelvo::TreeListingSink sink(*tree);
  trelvo::ListingRun run(hostType, sink);
  run.listingTemplate = std::move(listingTemplate);
  {
    trelvo::FolderBatch batch(tree->listing);
    FeedLines(text, run);
  }

  Print(tree->listing);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "parse-listing: cannot write the output\n";
    return 1;
  }
  return 0;
}
