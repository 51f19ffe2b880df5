// The print jobs of the Print command on Qt PrintSupport: the print dialog
// (no page range, no selection; copies are the printer driver's business),
// the printer and the job that lays the file out on it.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>

#include "printing/file_print.h"

class QPrinter;
class QWidget;

namespace trelvo::ui {

class CPrintJob;

class QtPrintJobs : public PrintJobs {
 public:
  QtPrintJobs();
  ~QtPrintJobs() override;

  void setParentWidget(QWidget* parent) { parent_ = parent; }
  // Tests: asked instead of the print dialog for the PDF file to print
  // into; an empty name stands for Cancel.
  void setOutputFileHook(std::function<QString()> hook) { outputFileHook_ = std::move(hook); }

  // Print Setup: the page setup dialog over the printer that every later
  // print job starts from, so its choices hold until the program ends.
  void printSetup();

  int StartPrintJob(std::string_view docName, std::string_view header) override;
  PrintJob& layout() override;
  void EndPrintJob() override;

 private:
  QWidget* parent_ = nullptr;
  std::function<QString()> outputFileHook_;
  QPrinter& printer();

  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<CPrintJob> job_;
  PrintJob idle_;  // the layout while no job runs
  QElapsedTimer sincePump_;
  static constexpr qint64 kPumpIntervalMs = 5;
};

}  // namespace trelvo::ui
