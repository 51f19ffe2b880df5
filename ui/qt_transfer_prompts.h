// The transfer dialogs and the gauge status bar behind the transfer cores'
// TransferPrompts, shown as the Qt dialogs of transfer_dlgs.h.
#pragma once

#include <QPointer>
#include <QWidget>

#include "transfer/transfer_prompts.h"
#include "ui/gauge_status_bar.h"

namespace trelvo::ui {

// Keeps no dialogs between calls: each prompt builds its own dialog per call, so the only state is
// the two widget pointers set once the window exists.
class QtTransferPrompts : public TransferPrompts {
 public:
  void setParentWidget(QWidget* parent) { parent_ = parent; }
  void setStatusBar(GaugeStatusBar* bar) { bar_ = bar; }

  ConfirmAnswer confirmDialog(std::string_view text) override;
  OverwriteAnswer overwriteDialog(std::string_view text, bool offerResume) override;
  std::optional<std::string> nameConversionDialog(std::string_view copying,
                                                  std::string_view to) override;
  std::optional<std::string> renameDialog(std::string_view oldName) override;
  std::optional<std::string> mkdirDialog(std::string_view currentFolder) override;
  std::optional<int> getDialog(const ChoiceDialogData& data) override;
  std::optional<int> putDialog(const ChoiceDialogData& data) override;

  void setPaneText(int pane, std::string_view text) override;
  void setGaugePercent(int percent) override;
  void repaintStatusNow() override;
  void setProgressText(std::string_view text) override;

 private:
  // QPointer turns null when the widget is destroyed, so dialogs then open without a parent
  // instead of using a dangling one.
  QPointer<QWidget> parent_;
  // Also turns null once the status bar is destroyed, and every status method tests it before each
  // use.
  QPointer<GaugeStatusBar> bar_;
};

}  // namespace trelvo::ui
