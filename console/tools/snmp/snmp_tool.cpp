#include "console/tools/snmp/snmp_tool.h"

#include <filesystem>

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "console/grids/grid_messages.h"
#include "console/tools/host_cache.h"
#include "console/config/config_keys.h"
#include "console/config/store_values.h"
#include "console/widgets/host_combo.h"
#include "console/widgets/own_boxes.h"
#include "core/targets.h"
#include "platform/paths.h"
#include "platform/ui_message_box.h"
#include "platform/ui_text_room.h"

namespace tools {

namespace ui = platform::ui;

namespace {

constexpr uint32_t kMsgPrintPreview = 7171;  // to the console view
constexpr int32_t kPrintKind = 10;

// The nearest registered window above `w` (the console view).
ui::WindowHandle ownerOf(const QWidget *w) {
  for (const QWidget *p = w->parentWidget(); p != nullptr; p = p->parentWidget())
    if (const ui::WindowHandle h = ui::handleOf(p); h != ui::kNoWindow) return h;
  return ui::kNoWindow;
}

// The home folder's "mibs": the stored HomePath under App, else the
// programs' folder.
std::string mibFolder() {
  std::string home;
  config::KeyScope scope(nullptr, config::ConfigKeyPaths::App, false);
  if (!scope.valid() || !config::ReadTextValue(scope.key(), "HomePath", home, 260) || home.empty())
    home = platform::paths::programFolder();
  return platform::paths::join(platform::paths::fromStored(home), "mibs");
}

}  // namespace

CToolSNMP::CToolSNMP(QWidget *parent) : QDialog(parent, Qt::Window) {
  setWindowTitle("SNMP Browser");
  setObjectName("snmpBrowser");
  setSizeGripEnabled(true);
  setModal(false);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 4, 2, 2);
  auto *bar = new QHBoxLayout;
  bar->addStretch(1);
  bar->addWidget(new QLabel("Host", this));
  // Never completed inline: the walk goes to the host typed or picked.
  host_ = new console::CHostCombo(this);
  host_->setObjectName("host");
  host_->setInsertPolicy(QComboBox::NoInsert);
  host_->setMinimumWidth(220);
  bar->addWidget(host_);
  bar->addSpacing(12);
  bar->addWidget(new QLabel("Community", this));
  community_ = new QLineEdit(this);
  community_->setObjectName("community");
  community_->setFixedWidth(110);
  bar->addWidget(community_);
  bar->addSpacing(12);
  start_ = new QPushButton("Go", this);
  start_->setObjectName("start");
  start_->setAutoDefault(false);
  start_->setDefault(false);
  bar->addWidget(start_);
  bar->addStretch(1);
  layout->addLayout(bar);
  grid_ = new CToolSNMPGrid(this);
  grid_->InitColumns();
  grid_->MibFolder = mibFolder();
  // The MIB files are optional (the built-in names cover the common MIBs):
  // a missing folder is told once a run.
  static bool told = false;
  std::error_code ec;
  if (!told && !std::filesystem::is_directory(grid_->MibFolder, ec)) {
    CTargets::ClientLog(LogInfo, "SNMP Browser: No MIB folder %s: walks name objects by the built-in names only.",
                        grid_->MibFolder.c_str());
    told = true;
  }
  grid_->UseGridHeader();
  layout->addWidget(grid_, 1);
  resize(640, 380);
  setMinimumSize(400, 200);

  // The recent hosts, sorted.
  for (const std::string &name : HostCacheNames()) host_->addItem(QString::fromStdString(name));
  host_->model()->sort(0);
  host_->setCurrentIndex(-1);
  // A remembered host's community comes with it when it is picked in the
  // list, and only then: a typed host keeps the community typed for it.
  host_->Picked = [this](int index) {
    std::string community;
    GetHostCacheCommunity(host_->itemText(index).toStdString(), community);
    ui::SetFieldText(community_, QString::fromStdString(community));
  };
  // A SET goes to the walked host with the community the field shows, typed
  // or picked since the walk: the operator types the write community to
  // change a value without walking again.
  connect(community_, &QLineEdit::textChanged, this,
          [this](const QString &text) { grid_->Community = text.toStdString(); });
  connect(start_, &QPushButton::clicked, this, [this] { OnStart(); });
  // Return in the Host or Community field walks (never stops a walk).
  auto walkOnReturn = [this] {
    if (start_->isEnabled() && start_->text() == "Go") OnStart();
  };
  connect(host_->lineEdit(), &QLineEdit::returnPressed, this, walkOnReturn);
  connect(community_, &QLineEdit::returnPressed, this, walkOnReturn);
  host_->setFocus();
  stopTimer_ = new QTimer(this);
  stopTimer_->setInterval(250);
  connect(stopTimer_, &QTimer::timeout, this, [this] {
    if (grid_->WalkRunning() || grid_->CleanersRunning() != 0) return;
    stopTimer_->stop();
    start_->setEnabled(true);
  });
  startTimer_ = new QTimer(this);
  startTimer_->setInterval(100);
  connect(startTimer_, &QTimer::timeout, this, [this] { startWhenIdle(); });

  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) { return onMessage(m); });
}

