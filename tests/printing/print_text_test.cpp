// Laying file bytes out onto printed pages: line breaking, tabs, form feeds,
// page breaks and the header of every page.
#include "printing/print_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelvo {
namespace {

// Records what the layout draws: "start", "end", and "L y text" / "R y
// text" / "C y text" for left-aligned, right-aligned and centred text.
class RecordingSurface : public PrintSurface {
 public:
  std::vector<std::string> events;
  void startPage() override { events.push_back("start"); }
  void endPage() override { events.push_back("end"); }
  void drawText(int y, std::string_view text, PrintAlign align) override {
    const char a = align == PrintAlign::Left ? 'L' : align == PrintAlign::Right ? 'R' : 'C';
    events.push_back(std::string(1, a) + " " + std::to_string(y) + " " + std::string(text));
  }
};

// An 80-character line and seven lines of text per page: the header takes
// the first two line heights (0 and 10), text runs from y 20 to 80.
PrintGeometry TestPage() {
  PrinterMetrics m;
  m.lineHeight = 10;
  m.charWidth = 10;
  m.pageWidth = 850;
  m.pageHeight = 120;
  return PageGeometry(m);
}

std::vector<std::string> Print(const std::vector<std::string>& blocks) {
  RecordingSurface s;
  PrintJob job = StartPrintLayout(s, TestPage(), "/home/u/f.txt");
  for (const std::string& b : blocks) PrintTextBlock(job, b);
  FlushPrintLine(job);
  EndPrintLayout(job);
  return s.events;
}

std::vector<std::string> Header(int page) {
  return {"start", "R 0 " + std::to_string(page), "C 0 /home/u/f.txt"};
}

std::vector<std::string> Page(int page, std::vector<std::string> lines, bool end = true) {
  std::vector<std::string> v = Header(page);
  v.insert(v.end(), lines.begin(), lines.end());
  if (end) v.push_back("end");
  return v;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(PrintLayout, Geometry) {
  PrinterMetrics m;
  m.lineHeight = 50;
  m.charWidth = 30;
  m.pageWidth = 4960;
  m.pageHeight = 7016;
  m.offsetX = 100;
  m.offsetY = 120;
  const PrintGeometry g = PageGeometry(m);
  EXPECT_EQ(g.left, 160);
  EXPECT_EQ(g.right, 4960 - 320);
  EXPECT_EQ(g.top, 120);
  EXPECT_EQ(g.bottomLimit, 7016 - 2 * (50 + 120));
  EXPECT_EQ(CharsPerLine(g), 127u);  // (4640 - 160) / 30 + 1 = 150, cut to 127
  EXPECT_EQ(CharsPerLine(TestPage()), 80u);
  PrintGeometry narrow = TestPage();
  narrow.right = narrow.left;
  EXPECT_EQ(CharsPerLine(narrow), 1u);
}

TEST(PrintLayout, LinesAndPages) {
  const std::string a80(80, 'a');
  const std::string b40(40, 'b');
  std::string across(4090, 'x');
  across += "0123456789abcdef\n";
  const struct {
    const char* what;
    std::vector<std::string> blocks;
    std::vector<std::string> events;
  } rows[] = {
      {"200 characters on an 80-wide page",
       {std::string(160, 'a') + b40 + "\n"},
       Page(1, {"L 20 " + a80, "L 30 " + a80, "L 40 " + b40})},
      {"exactly 80 characters and a line feed",
       {a80 + "\nnext\n"},
       Page(1, {"L 20 " + a80, "L 30 next"})},
      {"exactly 80 characters and CR LF",
       {a80 + "\r\nnext\r\n"},
       Page(1, {"L 20 " + a80, "L 30 next"})},
      // A character of several bytes is not split where the line breaks.
      {"a UTF-8 character at the line's end",
       {std::string(79, 'a') + "\xc3\xa9" + "b\n"},
       Page(1, {"L 20 " + std::string(79, 'a'),
                "L 30 \xc3\xa9"
                "b"})},
      {"CR LF line ends and tabs",
       {"one\r\n\ttwo\tx\r\n\r\nthree\n"},
       Page(1, {"L 20 one", "L 30  two x", "L 50 three"})},
      {"no line feed at the end", {"first\nlast"}, Page(1, {"L 20 first", "L 30 last"})},
      {"a form feed starts a new page",
       {"p1\fp2\n"},
       Join(Page(1, {"L 100 p1"}), Page(2, {"L 20 p2"}))},
      {"a full page ends itself",
       {"1\n2\n3\n4\n5\n6\n7\n8\n"},
       Join(Page(1, {"L 20 1", "L 30 2", "L 40 3", "L 50 4", "L 60 5", "L 70 6", "L 80 7"}),
            Page(2, {"L 20 8"}))},
      {"an empty file prints no page", {""}, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(Print(r.blocks), r.events);
  }
}

TEST(PrintLayout, LineAcrossTwoBlocks) {
  // 4106 characters read as a block of 4096 and one of 10: 51 lines of 80 and
  // one of 26 that joins both blocks.
  std::string text(4090, 'x');
  text += "0123456789abcdef\n";
  const std::vector<std::string> got =
      Print({text.substr(0, kPrintBlockSize), text.substr(kPrintBlockSize)});
  std::string joined;
  std::vector<std::string> lines;
  for (const std::string& e : got)
    if (e[0] == 'L') lines.push_back(e.substr(e.find(' ', 2) + 1));
  for (const std::string& l : lines) joined += l;
  EXPECT_EQ(joined, text.substr(0, text.size() - 1));
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines.back(), std::string(10, 'x') + "0123456789abcdef");
  EXPECT_EQ(got.back(), "end");

  // A full line's CR in one block and its LF in the next end one line.
  EXPECT_EQ(Print({std::string(80, 'a') + "\r", "\nnext\n"}),
            Page(1, {"L 20 " + std::string(80, 'a'), "L 30 next"}));
}

TEST(PrintLayout, AbortedJobEndsThePageOnly) {
  RecordingSurface s;
  PrintJob job = StartPrintLayout(s, TestPage(), "f");
  PrintTextBlock(job, "1\n2\n");
  job.abortRequested = true;
  PrintTextBlock(job, "3\n4\n5\n6\n7\n");
  // The full page is not ended by the layout while aborting...
  EXPECT_EQ(s.events.back(), "L 80 7");
  PrintTextBlock(job, "8");
  EndPrintLayout(job);
  // ...but the page in progress is ended at the end of the job.
  EXPECT_EQ(s.events.back(), "end");
}

TEST(PrintLayout, LongHeaderIsCut) {
  RecordingSurface s;
  PrintJob job = StartPrintLayout(s, TestPage(), std::string(600, 'h'));
  EXPECT_EQ(job.header.size(), kPrintHeaderMax);
  // Not between the bytes of one character: 255 two-byte characters fill
  // 510 bytes, and the 256th does not fit whole.
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "\xc3\xa9";
  EXPECT_EQ(StartPrintLayout(s, TestPage(), wide).header, wide.substr(0, 510));
}

}  // namespace
}  // namespace trelvo
