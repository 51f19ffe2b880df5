// "View Options": one page per file list, CPage1 "Upper Tree" and CPage2
// "Lower Tree", with the format (Short names or Long columns), the display
// (All files or a Partial wildcard list), the lower-case display of local
// names and the column headers. The values and their effect are the
// explorer core's (explorer/view_options.h).
#pragma once

#include <QDialog>
#include <QWidget>
#include <array>
#include <functional>

#include "explorer/view_options.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace trelvo::ui {

// The controls and rules both pages share.
class CViewOptionsPage : public QWidget {
  Q_OBJECT
 public:
  // Shows `v` and clears the page's changed mark.
  void setValues(const ViewOptionValues& v);
  ViewOptionValues values() const;
  bool isModified() const { return modified_; }
  void setModified(bool on);

  QRadioButton* shortButton() const { return short_; }
  QRadioButton* longButton() const { return long_; }
  QRadioButton* allButton() const { return all_; }
  QRadioButton* partialButton() const { return partial_; }
  QLineEdit* wildcardEdit() const { return wildcards_; }
  QCheckBox* lowerCaseBox() const { return lowerCase_; }
  QCheckBox* headersBox() const { return headers_; }

 signals:
  void changed();

 protected:
  explicit CViewOptionsPage(QWidget* parent);

 private:
  void chooseFormat(bool longFormat);

  QRadioButton* short_;
  QRadioButton* long_;
  QRadioButton* all_;
  QRadioButton* partial_;
  QLineEdit* wildcards_;
  QCheckBox* lowerCase_;
  QCheckBox* headers_;
  bool modified_ = false;
  bool filling_ = false;
};

// The upper file list's page.
class CPage1 : public CViewOptionsPage {
  Q_OBJECT
 public:
  explicit CPage1(QWidget* parent = nullptr);
  static constexpr const char* kTitle = "Upper Tree";
};

// The lower file list's page.
class CPage2 : public CViewOptionsPage {
  Q_OBJECT
 public:
  explicit CPage2(QWidget* parent = nullptr);
  static constexpr const char* kTitle = "Lower Tree";
};

class CSettingsSheet : public QDialog {
  Q_OBJECT
 public:
  // Applies both pages' values and returns them as they now stand in the
  // settings; runs on OK and on Apply.
  using Apply =
      std::function<std::array<ViewOptionValues, 2>(const std::array<ViewOptionValues, 2>&)>;
  CSettingsSheet(const std::array<ViewOptionValues, 2>& values, Apply apply,
                 QWidget* parent = nullptr);
  std::array<ViewOptionValues, 2> values() const;
  void setValues(const std::array<ViewOptionValues, 2>& values);

  CPage1* page1() const { return page1_; }
  CPage2* page2() const { return page2_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* applyButton() const { return apply_; }

 private:
  void applyPages();

  CPage1* page1_;
  CPage2* page2_;
  QPushButton* ok_;
  QPushButton* apply_;
  Apply onApply_;
};

}  // namespace trelvo::ui
