#include "ui/view_options.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/app_settings.h"
#include "ui/text.h"

namespace trelvo::ui {

namespace {
// The wildcard matcher works on at most this many characters.
constexpr int kWildcardChars = 79;
}  // namespace

int DisplayMode(const ViewOptionValues& v) {
  return (v.longFormat ? kDisplayLong : kDisplayShort) +
         (v.partial ? kDisplayPartial : kDisplayAllFiles);
}

QWidget* CSettingsSheet::makePage(Page& page) {
  auto* w = new QWidget;
  auto* format = new QGroupBox("Format");
  page.shortFormat = new QRadioButton("Short");
  page.longFormat = new QRadioButton("Long");
  auto* f = new QVBoxLayout(format);
  f->addWidget(page.shortFormat);
  f->addWidget(page.longFormat);
  auto* display = new QGroupBox("Display");
  page.all = new QRadioButton("All");
  page.partial = new QRadioButton("Partial");
  page.wildcards = new QLineEdit;
  page.wildcards->setMaxLength(kWildcardChars);
  auto* d = new QVBoxLayout(display);
  d->addWidget(page.all);
  d->addWidget(page.partial);
  d->addWidget(page.wildcards);
  page.lowerCase = new QCheckBox("&Lower case display (Local)");
  page.headers = new QCheckBox("Column Headers");
  auto* groups = new QHBoxLayout;
  groups->addWidget(format);
  groups->addWidget(display, 1);
  auto* top = new QVBoxLayout(w);
  top->addLayout(groups);
  top->addWidget(page.lowerCase);
  top->addWidget(page.headers);
  top->addStretch(1);

  Page* p = &page;
  connect(page.shortFormat, &QRadioButton::toggled, this, [p](bool on) {
    if (!on) return;
    p->headers->setChecked(false);
    p->headers->setEnabled(false);
  });
  connect(page.longFormat, &QRadioButton::toggled, this, [p](bool on) {
    if (!on) return;
    p->headers->setEnabled(true);
    p->headers->setChecked(true);
  });
  connect(page.partial, &QRadioButton::toggled, page.wildcards, &QLineEdit::setEnabled);
  return w;
}

CSettingsSheet::CSettingsSheet(const std::array<ViewOptionValues, 2>& values, Apply apply,
                               QWidget* parent)
    : QDialog(parent), apply_(std::move(apply)) {
  setWindowTitle("View Options");
  auto* tabs = new QTabWidget;
  tabs->addTab(makePage(pages_[0]), "Upper Tree");
  tabs->addTab(makePage(pages_[1]), "Lower Tree");
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                   QDialogButtonBox::Apply);
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    if (apply_) apply_(this->values());
    accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(box->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] {
    if (apply_) apply_(this->values());
  });
  auto* top = new QVBoxLayout(this);
  top->addWidget(tabs);
  top->addWidget(box);
  setValues(values);
}

void CSettingsSheet::setValues(const std::array<ViewOptionValues, 2>& values) {
  for (std::size_t i = 0; i < 2; ++i) {
    Page& p = pages_[i];
    const ViewOptionValues& v = values[i];
    (v.longFormat ? p.longFormat : p.shortFormat)->setChecked(true);
    (v.partial ? p.partial : p.all)->setChecked(true);
    p.wildcards->setText(Q(v.wildcards));
    p.wildcards->setEnabled(v.partial);
    p.lowerCase->setChecked(v.lowerCase);
    p.headers->setChecked(v.longFormat && v.columnHeaders);
    p.headers->setEnabled(v.longFormat);
  }
}

std::array<ViewOptionValues, 2> CSettingsSheet::values() const {
  std::array<ViewOptionValues, 2> out;
  for (std::size_t i = 0; i < 2; ++i) {
    const Page& p = pages_[i];
    out[i].longFormat = p.longFormat->isChecked();
    out[i].partial = p.partial->isChecked();
    out[i].wildcards = S(p.wildcards->text());
    out[i].lowerCase = p.lowerCase->isChecked();
    out[i].columnHeaders = p.headers->isChecked();
  }
  return out;
}

}  // namespace trelvo::ui
