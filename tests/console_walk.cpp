#include "tests/console_walk.h"

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QDockWidget>
#include <QPushButton>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolBar>
#include <QToolButton>
#include <QValidator>

#include "console/grids/grid_text.h"
#include "console/grids/super_grid_ctrl.h"
#include "platform/ui_number_field.h"
#include "console/shell/frame_commands.h"
#include "console/shell/main_frame.h"
#include "console/shell/status_pane_bar.h"
#include "platform/ui_tooltip.h"
#include "platform/ui_screen_fit.h"
#include "tests/number_paste.h"
#include "tests/window_texts.h"

namespace kttest {

namespace {

std::string s(const QString &text) { return text.toStdString(); }

// The entry's text as the menu shows it, without its accelerator.
QString shownText(const QAction *a) { return a->text().section('\t', 0, 0); }

// The letter after a single '&' ("&&" is a shown ampersand); null without.
QChar mnemonicOf(const QString &text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return text[i + 1].toLower();
  }
  return {};
}

// Windows a person sees as windows: no menus, pop-ups or tooltips.
bool isWindowShown(const QWidget *w) {
  if (!w->isWindow() || !w->isVisible()) return false;
  const Qt::WindowType type = w->windowType();
  return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop && type != Qt::SplashScreen;
}

std::vector<QWidget *> shownWindows() {
  std::vector<QWidget *> out;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (isWindowShown(w)) out.push_back(w);
  return out;
}

console::NumberField *checkOf(QLineEdit *edit) {
  for (QObject *child : edit->children())
    if (auto *check = dynamic_cast<console::NumberField *>(child)) return check;
  return nullptr;
}

class Walker : public QObject {
 public:
  Walker(console::CMainFrame *frame, QEventLoop &done) : frame_(frame), done_(done) {
    poll_.setInterval(50);
    connect(&poll_, &QTimer::timeout, this, [this] { tick(); });
  }

  void start() {
    lookAtFrame();
    QMenuBar *bar = frame_->menuBar();
    checkMnemonics(bar->actions(), "menu bar");
    for (QAction *top : bar->actions())
      if (top->menu() != nullptr) collect(top->menu(), {top}, s(shownText(top)));
    collectToolBars();
    poll_.start();
    QTimer::singleShot(0, this, [this] { next(); });
  }

 private:
  // A command: the menus and the item clicked in the last, or a tool
  // bar's button.
  struct Entry {
    std::vector<QPointer<QAction>> Path;
    std::string Name;
    QPointer<QToolBar> Bar;
  };
  enum class Phase { Idle, Clicking, Opening, Settling, Closing };

  // The main frame, once framed and still, lies on the available area with
  // its status bar, side bar and bottom bar inside it.
  void lookAtFrame() {
    const bool xcb = QApplication::platformName() == "xcb";
    if (!QTest::qWaitFor([this, xcb] { return !xcb || platform::ui::Framed(frame_); }, 30000))
      SayLine("unfit main frame: never framed");
    QRect last;
    int still = 0;
    for (int waited = 0; waited < 15000 && still < 10; waited += 50) {
      QTest::qWait(50);
      still = frame_->frameGeometry() == last ? still + 1 : 0;
      last = frame_->frameGeometry();
    }
    const QRect area = frame_->screen()->availableGeometry();
    SayLine("window main frame " + RectText(FrameOf(frame_)));
    if (!area.contains(FrameOf(frame_)))
      SayLine("unfit main frame at " + RectText(FrameOf(frame_)) + " on " + RectText(area));
    const std::pair<QWidget *, const char *> parts[] = {
        {frame_->StatusBar(), "status bar"}, {frame_->SideBar(), "side bar"}, {frame_->BottomBar(), "bottom bar"}};
    // The workspace keeps a quarter of the frame's height at least: tool
    // bars that would take it stand folded, and the status bar says so.
    if (QWidget *work = frame_->centralWidget(); work != nullptr && work->height() < FrameOf(frame_).height() / 4)
      SayLine("unfit main frame: its workspace " + RectText(QRect(work->mapToGlobal(QPoint(0, 0)), work->size())) +
          " in " + RectText(FrameOf(frame_)));
    if (frame_->ToolBarsFolded()) {
      SayLine("frame tool bars folded: \"" + frame_->StatusBar()->Text() + "\"");
      if (frame_->StatusBar()->Text() != console::CMainFrame::kToolBarsFolded)
        SayLine("unfit main frame: its tool bars folded unsaid");
    }
    for (const auto &[part, name] : parts) {
      if (part == nullptr || !part->isVisible()) {
        SayLine("unfit main frame: no " + std::string(name));
        continue;
      }
      const QRect at(part->mapToGlobal(QPoint(0, 0)), part->size());
      if (!area.contains(at) || part->height() < 10)
        SayLine("unfit main frame: its " + std::string(name) + " at " + RectText(at) + " on " + RectText(area));
    }
  }

