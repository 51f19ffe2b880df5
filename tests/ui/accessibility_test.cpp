// The window as assistive technology sees it, in process (the same
// accessible objects the AT-SPI bridge serves): every control of the main
// window and of each dialog has a name, and selecting a tree line or a file
// row through its accessible Toggle action does what a click does, once.
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

#include "profile/app_settings.h"
#include "model/program_state.h"
#include "explorer/command_state.h"
#include "explorer/file_list.h"
#include "explorer/main_doc.h"
#include "explorer/tree_pane.h"
#include "ui/about_dlg.h"
#include "ui/capture_dlg.h"
#include "ui/certificate_dlg.h"
#include "ui/choice_dlgs.h"
#include "ui/cli_connect_dlg.h"
#include "ui/connect_dlg.h"
#include "ui/file_list_view.h"
#include "ui/folder_dlgs.h"
#include "ui/main_frame.h"
#include "ui/opt_dlg.h"
#include "ui/password_dlgs.h"
#include "ui/splitter_frame.h"
#include "ui/transfer_dlgs.h"
#include "ui/tree_view.h"
#include "ui/trelvo_app.h"
#include "ui/view_options.h"
#include "ui_test_support.h"

using namespace trelvo;
using namespace trelvo::ui;
using namespace trelvo::uitest;

namespace {

// What a user operates or reads item by item must be named.
bool MustBeNamed(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::MenuBar:
    case QAccessible::PopupMenu:
    case QAccessible::MenuItem:
    case QAccessible::ToolBar:
    case QAccessible::StatusBar:
    case QAccessible::PageTab:
    case QAccessible::Dialog:
    case QAccessible::Window:
      return true;
    default:
      return false;
  }
}

QString Describe(QAccessibleInterface* a) {
  QString path;
  for (QAccessibleInterface* p = a; p; p = p->parent()) {
    const QObject* o = p->object();
    const QString part = o && !o->objectName().isEmpty() ? o->objectName()
                         : o                             ? QString(o->metaObject()->className())
                                                         : QString::number(p->role(), 16);
    path = path.isEmpty() ? part : part + "/" + path;
  }
  return path + " (role 0x" + QString::number(a->role(), 16) + ")";
}

// The shown controls below `top` that have no accessible name.
QStringList Unnamed(QWidget* top) {
  QStringList out;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* a) {
    if (!a || a->state().invisible) return;
    if (MustBeNamed(a->role()) && a->text(QAccessible::Name).trimmed().isEmpty())
      out << Describe(a);
    for (int i = 0; i < a->childCount(); ++i) walk(a->child(i));
  };
  walk(QAccessible::queryAccessibleInterface(top));
  return out;
}

// The accessible cell of `row` in a tree or list view; its Toggle action is
// what a screen reader or AT-SPI robot uses to select it.
QAccessibleInterface* Cell(QAbstractItemView* view, int row) {
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
  if (!table || !table->tableInterface()) return nullptr;
  // Without a platform bridge (offscreen) the views do not tell their
  // accessible objects of model resets; told here as the bridge hears it.
  QAccessibleTableModelChangeEvent reset(view, QAccessibleTableModelChangeEvent::ModelReset);
  table->tableInterface()->modelChange(&reset);
  return table->tableInterface()->cellAt(row, 0);
}

