// The prompts of the plain cores shown as real Qt message boxes and dialogs.
// Status texts and view updates go to the main frame through two hooks, so
// the object can be made before the frame exists.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "model/prompts.h"
#include "engine/known_certificates.h"
#include "explorer/explorer_prompts.h"
#include "session/connect_prompts.h"

namespace trelvo::ui {

class MessagePump;

class QtPrompts : public Prompts,
                  public LoginDialog,
                  public ConnectPrompts,
                  public ExplorerPrompts {
 public:
  explicit QtPrompts(MessagePump* pump) : pump_(pump) {}

  void setParentWidget(QWidget* parent) { parent_ = parent; }
  void setStatusSink(std::function<void(std::string_view)> sink) { statusSink_ = std::move(sink); }
  void setUpdateSink(std::function<void(int)> sink) { updateSink_ = std::move(sink); }
  // Told of names the Connect dialog's Save and Delete add and remove.
  void setProfileHooks(std::function<void(const std::string&)> added,
                       std::function<void(const std::string&)> removed) {
    profileAdded_ = std::move(added);
    profileRemoved_ = std::move(removed);
  }

  // The next Connect dialog is answered with `p` without being shown.
  void presetConnection(ConnectParameters p) { preset_ = std::move(p); }

  Answer messageBox(std::string_view text, std::string_view caption, Icon icon,
                    Buttons buttons) override;
  void setStatusText(std::string_view text) override;
  void updateAllViews(int hint) override;
  void pumpMessages() override;

  std::optional<std::string> passwordDialog(std::string_view host) override;
  bool loginDialog(LoginFields& fields, bool again) override;
  bool connectDialog(ConnectParameters& out) override;

  // The engine's questions about server certificates (ui/certificate_dlg.h).
  vossik::CertificateChoice certificateDialog(const vossik::CertificateQuestion& q);
  void certificateChanged(const vossik::CertificateQuestion& q, const std::string& acceptedBefore,
                          const std::string& store);

  std::optional<std::string> changeFolderDialog(std::string_view currentFolder) override;
  std::optional<PartitionChoice> changePartitionDialog() override;
  std::optional<int> driveDialog(const std::vector<std::string>& names, int preselected) override;
  std::optional<int> disconnectDialog(const std::vector<std::string>& names,
                                      int preselected) override;

 private:
  MessagePump* pump_;
  std::optional<ConnectParameters> preset_;
  QPointer<QWidget> parent_;
  std::function<void(std::string_view)> statusSink_;
  std::function<void(int)> updateSink_;
  std::function<void(const std::string&)> profileAdded_;
  std::function<void(const std::string&)> profileRemoved_;
};

}  // namespace trelvo::ui
