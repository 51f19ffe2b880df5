#include "ui/trelvo_app.h"

#include <QTimer>
#include <cstdlib>

#include "engine/vossik_engine.h"
#include "explorer/command_state.h"
#include "explorer/main_doc.h"
#include "keyring/desktop_keyring.h"
#include "model/program_state.h"
#include "model/seams.h"
#include "model/sections.h"
#include "profile/app_settings.h"
#include "profile/saved_passwords.h"
#include "queue/sqlite_queue_store.h"
#include "session/connection_manager.h"
#include "session/session_keeper.h"
#include "transfer/dispatch.h"
#include "ui/folder_drag.h"
#include "ui/list_font.h"
#include "ui/main_frame.h"
#include "ui/message_pump.h"
#include "ui/qt_cli_prompts.h"
#include "ui/qt_file_viewer.h"
#include "ui/qt_print_jobs.h"
#include "ui/qt_prompts.h"
#include "ui/qt_trace_sink.h"
#include "ui/qt_transfer_prompts.h"
#include "ui/queue_commands.h"
#include "ui/queue_controller.h"
#include "ui/splitter_frame.h"
#include "ui/text.h"

namespace trelvo::ui {

namespace {

constexpr std::string_view kNoRemoteHost = "No Remote Host Connected";
// The window the engine is given; the engine posts nothing to it.
constexpr WindowHandle kMainWindowHandle = 1;

void NoHostTitle(CMainFrame& frame) {
  const Tree& upper = App().trees[0];
  if (RemoteHostCount(0) == 0 && !upper.sections[static_cast<std::size_t>(upper.current)].connected)
    frame.setWindowTitle(std::string(kAppTitle) + " - [" + std::string(kNoRemoteHost) + "]");
}

}  // namespace

void CloseAllSessions() {
  AppState& app = App();
  if (!Seams().engine) return;
  Tree& active = app.trees[static_cast<std::size_t>(app.activeTree)];
  TreeSection& current = active.sections[static_cast<std::size_t>(active.current)];
  if (current.connected) CloseSectionSession(current, SessionEnd::kStopWorkFirst);
  for (Tree& tree : app.trees) {
    for (int k = tree.count - 2; k >= app.ndrives; --k) {
      TreeSection& s = tree.sections[static_cast<std::size_t>(k)];
      if (s.connected) CloseSectionSession(s, SessionEnd::kStopWorkFirst);
    }
  }
}

CTrelvoApp::CTrelvoApp() {
  // The process-wide state starts afresh with each application object.
  ResetAppState();
  pump_ = std::make_unique<MessagePump>();
  prompts_ = std::make_unique<QtPrompts>(pump_.get());
  transferPrompts_ = std::make_unique<QtTransferPrompts>();
  viewer_ = std::make_unique<QtFileViewer>();
  printJobs_ = std::make_unique<QtPrintJobs>();
  cliPrompts_ = std::make_unique<QtCliPrompts>();
  trace_ = std::make_unique<QtTraceSink>();
  engine_ = std::make_unique<VossikEngine>();
  SetCertificateQuestions();
  keeper_ = std::make_unique<SessionKeeper>(*engine_);
  KeepSessionsAlive();

  // TRELVO_KEYRING=off keeps saved passwords in the profile file (the
  // widget tests run so, never reaching the user's keyring).
  if (const char* keyring = std::getenv("TRELVO_KEYRING");
      !keyring || std::string_view(keyring) != "off")
    secrets_ = OpenDesktopKeyring();

  doc_ = std::make_unique<CMainDoc>();
  doc_->setPrompts(prompts_.get());
  docPanes_ = std::make_unique<DocumentPanes>(*doc_);
  SetSeams();
  InstallTransferDispatch(*doc_);
}

void CTrelvoApp::SetSeams() {
  ProgramSeams seams;
  seams.engine = keeper_.get();
  seams.prompts = prompts_.get();
  seams.loginDialog = prompts_.get();
  seams.connectDialogs = prompts_.get();
  seams.transferDialogs = transferPrompts_.get();
  seams.viewer = viewer_.get();
  seams.printJobs = printJobs_.get();
  seams.secrets = secrets_.get();
  seams.cliDialogs = cliPrompts_.get();
  seams.sectionObserver = doc_.get();
  seams.trace = trace_.get();
  seams.transferPanes = docPanes_.get();
  // Every wait of the engine keeps the window alive, so Abort gets through.
  seams.idleHook = [p = prompts_.get()] { p->pumpMessages(); };
  InstallSeams(std::move(seams));
  App().mainWindow = kMainWindowHandle;
}

void CTrelvoApp::SetCertificateQuestions() {
  // Certificates accepted for good are shared with trelvo-cli.
  const std::string store = vossik::KnownCertificatesPath();
  engine_->setKnownCertificatesFile(store);
  engine_->setCertificateQuestion([p = prompts_.get()](const vossik::CertificateQuestion& q) {
    return p->certificateDialog(q);
  });
  engine_->setCertificateWarning([p = prompts_.get(), store](const vossik::CertificateQuestion& q,
                                                             const std::string& acceptedBefore) {
    p->certificateChanged(q, acceptedBefore, store);
  });
}

void CTrelvoApp::KeepSessionsAlive() {
  keeper_->setFolderSource(SectionFolder);
  keeper_->setReconnectNotice(
      [p = prompts_.get()](const std::string& text) { p->setStatusText(text); });
  // The engine is synchronous: NOOP goes out only between commands, when
  // nothing is running, and the tick is short beside the keep-alive interval.
  keepAliveTimer_ = std::make_unique<QTimer>();
  keepAliveTimer_->setInterval(5000);
  QObject::connect(keepAliveTimer_.get(), &QTimer::timeout, [k = keeper_.get()] {
    if (App().busy || !Settings().keepAlive) return;
    ScopedBusy busy;
    k->SendKeepAlives(SessionKeeper::Clock::now());
  });
  keepAliveTimer_->start();
}

CTrelvoApp::~CTrelvoApp() {
  ExitInstance();
  viewer_->setExplorer(nullptr);
  trace_->setTextView(nullptr);
  printJobs_->setParentWidget(nullptr);
  cliPrompts_->setFrame(nullptr);
  keepAliveTimer_.reset();
  SetFolderDropHandler(nullptr);
  docPanes_->setFileQueue({});
  if (frame_) frame_->setQueue(nullptr);
  queue_.reset();
  frame_.reset();
  RemoveTransferDispatch(*doc_);
  doc_.reset();
  InstallSeams({});
}

void CTrelvoApp::InitInstance(const StartOptions& options) {
  ReadSettingsRecord();
  doc_->InitialUpdate();
  if (options.connectTo) prompts_->presetConnection(*options.connectTo);
  frame_ = std::make_unique<CMainFrame>(*doc_, *prompts_);
  doc_->setFrame(frame_.get());
  transferPrompts_->setParentWidget(frame_.get());
  cliPrompts_->setParentWidget(frame_.get());
  cliPrompts_->setFrame(frame_.get());
  transferPrompts_->setStatusBar(frame_->gaugeStatusBar());
  viewer_->setExplorer(frame_->explorer());
  trace_->setTextView(frame_->explorer()->textView());
  printJobs_->setParentWidget(frame_.get());
  frame_->setPrintSetup([p = printJobs_.get()] { p->printSetup(); });
  // The queue kept from the last run comes back paused; its items wait
  // until their servers are connected in this window.
  queue_ = std::make_unique<QueueController>(*keeper_, engine_->settings().tlsMode,
                                             queue::DefaultQueueFile(), frame_.get());
  frame_->setQueue(queue_.get());
  SetFolderDropHandler(
      [q = queue_.get()](int sourceTree, int sourceSection, int targetTree, int targetSection) {
        CopyFolderLine(*q, {sourceTree, sourceSection}, targetTree, targetSection);
      });
  // Several files of a list, by command or drag, go through the queue too.
  docPanes_->setFileQueue({[q = queue_.get()](const TransferJob& job) {
                             return q->canRun(job.sourceTree, job.sourceSection) &&
                                    q->canRun(job.targetTree, job.targetSection);
                           },
                           [q = queue_.get()](const TransferJob& job, const FolderCopyPlan& plan) {
                             q->queuePlan(plan, job.sourceTree, job.sourceSection, job.targetTree,
                                          job.targetSection);
                           }});
  queue_->restore();
  frame_->show();
  NoHostTitle(*frame_);
  frame_->explorer()->setListFont(FontFromLogFont(Settings().listFont));
  ReadRegistrySettings();
  // From the event loop, once the window is up: passwords saved before a
  // keyring answered move into it (the window drawing while the keyring is
  // waited for), then the start-up command runs. Not both at once: the
  // Connect dialog's own loop would hold the keyring's wait open.
  QTimer::singleShot(0, frame_.get(), [this, startUp = options.runStartUpCommand] {
    MoveSavedPasswordsToKeyring(secrets_.get());
    if (startUp) RunStartUpCommand();
  });
}

void CTrelvoApp::RunStartUpCommand() {
  frame_->startUp();
  NoHostTitle(*frame_);
  frame_->onCommand(kCmdConnect);
}

void CTrelvoApp::ExitInstance() {
  if (exited_ || !frame_) return;
  exited_ = true;
  App().abortRequested = 1;
  CloseAllSessions();
  WriteSettingsRecord();
  WriteWildcardSettings();
}

}  // namespace trelvo::ui
