/*
 * Two pages of view options, one per file list, sit in a dialog with OK, Cancel and Apply. Each
 * page keeps a modified mark. Toggles and user edits set the mark, while setValues fills the
 * controls with marking suppressed and then clears it. The sheet enables Apply while either page
 * is marked. Apply and OK pass both pages' values to the callback and show what it returns, which
 * clears both marks. A format choice goes through the explorer core's ChooseFormat, so the Column
 * Headers box follows the core's rule.
 */
#include "ui/view_options.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWhatsThis>

#include "ui/text.h"

namespace trelvo::ui {

CViewOptionsPage::CViewOptionsPage(QWidget* parent) : QWidget(parent) {
  auto* format = new QGroupBox("Format");
  short_ = new QRadioButton("Short");
  long_ = new QRadioButton("Long");
  auto* f = new QVBoxLayout(format);
  f->addWidget(short_);
  f->addWidget(long_);
  f->addStretch(1);
  auto* display = new QGroupBox("Display");
  all_ = new QRadioButton("All");
  partial_ = new QRadioButton("Partial");
  wildcards_ = new QLineEdit;
  wildcards_->setMaxLength(static_cast<int>(kWildcardTextMax));
  wildcards_->setAccessibleName("Wildcards");
  auto* d = new QVBoxLayout(display);
  d->addWidget(all_);
  d->addWidget(partial_);
  d->addWidget(wildcards_);
  d->addStretch(1);
  lowerCase_ = new QCheckBox("&Lower case display (Local)");
  headers_ = new QCheckBox("Column Headers");
  auto* groups = new QHBoxLayout;
  groups->addWidget(format);
  groups->addWidget(display, 1);
  auto* top = new QVBoxLayout(this);
  top->addLayout(groups);
  top->addWidget(lowerCase_);
  top->addWidget(headers_);
  top->addStretch(1);

  short_->setWhatsThis("Names only.");
  long_->setWhatsThis("Name, size, last modified and attributes in columns.");
  all_->setWhatsThis("Every file of the folder.");
  partial_->setWhatsThis(
      "Only the files that the wildcard list below lets through: patterns separated by "
      "blanks, a pattern after '-' hides what it matches; the last matching pattern decides.");
  wildcards_->setWhatsThis(partial_->whatsThis());
  lowerCase_->setWhatsThis("Shows the names of local files and folders in lower case.");
  headers_->setWhatsThis("Shows the header row of the columns (Long format only).");

  // Only the button turning on acts, because toggled also fires for the button turning off.
  connect(short_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) chooseFormat(false);
  });
  connect(long_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) chooseFormat(true);
  });
  // The edit is enabled only while Partial is checked. This fires only on a change, so setValues
  // sets the enabled state itself.
  connect(partial_, &QRadioButton::toggled, wildcards_, &QLineEdit::setEnabled);
  for (QRadioButton* b : {short_, long_, all_, partial_})
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      if (on) setModified(true);
    });
  // textEdited fires on user typing only, not on setText, so filling the page never marks it
  // through this connection.
  connect(wildcards_, &QLineEdit::textEdited, this, [this] { setModified(true); });
  for (QCheckBox* b : {lowerCase_, headers_})
    connect(b, &QCheckBox::toggled, this, [this] { setModified(true); });
}

// The core gets the newly chosen format together with the current headers state. The setChecked
// here can fire toggled, which marks the page unless it is being filled.
void CViewOptionsPage::chooseFormat(bool longFormat) {
  ViewOptionValues v = values();
  ChooseFormat(v, longFormat);
  headers_->setChecked(v.columnHeaders);
  headers_->setEnabled(ColumnHeadersEnabled(v));
}

void CViewOptionsPage::setModified(bool on) {
  // While setValues fills the controls, the signals raised by its setChecked calls must not mark
  // the page.
  if (filling_) return;
  modified_ = on;
  emit changed();
}

void CViewOptionsPage::setValues(const ViewOptionValues& v) {
  filling_ = true;
  (v.longFormat ? long_ : short_)->setChecked(true);
  (v.partial ? partial_ : all_)->setChecked(true);
  wildcards_->setText(Q(v.wildcards));
  // This is set directly because, if Partial was already checked, no toggled signal runs to update
  // the edit.
  wildcards_->setEnabled(WildcardsEnabled(v));
  lowerCase_->setChecked(v.lowerCase);
  // This runs after the format radio's toggle has run chooseFormat, and overrides that result. For
  // example, Short with columnHeaders true shows the box unchecked.
  headers_->setChecked(v.longFormat && v.columnHeaders);
  headers_->setEnabled(ColumnHeadersEnabled(v));
  filling_ = false;
  // Clearing the mark also emits changed, so the sheet re-evaluates Apply.
  setModified(false);
}

ViewOptionValues CViewOptionsPage::values() const {
  ViewOptionValues v;
  v.longFormat = long_->isChecked();
  v.partial = partial_->isChecked();
  v.wildcards = S(wildcards_->text());
  v.lowerCase = lowerCase_->isChecked();
  v.columnHeaders = headers_->isChecked();
  return v;
}

CPage1::CPage1(QWidget* parent) : CViewOptionsPage(parent) { setObjectName("CPage1"); }
CPage2::CPage2(QWidget* parent) : CViewOptionsPage(parent) { setObjectName("CPage2"); }

CSettingsSheet::CSettingsSheet(const std::array<ViewOptionValues, 2>& values, Apply apply,
                               QWidget* parent)
    : QDialog(parent), onApply_(std::move(apply)) {
  setWindowTitle("View Options");
  // Context help in the caption (What's This on every control); the sheet
  // has no Help button of its own.
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  // Where the window manager draws no such button, Shift+F1 does the same.
  auto* whatsThis = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1), this);
  connect(whatsThis, &QShortcut::activated, this, [] { QWhatsThis::enterWhatsThisMode(); });
  auto* tabs = new QTabWidget;
  page1_ = new CPage1;
  page2_ = new CPage2;
  tabs->addTab(page1_, CPage1::kTitle);
  tabs->addTab(page2_, CPage2::kTitle);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                   QDialogButtonBox::Apply);
  ok_ = box->button(QDialogButtonBox::Ok);
  apply_ = box->button(QDialogButtonBox::Apply);
  // OK applies before it closes, so the values take effect even if Apply was never pressed.
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    applyPages();
    accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, &CSettingsSheet::applyPages);
  // Apply is offered while a page holds a change.
  for (CViewOptionsPage* p :
       {static_cast<CViewOptionsPage*>(page1_), static_cast<CViewOptionsPage*>(page2_)})
    connect(p, &CViewOptionsPage::changed, this,
            [this] { apply_->setEnabled(page1_->isModified() || page2_->isModified()); });
  auto* top = new QVBoxLayout(this);
  top->addWidget(tabs);
  top->addWidget(box);
  // Each page emits changed with no mark set, so Apply starts out disabled.
  setValues(values);
}

void CSettingsSheet::applyPages() {
  // Without a callback, Apply and OK change nothing, though OK still closes the dialog.
  if (!onApply_) return;
  // The returned values replace the pages' contents and clear both marks, so Apply is disabled
  // until the next change.
  setValues(onApply_(values()));
}

void CSettingsSheet::setValues(const std::array<ViewOptionValues, 2>& values) {
  page1_->setValues(values[0]);
  page2_->setValues(values[1]);
}

std::array<ViewOptionValues, 2> CSettingsSheet::values() const {
  return {page1_->values(), page2_->values()};
}

}  // namespace trelvo::ui
