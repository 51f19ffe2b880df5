// The application object: the seams of the program set in one place
// (engine, prompts, document, frame, idle hook), start-up in its order and
// shut-down in its order.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "profile/profile_dialogs.h"

class QTimer;

namespace trelvo {
class CMainDoc;
class DocumentPanes;
class SecretStore;
class SessionKeeper;
class VossikEngine;
}  // namespace trelvo

namespace trelvo::ui {

class CMainFrame;
class MessagePump;
class QtFileViewer;
class QtPrintJobs;
class QtCliPrompts;
class QtPrompts;
class QtTransferPrompts;
class QtTraceSink;
class QueueController;

struct StartOptions {
  // The Connect command at start connects to this without showing the
  // Connect dialog (the first time only).
  std::optional<ConnectParameters> connectTo;
  // Run the start-up command (its last step is Connect).
  bool runStartUpCommand = true;
};

class CTrelvoApp {
 public:
  CTrelvoApp();
  ~CTrelvoApp();
  CTrelvoApp(const CTrelvoApp&) = delete;
  CTrelvoApp& operator=(const CTrelvoApp&) = delete;

  // Settings read, main window made and shown, the start-up command run.
  void InitInstance(const StartOptions& options = {});
  // The start-up command: explorer in front, status bar and toolbar as
  // saved, the bottom row restored, then Connect.
  void RunStartUpCommand();
  // Connections closed, settings written. Runs once.
  void ExitInstance();

  CMainFrame& frame() const { return *frame_; }
  CMainDoc& doc() const { return *doc_; }
  QtPrompts& prompts() const { return *prompts_; }
  VossikEngine& engine() const { return *engine_; }
  // The engine the program's cores call: the real one behind the keeper of
  // idle sessions.
  SessionKeeper& keeper() const { return *keeper_; }
  MessagePump& pump() const { return *pump_; }
  QtPrintJobs& printJobs() const { return *printJobs_; }
  // The transfer queue (made with the window).
  QueueController& queue() const { return *queue_; }

 private:
  void SetSeams();
  // The engine asks the user about certificates it cannot verify.
  void SetCertificateQuestions();
  // Idle sessions get NOOP from a timer; a reopened one is told in the
  // status bar.
  void KeepSessionsAlive();

  std::unique_ptr<MessagePump> pump_;
  std::unique_ptr<QtPrompts> prompts_;
  std::unique_ptr<QtTransferPrompts> transferPrompts_;
  std::unique_ptr<QtFileViewer> viewer_;
  std::unique_ptr<QtPrintJobs> printJobs_;
  std::unique_ptr<QtCliPrompts> cliPrompts_;
  std::unique_ptr<QtTraceSink> trace_;
  std::unique_ptr<VossikEngine> engine_;
  std::unique_ptr<SessionKeeper> keeper_;
  std::unique_ptr<QTimer> keepAliveTimer_;
  std::unique_ptr<CMainDoc> doc_;
  // The document's file lists as the transfer loops see them.
  std::unique_ptr<DocumentPanes> docPanes_;
  // The desktop keyring for saved passwords; none with TRELVO_KEYRING=off.
  std::unique_ptr<SecretStore> secrets_;
  std::unique_ptr<CMainFrame> frame_;
  // Goes before the frame: its workers stop and its pane lets go of it.
  std::unique_ptr<QueueController> queue_;
  bool exited_ = false;
};

// Closes every connected session: the active tree's current one, then the
// remote hosts of the upper and the lower tree from the last down, stopping
// their capture first ("Unable to turn Capture Off" when that fails).
void CloseAllSessions();

}  // namespace trelvo::ui
