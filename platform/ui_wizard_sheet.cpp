#include "platform/ui_wizard_sheet.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QEventLoop>
#include <QFrame>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/ui_leave.h"

namespace platform::ui {

namespace {

// The strip beside exterior pages: a vertical blue gradient.
class Watermark : public QWidget {
 public:
  explicit Watermark(QWidget *parent) : QWidget(parent) { setFixedWidth(164); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0x1f, 0x4e, 0x9c));
    gradient.setColorAt(1, QColor(0x9c, 0xc3, 0xf0));
    painter.fillRect(rect(), gradient);
  }
};

// Return and Enter press the sheet's default button (Next or Finish) from
// any control of its page, as a property sheet's dialog manager does: a
// tree, a grid or a field that would keep the key to itself (an item view
// takes Return to activate its row; the dialog then never sees it). A
// control that uses Return itself keeps it: one that asks for the key before
// shortcuts (a text editor of several lines, an open grid editor), a button
// (Return presses the focused button), and an editor open inside an item
// view (Return ends the edit).
class ReturnPressesDefault : public QObject {
 public:
  ReturnPressesDefault(QDialog *sheet, QPushButton *next) : QObject(sheet), sheet_(sheet), next_(next) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    // Only where the key arrives: a key a control lets pass travels on to its
    // parents (an item view's editor passes Return on after ending the edit).
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget == nullptr || widget != QApplication::focusWidget()) return false;
    if (widget->window() != sheet_ || !sheet_->isVisible() || usesReturn(widget)) return false;
    if (!next_->isVisible()) return false;
    if (next_->isEnabled()) next_->click();
    return true;  // a disabled Next takes the key as a disabled default button does: nothing happens
  }

 private:
  static bool usesReturn(QWidget *widget) {
    if (qobject_cast<QAbstractButton *>(widget) != nullptr) return true;
    for (QWidget *up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
      auto *view = qobject_cast<QAbstractItemView *>(up);
      if (view != nullptr && widget != view->viewport()) return true;  // an editor open in a view's cell
    }
    QKeyEvent probe(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier);
    probe.ignore();
    QCoreApplication::sendEvent(widget, &probe);
    return probe.isAccepted();
  }

  QDialog *sheet_;
  QPushButton *next_;
};

}  // namespace

WizardPage::WizardPage(std::string title, std::string subtitle)
    : title_(std::move(title)), subtitle_(std::move(subtitle)) {}

int WizardPage::Index() const {
  if (sheet_ == nullptr) return -1;
  for (int i = 0; i < sheet_->PageCount(); ++i)
    if (sheet_->Page(i) == this) return i;
  return -1;
}

