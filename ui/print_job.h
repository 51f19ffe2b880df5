// One printed file on a Qt printer: the page geometry from the printer's font
// and page, the header of every page, and the layout of the file's bytes.
#pragma once

#include <QFont>
#include <QPainter>
#include <QString>
#include <functional>
#include <string_view>

#include "printing/print_text.h"

class QPrinter;

namespace trelvo::ui {

class CPrintJob : public PrintSurface {
 public:
  explicit CPrintJob(QPrinter& printer);
  ~CPrintJob() override;
  CPrintJob(const CPrintJob&) = delete;
  CPrintJob& operator=(const CPrintJob&) = delete;

  // 1 when the document is started, -1 when the printer cannot start it.
  // docName names the job; header tops every page.
  int start(const QString& docName, std::string_view header);
  PrintJob& layout() { return job_; }
  // Ends the page in progress; ends the document unless abortRequested is
  // set, which throws the job away. 0, or -1 when the printer failed.
  int end();

  void startPage() override;
  void endPage() override;
  void drawText(int y, std::string_view text, PrintAlign align) override;
  void pump() override;

  void setPump(std::function<void()> pump) { pumpFn_ = std::move(pump); }
  // The printer refused a new page (its spooler failed): the job is lost.
  bool printerFailed() const { return printerFailed_; }

 private:
  QPrinter& printer_;
  QPainter painter_;
  PrintJob job_;
  bool pageUsed_ = false;
  bool printerFailed_ = false;
  std::function<void()> pumpFn_;
};

}  // namespace trelvo::ui
