/*
 * Builds the About dialog from the application title and the version constants, and finds and
 * shows the HTML help page. HelpPagePath tries three places in order and returns the first that
 * exists. ShowHelp opens that page in a window that deletes itself, or shows a plain note when no
 * page is found.
 */
#include "ui/about_dlg.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "model/prompts.h"
#include "ui/text.h"

#ifndef TRELVO_HELP_INSTALL_DIR
#define TRELVO_HELP_INSTALL_DIR ""
#endif

namespace trelvo::ui {

namespace {
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 10;
constexpr const char* kHelpFile = "Trelvo.html";
}  // namespace

// With 1 and 10 the text reads "Version 1.10.". The minor number prints as a plain integer, so a 5
// would show as "1.5", not "1.05".
QString VersionText() { return QString::asprintf("Version %d.%d.", kVersionMajor, kVersionMinor); }

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("About FTP Client");
  auto* title = new QLabel(Q(kAppTitle));
  QFont f = title->font();
  f.setBold(true);
  title->setFont(f);
  auto* version = new QLabel(VersionText());
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* top = new QVBoxLayout(this);
  top->addWidget(title);
  top->addWidget(version);
  top->addWidget(box);
}

QString HelpPagePath() {
  const QString dir = QCoreApplication::applicationDirPath();
  const QString beside = dir + "/" + kHelpFile;
  if (QFileInfo::exists(beside)) return beside;
  // An installed tree moved as a whole keeps bin/ and share/ side by side.
  const QString shared = dir + "/../share/trelvo/" + kHelpFile;
  if (QFileInfo::exists(shared)) return shared;
  const QString installed = QString(TRELVO_HELP_INSTALL_DIR) + "/" + kHelpFile;
  if (QFileInfo::exists(installed)) return installed;
  return {};
}

void ShowHelp(QWidget* parent, const QString& anchor) {
  auto* window = new QDialog(parent);
  // The window has a parent but is not modal, and WA_DeleteOnClose frees it when it closes. Each
  // call therefore makes a fresh window.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(Q(kAppTitle) + " Help");
  auto* browser = new QTextBrowser;
  browser->setAccessibleName("Help page");
  const QString path = HelpPagePath();
  if (path.isEmpty()) {
    browser->setPlainText("The help page " + QString(kHelpFile) + " was not found.");
  } else {
    QUrl url = QUrl::fromLocalFile(path);
    // A fragment on a local file URL makes the browser scroll to that anchor within the page.
    if (!anchor.isEmpty()) url.setFragment(anchor);
    browser->setSource(url);
  }
  auto* top = new QVBoxLayout(window);
  top->addWidget(browser);
  window->resize(640, 480);
  window->show();
}

}  // namespace trelvo::ui
