#include "console/tools/tool_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "console/grids/grid_messages.h"
#include "console/tools/host_cache.h"
#include "console/tools/icmp/icmp_engine.h"
#include "console/tools/tool_logic.h"
#include "console/tools/tool_messages.h"
#include "console/widgets/host_combo.h"
#include "console/widgets/own_boxes.h"
#include "platform/ui_text_room.h"

namespace tools {

namespace ui = platform::ui;

namespace {

std::vector<CToolWindow *> &live() {
  static std::vector<CToolWindow *> windows;
  return windows;
}

// The nearest registered window above `w` (the console view).
ui::WindowHandle ownerOf(const QWidget *w) {
  for (const QWidget *p = w->parentWidget(); p != nullptr; p = p->parentWidget())
    if (const ui::WindowHandle h = ui::handleOf(p); h != ui::kNoWindow) return h;
  return ui::kNoWindow;
}

}  // namespace

void SetFieldNumber(QLineEdit *edit, int32_t value) { ui::SetFieldText(edit, QString::number(value)); }
int32_t FieldNumberOf(const QLineEdit *edit) { return FieldNumber(edit->text().toStdString()); }

CToolWindow::CToolWindow(QWidget *parent, const char *caption, int32_t printKind)
    : QDialog(parent, Qt::Window), printKind_(printKind) {
  setWindowTitle(caption);
  setSizeGripEnabled(true);
  setModal(false);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 4, 2, 2);
  layout->setSpacing(4);
  bar_ = new QHBoxLayout;
  bar_->addStretch(1);
  layout->addLayout(bar_);
  // The advanced options, each a label and its field, side by side and in
  // further rows where the window's width does not hold them all.
  advancedBox_ = new QWidget(this);
  advancedLayout_ = new ui::RowsLayout(advancedBox_);
  advancedLayout_->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(advancedBox_);
  advancedBox_->hide();
  icmpError_ = new QLabel(this);
  icmpError_->setObjectName("icmpError");
  icmpError_->setWordWrap(true);
  icmpError_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  icmpError_->setStyleSheet("color: #c00000;");
  layout->addWidget(icmpError_);
  icmpError_->hide();
  advancedButton_ = new QPushButton("Show Adv", this);
  advancedButton_->setObjectName("advanced");
  advancedButton_->setAutoDefault(false);  // Return in a field presses no button
  connect(advancedButton_, &QPushButton::clicked, this, [this] { ToggleAdvanced(); });
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) -> intptr_t {
    if (m.number() == msg::WmCommand && m.wParam() == static_cast<uintptr_t>(msg::kStartButton)) {
      OnStart();
      return 0;
    }
    if (m.number() == console::gridmsg::MsgGridPrintPreview) {
      const ui::WindowHandle view = ownerOf(this);
      if (ui::IsWindow(view)) ui::PostMsg(view, msg::MsgPrintPreview, window_, printKind_);
      return 0;
    }
    return OnMessage(m);
  });
  closeTimer_ = new QTimer(this);
  connect(closeTimer_, &QTimer::timeout, this, [this] { closeTick(); });
  live().push_back(this);
}

CToolWindow::~CToolWindow() {
  std::erase(live(), this);
  ui::unregisterWindow(window_);
}

std::vector<CToolWindow *> CToolWindow::LiveWindows() { return live(); }

void CToolWindow::DestroyToolWindows() {
  for (CToolWindow *w : live()) {
    w->StopAll();
    w->deleteLater();
  }
  const std::vector<CToolWindow *> windows = live();
  for (CToolWindow *w : windows) delete w;
}

QLineEdit *CToolWindow::addAdvancedText(const char *label, const char *objectName) {
  auto *edit = new QLineEdit(advancedBox_);
  edit->setObjectName(objectName);
  edit->setFixedWidth(50);
  addAdvancedWidget(label, edit);
  return edit;
}

QLineEdit *CToolWindow::addAdvanced(const char *label, const char *objectName, int32_t minimum, int32_t maximum) {
  QLineEdit *edit = addAdvancedText(label, objectName);
  numberFields_.push_back({label, edit, new console::NumberField(edit, minimum, maximum)});
  return edit;
}

std::string CToolWindow::emptyFieldRefusal() const {
  for (const NumberFieldOf &f : numberFields_)
    if (f.Edit->isEnabled() && f.Edit->text().trimmed().isEmpty()) return std::string(f.Label) + ": " + f.Check->Refusal();
  return "";
}

bool CToolWindow::holdsNumber(const QLineEdit *edit) const {
  for (const NumberFieldOf &f : numberFields_)
    if (f.Edit == edit) return f.Check->Refusal().empty();
  return false;
}

void CToolWindow::addAdvancedWidget(const char *label, QWidget *widget) {
  auto *option = new QWidget(advancedBox_);
  auto *pair = new QHBoxLayout(option);
  pair->setContentsMargins(0, 0, 0, 0);
  pair->addWidget(new QLabel(label, option));
  widget->setParent(option);
  pair->addWidget(widget);
  advancedLayout_->addWidget(option);
}

