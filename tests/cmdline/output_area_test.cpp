#include "cmdline/output_area.h"

#include <gtest/gtest.h>

#include <string>

namespace trelvo {
namespace {

// `count` lines "NNN" padded to `width` characters, each ending in CR LF.
std::string Lines(int first, int count, std::size_t width) {
  std::string text;
  for (int i = first; i < first + count; ++i) {
    std::string line = std::to_string(i);
    line.resize(width, '.');
    text += line + "\r\n";
  }
  return text;
}

TEST(OutputArea, CountsLinesAsTheAreaDoes) {
  EXPECT_EQ(CountOutputLines(""), 1u);
  EXPECT_EQ(CountOutputLines("a"), 1u);
  EXPECT_EQ(CountOutputLines("a\r\n"), 2u);
  EXPECT_EQ(CountOutputLines("a\r\nb\nc\r\n"), 3u);
}

TEST(OutputArea, AppendsWhileEitherLimitHolds) {
  // Many short lines: over 30 lines but under 8,500 characters.
  std::string area = Lines(0, 100, 10);
  EXPECT_EQ(AppendCommandOutput(area, "x\r\n"), area + "x\r\n");
  // Few long lines: over 8,500 characters but only 30 lines.
  area = Lines(0, 29, 400);
  EXPECT_EQ(CountOutputLines(area), 30u);
  EXPECT_EQ(AppendCommandOutput(area, "x\r\n"), area + "x\r\n");
}

TEST(OutputArea, KeepsTheLast30LinesAfterABlankLine) {
  std::string area = Lines(0, 40, 300);  // 41 lines, the last one empty
  std::string output = "new\r\n";
  std::string result = AppendCommandOutput(area, output);
  EXPECT_EQ(result, " \r\n" + Lines(11, 29, 300) + output);
}

TEST(OutputArea, CountsTheOutputTowardsTheLength) {
  std::string area = Lines(0, 40, 200);  // 8,080 characters
  std::string small(400, 'o');
  EXPECT_EQ(AppendCommandOutput(area, small), area + small);
  std::string big(421, 'o');
  EXPECT_EQ(AppendCommandOutput(area, big), " \r\n" + Lines(11, 29, 200) + big);
}

TEST(OutputArea, TrimsATextWithoutFinalLineEnd) {
  std::string area = Lines(0, 39, 300) + "tail";  // 40 lines
  EXPECT_EQ(AppendCommandOutput(area, " "), " \r\n" + Lines(10, 29, 300) + "tail ");
}

}  // namespace
}  // namespace trelvo
