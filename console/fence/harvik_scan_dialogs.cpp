#include "console/fence/harvik_scan_dialogs.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "console/fence/fence_model.h"
#include "platform/ui_message_box.h"

namespace fence {

ScanOptions &ControllerScanOptions() {
  static ScanOptions options;
  return options;
}

// --- networks -------------------------------------------------------------------------

WizHarvikNetworks::WizHarvikNetworks(QWidget *owner, std::vector<ScanNetwork> &networks)
    : QDialog(owner), networks_(networks), rows_(networks) {
  setObjectName("366");
  setWindowTitle("Networks with Vorn Systems");
  list_ = new QTreeWidget(this);
  list_->setObjectName("1002");
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setHeaderLabels({"Network", "Netmask"});
  list_->header()->setDefaultAlignment(Qt::AlignCenter);
  list_->setColumnWidth(0, 105);
  list_->setColumnWidth(1, 105);
  auto *group = new QGroupBox("Add Network", this);
  network_ = new QLineEdit(group);
  network_->setObjectName("1151");
  network_->setInputMask("000.000.000.000;_");
  netmask_ = new QLineEdit(group);
  netmask_->setObjectName("1150");
  netmask_->setInputMask("000.000.000.000;_");
  add_ = new QPushButton("Add", group);
  add_->setObjectName("3");
  auto *fields = new QHBoxLayout(group);
  fields->addWidget(network_);
  fields->addWidget(netmask_);
  fields->addWidget(add_);
  delete_ = new QPushButton("Delete", this);
  delete_->setObjectName("4");
  auto *ok = new QPushButton("OK", this);
  ok->setObjectName("1");
  auto *cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("2");
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(delete_);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(group);
  layout->addLayout(buttons);
  for (const ScanNetwork &n : rows_)
    list_->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(n.Network), QString::fromStdString(n.Netmask)}));
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < list_->topLevelItemCount(); ++i) list_->topLevelItem(i)->setTextAlignment(c, Qt::AlignCenter);
  connect(add_, &QPushButton::clicked, this, [this] { addNetwork(); });
  connect(delete_, &QPushButton::clicked, this, [this] { deleteNetworks(); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void WizHarvikNetworks::showTip(QWidget *at, const std::string &text) {
  tip_ = text;
  QToolTip::showText(at->mapToGlobal(QPoint(at->width() / 2, at->height())), QString::fromStdString(text), at,
                     QRect(), 2000);
}

// An IP field's text without the mask's blanks: "10.0.0.0", or "" when
// nothing was typed.
static std::string fieldText(const QLineEdit *field) {
  std::string text;
  for (const QChar c : field->text())
    if (c != QChar(' ') && c != QChar('_')) text += c.toLatin1();
  return text == "..." ? std::string() : text;
}

void WizHarvikNetworks::addNetwork() {
  const std::string network = fieldText(network_), netmask = fieldText(netmask_);
  const std::string problem = CheckNetworkEntry(network, netmask);
  if (!problem.empty()) {
    showTip(network_, problem);
    return;
  }
  const std::string warning = LargeNetworkWarning(netmask);
  if (!warning.empty() && platform::ui::MessageBox(this, warning, "Warning",
                                                   platform::ui::MB_OKCANCEL | platform::ui::MB_ICONEXCLAMATION) !=
                              platform::ui::IDOK)
    return;
  networks_.push_back({network, netmask});
  rows_.push_back({network, netmask});
  auto *item = new QTreeWidgetItem({QString::fromStdString(network), QString::fromStdString(netmask)});
  item->setTextAlignment(0, Qt::AlignCenter);
  item->setTextAlignment(1, Qt::AlignCenter);
  list_->addTopLevelItem(item);
  network_->clear();
  netmask_->clear();
  tip_.clear();
}

void WizHarvikNetworks::deleteNetworks() {
  if (list_->selectedItems().isEmpty()) {
    showTip(list_, "<center><b>Select An Item</b></center><br>Select the Network you want to delete.");
    return;
  }
  for (int i = list_->topLevelItemCount() - 1; i >= 0; --i) {
    if (!list_->topLevelItem(i)->isSelected()) continue;
    delete list_->takeTopLevelItem(i);
    rows_.erase(rows_.begin() + i);
  }
}

void WizHarvikNetworks::accept() {
  networks_ = rows_;
  QDialog::accept();
}

// --- scan --------------------------------------------------------------------------------

WizHarvikScan::WizHarvikScan(QWidget *owner, std::string community, std::vector<ScanNetwork> networks)
    : QDialog(owner), community_(std::move(community)), networks_(std::move(networks)) {
  setObjectName("365");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
  progress_ = new QProgressBar(this);
  progress_->setObjectName("1152");
  progress_->setRange(0, 100);
  progress_->setValue(0);
  status_ = new QLabel("Scanning Networks for Tolmar Vorn systems", this);
  status_->setObjectName("1153");
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("2");
  cancel_->setAutoDefault(false);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  layout->addWidget(progress_);
  layout->addWidget(cancel_, 0, Qt::AlignHCenter);
  timer_ = new QTimer(this);
  timer_->setInterval(50);
  connect(timer_, &QTimer::timeout, this, [this] { poll(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  resize(360, 120);
}

WizHarvikScan::~WizHarvikScan() {
  state_.CancelRequested = 1;
  // wait-ok: the console's window and tool threads, never an aquirer's
  if (worker_.joinable()) worker_.join();
}

void WizHarvikScan::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (started_) return;
  started_ = true;
  worker_ = std::thread([this] {
    RunControllerScan(community_, networks_, ControllerScanOptions(), state_, [this] { waiting_ = true; });
    ended_ = true;
  });
  timer_->start();
}

void WizHarvikScan::poll() {
  if (closed_) return;
  if (!cancelled_) {
    progress_->setValue(state_.Progress.load());
    if (waiting_ && progress_->isVisible()) {
      progress_->hide();
      status_->setText("Waiting for Responses....");
    }
  }
  if (!ended_) return;
  timer_->stop();
  closed_ = true;
  // wait-ok: the console's window and tool threads, never an aquirer's
  if (worker_.joinable()) worker_.join();
  // What was found stays in the table, also after a cancel.
  for (const auto &[address, description] : state_.Found()) AddFenceController(FenceControllers(), address, description);
  if (cancelled_)
    QDialog::reject();
  else
    done(0);
}

void WizHarvikScan::reject() {
  if (!started_ || closed_) {
    QDialog::reject();
    return;
  }
  if (cancelled_) return;
  cancelled_ = true;
  progress_->hide();
  cancel_->hide();
  status_->setText("Canceling...");
  state_.CancelRequested = 1;
  poll();
}

void WizHarvikScan::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(event);
}

}  // namespace fence
