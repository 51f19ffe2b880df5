// Dialogs that pick one entry of a drop-down list: "Disconnect from Host"
// and "Change working drive/system". Both preselect an entry and open the
// list at once when it holds two or more entries.
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;

namespace trelvo::ui {

class ChoiceDlg : public QDialog {
  Q_OBJECT
 public:
  // The chosen position after Accepted.
  int chosen() const;
  QComboBox* list() const { return list_; }

 protected:
  ChoiceDlg(const QString& title, const QString& label, const QString& okText,
            const QStringList& entries, const QString& preselect, QWidget* parent);
  void showEvent(QShowEvent* event) override;

 private:
  QComboBox* list_;
  bool opened_ = false;
};

// "Disconnect from Host": the host list of both trees.
class CDisconnectDlg : public ChoiceDlg {
  Q_OBJECT
 public:
  CDisconnectDlg(const QStringList& hosts, const QString& preselect, QWidget* parent = nullptr);
};

// "Change working drive/system": the drives and hosts of the active tree.
class CDriveDlg : public ChoiceDlg {
  Q_OBJECT
 public:
  CDriveDlg(const QStringList& sections, const QString& preselect, QWidget* parent = nullptr);
};

}  // namespace trelvo::ui
