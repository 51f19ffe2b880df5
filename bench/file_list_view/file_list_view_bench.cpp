// Prints how long the window takes to show a folder of 200,000 files once
// its listing has arrived, in both formats of the file list (the report
// with four columns and the names-only list): the fill (the core's rows
// sorted and the Qt model reset), the first paint of the list, the time
// until the event loop is idle (no layout left to do), the processor time
// the idle window then uses per second, and what one page of scrolling
// costs at the top, the middle and the end. The whole program window runs
// (its frame, trees, status bar and command-state timer), as a user has it.
// Run it from a release build; it uses the offscreen platform unless told
// another, and a temporary home of its own.
#include <time.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "model/program_state.h"
#include "explorer/file_list.h"
#include "explorer/main_doc.h"
#include "ui/file_list_view.h"
#include "ui/main_frame.h"
#include "ui/splitter_frame.h"
#include "ui/trelvo_app.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 200000;
constexpr int kPages = 100;
constexpr int kRuns = 3;
// How long the idle window is watched, and the longest wait for idleness.
constexpr int kWatchMs = 2000;
constexpr int kGiveUpMs = 60000;

double Ms(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

double CpuMs() {
  timespec t{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Names as a server lists them: varied lengths, so that a view which
// measures each name has work to do.
std::vector<trelvo::FileRow> Listing() {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::uniform_int_distribution<int> length(4, 28);
  std::vector<trelvo::FileRow> rows(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    trelvo::FileRow& r = rows[static_cast<std::size_t>(i)];
    const int n = length(random);
    for (int c = 0; c < n; ++c) r.name.push_back(static_cast<char>(letter(random)));
    r.name += ".dat";
    r.size = std::to_string(random() % 10000000);
    r.date = "Mar 12 09:41";
    r.attributes = "-rw-r--r--";
  }
  return rows;
}

// Marks the end of the list's first paint after a fill.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* viewport) : viewport_(viewport) {
    viewport->installEventFilter(this);
  }
  ~PaintWatch() override { viewport_->removeEventFilter(this); }
  void arm() {
    armed_ = true;
    painted_ = false;
  }
  bool painted() const { return painted_; }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == viewport_ && event->type() == QEvent::Paint && armed_) {
      // The paint itself runs after this filter; its end is the next turn.
      armed_ = false;
      QTimer::singleShot(0, [this] { painted_ = true; });
    }
    return false;
  }

 private:
  QWidget* viewport_;
  bool armed_ = false;
  bool painted_ = false;
};

struct Figures {
  double fill = 0, paint = 0, idle = 0, idleCpuPerSecond = 0;
  double top = 0, middle = 0, end = 0;
  bool becameIdle = false;
};

Figures Measure(trelvo::CMainDoc& doc, trelvo::ui::CFileListCtrl& list,
                const std::vector<trelvo::FileRow>& listing) {
  Figures f;
  QAbstractItemView* view = list.currentView();
  PaintWatch watch(view->viewport());
  // The event loop is idle when it is about to wait with nothing to do.
  bool blocked = false;
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   &watch, [&blocked] { blocked = true; });

  std::vector<trelvo::FileRow> copy = listing;
  watch.arm();
  const auto t0 = Clock::now();
  doc.list(list.tree()).rows().fill(std::move(copy));
  f.fill = Ms(t0);
  blocked = false;
  while (!(watch.painted() && blocked) && Ms(t0) < kGiveUpMs) {
    if (!watch.painted()) blocked = false;
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (watch.painted() && f.paint == 0) f.paint = Ms(t0);
  }
  f.becameIdle = watch.painted() && blocked;
  f.idle = Ms(t0);

  // The idle window, its timers running.
  const double cpu0 = CpuMs();
  const auto w0 = Clock::now();
  QEventLoop loop;
  QTimer::singleShot(kWatchMs, &loop, &QEventLoop::quit);
  loop.exec();
  f.idleCpuPerSecond = (CpuMs() - cpu0) / (Ms(w0) / 1000.0);

  QScrollBar* bar = list.longFormat() ? view->verticalScrollBar() : view->horizontalScrollBar();
  auto scrollFrom = [&](int start) {
    bar->setValue(start);
    const auto s0 = Clock::now();
    for (int i = 0; i < kPages; ++i) {
      bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
      view->viewport()->repaint();
    }
    return Ms(s0) / kPages;
  };
  f.top = scrollFrom(0);
  f.middle = scrollFrom(bar->maximum() / 2);
  f.end = scrollFrom(std::max(0, bar->maximum() - kPages * bar->pageStep()));
  return f;
}

// Each figure the median of kRuns fills.
Figures Median(trelvo::CMainDoc& doc, trelvo::ui::CFileListCtrl& list,
               const std::vector<trelvo::FileRow>& listing) {
  std::vector<Figures> runs;
  for (int run = 0; run < kRuns; ++run) {
    doc.list(list.tree()).rows().clear();
    QApplication::processEvents();
    runs.push_back(Measure(doc, list, listing));
  }
  auto median = [&runs](double Figures::*field) {
    std::vector<double> v;
    for (const Figures& f : runs) v.push_back(f.*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  Figures m;
  for (double Figures::*field :
       {&Figures::fill, &Figures::paint, &Figures::idle, &Figures::idleCpuPerSecond, &Figures::top,
        &Figures::middle, &Figures::end})
    m.*field = median(field);
  m.becameIdle =
      std::all_of(runs.begin(), runs.end(), [](const Figures& f) { return f.becameIdle; });
  return m;
}

void Print(const char* format, const Figures& f) {
  std::printf("%s\n", format);
  std::printf("  filled (rows sorted, model reset)     %8.1f ms\n", f.fill);
  std::printf("  first paint of the list               %8.1f ms\n", f.paint);
  std::printf("  event loop idle, no layout pending    %8.1f ms%s\n", f.idle,
              f.becameIdle ? "" : "  (still busy: gave up)");
  std::printf("  processor time of the idle window     %8.1f ms per second\n", f.idleCpuPerSecond);
  std::printf("  one page scrolled and painted: top %.2f ms, middle %.2f ms, end %.2f ms\n", f.top,
              f.middle, f.end);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (!home.isValid()) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    return 1;
  }
  const QString h = home.path();
  qputenv("HOME", h.toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (h + "/config").toLocal8Bit());
  qputenv("XDG_STATE_HOME", (h + "/state").toLocal8Bit());
  qputenv("XDG_CACHE_HOME", (h + "/cache").toLocal8Bit());
  qputenv("TRELVO_PROFILE", (h + "/Trelvo.WRK").toLocal8Bit());
  if (!QDir(h).mkpath("drive")) return 1;
  qputenv("TRELVO_DRIVES", (h + "/drive").toLocal8Bit());
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);

  trelvo::ui::CTrelvoApp program;
  trelvo::ui::StartOptions options;
  options.runStartUpCommand = false;
  program.InitInstance(options);
  trelvo::ui::CMainFrame& frame = program.frame();
  frame.resize(1024, 768);
  frame.show();
  frame.startUp();
  QApplication::processEvents();
  trelvo::ui::CFileListCtrl& list = *frame.explorer()->listView(0);

  const std::vector<trelvo::FileRow> listing = Listing();
  std::printf("a folder of %d files, list %dx%d pixels\n", kFiles, list.width(), list.height());
  std::printf("(each figure the median of %d fills)\n", kRuns);
  list.setLongFormat(true);
  Print("report (four columns)", Median(program.doc(), list, listing));
  list.setLongFormat(false);
  Print("names only (the default short format)", Median(program.doc(), list, listing));
  program.ExitInstance();
  return 0;
}
