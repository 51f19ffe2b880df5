/*
 * Keeps the output area bounded: the CR LF count decides whether old lines go before new output is
 * added.
 */
#include "cmdline/output_area.h"

namespace trelvo {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

// Text without CR LF, the empty text included, is one line; a lone LF does not separate.
std::size_t CountOutputLines(std::string_view area) {
  std::size_t lines = 1;
  for (std::size_t at = area.find(kLineEnd); at != std::string_view::npos;
       at = area.find(kLineEnd, at + kLineEnd.size())) {
    ++lines;
  }
  return lines;
}

std::string AppendCommandOutput(std::string_view area, std::string_view output) {
  std::size_t lines = CountOutputLines(area);
  std::string result;
  if (lines > kOutputKeepLines && area.size() + output.size() > kOutputTrimLength) {
    // Skip past the line ends of the lines that go, so that the last 30 stay.
    std::size_t start = 0;
    for (std::size_t dropped = 0; dropped < lines - kOutputKeepLines; ++dropped) {
      start = area.find(kLineEnd, start) + kLineEnd.size();
    }
    result.reserve(3 + area.size() - start + output.size());
    result = " \r\n";
    result.append(area.substr(start));
  } else {
    result.reserve(area.size() + output.size());
    result.append(area);
  }
  result.append(output);
  return result;
}

}  // namespace trelvo