  void checkMnemonics(const QList<QAction *> &actions, const std::string &where) {
    std::map<QChar, std::string> seen;
    for (QAction *a : actions) {
      if (a->isSeparator() || !a->isVisible()) continue;
      const QString text = shownText(a);
      if (text.contains(QChar(0xFFFD)) || text.contains(QChar(0)) || text.contains(QChar::ReplacementCharacter))
        SayLine("text " + where + ": " + s(text));
      const QChar m = mnemonicOf(text);
      if (m.isNull()) continue;
      const auto [at, fresh] = seen.emplace(m, s(text));
      if (!fresh) SayLine("mnemonic " + where + ": " + s(QString(m)) + " in " + at->second + " and " + s(text));
    }
  }

  void collect(QMenu *menu, const std::vector<QPointer<QAction>> &path, const std::string &name) {
    // A menu fills itself when it is about to show (Recent File, Warning
    // Messages): what it shows then is what is walked.
    emit menu->aboutToShow();
    SayLine("menu " + name);
    checkMnemonics(menu->actions(), name);
    for (QAction *a : menu->actions()) {
      if (a->isSeparator() || !a->isVisible()) continue;
      std::vector<QPointer<QAction>> longer = path;
      longer.push_back(a);
      const std::string entry = name + " > " + s(shownText(a));
      if (a->menu() != nullptr) {
        collect(a->menu(), longer, entry);
        continue;
      }
      if (a->data().toInt() == console::cmd::Exit) continue;  // the walk ends the console by it
      walked_.insert(a);
      entries_.push_back({longer, entry, nullptr});
      // A toggle is clicked twice: the second click leaves it as it was.
      if (a->isCheckable()) entries_.push_back({longer, entry + " (again)", nullptr});
    }
  }

  // The buttons of the frame's tool bars whose commands no menu walked.
  void collectToolBars() {
    for (QToolBar *bar : frame_->findChildren<QToolBar *>()) {
      if (bar->window() != frame_) continue;
      for (QAction *a : bar->actions()) {
        if (a->isSeparator() || !a->isVisible() || walked_.count(a) != 0 || bar->widgetForAction(a) == nullptr)
          continue;
        if (a->data().toInt() == console::cmd::Exit) continue;
        walked_.insert(a);
        const std::string text = s(shownText(a).remove('&'));
        const std::string name = "tool bar " + s(bar->windowTitle().isEmpty() ? bar->objectName() : bar->windowTitle()) +
                                 " > " + (text.empty() ? s(a->toolTip()) : text);
        SayLine("button " + name);
        entries_.push_back({{a}, name, bar});
        if (a->isCheckable()) entries_.push_back({{a}, name + " (again)", bar});
      }
    }
  }

