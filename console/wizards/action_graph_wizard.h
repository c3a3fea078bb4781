// The front-end action wizard: makes or changes one front-end action of the
// console's table (what a workspace shows or plays for an alarm's
// condition). The type page names the action and chooses its type; the
// sheet then moves to the page of that type: Lines (points picked on the
// workspace and four line colours), Host Circle (four circle colours) or
// Sound (a wave file per condition) or Text (a box picked on the workspace
// with a formatted text per condition). That page's Finish stores the action
// into its table entry and writes it to the store; a failed write is
// reported and the entry keeps what it held before.
//
// Picking points hides the page, the sheet and the owning dialog and puts
// the shown workspace into the point pick mode: clicks add points,
// Backspace/Delete drop the last, arrows move it, any other key ends the
// mode and the wizard comes back (the view's pick keys). The sheet is a
// child window of its owner, so it stays above it and usable whichever
// of the two shows again first. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QToolButton>

#include "console/canvas/canvas_state.h"
#include "console/config/console_model.h"
#include "platform/ui.h"
#include "platform/ui_wizard_sheet.h"

class CHtmlEditor;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QTimer;
class QPushButton;
class QTreeWidget;

namespace console {

inline constexpr uint32_t MsgFrontEndActionStore = 6789;

// The condition colours of a new Lines or Host Circle action (colour values,
// red in the low byte): OK green, Warning orange, Critical red, Unknown grey.
inline constexpr uint32_t kDefaultOkColour = 0x00FF00;
inline constexpr uint32_t kDefaultWarningColour = 0x00C0FF;
inline constexpr uint32_t kDefaultCriticalColour = 0x0000FF;
inline constexpr uint32_t kDefaultUnknownColour = 0xC0C0C0;

// A colour button: shows its colour; a click opens a palette (with "No
// Color" when allowed, which gives kNoColor).
class ColourButton : public QToolButton {
 public:
  ColourButton(const char *name, bool allowNone = false);
  uint32_t Colour() const { return colour_; }
  void SetColour(uint32_t colour);
  // The palette's choice (also what a test picks).
  void Pick(uint32_t colour) { SetColour(colour); }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void showPalette();
  uint32_t colour_ = 0;
  bool allowNone_;
};

class CWizActionGraphEdit;

class CWizActionGraph : public platform::ui::WizardPage {
 public:
  explicit CWizActionGraph(CWizActionGraphEdit &sheet);
  void OnSetActive() override;
  int OnWizardNext() override;
  QLineEdit *NameEdit() const { return name_; }
  QTreeWidget *TypeList() const { return list_; }
  // The Type text of the selected row ("" when none).
  std::string SelectedType() const;
  void Validate();

 private:
  CWizActionGraphEdit &sheet_;
  QLineEdit *name_;
  QTreeWidget *list_;
};

class WizActionGraphLines : public platform::ui::WizardPage {
 public:
  explicit WizActionGraphLines(CWizActionGraphEdit &sheet);
  ~WizActionGraphLines() override;
  void OnSetActive() override;
  int OnWizardNext() override;
  QPushButton *SelectPoints() const { return select_; }
  QLineEdit *CountEdit() const { return count_; }
  ColourButton *Colour(int condition) const { return colours_[condition]; }  // 0 OK, 1 Warning, 2 Critical, 3 Unknown
  const std::vector<config::PickedPoint> &Points() const { return points_; }
  int32_t Workspace() const { return workspace_; }
  platform::ui::WindowHandle Window() const { return window_; }
  // "Select Points": the help box, then the pick mode.
  void StartPicking();

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void takeOverPicked();
  CWizActionGraphEdit &sheet_;
  QPushButton *select_;
  QLineEdit *count_;
  ColourButton *colours_[4];
  std::vector<config::PickedPoint> points_;
  int32_t workspace_ = -1;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
};

class WizActionGraphHostCircle : public platform::ui::WizardPage {
 public:
  explicit WizActionGraphHostCircle(CWizActionGraphEdit &sheet);
  void OnSetActive() override;
  int OnWizardNext() override;
  int OnWizardBack() override { return -2; }
  ColourButton *Colour(int condition) const { return colours_[condition]; }  // 0 OK, 1 Warning, 2 Critical, 3 Unknown

 private:
  CWizActionGraphEdit &sheet_;
  ColourButton *colours_[4];
};

class WizActionGraphSound : public platform::ui::WizardPage {
 public:
  explicit WizActionGraphSound(CWizActionGraphEdit &sheet);
  void OnSetActive() override;
  int OnWizardNext() override;
  int OnWizardBack() override { return -3; }
  QComboBox *Box(int condition) const { return boxes_[condition]; }  // 0 OK, 1 Warning, 2 Critical, 3 Unknown
  // The stored name a box's choice gives ("" none).
  static std::string SoundOf(const QComboBox *box);
  static constexpr const char *kFolders[4] = {"Ok", "Warning", "Critical", "Unknown"};

