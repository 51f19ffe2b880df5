// The Print command: the selected files of one file list, local or remote,
// each printed as plain text in a print job of its own (Seams().printJobs).
// Remote files go from the engine straight into the page layout.
#pragma once

#include <string>
#include <string_view>

#include "printing/print_text.h"

namespace trelvo {

class CMainDoc;

// The print dialog and the printer, as the command sees them. The Qt program
// implements it over QPrintDialog and QPrinter; tests record the pages.
class PrintJobs {
 public:
  virtual ~PrintJobs() = default;
  // Shows the print dialog and starts a document named `docName` whose pages
  // carry `header`: 1 started, 0 the dialog was cancelled, -1 no printer or
  // the document could not be started.
  virtual int StartPrintJob(std::string_view docName, std::string_view header) = 0;
  // The started job's layout (page 1, line at the top, empty line buffer).
  virtual PrintJob& layout() = 0;
  // Ends the page in progress; ends the document unless the layout's
  // abortRequested is set, which throws it away; lets the printer go.
  virtual void EndPrintJob() = 0;
};

// A local file read in blocks of kPrintBlockSize into the job's layout,
// pumping before each block; its pending last line is printed at the end.
// False after "Unable to open file :" when it cannot be opened, or after
// " : Unable to print" with the job to be thrown away when it cannot be read.
bool PrintLocalFile(PrintJob& job, const std::string& path);

// The engine's data callback of a remote file; `context` is the PrintJob.
// Each block goes to PrintTextBlock; the last call (length 0) prints the
// pending line. Returns 0 at once while abortRequested is set.
int RemotePrintSink(void* context, char* buffer, int length);

// The Print command (109).
void PrintSelectedFiles(CMainDoc& doc);

}  // namespace trelvo
