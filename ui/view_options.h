// "View Options": one page per file list ("Upper Tree", "Lower Tree") with
// the format (Short names or Long columns), the display (All files or a
// Partial wildcard list), the lower-case display of local names and the
// column headers.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace trelvo::ui {

struct ViewOptionValues {
  bool longFormat = false;
  bool partial = false;
  std::string wildcards;
  bool lowerCase = true;
  bool columnHeaders = true;
};

// The display-mode word of a list: 1 Short or 2 Long, plus 4 All or 8 Partial.
int DisplayMode(const ViewOptionValues& v);

class CSettingsSheet : public QDialog {
  Q_OBJECT
 public:
  using Apply = std::function<void(const std::array<ViewOptionValues, 2>&)>;
  // `apply` runs on OK and on Apply, with both pages' values.
  CSettingsSheet(const std::array<ViewOptionValues, 2>& values, Apply apply,
                 QWidget* parent = nullptr);
  std::array<ViewOptionValues, 2> values() const;
  // Shows `values` again (after Apply).
  void setValues(const std::array<ViewOptionValues, 2>& values);

 private:
  struct Page {
    QRadioButton* shortFormat;
    QRadioButton* longFormat;
    QRadioButton* all;
    QRadioButton* partial;
    QLineEdit* wildcards;
    QCheckBox* lowerCase;
    QCheckBox* headers;
  };
  QWidget* makePage(Page& page);

  std::array<Page, 2> pages_{};
  Apply apply_;
};

}  // namespace trelvo::ui
