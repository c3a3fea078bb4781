// The wizard sheet of the console: a modal dialog that shows one page at a
// time under a header (the page's title and subtitle) with Back, Next and
// Cancel buttons, the stand-in for a Wizard97 property sheet.
//
// Pages keep their indexes (0 first) as the wizards number them, and a page
// decides where Next and Back lead with a relative step. Showing a page
// calls its OnSetActive; leaving it (to another page, or when the sheet
// ends) calls its OnKillActive, after which the page is hidden. A step past
// the last page accepts the sheet; a page may also end the sheet itself
// (done()) while it handles Next.
//
// The sheet is a window of platform/ui: pages enable its buttons with the
// private messages MsgWizardEnableNext and MsgWizardEnableBack (wParam the
// page's index + 1 or the page's index, lParam 1 enable or 0 disable; a
// message for another page than the active one is ignored). A derived sheet
// answers its own messages in WindowProc.
//
// Next's label is the sheet's ("Next >" until a page sets another with
// SetNextText, for instance "Finish"; it stays until set again). An exterior
// page (a welcome or closing page) shows without the header, beside the
// sheet's watermark strip.
//
// exec() runs the sheet modally until it ends (done(), the buttons, Escape):
// unlike QDialog::exec, hiding the sheet does not end the run, so a page may
// hide() its sheet while the user picks something on a workspace window and
// show() it again afterwards (the sheet is modal again when shown).
//
// How it differs from a Windows property sheet: there is no page tree of
// dialog resources and no theme; the button ids are only names here
// (kNextId, kBackId, kCancelId are the buttons' object names). GUI thread
// only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>
#include <QWidget>

#include "platform/ui.h"

class QEventLoop;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace platform::ui {

inline constexpr uint32_t MsgWizardEnableNext = 6793;
inline constexpr uint32_t MsgWizardEnableBack = 6794;

class WizardSheet;

class WizardPage : public QWidget {
 public:
  WizardPage(std::string title, std::string subtitle);

  // Called before the page shows.
  virtual void OnSetActive() {}
  // Called when the page stops being the active one (before it is hidden).
  virtual void OnKillActive() {}
  // Next or Back pressed on this page: the step from this page (0 stays).
  virtual int OnWizardNext() { return 1; }
  virtual int OnWizardBack() { return -1; }

  // An exterior page shows without the header, beside the watermark.
  void SetExterior(bool exterior) { exterior_ = exterior; }
  bool Exterior() const { return exterior_; }

  const std::string &HeaderTitle() const { return title_; }
  const std::string &HeaderSubtitle() const { return subtitle_; }
  // The sheet the page was added to (null before).
  WizardSheet *Sheet() const { return sheet_; }
  // This page's index in its sheet, -1 when not added.
  int Index() const;

 private:
  friend class WizardSheet;
  std::string title_, subtitle_;
  WizardSheet *sheet_ = nullptr;
  bool exterior_ = false;
};

class WizardSheet : public QDialog {
 public:
  static constexpr const char *kNextId = "12324";
  static constexpr const char *kBackId = "12323";
  static constexpr const char *kCancelId = "2";

  explicit WizardSheet(QWidget *parent = nullptr);
  ~WizardSheet() override;

  // Appends a page (the sheet owns it from now on).
  void AddPage(WizardPage *page);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  WizardPage *Page(int index) const;
  // The shown page's index; -1 before the sheet first shows.
  int ActiveIndex() const { return active_; }
  // Leaves the active page and shows page `index` (ignored outside the
  // sheet's pages).
  void SetActivePage(int index);

  QPushButton *NextButton() const { return next_; }
  QPushButton *BackButton() const { return back_; }
  QPushButton *CancelButton() const { return cancel_; }

  // The sheet's window handle for the pages' messages.
  WindowHandle Window() const { return window_; }

  // The sheet's own title (the window title; the header shows the page's).
  void SetTitle(const std::string &title);

  // Next's label; an empty text gives the default "Next >".
  static constexpr const char *kNextText = "Next >";
  void SetNextText(const std::string &text);
  std::string NextText() const;

  // Runs the sheet modally until it ends; survives hide() (see above).
  int exec() override;
  // True while exec() runs.
  bool Running() const { return running_ != nullptr; }

  void done(int result) override;

 protected:
  // A message for the sheet; true when handled (with `result` set). The
  // base handles the two button messages.
  virtual bool WindowProc(WindowMessage &message, intptr_t &result);
  // Shows the first page the first time, and keeps the sheet on its
  // screen: no larger than the screen's free area (down to the pages' own
  // minimum) and moved inside it.
  void showEvent(QShowEvent *event) override;

 private:
  void step(bool forward);
  // Gives the focus to the active page's first control; false when it has none.
  bool focusIntoPage();
  // Moves a focus left on Cancel or Back (or nowhere) into the active page,
  // or to Next when the page takes no focus.
  void keepFocusOffCancel();
  std::vector<WizardPage *> pages_;
  bool *running_ = nullptr;  // the running exec()'s end flag
  QEventLoop *loop_ = nullptr;
  QWidget *header_;
  QWidget *headerRule_;
  QWidget *watermark_;
  int active_ = -1;
  WindowHandle window_ = kNoWindow;
  QLabel *title_;
  QLabel *subtitle_;
  QStackedWidget *stack_;
  QPushButton *back_;
  QPushButton *next_;
  QPushButton *cancel_;
};

}  // namespace platform::ui
