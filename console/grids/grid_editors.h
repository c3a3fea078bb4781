// The in-cell editors of the tree grid. A grid opens one over a cell (at
// CSuperGridCtrl::PlaceEditor), tracks it as its current editor, and the
// editor reports its end with CSuperGridCtrl::EndLabelEdit.
//
// Common behaviour:
//   - On creation an editor takes the grid's font, shows its text, takes
//     the focus and puts the caret at the start.
//   - Return, Escape (and for the text editors Delete and every key with
//     Control down) go to the editor before any window shortcut.
//   - Return or Escape gives the focus back to the grid; Escape first marks
//     the edit cancelled. Losing the focus ends the edit: the end is reported
//     (no text when cancelled) and the editor removes itself - except the
//     number editor and a browse editor after a browse, which post
//     MsgSpinEditorDone or MsgDestroyEditor to the grid and are deleted by
//     it. A focus that moves into the editor's own pop-up does not end it.
//   - Text editors widen while typing, up to the grid's client area.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "console/grids/grid_edit.h"

class QFileInfo;
class QStandardItemModel;

namespace console {

class CSuperGridCtrl;

// What every editor keeps: its grid, cell, control id and the end state.
class GridEditorBase {
 public:
  int Row() const { return row_; }
  int Column() const { return column_; }
  int ControlId() const { return id_; }
  bool Escaped() const { return escaped_; }
  bool Ended() const { return ended_; }

 protected:
  GridEditorBase(CSuperGridCtrl *grid, int row, int column, int id) : grid_(grid), row_(row), column_(column), id_(id) {}
  virtual ~GridEditorBase() = default;
  // Reports the end once (later calls do nothing).
  void sendEnd(QWidget *self, std::optional<std::string> text, int64_t param = 0,
               std::shared_ptr<ScriptSelection> wizard = {});
  // Return and Escape: the focus goes back to the grid.
  void giveFocusBack(bool escape);
  // Widens `self` to fit `width` pixels of text + 5, within the grid.
  void widenFor(QWidget *self, int width);

  CSuperGridCtrl *grid_;
  int row_, column_, id_;
  bool escaped_ = false;
  bool ended_ = false;
};

// Keys an editor takes before window shortcuts.
bool EditorTakesKey(const QKeyEvent *key, bool textEditor);

// Kind 0: the text editor (id 4659 for the first column, 4660 for a
// sub-item).
class CListEditCtrl : public QLineEdit, public GridEditorBase {
 public:
  CListEditCtrl(CSuperGridCtrl *grid, int row, int column, const std::string &text, int id,
                Qt::Alignment alignment = Qt::AlignLeft);

 protected:
  bool event(QEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void focusOutEvent(QFocusEvent *e) override;
};

// Kind 1: the drop-down list (id 4661) of the column's choices, sorted,
// five row heights taller than the cell, dropped down at once with the
// current text chosen. Ends only when an entry is chosen, reporting its text
// and, as Param, its index.
class CComboInListView : public QComboBox, public GridEditorBase {
 public:
  CComboInListView(CSuperGridCtrl *grid, int row, int column, const std::vector<std::string> &choices,
                   const std::string &text);
  // CBS_DISABLENOSCROLL: five choices or more keep a scroll bar.
  bool KeepsScrollBar() const { return keepsScrollBar_; }
  void showPopup() override;
  void hidePopup() override;

 protected:
  bool eventFilter(QObject *watched, QEvent *e) override;
  bool event(QEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void focusOutEvent(QFocusEvent *e) override;

 private:
  // Reports the chosen entry (if any) and removes the editor.
  void finish();
  // The drop-down closed and the entry it chose is current: ends the edit.
  void closed();
  bool keepsScrollBar_ = false;
  bool popupOpen_ = false;
  bool closing_ = false;
};

// Kind 8: the multiple choice with check marks (id 37173), ten row heights
// taller than the cell. Reports its text: the ticked choices.
class CListComboCheck : public QComboBox, public GridEditorBase {
 public:
  CListComboCheck(CSuperGridCtrl *grid, int row, int column, const std::vector<std::string> &choices,
                  const std::string &text);
  void showPopup() override;
  void hidePopup() override;
  // Ticks or clears a choice (as a click on its check mark).
  void SetChecked(int index, bool checked);

