// "Select one as a current working Host": which remote host the command line
// works on when the trees hold two or more.
#pragma once

#include "ui/choice_dlgs.h"

namespace trelvo::ui {

class CCliConnectDlg : public ChoiceDlg {
  Q_OBJECT
 public:
  CCliConnectDlg(const QStringList& hosts, const QString& preselect, QWidget* parent = nullptr);
  // The text of the selected entry.
  QString host() const;
};

}  // namespace trelvo::ui