  // Opens the menus of `entry` with the mouse and clicks its item. The
  // click may run a dialog's own loop: the walk goes on from the poll.
  void click(const Entry &entry) {
    for (const QPointer<QAction> &a : entry.Path)
      if (a == nullptr) return;
    if (entry.Bar != nullptr) {
      QWidget *button = entry.Bar->widgetForAction(entry.Path[0]);
      if (button == nullptr || !button->isVisible() || !button->isEnabled()) return;
      phase_ = Phase::Opening;
      clock_.start();
      QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
      return;
    }
    QMenuBar *bar = frame_->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(entry.Path[0]).center());
    QMenu *menu = entry.Path[0]->menu();
    for (size_t i = 1; i < entry.Path.size(); ++i) {
      if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000)) {
        SayLine("walk " + entry.Name + ": its menu did not open");
        return;
      }
      QAction *a = entry.Path[i];
      const QPoint at = menu->actionGeometry(a).center();
      QTest::mouseMove(menu, at);
      if (i + 1 < entry.Path.size()) {
        // A sub-menu opens under the pointer after a moment, or at once by
        // the Right key on its entry.
        QMenu *sub = a->menu();
        if (!QTest::qWaitFor([sub] { return sub->isVisible(); }, 600)) {
          menu->setActiveAction(a);
          QTest::keyClick(menu, Qt::Key_Right);
        }
        menu = sub;
        continue;
      }
      if (!a->isEnabled()) {
        menu->close();
        frame_->menuBar()->setActiveAction(nullptr);
        return;
      }
      phase_ = Phase::Opening;
      clock_.start();
      QTest::mouseClick(menu, Qt::LeftButton, {}, at);
      return;
    }
  }

  void next() {
    if (at_ >= entries_.size()) {
      poll_.stop();
      SayLine("walk end windows=" + std::to_string(windows_) + " fields=" + std::to_string(fields_));
      done_.quit();
      return;
    }
    const Entry &entry = entries_[at_++];
    before_.clear();
    for (QWidget *w : shownWindows()) before_.push_back(w);
    phase_ = Phase::Clicking;
    current_ = entry.Name;
    click(entry);
    // A disabled entry or one whose menu did not open opened nothing.
    if (phase_ == Phase::Clicking) {
      phase_ = Phase::Idle;
      QTimer::singleShot(0, this, [this] { next(); });
    }
  }

  // A window shown now that was not before the click (a window deleted
  // since leaves a null behind, so one made at its address is new).
  QWidget *newWindow() const {
    for (QWidget *w : shownWindows()) {
      bool old = w == frame_;
      for (const QPointer<QWidget> &b : before_) old = old || b == w;
      if (!old) return w;
    }
    return nullptr;
  }

  void tick() {
    if (busy_) return;
    busy_ = true;
    step();
    busy_ = false;
  }

  void step() {
    switch (phase_) {
      case Phase::Idle:
      case Phase::Clicking:
        return;
      case Phase::Opening: {
        if (QWidget *w = newWindow()) {
          settle(w);
          return;
        }
        // A command that shows nothing (a toggle, an edit on nothing
        // selected) is done once its menu is gone.
        if (clock_.elapsed() > 800 && QApplication::activePopupWidget() == nullptr) finish();
        // A tool button's drop-down menu is not a window: closed as a
        // person closes it.
        if (clock_.elapsed() > 2000 && QApplication::activePopupWidget() != nullptr)
          QApplication::activePopupWidget()->close();
        return;
      }
      case Phase::Settling: {
        if (target_ == nullptr || !target_->isVisible()) {
          phase_ = Phase::Closing;
          return;
        }
        const bool xcb = QApplication::platformName() == "xcb";
        const QRect now = target_->frameGeometry();
        still_ = now == last_ ? still_ + 1 : 0;
        last_ = now;
        const bool framed = !xcb || platform::ui::Framed(target_);
        if ((framed && still_ >= 10) || clock_.elapsed() > 20000) {
          look(target_);
          close(target_);
        }
        return;
      }
      case Phase::Closing: {
        if (target_ != nullptr && target_->isVisible()) {
          if (clock_.elapsed() > 1500) answerBox(target_);
          if (clock_.elapsed() > 8000) {
            SayLine("open " + TitleOf(target_));
            before_.push_back(target_);
            target_ = nullptr;
          }
          return;
        }
        if (QWidget *w = newWindow()) {
          settle(w);  // a box asked on the way out
          return;
        }
        finish();
        return;
      }
    }
  }

  void settle(QWidget *w) {
    target_ = w;
    phase_ = Phase::Settling;
    still_ = 0;
    last_ = QRect();
    clock_.start();
  }

  void finish() {
    phase_ = Phase::Idle;
    // The next command once what the last one ran is over (its dialog's
    // loop returned).
    QTimer::singleShot(100, this, [this] { next(); });
  }

  void close(QWidget *w) {
    phase_ = Phase::Closing;
    clock_.start();
    if (auto *dialog = qobject_cast<QDialog *>(w)) dialog->reject();
    else w->close();
  }

  // A box without an escape answer: its default button, else its first.
  static void answerBox(QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    if (box == nullptr) {
      w->hide();
      return;
    }
    QAbstractButton *button = box->defaultButton();
    if (button == nullptr && !box->buttons().isEmpty()) button = box->buttons().first();
    if (button != nullptr) QTest::mouseClick(button, Qt::LeftButton);
  }

  // Everything a person sees of `w`, then the hidden parts its own tool
  // bars show (each unchecked toggle of theirs clicked once).
  void look(QWidget *w) {
    ++windows_;
    const std::string title = TitleOf(w);
    const auto *box = qobject_cast<QMessageBox *>(w);
    SayLine("window " + title + " " + RectText(FrameOf(w)) + " (" + current_ + ")" +
        (box != nullptr ? " \"" + s(box->text().left(80).replace('\n', ' ')) + "\"" : ""));
    lookAgain(w, title);
    for (QToolBar *bar : w->findChildren<QToolBar *>()) {
      for (QAction *a : bar->actions()) {
        QWidget *button = bar->widgetForAction(a);
        if (!a->isCheckable() || a->isChecked() || !a->isEnabled() || button == nullptr || !button->isVisible())
          continue;
        QTest::mouseClick(button, Qt::LeftButton);
        // The window may grow: fitted again once its layout is through.
        QRect last;
        int still = 0;
        for (int waited = 0; waited < 5000 && still < 10; waited += 50) {
          QTest::qWait(50);
          still = w->frameGeometry() == last ? still + 1 : 0;
          last = w->frameGeometry();
        }
        if (!w->isVisible()) return;
        SayLine("window " + title + " " + RectText(FrameOf(w)) + " (" + s(a->text()) + " shown)");
        lookAgain(w, title + " with " + s(a->text()));
      }
    }
  }

  void lookAgain(QWidget *w, const std::string &title) {
    photographer_.Take(w, title);
    WindowWhole(w, title);
    gridCellsWhole(w, title);
    numberFields(w, title);
  }

  // The cells of the grids' shown rows: each text fits its cell (the
  // shared checks measure the other lists).
  static void gridCellsWhole(QWidget *window, const std::string &title) {
    // The grid is no QObject class of its own to Qt: found by its C++ type.
    for (QAbstractScrollArea *area : window->findChildren<QAbstractScrollArea *>()) {
      auto *grid = dynamic_cast<console::CSuperGridCtrl *>(area);
      if (grid == nullptr || !grid->isVisible() || grid->window() != window) continue;
      grid->viewport()->repaint();
      QApplication::processEvents();
      grid->viewport()->repaint();
      const int height = grid->viewport()->height();
      for (int row = 0; row < grid->GetItemCount(); ++row) {
        console::CItemInfo *info = grid->GetItemInfo(grid->GetTreeItemAt(row));
        if (info == nullptr) continue;
        for (int column = 0; column < grid->GetColumnCount(); ++column) {
          const std::string text = column == 0 ? info->GetItemText()
                                   : column - 1 < info->GetSubItemCount() ? info->SubItems()[size_t(column - 1)]
                                                                           : std::string();
          const QRect cell = grid->CellRect(row, column);
          // Rows below the view and columns right of it are not drawn (their
          // marks are of an older paint): a person scrolls to them.
          if (text.empty() || (column > 0 && info->IsSecret()) || cell.isEmpty() || cell.top() >= height ||
              cell.left() >= grid->viewport()->width() - 1)
            continue;
          if (info->ShowsTruncated(column))
            SayLine("cut " + title + ": cell \"" + text + "\" " + std::to_string(cell.width()) + " wide");
        }
      }
    }
  }

  // A validator that lets numbers alone through: Qt's number validators, or
  // a pattern of digits (an address's dots make it none).
  static bool numberValidator(const QValidator *v) {
    if (qobject_cast<const QIntValidator *>(v) != nullptr || qobject_cast<const QDoubleValidator *>(v) != nullptr)
      return true;
    const auto *pattern = qobject_cast<const QRegularExpressionValidator *>(v);
    if (pattern == nullptr) return false;
    const QString p = pattern->regularExpression().pattern();
    return (p.contains("\\d") || p.contains("0-9")) && !p.contains("\\.") && !p.contains("[a-") && !p.contains("\\w");
  }

  void numberFields(QWidget *window, const std::string &title) {
    // Qt's own dialogs (print, page set-up, files) are Qt's to check.
    for (const char *qt : {"QPrintPreviewDialog", "QPageSetupDialog", "QPrintDialog", "QFileDialog"})
      if (std::string(window->metaObject()->className()) == qt) return;
    for (QAbstractSpinBox *spin : window->findChildren<QAbstractSpinBox *>())
      if (spin->isVisible() && qobject_cast<QDateTimeEdit *>(spin) == nullptr)
        SayLine("unchecked " + title + " " + NameOf(spin));
    for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
      if (!edit->isVisible() || edit->window() != window) continue;
      console::NumberField *check = checkOf(edit);
      if (check == nullptr) {
        if (edit->validator() != nullptr && numberValidator(edit->validator()) &&
            qobject_cast<QAbstractSpinBox *>(edit->parentWidget()) == nullptr)
          SayLine("unchecked " + title + " " + NameOf(edit));
        continue;
      }
      if (!edit->isEnabled() || edit->isReadOnly()) continue;
      const std::string key = title + "/" + NameOf(edit);
      if (!pasted_.insert(key).second) continue;  // one run per field and window
      ++fields_;
      SayLine("field " + title + " " + NameOf(edit));
      pasteTable(window, edit, *check, title + " " + NameOf(edit));
    }
  }

  // Every paste a person may try, each by Ctrl+V, Shift+Insert and the
  // field's context menu's Paste into the field with its text selected;
  // then the field emptied, then its text typed back. A field that took a
  // refused text has its own text typed back over it, as a person mends it.
  static void pasteTable(QWidget *window, QLineEdit *edit, const console::NumberField &check, const std::string &name) {
    const QString original = edit->text();
    const QString range = QString::fromStdString(console::gridtext::SpinRangeText(check.Minimum(), check.Maximum()));
    const QRect area = edit->screen()->availableGeometry();
    edit->setFocus(Qt::OtherFocusReason);
    auto typeBack = [edit, &name, &original] {
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      if (original.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
      else QTest::keyClicks(edit, original);
      if (edit->text() != original)
        SayLine("paste " + name + ": \"" + s(original) + "\" typed back shows \"" + s(edit->text()) + "\"");
    };
    std::vector<QString> refused = {"6000x", "nan", "inf", "1e999", "1,5", "4294967295999"};
    if (check.Minimum() >= 0) refused.push_back("-1");
    for (const PasteBy by : {PasteBy::CtrlV, PasteBy::ShiftInsert, PasteBy::Menu}) {
      const std::string how = std::string(" by ") + PasteByName(by);
      for (const QString &text : refused) {
        PasteOver(edit, text, by);
        if (edit->text() != original) {
          SayLine("paste " + name + ": \"" + s(text) + "\"" + how + " kept as \"" + s(edit->text()) + "\"");
          typeBack();
        }
        QWidget *balloon = console::consoleToolTip().Balloon();
        if (balloon == nullptr) {
          SayLine("paste " + name + ": \"" + s(text) + "\"" + how + " refused without a balloon");
        } else {
          if (!area.contains(balloon->geometry()))
            SayLine("paste " + name + ": the balloon at " + RectText(balloon->geometry()) + " leaves " + RectText(area));
          if (!console::consoleToolTip().Text().contains(range))
            SayLine("paste " + name + ": the balloon does not say " + s(range));
        }
      }
      if (check.Minimum() <= 42 && check.Maximum() >= 42) {
        PasteOver(edit, " 42 ", by);
        if (edit->text() != "42") SayLine("paste " + name + ": \" 42 \"" + how + " gave \"" + s(edit->text()) + "\"");
        typeBack();
      }
    }
    console::consoleToolTip().Hide();
    // Emptied: the reason stands beside the field, with its range.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QApplication::processEvents();
    bool said = false;
    for (QLabel *label : window->findChildren<QLabel *>())
      if (label->isVisible() && label->text().contains(range)) said = true;
    if (!said) SayLine("reason " + name + ": emptied, nothing beside it says " + s(range));
    // The reason shown: every text of the window is whole with it.
    QTest::qWait(100);
    LabelsAndButtonsWhole(window, name + " emptied");
    QTest::keyClicks(edit, original);
    if (edit->text() != original)
      SayLine("paste " + name + ": \"" + s(original) + "\" typed into the emptied field shows \"" + s(edit->text()) + "\"");
  }

  console::CMainFrame *frame_;
  QEventLoop &done_;
  QTimer poll_;
  QElapsedTimer clock_;
  std::vector<Entry> entries_;
  size_t at_ = 0;
  Phase phase_ = Phase::Idle;
  std::vector<QPointer<QWidget>> before_;
  QPointer<QWidget> target_;
  QRect last_;
  int still_ = 0;
  bool busy_ = false;
  int windows_ = 0, fields_ = 0;
  std::string current_;
  std::set<std::string> pasted_;
  std::set<const QAction *> walked_;
  Photographer photographer_{KT_SCREENSHOT_DIR, "walk"};
};

}  // namespace

bool WalkMenus(console::CMainFrame *frame) {
  QEventLoop done;
  Walker walker(frame, done);
  walker.start();
  done.exec();
  return true;
}

}  // namespace kttest