WizardSheet::WizardSheet(QWidget *parent) : QDialog(parent) {
  setModal(true);
  auto *header = new QWidget(this);
  header_ = header;
  header->setAutoFillBackground(true);
  QPalette p = header->palette();
  p.setColor(QPalette::Window, Qt::white);
  header->setPalette(p);
  title_ = new QLabel(header);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  subtitle_ = new QLabel(header);
  subtitle_->setIndent(16);
  // A long subtitle wraps rather than widening the sheet.
  subtitle_->setWordWrap(true);
  auto *headerLayout = new QVBoxLayout(header);
  headerLayout->addWidget(title_);
  headerLayout->addWidget(subtitle_);
  auto *rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  headerRule_ = rule;
  stack_ = new QStackedWidget(this);
  watermark_ = new Watermark(this);
  watermark_->hide();
  auto *body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->addWidget(watermark_);
  body->addWidget(stack_, 1);
  auto *rule2 = new QFrame(this);
  rule2->setFrameShape(QFrame::HLine);
  back_ = new QPushButton("< Back", this);
  back_->setObjectName(kBackId);
  next_ = new QPushButton("Next >", this);
  next_->setObjectName(kNextId);
  next_->setDefault(true);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName(kCancelId);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(back_);
  buttons->addWidget(next_);
  buttons->addSpacing(8);
  buttons->addWidget(cancel_);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->addWidget(header);
  layout->addWidget(rule);
  layout->addLayout(body, 1);
  layout->addWidget(rule2);
  auto *buttonBox = new QWidget(this);
  buttons->setContentsMargins(8, 0, 8, 0);
  buttonBox->setLayout(buttons);
  layout->addWidget(buttonBox);
  connect(next_, &QPushButton::clicked, this, [this] { step(true); });
  new ReturnPressesDefault(this, next_);
  connect(back_, &QPushButton::clicked, this, [this] { step(false); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  window_ = registerWindow(this, [this](WindowMessage &m) {
    intptr_t result = 0;
    WindowProc(m, result);
    return result;
  });
}

WizardSheet::~WizardSheet() {
  if (running_ != nullptr) *running_ = false;
  if (loop_ != nullptr) loop_->exit();
  unregisterWindow(window_);
}

void WizardSheet::AddPage(WizardPage *page) {
  page->sheet_ = this;
  pages_.push_back(page);
  stack_->addWidget(page);
}

WizardPage *WizardSheet::Page(int index) const {
  return index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

void WizardSheet::SetActivePage(int index) {
  WizardPage *page = Page(index);
  if (page == nullptr) return;
  if (WizardPage *old = Page(active_)) old->OnKillActive();
  active_ = index;
  header_->setVisible(!page->Exterior());
  headerRule_->setVisible(!page->Exterior());
  watermark_->setVisible(page->Exterior());
  title_->setText(QString::fromStdString(page->HeaderTitle()));
  subtitle_->setText(QString::fromStdString(page->HeaderSubtitle()));
  page->OnSetActive();
  stack_->setCurrentWidget(page);
  keepFocusOffCancel();
}

bool WizardSheet::focusIntoPage() {
  WizardPage *page = Page(active_);
  if (page == nullptr || !page->isVisible()) return false;
  for (QWidget *w = page->nextInFocusChain(); w != nullptr && w != page; w = w->nextInFocusChain()) {
    if (!page->isAncestorOf(w) || !w->isVisible() || !w->isEnabled() || w->focusProxy() != nullptr) continue;
    if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) continue;
    w->setFocus(Qt::TabFocusReason);
    return true;
  }
  return false;
}

void WizardSheet::keepFocusOffCancel() {
  // A shown page takes the keys as a property sheet's page does: the focus
  // goes to its first control unless it is there already or on Next. Left
  // on Cancel or Back (where Qt puts it when the focused Next is disabled
  // for a moment), Return would cancel or go back instead of Next/Finish.
  if (!isVisible()) return;
  QWidget *focus = QApplication::focusWidget();
  WizardPage *page = Page(active_);
  if (focus != nullptr && focus != back_ && focus != cancel_ && (focus == next_ || (page != nullptr && page->isAncestorOf(focus))))
    return;
  if (focus != nullptr && focus->window() != this) return;
  if (!focusIntoPage() && next_->isEnabled()) next_->setFocus(Qt::TabFocusReason);
}

void WizardSheet::SetTitle(const std::string &title) { setWindowTitle(QString::fromStdString(title)); }

void WizardSheet::SetNextText(const std::string &text) {
  next_->setText(QString::fromStdString(text.empty() ? std::string(kNextText) : text));
}

std::string WizardSheet::NextText() const { return next_->text().toStdString(); }

int WizardSheet::exec() {
  if (running_ != nullptr) return QDialog::Rejected;  // already running
  // A program on its way out starts no new loop.
  if (Leaving()) return QDialog::Rejected;
  ModalLoopScope scope(this);
  // A dialog that runs QDialog::exec ends when hidden; this loop ends only
  // when done() clears the flag, so a page may hide the sheet to let the
  // user pick on a workspace and show it again.
  bool running = true;
  running_ = &running;
  QPointer<WizardSheet> self(this);
  setAttribute(Qt::WA_ShowModal, true);
  show();
  QEventLoop loop;
  loop_ = &loop;
  while (running) loop.exec(QEventLoop::DialogExec);
  if (self == nullptr) return QDialog::Rejected;
  running_ = nullptr;
  loop_ = nullptr;
  return result();
}

void WizardSheet::done(int result) {
  if (WizardPage *page = Page(active_); page != nullptr && isVisible()) page->OnKillActive();
  QDialog::done(result);
  if (running_ != nullptr) *running_ = false;
  if (loop_ != nullptr) loop_->exit();
}

bool WizardSheet::WindowProc(WindowMessage &message, intptr_t &) {
  if (message.number() == MsgWizardEnableNext) {
    if (message.wParam() != static_cast<uintptr_t>(active_ + 1)) return true;
    const bool focused = next_->hasFocus();
    next_->setEnabled(message.lParam() != 0);
    // Qt hands the focus of a disabled Next to Cancel: it goes into the page.
    if (focused && !next_->isEnabled()) keepFocusOffCancel();
    return true;
  }
  if (message.number() == MsgWizardEnableBack) {
    if (message.wParam() == static_cast<uintptr_t>(active_)) back_->setEnabled(message.lParam() != 0);
    return true;
  }
  return false;
}

void WizardSheet::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (active_ < 0 && PageCount() > 0) SetActivePage(0);
}

void WizardSheet::step(bool forward) {
  WizardPage *page = Page(active_);
  if (page == nullptr) return;
  const int delta = forward ? page->OnWizardNext() : page->OnWizardBack();
  // The page may have ended the sheet while it handled the button.
  if (!isVisible() || delta == 0) return;
  const int target = active_ + delta;
  if (target >= PageCount()) accept();
  else if (target >= 0) SetActivePage(target);
}

}  // namespace platform::ui