void Toggle(QAbstractItemView* view, int row) {
  QAccessibleInterface* cell = Cell(view, row);
  QVERIFY2(cell && cell->actionInterface(), "the row has no accessible actions");
  QVERIFY(
      cell->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

void Click(CTreeListBox* tree, int row) {
  tree->scrollTo(tree->model()->index(row, 0));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->rowRect(row).center());
}

int RowOf(const TreePane& tree, const QString& text) {
  for (int i = 0; i < tree.items().count(); ++i)
    if (QString::fromStdString(tree.items().at(i).text) == text) return i;
  return -1;
}

QList<int> ViewSelectedRows(QAbstractItemView* view) {
  QList<int> rows;
  for (const QModelIndex& i : view->selectionModel()->selectedIndexes())
    if (!rows.contains(i.row())) rows << i.row();
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void everyControlHasAName();
  void everyDialogControlHasAName_data();
  void everyDialogControlHasAName();
  void treeLineSelectedFromOutsideActsAsOneClick_data();
  void treeLineSelectedFromOutsideActsAsOneClick();
  void fileRowSelectedFromOutsideIsMarkedAsClicked();

 private:
  CMainFrame& frame() { return app_->frame(); }
  CMainDoc& doc() { return app_->doc(); }
  QString drive(const char* name) const { return dir_->path() + "/" + name; }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<CTrelvoApp> app_;
};

void AccessibilityTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  for (const char* d : {"a", "b/sub/deeper"}) QVERIFY(QDir(dir_->path()).mkpath(d));
  for (const char* name : {"a/one.txt", "a/two.txt", "b/sub/three.txt"}) {
    QFile f(dir_->path() + "/" + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("12345");
  }
  qputenv("TRELVO_DRIVES", (drive("a") + ":" + drive("b")).toLocal8Bit());
  qputenv("TRELVO_PROFILE", (dir_->path() + "/Trelvo.WRK").toLocal8Bit());
  QSettings(QStringLiteral("Kalvenor"), QStringLiteral("Trelvo")).clear();
  app_ = std::make_unique<CTrelvoApp>();
  StartOptions options;
  options.runStartUpCommand = false;
  app_->InitInstance(options);
  QVERIFY(QTest::qWaitForWindowExposed(&frame()));
  frame().startUp();
  frame().onCommand(kCmdOneTree);
  frame().onCommand(kCmdTwoTrees);
  QVERIFY(frame().explorer()->twoTreesShown());
}

void AccessibilityTest::cleanup() {
  app_.reset();
  dir_.reset();
}

void AccessibilityTest::everyControlHasAName() {
  // Both halves with files, the trace shown, both list formats.
  doc().tree(0).SelectItem(RowOf(doc().tree(0), "(" + drive("a").toLower() + "/)"));
  doc().tree(1).SelectItem(RowOf(doc().tree(1), "(" + drive("a").toLower() + "/)"));
  QCOMPARE(doc().list(0).rows().count(), 2);
  if (!Settings().traceShown) frame().onCommand(kCmdTrace);
  frame().explorer()->listView(1)->setLongFormat(!frame().explorer()->listView(0)->longFormat());
  QCoreApplication::processEvents();
  const QStringList unnamed = Unnamed(&frame());
  QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join("\n")));
  // The names a robot finds the panes by.
  QCOMPARE(frame().explorer()->treeView(0)->accessibleName(), QString("Upper folder tree"));
  QCOMPARE(frame().explorer()->listView(1)->currentView()->accessibleName(),
           QString("Lower file list"));
  QCOMPARE(Cell(frame().explorer()->listView(0)->currentView(), 1)->text(QAccessible::Name),
           QString("two.txt"));
}

void AccessibilityTest::everyDialogControlHasAName_data() {
  using Make = std::function<QDialog*(QWidget*)>;
  QTest::addColumn<Make>("make");
  const QStringList two{"first", "second"};
  vossik::CertificateQuestion question;
  question.host = "127.0.0.1";
  question.port = 990;
  question.why = "self-signed certificate";
  question.facts = {"CN=test", "CN=test", "Jan 1 2026", "Jan 1 2027", "AB:CD"};
  QTest::newRow("Connect") << Make([](QWidget* p) { return new CConnectDlg(p); });
  QTest::newRow("Firewall") << Make([](QWidget* p) { return new CFirewallDlg(p); });
  QTest::newRow("Capture") << Make([](QWidget* p) { return new CCaptureDlg(p); });
  QTest::newRow("Confirmations") << Make([](QWidget* p) { return new COptDlg(p); });
  QTest::newRow("About") << Make([](QWidget* p) { return new CAboutDlg(p); });
  QTest::newRow("Password") << Make([](QWidget* p) { return new CPasswordDlg("host", p); });
  QTest::newRow("Login") << Make([](QWidget* p) { return new CCliPasswordDlg({"u", "", ""}, p); });
  QTest::newRow("Certificate") << Make(
      [question](QWidget* p) { return new CCertificateDlg(question, p); });
  QTest::newRow("Download") << Make([two](QWidget* p) { return new CGetDlg(two, "second", p); });
  QTest::newRow("Upload") << Make([two](QWidget* p) { return new CPutDlg(two, "first", p); });
  QTest::newRow("Disconnect") << Make(
      [two](QWidget* p) { return new CDisconnectDlg(two, "first", p); });
  QTest::newRow("Drive") << Make([two](QWidget* p) { return new CDriveDlg(two, "first", p); });
  QTest::newRow("Select host") << Make(
      [two](QWidget* p) { return new CCliConnectDlg(two, "first", p); });
  QTest::newRow("Rename") << Make([](QWidget* p) { return new CRenameDlg("old.txt", p); });
  QTest::newRow("Create folder") << Make([](QWidget* p) { return new CMkdirDlg("/pub/", p); });
  QTest::newRow("Name conversion")
      << Make([](QWidget* p) { return new CNameChangeDlg("a:b", "a_b", p); });
  QTest::newRow("Confirm") << Make([](QWidget* p) { return new CConfirmDlg("Ok to get?", p); });
  QTest::newRow("Overwrite") << Make(
      [](QWidget* p) { return new COverwriteDlg("Overwrite x?", true, p); });
  QTest::newRow("Change folder") << Make([](QWidget* p) { return new CChdirDlg("/pub/", p); });
  QTest::newRow("Partition") << Make([](QWidget* p) { return new CIbmVmDlg(p); });
  QTest::newRow("View options") << Make([](QWidget* p) {
    std::array<ViewOptionValues, 2> values{};
    return new CSettingsSheet(
        values, [](const auto& v) { return v; }, p);
  });
}

