// The About box and the help page shipped with the program.
#pragma once

#include <QDialog>
#include <QString>

namespace trelvo::ui {

// "Version 1.10." under the application title.
QString VersionText();

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

// The help page: beside the program (a build), else in the installed data
// folder. Empty when neither exists.
QString HelpPagePath();

// Shows the help page in a window of its own, at `anchor` when given.
void ShowHelp(QWidget* parent, const QString& anchor = {});

}  // namespace trelvo::ui
