// Printing a file as plain text: the page geometry and the layout of file
// bytes into lines and pages, over a surface that does the drawing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trelvo {

inline constexpr std::size_t kPrintLineMax = 127;
inline constexpr std::size_t kPrintHeaderMax = 511;
// Local files are read and laid out in blocks of this size.
inline constexpr std::size_t kPrintBlockSize = 4096;

// Device units of the printer: font metrics, page size, printing offset.
struct PrinterMetrics {
  int lineHeight = 0;  // character height plus external leading
  int charWidth = 0;   // average character width
  int pageWidth = 0;   // physical page
  int pageHeight = 0;
  int offsetX = 0;  // printing offset
  int offsetY = 0;
};

struct PrintGeometry {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottomLimit = 0;
  int lineHeight = 0;
  int charWidth = 0;
};

PrintGeometry PageGeometry(const PrinterMetrics& m);
// Characters on one printed line: (right - left) / charWidth + 1, at most
// kPrintLineMax (and at least 1, so a narrow page still makes progress).
std::size_t CharsPerLine(const PrintGeometry& g);

enum class PrintAlign { Left, Right, Centre };

// What the layout draws on; the Qt printer and the tests implement it.
class PrintSurface {
 public:
  virtual ~PrintSurface() = default;
  virtual void startPage() = 0;
  virtual void endPage() = 0;
  // Text in the rectangle left..right whose top is y.
  virtual void drawText(int y, std::string_view text, PrintAlign align) = 0;
  // Lets the program's events run between bytes (the user may abort).
  virtual void pump() {}
};

struct PrintJob {
  PrintSurface* surface = nullptr;
  PrintGeometry geometry;
  std::string header;  // the file's path or name, at most kPrintHeaderMax
  int y = 0;
  int page = 1;
  std::string line;
  bool abortRequested = false;
};

// A fresh job for one file: page 1, the line at the top, an empty line buffer.
PrintJob StartPrintLayout(PrintSurface& surface, const PrintGeometry& g, std::string_view header);

// Lays a block of file bytes out onto the pages; a line may go on in the
// next block.
void PrintTextBlock(PrintJob& job, std::string_view bytes);

// Prints the pending last line (a file that does not end in a line feed).
void FlushPrintLine(PrintJob& job);

// Ends the page in progress, if any (an aborted job too). The caller ends the
// document unless abortRequested is set.
void EndPrintLayout(PrintJob& job);

}  // namespace trelvo