void AccessibilityTest::everyDialogControlHasAName() {
  QFETCH(std::function<QDialog*(QWidget*)>, make);
  std::unique_ptr<QDialog> dlg(make(&frame()));
  dlg->show();
  QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
  const QStringList unnamed = Unnamed(dlg.get());
  QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join("\n")));
}

void AccessibilityTest::treeLineSelectedFromOutsideActsAsOneClick_data() {
  QTest::addColumn<bool>("byAccessibility");
  QTest::newRow("mouse") << false;
  QTest::newRow("accessible Toggle") << true;
}

void AccessibilityTest::treeLineSelectedFromOutsideActsAsOneClick() {
  QFETCH(bool, byAccessibility);
  TreePane& tree = doc().tree(1);
  CTreeListBox* view = frame().explorer()->treeView(1);
  auto select = [&](int row) {
    if (byAccessibility)
      Toggle(view, row);
    else
      Click(view, row);
  };
  // The drive opens: unfolded, its folder listed, its files in the list,
  // and this tree is the one the commands act on. Its line is the selected
  // one at start: toggling it is a click on it all the same.
  const int b = RowOf(tree, "(" + drive("b").toLower() + "/)");
  QVERIFY(b >= 0);
  QCOMPARE(tree.items().selected(), b);
  App().activeTree = 0;
  select(b);
  QTRY_COMPARE(tree.items().at(b).image, int(kImgDriveUnfolded));
  QCOMPARE(tree.items().selected(), b);
  QCOMPARE(tree.items().at(b + 1).text, std::string("sub"));
  QCOMPARE(App().activeTree, 1);
  QCOMPARE(ViewSelectedRows(view), QList<int>{b});
  // Into the folder, then back up by its parent line. A second run of the
  // same row (a double firing) would enter "sub" again from the drive.
  select(b + 1);
  QTRY_COMPARE(tree.items().selected(), b + 2);
  QCOMPARE(tree.items().at(b + 1).image, int(kImgParent));
  QCOMPARE(doc().list(1).rows().count(), 1);
  select(b + 1);
  QTRY_COMPARE(tree.items().selected(), b);
  QTest::qWait(50);
  QCOMPARE(tree.items().selected(), b);
  QCOMPARE(tree.items().at(b + 1).text, std::string("sub"));
  QCOMPARE(ViewSelectedRows(view), QList<int>{b});
}

void AccessibilityTest::fileRowSelectedFromOutsideIsMarkedAsClicked() {
  // Drive a in the upper half, the lower tree active.
  doc().tree(0).SelectItem(RowOf(doc().tree(0), "(" + drive("a").toLower() + "/)"));
  doc().tree(1).SelectItem(RowOf(doc().tree(1), "(" + drive("b").toLower() + "/)"));
  QCOMPARE(App().activeTree, 1);
  FileListPane& list = doc().list(0);
  QCOMPARE(list.rows().count(), 2);
  QAbstractItemView* view = frame().explorer()->listView(0)->currentView();

  // As a click: selected, marked, and the upper half is now the active one.
  Toggle(view, 0);
  QVERIFY(list.rows().at(0).selected);
  QCOMPARE(list.rows().at(0).mark, 1);
  QCOMPARE(App().activeTree, 0);
  QCOMPARE(list.selection().count(), std::size_t(1));
  QVERIFY(frame().commandEnabled(kCmdUpload));

  // Toggled again: deselected.
  Toggle(view, 0);
  QVERIFY(!list.rows().at(0).selected);
  QCOMPARE(list.selection().count(), std::size_t(0));

  // The keyboard keeps its own way: selected, not marked.
  view->setFocus();
  view->setCurrentIndex(view->model()->index(0, 0));
  view->selectionModel()->clearSelection();
  QTest::keyClick(view, Qt::Key_Down);
  QVERIFY(list.rows().at(1).selected);
  QCOMPARE(list.rows().at(1).mark, 0);

  // While busy nothing is selected, and the view shows the core's rows.
  App().busy = 1;
  Toggle(view, 0);
  App().busy = 0;
  QVERIFY(!list.rows().at(0).selected);
  QTRY_COMPARE(ViewSelectedRows(view), QList<int>{1});
}

int main(int argc, char** argv) { return RunInOwnHome<AccessibilityTest>(argc, argv); }

#include "accessibility_test.moc"