 protected:
  bool eventFilter(QObject *watched, QEvent *e) override;
  bool event(QEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void focusOutEvent(QFocusEvent *e) override;

 private:
  void updateText();
  QStandardItemModel *model_;
  bool popupOpen_ = false;
};

// The number field of the number editor: digits, a decimal point (with
// decimals, once) and "-" (when negatives are allowed).
class CListSpinEdit : public QLineEdit {
 public:
  CListSpinEdit(int decimals, bool allowNegative, QWidget *parent);
  // A paste from the clipboard (Ctrl+V, Shift+Insert, the context menu's
  // Paste, the middle button's selection), checked as typing is: a text
  // with a character typing would refuse is refused whole, and a balloon
  // says so with the field's range.
  void PasteChecked(bool selection = false);

 protected:
  bool event(QEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void focusOutEvent(QFocusEvent *e) override;
  void contextMenuEvent(QContextMenuEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

 private:
  int decimals_;
  bool allowNegative_;
};

// Kind 2: the number editor (id 37429): a field and spin buttons on its
// rightmost 16 pixels. Each press steps the value (grid_text.h SpinStep) and
// shows it cut to the decimals; leaving clamps the text to the range. After
// its end it posts MsgSpinEditorDone; the grid deletes it.
class CListSpin : public QWidget, public GridEditorBase {
 public:
  CListSpin(CSuperGridCtrl *grid, int row, int column, const std::string &text, double minimum, double maximum,
            double step, bool additive, int decimals, bool allowNegative);
  CListSpinEdit *Field() const { return field_; }
  QToolButton *UpButton() const { return up_; }
  QToolButton *DownButton() const { return down_; }
  double Minimum() const { return minimum_; }
  double Maximum() const { return maximum_; }
  double Step() const { return step_; }
  bool Additive() const { return additive_; }
  int Decimals() const { return decimals_; }
  void Spin(bool up);
  // The field lost the focus (or Return/Escape): ends the edit. A text that
  // is no number in the range (grid_text.h SpinRefusal) is never reported:
  // on Return the editor stays open, on a lost focus the cell keeps its
  // value; a balloon says why either way.
  void Leave();
  // Shows `why` (and the range) in the refusal balloon under the field.
  void Refuse(const std::string &why);
  void Escape() { escaped_ = true; }

 protected:
  void resizeEvent(QResizeEvent *e) override;

 private:
  CListSpinEdit *field_;
  QToolButton *up_, *down_;
  double minimum_, maximum_, step_;
  bool additive_;
  int decimals_;
};

// Kind 6: the IP address editor (id 33589); keystrokes as grid_text.h's
// IpTypeChar and IpDelete.
class CIPEditCtrl : public QLineEdit, public GridEditorBase {
 public:
  CIPEditCtrl(CSuperGridCtrl *grid, int row, int column, const std::string &text);
  // A paste (Ctrl+V, Shift+Insert, the context menu, the middle button's
  // selection) through grid_text.h IpPaste, as typing goes: a whole address
  // takes the cell; a refused paste changes nothing.
  void PasteChecked(bool selection = false);

 protected:
  bool event(QEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void focusOutEvent(QFocusEvent *e) override;
  void contextMenuEvent(QContextMenuEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
};

// Kind 5: the colour picker (id 37685): a button showing the colour whose
// pop-up palette chooses another. On leaving it calls the grid's
// OnColorPicked (message 5699) with the colour, then reports an empty text.
class CColorPickerGrid : public QToolButton, public GridEditorBase {
 public:
  CColorPickerGrid(CSuperGridCtrl *grid, int row, int column, uint32_t colour);
  uint32_t Colour() const { return colour_; }
  // A colour chosen from the palette.
  void PickColour(uint32_t colour);
  // The palette's colours.
  static const std::vector<uint32_t> &PaletteColours();
  void ShowPalette();

 protected:
  bool event(QEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void focusOutEvent(QFocusEvent *e) override;
  void paintEvent(QPaintEvent *e) override;

 private:
  uint32_t colour_;
  bool paletteOpen_ = false;
};

// Kind 4 in some grids: a plain push button over the cell (id 37173) with
// a value of the grid's; the grid that made it reacts to its clicks and
// removes it.
class CListButtonCtrl : public QPushButton, public GridEditorBase {
 public:
  CListButtonCtrl(CSuperGridCtrl *grid, int row, int column, const std::string &caption, int64_t value);
  int64_t Value() const { return value_; }

 private:
  int64_t value_;
};

// The text field of a browse editor (id 2 inside it).
class CEditExt : public QLineEdit {
 public:
  explicit CEditExt(QWidget *parent);

 protected:
  bool event(QEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void focusOutEvent(QFocusEvent *e) override;
};

// What a browse editor's "..." button runs.
struct BrowseRequest {
  int Kind = 0;             // 1 SNMP browser ... 10 map reference point
  std::string FirstName;    // e.g. the host, a script descriptor, a sound's name
  std::string SecondName;   // e.g. the SNMP community
  int32_t FirstNumber = 0;  // e.g. a target id, an action's index
  int32_t SecondNumber = 0;
  std::string StartPath;    // the file dialogs' start file (the grid looks it up)
  std::string Text;         // the field's text when the button was pressed
};

class CListEditExt;

// Runs the browse actions. The console's main frame installs the console's
// launcher (its wizards); without it the grid's own opens a file dialog
// (file kinds) and the other kinds do nothing.
class GridBrowseLauncher {
 public:
  virtual ~GridBrowseLauncher() = default;
  // Runs `request` for `editor` (modal); the choice reaches the editor's
  // field through CListEditExt::SetEditorText (and SetScriptSelection).
  // True when it ended with OK.
  virtual bool Browse(CListEditExt &editor, const BrowseRequest &request) = 0;
};
// The file a file dialog of the request starts at: its StartPath when
// given; else kinds 3 and 5 the script file of the target whose id is the
// first number, kind 9 the sound (first name "Ok Sound", "Warning Sound",
// "Critical Sound" or "Unknown Sound") of the front-end action at index
// FirstNumber of the console's table; else empty.
std::string BrowseStartPath(const BrowseRequest &request);
// The names of the console's front-end actions in table order (the
// choices of the multiple-choice editor).
std::vector<std::string> FrontEndActionNames();
// Null: the grid's own file choosers.
void SetGridBrowseLauncher(GridBrowseLauncher *launcher);
// A handler of one browse kind, asked before the launcher (a wizard of the
// console installs the one for its kind); null removes it.
using BrowseKindHandler = std::function<bool(CListEditExt &editor, const BrowseRequest &request)>;
void SetBrowseKindHandler(int kind, BrowseKindHandler handler);
GridBrowseLauncher &gridBrowseLauncher();
// The grid's own file choosers (an installed launcher hands them the file
// kinds).
GridBrowseLauncher &fileBrowseLauncher();
// The file filters of the browse kinds.
QString BrowseFilter(int kind);
// The program chooser's name filters: "Programs" lists the files the user
// may execute (and every folder), then shell scripts, then all files.
inline constexpr const char *kProgramsFilter = "Programs (*)";
inline constexpr const char *kShellScriptsFilter = "Shell scripts (*.sh)";
inline constexpr const char *kAllFilesFilter = "All files (*)";
// Whether the program chooser lists `file` under the name filter: every
// folder, and under "Programs" only the files the user may execute.
bool ProgramFileListed(const QString &nameFilter, const QFileInfo &file);
// The program chooser (browse kind 5), modal; the chosen file or empty.
QString ChooseProgramFile(QWidget *parent, const QString &start);

// Kind 4, browse: a text field (read-only on request) and a "..." button
// on its rightmost 20 pixels (id 37429).
class CListEditExt : public QWidget, public GridEditorBase {
 public:
  CListEditExt(CSuperGridCtrl *grid, int row, int column, const BrowseRequest &request, bool readOnly);
  CEditExt *Field() const { return field_; }
  QPushButton *BrowseButton() const { return button_; }
  const BrowseRequest &Request() const { return request_; }
  bool Browsing() const { return browsing_; }
  // Message 6491: the field shows the text.
  void SetEditorText(const std::string &text);
  // Message 5689: the script wizard's result, handed on at the end.
  void SetScriptSelection(const ScriptSelection &result);
  // The button: runs the browse action.
  void Browse();
  // The field or the button lost the focus (`byKey`: Return or Escape
  // pressed in them).
  void FocusLeft(bool byKey = false);
  void Escape() { escaped_ = true; }

 protected:
  bool eventFilter(QObject *watched, QEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

 private:
  void finish();
  BrowseRequest request_;
  CEditExt *field_;
  QPushButton *button_;
  bool browsing_ = false;
  bool wizardResult_ = false;
  ScriptSelection result_;
};

}  // namespace console
