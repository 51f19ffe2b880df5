/*
 * Reuses the choice dialog to pick the command line's working host, and returns the selected
 * entry's text rather than its index.
 */
#include "ui/cli_connect_dlg.h"

#include <QComboBox>

namespace trelvo::ui {

CCliConnectDlg::CCliConnectDlg(const QStringList& hosts, const QString& preselect, QWidget* parent)
    : ChoiceDlg("Select one as a current working Host", "Host Name:", "&Select", hosts, preselect,
                parent) {}

QString CCliConnectDlg::host() const { return list()->currentText(); }

}  // namespace trelvo::ui