QComboBox *CToolWindow::addHostCombo(QComboBox::InsertPolicy policy) {
  bar_->addWidget(new QLabel("Host", this));
  // Never completed inline: the host is what the operator typed or picked.
  auto *host = new console::CHostCombo(this);
  host->setObjectName("host");
  host->setMinimumWidth(180);
  host->setInsertPolicy(policy);
  bar_->addWidget(host);
  return host;
}

void CToolWindow::addStartButton(const char *text) {
  auto *start = new QPushButton(text, this);
  start->setObjectName("start");
  start->setAutoDefault(false);
  connect(start, &QPushButton::clicked, this, [this] { OnStart(); });
  bar_->addWidget(start);
}

CToolWindow::RouteFields CToolWindow::addRouteFields(int32_t ttlMaximum) {
  RouteFields f;
  f.Ttl = addAdvanced("TTL", "ttl", 1, ttlMaximum);
  f.TimeOut = addAdvanced("Timeout", "timeout", 0, 3600);
  f.Attempts = addAdvanced("Attempts", "attempts", 1, 63);
  f.Delay = addAdvanced("Delay", "delay", 0, 3600);
  return f;
}

void CToolWindow::showRouteDefaults(const RouteFields &fields, const config::RouteDefaults &d) {
  SetFieldNumber(fields.Ttl, d.TTL);
  SetFieldNumber(fields.TimeOut, d.TimeOut);
  SetFieldNumber(fields.Attempts, d.Attempts);
  SetFieldNumber(fields.Delay, d.Delay);
}

config::RouteDefaults CToolWindow::routeValues(const RouteFields &fields) {
  config::RouteDefaults d;
  d.TTL = FieldNumberOf(fields.Ttl);
  d.TimeOut = FieldNumberOf(fields.TimeOut);
  d.Attempts = FieldNumberOf(fields.Attempts);
  d.Delay = FieldNumberOf(fields.Delay);
  return d;
}

config::RouteDefaults CToolWindow::routeValuesToKeep(const RouteFields &fields, const config::RouteDefaults &kept) const {
  config::RouteDefaults d = kept;
  const auto take = [this](const QLineEdit *edit, int32_t &value) {
    if (holdsNumber(edit)) value = FieldNumberOf(edit);
  };
  take(fields.Ttl, d.TTL);
  take(fields.TimeOut, d.TimeOut);
  take(fields.Attempts, d.Attempts);
  take(fields.Delay, d.Delay);
  return d;
}

void CToolWindow::rememberHost(QComboBox *hosts, const std::string &host) {
  AddHostCacheEntry(host, "");
  if (hosts->findText(QString::fromStdString(host), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
    hosts->addItem(QString::fromStdString(host));
}

void CToolWindow::closeTick() {
  StopAll();
  finishClosing();
}

void CToolWindow::setGrid(CToolGrid *grid) {
  grid_ = grid;
  grid_->setObjectName("grid");
  grid_->setMinimumHeight(120);
  bar_->addStretch(1);
  static_cast<QVBoxLayout *>(layout())->addWidget(grid_, 1);
}

void CToolWindow::ToggleAdvanced() {
  advanced_ = !advanced_;
  advancedButton_->setText(advanced_ ? "Hide Adv" : "Show Adv");
  advancedBox_->setVisible(advanced_);
  update();
}

void CToolWindow::refuse(const std::string &text) {
  QMessageBox box(QMessageBox::Critical, "Error", QString::fromStdString(text), QMessageBox::Ok, this);
  box.setObjectName("refusal");
  box.exec();
}

bool CToolWindow::icmpUnavailable() {
  if (icmp::IcmpLoaded()) return false;
  if (icmpError_->isHidden()) {
    icmpError_->setText(QString::fromStdString(icmp::IcmpUnavailableText()));
    icmpError_->show();
  }
  return true;
}

void CToolWindow::beginClosing() {
  saveDefaults();
  closing_ = true;
  threads_->Closing = true;
  hide();
  closeTick();
  if (!closing_) return;  // already gone
  closeTimer_->start(100);
}

bool CToolWindow::finishClosing() {
  // Not while a box of the window runs its loop: the next tick tries again.
  if (threads_->Total() != 0 || console::OwnBoxOpen(this)) return false;
  closeTimer_->stop();
  deleteLater();
  return true;
}

void CToolWindow::closeEvent(QCloseEvent *e) {
  e->ignore();
  if (!closing_) beginClosing();
}

void CToolWindow::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;  // Enter does nothing
  QDialog::keyPressEvent(e);
}

void CToolWindow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QColor face = palette().color(QPalette::Window).darker(100 + 16 * 100 / 255);
  const int band = grid_ != nullptr ? grid_->geometry().top() : height();
  QLinearGradient gradient(0, 0, 0, band);
  gradient.setColorAt(0, Qt::white);
  gradient.setColorAt(1, face);
  painter.fillRect(QRect(0, 0, width(), band), gradient);
  painter.fillRect(QRect(0, band, width(), height() - band), face);
}

}  // namespace tools