CToolSNMP::~CToolSNMP() {
  grid_->StopWalk();
  ui::unregisterWindow(window_);
}

void CToolSNMP::SetHostText(const std::string &host) { ui::SetComboEditText(host_, QString::fromStdString(host)); }
void CToolSNMP::SetCommunityText(const std::string &community) {
  ui::SetFieldText(community_, QString::fromStdString(community));
}

intptr_t CToolSNMP::onMessage(ui::WindowMessage &m) {
  switch (m.number()) {
    case snmpmsg::WmCommand:
      if (m.wParam() == static_cast<uintptr_t>(snmpmsg::kStartButton)) OnStart();
      if (m.wParam() == snmpmsg::WmCancel) closeStep();
      return 0;
    case console::gridmsg::MsgGridPrintPreview: {
      const ui::WindowHandle view = ownerOf(this);
      if (ui::IsWindow(view)) ui::PostMsg(view, kMsgPrintPreview, window_, kPrintKind);
      return 0;
    }
    case snmpmsg::MsgSnmpWalkFinished:
      start_->setText("Go");
      return 0;
    case snmpmsg::MsgSnmpToolClose:
      // Never from inside a box of this window or its grid: the box's
      // nested loop would return into a deleted window. The close comes
      // again once the box is answered.
      if (console::OwnBoxOpen(this)) {
        QTimer::singleShot(100, this, [this] { ui::PostMsg(window_, snmpmsg::MsgSnmpToolClose, 0, 0); });
        return 0;
      }
      QDialog::reject();
      deleteLater();
      return 0;
    default:
      return 0;
  }
}

void CToolSNMP::OnStart() {
  if (closingStarted_) return;
  if (start_->text() == "Go") {
    const std::string host = host_->currentText().trimmed().toStdString();
    const std::string community = community_->text().toStdString();
    if (host.empty() || community.empty()) {
      ui::MessageBox(this, "Host and Community are required.", "SNMP Browser", ui::MB_OK | ui::MB_ICONERROR);
      return;
    }
    start_->setText("Stop");
    AddHostCacheEntry(host, community);
    grid_->Host = host;
    grid_->Community = community;
    closing_ = false;
    startWhenIdle();
  } else {
    grid_->StopWalk();
    startTimer_->stop();
    start_->setText("Go");
    start_->setEnabled(false);
    stopTimer_->start();
  }
}

void CToolSNMP::startWhenIdle() {
  if (grid_->StartWalkThread()) {
    startTimer_->stop();
    start_->setEnabled(true);
    return;
  }
  // The previous walk or its tidying still ends: ask it to stop and try
  // again shortly.
  grid_->StopWalk();
  start_->setEnabled(false);
  if (!startTimer_->isActive()) startTimer_->start();
}

void CToolSNMP::SaveSettings() { SaveHostCache(); }

void CToolSNMP::closeStep() {
  closingStarted_ = true;
  startTimer_->stop();
  auto again = [this] { ui::PostMsg(window_, snmpmsg::WmCommand, snmpmsg::WmCancel, 0); };
  if (grid_->WalkRunning() || grid_->CleanersRunning() != 0) {
    grid_->StopWalk();
    QTimer::singleShot(50, this, again);
    return;
  }
  SaveHostCache();
  if (grid_->GetRootItemCount() > 0 && !closing_) {
    closing_ = true;
    grid_->DeleteAllTreeItems();
    again();
    return;
  }
  ui::PostMsg(window_, snmpmsg::MsgSnmpToolClose, 0, 0);
}

void CToolSNMP::reject() { closeStep(); }

void CToolSNMP::closeEvent(QCloseEvent *e) {
  e->ignore();
  reject();
}

void CToolSNMP::keyPressEvent(QKeyEvent *e) {
  // Enter neither closes the window nor presses a button (the fields start
  // the walk themselves).
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(e);
}

void CToolSNMP::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QColor bar = palette().color(QPalette::Button);
  const int top = grid_->geometry().top();
  QLinearGradient gradient(0, 0, 0, top);
  gradient.setColorAt(0, Qt::white);
  gradient.setColorAt(1, bar.darker(107));
  painter.fillRect(QRect(0, 0, width(), top), gradient);
  painter.fillRect(QRect(0, top, width(), height() - top), bar);
}

}  // namespace tools