 private:
  void fill(int condition, const std::string &current);
  void chosen(int condition);
  CWizActionGraphEdit &sheet_;
  QComboBox *boxes_[4];
  int remembered_[4] = {0, 0, 0, 0};
  bool browsing_ = false;
};

// The Text page: a rectangle picked on the workspace and, per condition (the
// State box: Ok, Warning, Critical, Unknown), its text, fill and border
// colours, alignment and visibility, edited in a live preview of the
// workspace's text editor sized like the picked rectangle.
class CWizActionGraphText : public platform::ui::WizardPage {
 public:
  explicit CWizActionGraphText(CWizActionGraphEdit &sheet);
  ~CWizActionGraphText() override;
  void OnSetActive() override;
  int OnWizardNext() override;
  int OnWizardBack() override { return -4; }
  // The condition blocks in the page's order: 0 Ok, 1 Warning, 2 Critical, 3 Unknown.
  const config::TextState &Block(int condition) const { return blocks_[condition]; }
  // The picked rectangle (workspace units, as stored).
  const config::ElementRect &Rect() const { return rect_; }
  CHtmlEditor *Editor() const { return editor_; }
  QPushButton *SelectRect() const { return select_; }
  QComboBox *StateBox() const { return state_; }
  QComboBox *AlignBox() const { return align_; }
  ColourButton *BackColour() const { return back_; }
  ColourButton *BorderColour() const { return border_; }
  QCheckBox *HideBox() const { return hide_; }
  QGroupBox *Preview() const { return preview_; }
  QToolButton *StyleButton(int i) const { return styles_[i]; }  // 0 bold, 1 italic, 2 underline
  QComboBox *FontBox() const { return font_; }
  QComboBox *SizeBox() const { return size_; }
  ColourButton *FontColour() const { return fontColour_; }
  platform::ui::WindowHandle Window() const { return window_; }
  // "Select Rect": the help box, then the rectangle pick mode.
  void StartPicking();
  // Saves the shown condition's controls into its block.
  void SaveShown();

 protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  void shown();
  void load(int condition);
  void showBlock();
  void updateEnabled();
  void updateStyleButtons();
  void styleEditor();
  CWizActionGraphEdit &sheet_;
  QPushButton *select_;
  QComboBox *state_, *align_, *font_, *size_;
  ColourButton *back_, *border_, *fontColour_;
  QCheckBox *hide_;
  QGroupBox *preview_;
  QToolButton *styles_[3];
  QTimer *timer_;
  CHtmlEditor *editor_ = nullptr;
  config::TextState blocks_[4];
  int shownCondition_ = -1;
  config::ElementRect rect_;
  // The editor renders a text element of a model of its own (never stored).
  config::ConsoleModel scratch_;
  canvas::CanvasState scratchState_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
};

class CWizActionGraphEdit : public platform::ui::WizardSheet {
 public:
  // `owner`: the window the wizard belongs to (hidden while points are
  // picked when it is a dialog of its own); `index`: the action's entry in
  // the console's table; `condition` -1, or the condition of a text row.
  CWizActionGraphEdit(const std::string &caption, QWidget *owner, int firstPage, int32_t index, int32_t condition);
  int32_t Index() const { return index_; }
  int32_t Condition() const { return condition_; }
  // The entry the wizard works on (null when the index is out of range).
  config::NotificGraphicEntry *Entry() const;
  QWidget *Owner() const { return owner_; }
  CWizActionGraph *TypePage() const { return type_; }
  WizActionGraphLines *LinesPage() const { return lines_; }
  WizActionGraphHostCircle *CirclePage() const { return circle_; }
  WizActionGraphSound *SoundPage() const { return sound_; }
  CWizActionGraphText *TextPage() const { return text_; }
  // Stores the chosen type's values into the entry and writes it; on a
  // failed write the entry is put back as it was and the error shown.
  bool Store();
  // The owner's dialog while the wizard picks (hidden and shown again).
  QWidget *OwnerDialog() const;

 protected:
  bool WindowProc(platform::ui::WindowMessage &message, intptr_t &result) override;
  void showEvent(QShowEvent *event) override;

 private:
  QWidget *owner_;
  int32_t index_, condition_;
  int firstPage_;
  CWizActionGraph *type_;
  WizActionGraphLines *lines_;
  WizActionGraphHostCircle *circle_;
  WizActionGraphSound *sound_;
  CWizActionGraphText *text_;
};

// Runs the wizard modally on entry `index` (condition -1 or a text row's);
// true when it ended with OK (the entry then holds and has stored the
// operator's choices).
bool RunFrontEndActionWizard(QWidget *owner, int32_t index, int32_t condition);

}  // namespace console
