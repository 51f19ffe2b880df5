// Prints how long the window takes to show a folder of 100,000 files once
// its listing has arrived (the core's rows filled, the Qt model reset, the
// view painted), beside the core's fill alone, and what one page of
// scrolling costs at the top, the middle and the end of the list. Run it
// from a release build; it uses the offscreen platform unless told another.
#include <QApplication>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/session_model.h"
#include "explorer/file_list.h"
#include "explorer/main_doc.h"
#include "ui/file_list_view.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 100000;
constexpr int kRuns = 5;
constexpr int kPages = 200;

double Ms(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

std::vector<trelvo::FileRow> Listing() {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::vector<trelvo::FileRow> rows(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    trelvo::FileRow& r = rows[static_cast<std::size_t>(i)];
    for (int c = 0; c < 12; ++c) r.name.push_back(static_cast<char>(letter(random)));
    r.name += ".dat";
    r.size = std::to_string(random() % 10000000);
    r.date = "Mar 12 09:41";
    r.attributes = "-rw-r--r--";
  }
  return rows;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  trelvo::ResetAppState(0);
  trelvo::CMainDoc doc;
  const std::vector<trelvo::FileRow> listing = Listing();

  // The core alone: its rows filled and sorted, no view attached; refilled
  // as a folder shown again is, like the list below.
  std::vector<double> core;
  trelvo::FileRows rows;
  for (int run = 0; run < kRuns; ++run) {
    std::vector<trelvo::FileRow> copy = listing;
    const auto t0 = Clock::now();
    rows.fill(std::move(copy));
    core.push_back(Ms(t0));
  }

  // The window: the same fill with the list control on it, until painted.
  trelvo::ui::CFileListCtrl list(doc, 0);
  list.setLongFormat(true);
  list.resize(640, 480);
  list.show();
  QApplication::processEvents();
  std::vector<double> shown;
  for (int run = 0; run < kRuns; ++run) {
    std::vector<trelvo::FileRow> copy = listing;
    const auto t0 = Clock::now();
    doc.list(0).rows().fill(std::move(copy));
    QApplication::processEvents();
    list.currentView()->viewport()->repaint();
    shown.push_back(Ms(t0));
  }

  // Scrolling one page at a time, painted each time.
  QScrollBar* bar = list.currentView()->verticalScrollBar();
  auto scrollFrom = [&](int start) {
    bar->setValue(start);
    const auto t0 = Clock::now();
    for (int i = 0; i < kPages; ++i) {
      bar->setValue(bar->value() + bar->pageStep());
      list.currentView()->viewport()->repaint();
    }
    return Ms(t0) / kPages;
  };
  const double top = scrollFrom(0);
  const double middle = scrollFrom(bar->maximum() / 2);
  const double end = scrollFrom(bar->maximum() - kPages * bar->pageStep());

  std::printf("file list of %d files (median of %d runs)\n", kFiles, kRuns);
  std::printf("  core rows filled and sorted          %8.1f ms\n", Median(core));
  std::printf("  filled, model reset, view painted    %8.1f ms  (%.2f x the core)\n", Median(shown),
              Median(shown) / Median(core));
  std::printf("  one page scrolled and painted: top %.2f ms, middle %.2f ms, end %.2f ms\n", top,
              middle, end);
  std::printf("  rows in the view: %d\n", list.rowsModel()->rowCount());
  return 0;
}
