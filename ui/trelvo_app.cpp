#include "ui/trelvo_app.h"

#include <QTimer>

#include "app/app_settings.h"
#include "app/sections.h"
#include "app/session_model.h"
#include "engine/vossik_engine.h"
#include "explorer/command_state.h"
#include "explorer/main_doc.h"
#include "session/connection_manager.h"
#include "ui/list_font.h"
#include "ui/main_frame.h"
#include "ui/message_pump.h"
#include "ui/qt_prompts.h"
#include "ui/splitter_frame.h"
#include "ui/text.h"

namespace trelvo::ui {

namespace {

constexpr std::string_view kNoRemoteHost = "No Remote Host Connected";
constexpr std::string_view kMsgCaptureOff = "Unable to turn Capture Off";
// The window the engine is given; the engine posts nothing to it.
constexpr WindowHandle kMainWindowHandle = 1;

void NoHostTitle(CMainFrame& frame) {
  const Tree& upper = App().trees[0];
  if (RemoteHostCount(0) == 0 && !upper.sections[static_cast<std::size_t>(upper.current)].connected)
    frame.setWindowTitle(std::string(kAppTitle) + " - [" + std::string(kNoRemoteHost) + "]");
}

void CloseSession(TreeSection& s) {
  AppState& app = App();
  s.connected = 0;
  app.engine->ftp_abort(s.sessionHandle);
  app.engine->ftp_close(s.sessionHandle);
}

}  // namespace

void CloseAllSessions() {
  AppState& app = App();
  if (!app.engine) return;
  Tree& active = app.trees[static_cast<std::size_t>(app.activeTree)];
  TreeSection& current = active.sections[static_cast<std::size_t>(active.current)];
  if (current.connected) CloseSession(current);
  for (Tree& tree : app.trees) {
    for (int k = tree.count - 2; k >= app.ndrives; --k) {
      TreeSection& s = tree.sections[static_cast<std::size_t>(k)];
      if (!s.connected) continue;
      s.connected = 0;
      if (s.captureOn) {
        if (app.engine->ftp_capture(s.sessionHandle, 0, nullptr, 0) != 0 && app.prompts)
          app.prompts->messageBox(kMsgCaptureOff, kAppTitle, Icon::None, Buttons::Ok);
        s.captureOn = 0;
      }
      app.engine->ftp_abort(s.sessionHandle);
      app.engine->ftp_close(s.sessionHandle);
    }
  }
}

CTrelvoApp::CTrelvoApp() {
  pump_ = std::make_unique<MessagePump>();
  prompts_ = std::make_unique<QtPrompts>(pump_.get());
  engine_ = std::make_unique<VossikEngine>();
  // Every wait of the engine keeps the window alive, so Abort gets through.
  engine_->setIdleHook([p = prompts_.get()] { p->pumpMessages(); });

  doc_ = std::make_unique<CMainDoc>();
  doc_->setPrompts(prompts_.get());
  SetSeams();
}

void CTrelvoApp::SetSeams() {
  AppState& app = App();
  app.engine = engine_.get();
  app.prompts = prompts_.get();
  app.mainWindow = kMainWindowHandle;
  Session().prompts = prompts_.get();
}

CTrelvoApp::~CTrelvoApp() {
  ExitInstance();
  frame_.reset();
  doc_.reset();
  AppState& app = App();
  app.engine = nullptr;
  app.prompts = nullptr;
  Session().prompts = nullptr;
}

void CTrelvoApp::InitInstance(const StartOptions& options) {
  ReadSettingsRecord(*prompts_);
  // The trees' first update starts the process state afresh (drives and
  // sections); the seams and the transfer type just read are set again.
  const int transferType = App().transferType;
  doc_->InitialUpdate();
  SetSeams();
  App().transferType = transferType;
  if (options.connectTo) prompts_->presetConnection(*options.connectTo);
  frame_ = std::make_unique<CMainFrame>(*doc_, *prompts_);
  doc_->setFrame(frame_.get());
  frame_->show();
  NoHostTitle(*frame_);
  frame_->explorer()->setListFont(FontFromLogFont(Settings().listFont));
  ReadRegistrySettings();
  // The start-up command runs from the event loop, once the window is up.
  if (!options.runStartUpCommand) return;
  QTimer::singleShot(0, frame_.get(), [this] { RunStartUpCommand(); });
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
  WriteSettingsRecord(*prompts_);
  WriteWildcardSettings();
}

}  // namespace trelvo::ui
