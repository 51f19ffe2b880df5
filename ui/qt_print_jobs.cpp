#include "ui/qt_print_jobs.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <cstdio>

#include "model/prompts.h"
#include "model/seams.h"
#include "model/program_state.h"
#include "ui/print_job.h"
#include "ui/text.h"

namespace trelvo::ui {

QtPrintJobs::QtPrintJobs() = default;
QtPrintJobs::~QtPrintJobs() = default;

QPrinter& QtPrintJobs::printer() {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

void QtPrintJobs::printSetup() {
  QPageSetupDialog dialog(&printer(), parent_);
  dialog.exec();
}

int QtPrintJobs::StartPrintJob(std::string_view docName, std::string_view header) {
  job_.reset();
  QPrinter& device = printer();
  if (outputFileHook_) {
    const QString file = outputFileHook_();
    if (file.isEmpty()) return 0;
    device.setOutputFormat(QPrinter::PdfFormat);
    device.setOutputFileName(file);
  } else {
    QPrintDialog dialog(&device, parent_);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (dialog.exec() != QDialog::Accepted) return 0;
  }
  if (!device.isValid()) return -1;
  job_ = std::make_unique<CPrintJob>(device);
  if (job_->start(Q(docName), header) != 1) {
    job_.reset();
    return -1;
  }
  // Between bytes: the events run (Abort may come), a failed spooler
  // aborts the job, and the layout learns of an abort. The layout asks after
  // every byte; a pass of the pump every few milliseconds keeps the window
  // as alive at a fraction of the cost.
  sincePump_.start();
  job_->setPump([this, job = job_.get()] {
    if (sincePump_.elapsed() >= kPumpIntervalMs) {
      if (Seams().prompts) Seams().prompts->pumpMessages();
      sincePump_.restart();
    }
    if (job->printerFailed()) App().abortRequested = 1;
    job->layout().abortRequested = App().abortRequested != 0;
  });
  return 1;
}

PrintJob& QtPrintJobs::layout() { return job_ ? job_->layout() : idle_; }

void QtPrintJobs::EndPrintJob() {
  if (!job_) return;
  const bool aborted = job_->layout().abortRequested;
  if (job_->end() != 0 && !aborted)
    std::fprintf(stderr, "trelvo: the printer did not finish the document\n");
  job_.reset();
}

}  // namespace trelvo::ui
