#include "console/wizards/newworkspace/ws_wizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/config_keys.h"
#include "platform/registry_edits.h"
#include "console/config/host_helpers.h"
#include "console/grids/actions/avail_checks_grid.h"
#include "console/grids/grid_messages.h"
#include "console/messages/print_messages.h"
#include "console/widgets/cut_text_tips.h"
#include "console/tools/icmp/icmp_engine.h"
#include "console/tools/icmp/trace_route.h"
#include "console/tools/snmp/snmp_manager.h"
#include "console/wizards/newworkspace/inputs_file.h"
#include "console/wizards/newworkspace/ws_monitors.h"
#include "core/app_state.h"
#include "core/targets.h"
#include "platform/held_folder.h"
#include "platform/net.h"
#include "platform/paths.h"
#include "platform/ui_message_box.h"
#include "platform/ui_text_room.h"

namespace console {

namespace {

namespace ui = platform::ui;

// Runs `work` on the GUI thread of `receiver` unless it is gone by then.
template <typename F>
void onGui(QObject *receiver, F work) {
  QMetaObject::invokeMethod(receiver, std::move(work), Qt::QueuedConnection);
}

void showBox(QWidget *parent, const std::string &text, char icon) {
  const QMessageBox::Icon i = icon == 'i' ? QMessageBox::Information : icon == 'w' ? QMessageBox::Warning : QMessageBox::Critical;
  QMessageBox box(i, kWorkspaceWizardTitle, QString::fromStdString(text), QMessageBox::Ok, parent);
  box.exec();
}

// The wizard's tracer: echoes with a rising TTL, 30 hops, 5000 ms a probe,
// 3 probes a hop, each hop handed on as it comes.
class EchoRouteTracer : public newws::RouteTracer {
 public:
  void Trace(const std::string &target,
             const std::function<bool(bool answered, const std::string &address)> &hop) override {
    struct Hooked : tools::icmp::CTraceRoute {
      const std::function<bool(bool, const std::string &)> *hop;
      bool OnHopResult(uint8_t, const tools::icmp::CHostTraceMultiReply &h) override {
        return (*hop)(h.Error == 0 && h.Address != 0, platform::net::dottedQuad(h.Address));
      }
    } trace;
    trace.hop = &hop;
    std::vector<tools::icmp::CHostTraceMultiReply> hops;
    uint8_t limit = 30;
    trace.Trace(target, hops, limit, 5000, 3);
  }
};

std::string readSettingText(const char *name, const std::string &fallback) {
  std::string text;
  config::ReadSettingString(name, text);
  return text.empty() ? fallback : text;
}

}  // namespace

// --- sheet -----------------------------------------------------------------------

// The name a person knows the wizard's remembered inputs by (the address
// blocks, the probe community, the script test), kept as settings.
constexpr const char *kRememberedValues = "The New Workspace wizard's remembered inputs";

CWizStart::CWizStart(CWorkspace &canvas, TargetOpsHooks &hooks, QWidget *parent)
    : WizardSheet(parent), canvas_(&canvas), hooks_(hooks), home_(ktcore::state().homePath) {
  setObjectName("CWizStart");
  // The sheet has no caption of its own: it shows its pages' title.
  SetTitle(kWorkspaceWizardTitle);
  if (!home_.empty() && home_.back() != '/') home_ += '/';
  data_.TestPerfMon = 0;
  start_ = new CWizStartStart(*this);
  blocks_ = new CWizStartBlocks(*this);
  hosts_ = new CWizStartHosts(*this);
  routes_ = new CWizStartRoutes(*this);
  finish_ = new CWizStartFinnish(*this);
  AddPage(start_);
  AddPage(blocks_);
  AddPage(hosts_);
  AddPage(routes_);
  AddPage(finish_);
  resize(760, 520);
}

CWizStart::~CWizStart() { FreeScanData(); }

std::string CWizStart::ProbeCommunity() const {
  const std::string typed = blocks_->CommunityEdit()->text().toStdString();
  return typed.empty() ? "public" : newws::Cut(typed, newws::kCommunityWidth);
}

void CWizStart::SetProbeCommunity(const std::string &community) {
  ui::SetFieldText(blocks_->CommunityEdit(), QString::fromStdString(community));
}

std::string CWizStart::InternetHost() const { return readSettingText("WizInternetHost", kDefaultInternetHost); }

std::string CWizStart::RememberedFolder() {
  std::string folder = platform::paths::dataFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

void CWizStart::SaveInputs(int phases) {
  newws::WriteInputsFile(data_, phases, home_, RememberedFolder() + "WorkspaceWizard.kti");
}

void CWizStart::FreeScanData() {
  hosts_->Cancel();
  routes_->Cancel();
  finish_->Cancel();
  data_.Clear();
}

void CWizStart::done(int result) {
  if (result != QDialog::Accepted) FreeScanData();
  WizardSheet::done(result);
}

// --- start page ------------------------------------------------------------------

CWizStartStart::CWizStartStart(CWizStart &sheet) : WizardPage(kWorkspaceWizardTitle, ""), sheet_(sheet) {
  setObjectName("CWizStartStart");
  SetExterior(true);
  auto *layout = new QVBoxLayout(this);
  auto *title = new QLabel("Welcome to the Workspace Wizard");
  QFont f = title->font();
  f.setPointSize(f.pointSize() + 4);
  f.setBold(true);
  title->setFont(f);
  layout->addWidget(title);
  auto *text = new QLabel(
      "This wizard scans the networks you enter, finds their hosts and the routers between them, and draws "
      "them on the workspace with interface graphs, interface state alarms and host tests.\n\n"
      "The scan sends echo requests, an SNMP request and trace probes to every address of the networks.");
  text->setWordWrap(true);
  layout->addWidget(text);
  layout->addStretch();
  scriptTest_ = new QCheckBox("Perform a basic test on the scripts");
  scriptTest_->setObjectName("1083");
  layout->addWidget(scriptTest_);

  newws::WizardScanData &d = sheet_.Data();
  for (newws::WizardBlockRecord &b : d.Blocks) b.Stage = 0;
  d.Blocks.clear();
  uint8_t work = 0, target = 0;
  config::ReadScriptTestDefaults(work, target);
  d.ScriptTest = work;
  d.RoutesDone = 0;
  scriptTest_->setChecked(d.ScriptTest != 0);
  connect(scriptTest_, &QCheckBox::clicked, this, [this](bool on) {
    sheet_.Data().ScriptTest = on ? 1 : 0;
    uint8_t w = 0, t = 0;
    config::ReadScriptTestDefaults(w, t);
    platform::registry::KeepSetting(kRememberedValues, [&] { config::WriteScriptTestDefaults(on ? 1 : 0, t); });
  });
}

void CWizStartStart::OnSetActive() {
  ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableBack, Index(), 0);
  ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableNext, Index() + 1, 1);
}

// --- pages that print their grid ---------------------------------------------------

CWizStartGridPage::CWizStartGridPage(CWizStart &sheet, int32_t printKind, std::string title, std::string subtitle)
    : WizardPage(std::move(title), std::move(subtitle)), owner_(sheet), printKind_(printKind) {
  // The grid's print preview reaches the nearest window above it: this page.
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &message) -> intptr_t {
    if (message.number() == gridmsg::MsgGridPrintPreview && ui::IsWindow(owner_.View()))
      ui::PostMsg(owner_.View(), msg::MsgPrintPreview, window_, printKind_);
    return 0;
  });
}

CWizStartGridPage::~CWizStartGridPage() { ui::unregisterWindow(window_); }

QFont CWizStartGridPage::PrintFont() const { return printed_ != nullptr ? printed_->PrintFont() : font(); }

int32_t CWizStartGridPage::CountPrintLines(const QRect &rect) {
  return printed_ != nullptr ? printed_->CountPrintLines(rect) : 0;
}

void CWizStartGridPage::PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) {
  if (printed_ != nullptr) printed_->PrintPage(painter, page, info);
}

void CWizStartGridPage::EndPrinting() {
  if (!owner_.isVisible()) return;
  owner_.activateWindow();
  setFocus();
}

// --- blocks page -----------------------------------------------------------------

CWizStartBlocks::CWizStartBlocks(CWizStart &sheet)
    : CWizStartGridPage(sheet, kWizStartBlocksPrintKind, "Blocks And Alarms",
                        "Block ranges to scan and Alarm Scripts to try"),
      sheet_(sheet) {
  setObjectName("CWizStartBlocks");
  Box = [this](const std::string &text, char icon) { showBox(this, text, icon); };
  auto *layout = new QHBoxLayout(this);
  auto *left = new QVBoxLayout;
  auto *fields = new QGridLayout;
  address_ = new QLineEdit;
  address_->setObjectName("1015");
  netmask_ = new QLineEdit;
  netmask_->setObjectName("1014");
  community_ = new QLineEdit;
  ui::SetFieldText(community_, QString::fromStdString(readSettingText("WizProbeCommunity", "public")));
  community_->setObjectName("WizProbeCommunity");
  fields->addWidget(new QLabel("Blocks"), 0, 0);
  fields->addWidget(address_, 0, 1);
  fields->addWidget(new QLabel("Netmask"), 1, 0);
  fields->addWidget(netmask_, 1, 1);
  fields->addWidget(new QLabel("SNMP community to try"), 2, 0);
  fields->addWidget(community_, 2, 1);
  left->addLayout(fields);
  auto *add = new QPushButton("Add");
  add->setObjectName("1003");
  left->addWidget(add);
  left->addWidget(new QLabel("Entered Networks"));
  list_ = new QListWidget;
  list_->setObjectName("1002");
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Wide enough for the widest block, an address with its netmask.
  list_->setMinimumWidth(list_->fontMetrics().horizontalAdvance("255.255.255.255(255.255.255.255)") +
                         2 * list_->frameWidth() + list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 12);
  InstallCutTextTips(list_);
  left->addWidget(list_);
  auto *buttons = new QHBoxLayout;
  auto *del = new QPushButton("Delete");
  del->setObjectName("1004");
  auto *import = new QPushButton("Import");
  import->setObjectName("1005");
  buttons->addWidget(del);
  buttons->addWidget(import);
  left->addLayout(buttons);
  perfMon_ = new QCheckBox("Check hosts for response from PerfMon");
  perfMon_->setObjectName("1039");
  left->addWidget(perfMon_);
  layout->addLayout(left, 2);
  auto *right = new QVBoxLayout;
  testing_ = new QLabel("Testing Scripts:\nThis may take a few minutes...");
  testing_->setObjectName("1084");
  right->addWidget(testing_);
  scripts_ = new CAvailChecksGrid(this);
  scripts_->setObjectName("4097");
  scripts_->SetHomePath(sheet_.HomePath());
  SetPrintedGrid(scripts_);
  right->addWidget(scripts_, 1);
  testing_->hide();
  layout->addLayout(right, 3);

  connect(add, &QPushButton::clicked, this, [this] { Add(); });
  connect(del, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(import, &QPushButton::clicked, this, [this] {
    // The remembered inputs of this root, its folder made as it is for them.
    const std::string remembered = CWizStart::RememberedFolder();
    std::string why;
    if (const int fd = platform::held::openDataFolder(remembered.substr(0, remembered.size() - 1), why); fd >= 0)
      ::close(fd);
    const QString file = QFileDialog::getOpenFileName(this, "Import", QString::fromStdString(remembered),
                                                      "Workspace Wizard(*.kti)");
    if (!file.isEmpty()) Import(file.toStdString());
  });
  connect(community_, &QLineEdit::editingFinished, this,
          [this] {
            platform::registry::KeepSetting(kRememberedValues, [this] {
              config::WriteSettingString("WizProbeCommunity", community_->text().toStdString());
            });
          });

  // The entered networks of the last run, else this computer's own networks.
  config::KeyScope scope(nullptr, config::ConfigKeyPaths::App, false);
  uint32_t count = 0;
  if (scope.valid() && scope.key().readDword("WizStatNoBlocks", count) == platform::registry::Status::Success) {
    for (uint32_t i = 0; i < count && i < 1024; ++i) {
      std::string entry;
      // One form for every entry, "network(mask)", as typed ones take and
      // the scan splits, also for those an earlier version stored as "a (m)".
      if (scope.key().readString("WizStatBlock" + std::to_string(i), entry, 250) == platform::registry::Status::Success)
        list_->addItem(QString::fromStdString(newws::ListedEntry(entry)));
    }
  } else {
    config::LocalIpRow rows[32];
    const int n = config::GetLocalIpTable(rows, 32);
    std::vector<newws::LocalNetworkRow> table;
    for (int i = 0; i < n; ++i) table.push_back({rows[i].Address, rows[i].Netmask, rows[i].Network});
    for (const std::string &entry : newws::LocalNetworkEntries(table)) list_->addItem(QString::fromStdString(entry));
  }
}

void CWizStartBlocks::updateNext() {
  ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableNext, Index() + 1, list_->count() > 0 ? 1 : 0);
}

void CWizStartBlocks::fillScripts() {
  const int want = sheet_.Data().ScriptTest;
  if (scriptsFilledFor_ == want) return;
  scriptsFilledFor_ = want;
  scripts_->hide();
  scripts_->DeleteAllTreeItems();
  scripts_->SetTestScripts(want != 0);
  QTimer::singleShot(100, this, [this] {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    testing_->show();
    auto *bar = new QProgressBar(this);
    bar->setRange(0, 100);
    bar->setGeometry(scripts_->x() + 10, scripts_->y() + 40, std::max(10, scripts_->width() - 20), 16);
    bar->show();
    scripts_->ScanScripts(true, true, false, false, bar);
    delete bar;
    testing_->hide();
    scripts_->show();
    QApplication::restoreOverrideCursor();
  });
}

void CWizStartBlocks::OnSetActive() {
  updateNext();
  ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableBack, Index(), 1);
  fillScripts();
}

std::string CWizStartBlocks::Add() {
  const std::string a = address_->text().trimmed().toStdString(), m = netmask_->text().trimmed().toStdString();
  uint32_t av = 0, mv = 0;
  newws::ParseDotted(a, av);
  newws::ParseDotted(m, mv);
  const std::string entry = newws::EntryText(a, m);
  std::vector<std::string> list;
  for (int i = 0; i < list_->count(); ++i) list.push_back(list_->item(i)->text().toStdString());
  std::string message = newws::BlockFieldsRefusal(a, m);
  if (message.empty()) message = newws::CheckNewBlock(av, mv, m, entry, list);
  if (!message.empty()) {
    if (Box) Box(message, newws::CheckNewBlockIcon(message));
    return message;
  }
  list_->addItem(QString::fromStdString(entry));
  address_->clear();
  netmask_->clear();
  updateNext();
  sheet_.Data().RoutesDone = 0;
  return "";
}

void CWizStartBlocks::DeleteSelected() {
  for (QListWidgetItem *item : list_->selectedItems()) delete item;
  sheet_.Data().RoutesDone = 0;
  updateNext();
}

void CWizStartBlocks::Import(const std::string &path) {
  newws::InputsReadResult r;
  const newws::ReadStatus status = newws::ReadInputsFile(path, sheet_.HomePath(), r);
  if (status == newws::ReadStatus::CannotOpen) {
    if (Box) Box("Couldn't open the file!", 'e');
    return;
  }
  if (status == newws::ReadStatus::TooLong) return;
  if (!r.Dropped.empty() && Box) {
    std::string text = "These check scripts are not in the scripts folder and were left out:";
    for (const std::string &d : r.Dropped) text += "\n" + newws::Cut(d, 260);
    Box(text, 'w');
  }
  newws::WizardScanData &d = sheet_.Data();
  const uint8_t scriptTest = d.ScriptTest;
  d = std::move(r.Data);
  d.ScriptTest = scriptTest;
  list_->clear();
  for (const newws::WizardBlockRecord &b : d.Blocks)
    if (!b.IsInternet()) list_->addItem(QString::fromStdString(b.NetworkText()));
  const int page = newws::ApplyHighestSection(d, r.Highest);
  if (static_cast<int>(r.Highest) >= static_cast<int>(newws::Section::Checks))
    for (const std::string &c : d.Checks) scripts_->CheckScriptByName(c);
  if (static_cast<int>(r.Highest) >= static_cast<int>(newws::Section::Options)) perfMon_->setChecked(d.TestPerfMon != 0);
  updateNext();
  if (page > 1) sheet_.SetActivePage(page);
}

int CWizStartBlocks::OnWizardNext() {
  newws::WizardScanData &d = sheet_.Data();
  std::vector<std::string> entries;
  for (int i = 0; i < list_->count(); ++i) entries.push_back(list_->item(i)->text().toStdString());

  // Keep the blocks still listed (with their hosts and routes) and the
  // internet block; new entries give new blocks.
  std::vector<newws::WizardBlockRecord> blocks;
  std::optional<newws::WizardBlockRecord> internet;
  for (const newws::WizardBlockRecord &b : d.Blocks)
    if (b.IsInternet() && b.HostCount() == 1 && !internet) internet = b;
  for (const std::string &entry : entries) {
    std::string a, m;
    if (!newws::SplitEntry(entry, a, m)) continue;
    auto old = std::find_if(d.Blocks.begin(), d.Blocks.end(),
                            [&](const newws::WizardBlockRecord &b) { return b.Address == a && b.Netmask == m; });
    blocks.push_back(old != d.Blocks.end() ? *old : newws::MakeBlock(a, m));
  }
  if (internet) blocks.push_back(*internet);
  d.Blocks = std::move(blocks);

  // The check list: a change (or PerfMon newly switched on) means a new scan.
  const std::vector<std::string> checked = scripts_->GetCheckedScriptPath(1024);
  bool changed = checked.size() != d.Checks.size();
  for (const std::string &c : checked)
    if (std::find(d.Checks.begin(), d.Checks.end(), c) == d.Checks.end()) changed = true;
  if (perfMon_->isChecked() && !d.TestPerfMon) changed = true;
  d.TestPerfMon = perfMon_->isChecked() ? 1 : 0;
  if (changed) {
    d.Checks = checked;
    for (newws::WizardBlockRecord &b : d.Blocks) {
      b.Stage = 0;
      for (newws::WizardHostEntry &h : b.Hosts) h.CheckPassed.assign(d.Checks.size(), 0);
    }
  }

  const std::string overlap = newws::OverlapMessage(d.Blocks);
  if (!overlap.empty()) {
    if (Box) Box(overlap, 'w');
    return 0;
  }
  platform::registry::KeepSetting(kRememberedValues, [&] {
    config::KeyScope scope(nullptr, config::ConfigKeyPaths::App, true);
    if (scope.valid()) {
      scope.key().writeDword("WizStatNoBlocks", static_cast<uint32_t>(entries.size()));
      for (size_t i = 0; i < entries.size(); ++i)
        scope.key().writeString("WizStatBlock" + std::to_string(i), newws::Cut(entries[i], 249));
    }
    config::WriteSettingString("WizProbeCommunity", community_->text().toStdString());
  });
  sheet_.SaveInputs(1);
  return 1;
}

// --- hosts page ------------------------------------------------------------------

CWizStartHosts::CWizStartHosts(CWizStart &sheet)
    : CWizStartGridPage(sheet, kWizStartHostsPrintKind, "Scanning for Hosts", "Double click on SNMP Community to edit."),
      sheet_(sheet) {
  setObjectName("CWizStartHosts");
  auto *layout = new QVBoxLayout(this);
  grid_ = new CWizStartSuperGrid(this);
  SetPrintedGrid(grid_);
  layout->addWidget(grid_, 1);
  auto *group = new QGroupBox("Status");
  auto *g = new QVBoxLayout(group);
  status_ = new QLabel("Scanning");
  status_->setObjectName("1015");
  g->addWidget(status_);
  // Said as the tool windows say it: a scan that cannot send an echo finds
  // no host, and the operator learns why and how to grant the right.
  icmpError_ = new QLabel(group);
  icmpError_->setObjectName("icmpError");
  icmpError_->setWordWrap(true);
  icmpError_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  icmpError_->setStyleSheet("color: #c00000;");
  icmpError_->hide();
  g->addWidget(icmpError_);
  layout->addWidget(group);
  grid_->OnCommunityEdited = [this](const std::string &address, const std::string &community) {
    QPointer<CWizStartHosts> self(this);
    auto cancel = rechecksCancel_;
    rechecks_.emplace_back([self, cancel, address, community] {
      tools::icmp::IcmpPingResult reply;
      if (!tools::icmp::CIcmpPing().Ping(address, reply, 30, 2000, 32, 0, false) || cancel->load()) return;
      tools::SnmpProbeRequest request;
      request.agent = platform::net::dottedQuad(reply.Address);
      request.community = community;
      request.objectIds = {".1.3"};
      const bool answered = tools::SnmpProbeAgent(request, 2000) == 0;
      if (cancel->load()) return;
      QMetaObject::invokeMethod(
          qApp,
          [self, address, answered] {
            if (self) self->grid_->SetRechecked(address, answered);
          },
          Qt::QueuedConnection);
    });
  };
}

CWizStartHosts::~CWizStartHosts() { Cancel(); }

void CWizStartHosts::Cancel() {
  // Probes and rechecks under way end on their own threads (an echo or an
  // SNMP probe may take seconds): the window stays live and no longer hears
  // from them.
  newws::HostScan::EndInBackground(std::move(scan_));
  rechecksCancel_->store(true);
  for (std::thread &t : rechecks_) t.detach();
  rechecks_.clear();
  rechecksCancel_ = std::make_shared<std::atomic<bool>>(false);
}

void CWizStartHosts::OnSetActive() {
  newws::WizardScanData &d = sheet_.Data();
  const int checks = static_cast<int>(d.Checks.size());
  grid_->UpdateCheckColumns(d.Checks);
  // Network rows whose block is gone or must be scanned again go.
  for (int r = grid_->GetRootItemCount() - 1; r >= 0; --r) {
    CSuperGridCtrl::CTreeItem *root = grid_->GetRootAt(r);
    std::string a, m;
    newws::SplitEntry(grid_->GetItemInfo(root)->GetItemText(), a, m);
    bool keep = false;
    for (const newws::WizardBlockRecord &b : d.Blocks) {
      if (b.Stage == 0) break;
      if (b.Address == a && b.Netmask == m) {
        keep = true;
        break;
      }
    }
    if (!keep) grid_->DeleteRootItem(root);
  }
  const bool allScanned = std::all_of(d.Blocks.begin(), d.Blocks.end(), [](const newws::WizardBlockRecord &b) { return b.Stage != 0; });
  if (allScanned) {
    ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableBack, Index(), 1);
    for (size_t i = 0; i < d.Blocks.size(); ++i) {
      const newws::WizardBlockRecord &b = d.Blocks[i];
      if (grid_->FindRow(b.NetworkText()) == nullptr) grid_->AddNetworkRow(b.NetworkText(), checks);
      for (const newws::WizardHostEntry &h : b.Hosts) {
        if (grid_->FindRow(h.Address) != nullptr) continue;
        newws::HostProbeRecord r;
        r.Address = h.Address;
        r.Fqdn = h.Fqdn;
        r.Hops = h.Hops;
        r.SnmpAnswered = h.SnmpAnswered;
        r.PerfAnswered = h.PerfAnswered;
        r.Community = h.Community;
        r.CheckResults.assign(h.CheckPassed.begin(), h.CheckPassed.end());
        r.BlockIndex = static_cast<int32_t>(i);
        grid_->AddHostRow(r, b.NetworkText(), d.TestPerfMon != 0, checks);
      }
    }
    status_->setText("Scan Complete");
  } else {
    ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableBack, Index(), 0);
    if (Prober->SendsEchoes() && !tools::icmp::IcmpLoaded()) {
      icmpError_->setText(QString::fromStdString(tools::icmp::IcmpUnavailableText()));
      icmpError_->show();
      CTargets::ClientLog(LogWarning, "New Workspace Wizard: No host can be found: %s",
                          tools::icmp::IcmpUnavailableText().c_str());
    }
    auto snapshot = std::make_shared<newws::ScanSnapshot>(newws::SnapshotForScan(d, sheet_.ProbeCommunity()));
    newws::ScanEvents events;
    QPointer<CWizStartHosts> self(this);
    events.Status = [self](const std::string &text) {
      onGui(qApp, [self, text] {
        if (self) self->status_->setText(QString::fromStdString(text));
      });
    };
    events.Network = [self, checks](const std::string &network) {
      onGui(qApp, [self, network, checks] {
        if (self && self->grid_->FindRow(network) == nullptr) self->grid_->AddNetworkRow(network, checks);
      });
    };
    events.HostProbed = [self](newws::HostProbeRecord &&record) {
      onGui(qApp, [self, record = std::move(record)]() mutable {
        if (self) self->onHost(std::move(record));
      });
    };
    events.BlockScanned = [self](int32_t index) {
      onGui(qApp, [self, index] {
        if (!self) return;
        auto &blocks = self->sheet_.Data().Blocks;
        if (index >= 0 && static_cast<size_t>(index) < blocks.size()) blocks[static_cast<size_t>(index)].Stage = 1;
      });
    };
    events.Finished = [self] {
      onGui(qApp, [self] {
        if (self) self->onFinished();
      });
    };
    scan_ = std::make_unique<newws::HostScan>(snapshot, Prober, std::move(events), PoolSize);
    scan_->Start();
  }
  ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableNext, Index() + 1, scan_ ? 0 : 1);
}

void CWizStartHosts::onHost(newws::HostProbeRecord &&record) {
  const auto &blocks = sheet_.Data().Blocks;
  if (record.BlockIndex < 0 || static_cast<size_t>(record.BlockIndex) >= blocks.size()) return;
  const newws::WizardBlockRecord &b = blocks[static_cast<size_t>(record.BlockIndex)];
  if (!newws::BlockHolds(b, record.Address, false) || grid_->FindRow(record.Address) != nullptr) return;
  grid_->AddHostRow(record, b.NetworkText(), sheet_.Data().TestPerfMon != 0, static_cast<int>(sheet_.Data().Checks.size()));
}

void CWizStartHosts::onFinished() {
  if (scan_) scan_->Wait();
  scan_.reset();
  ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableNext, Index() + 1, 1);
  ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableBack, Index(), 1);
}

int CWizStartHosts::OnWizardNext() {
  grid_->WriteBack(sheet_.Data());
  sheet_.Data().RoutesDone = 0;
  sheet_.SaveInputs(2);
  return 1;
}

// --- routes page -----------------------------------------------------------------

CWizStartRoutes::CWizStartRoutes(CWizStart &sheet)
    : CWizStartGridPage(sheet, kWizStartRoutesPrintKind, "Routes",
                        "This shows how the networks connect together and to the internet."),
      sheet_(sheet) {
  setObjectName("CWizStartRoutes");
  MakeTracer = [] { return std::make_unique<EchoRouteTracer>(); };
  auto *layout = new QVBoxLayout(this);
  grid_ = new CWizStartRouteGrid(this);
  SetPrintedGrid(grid_);
  layout->addWidget(grid_);
  text_ = new QLabel("Discovering route information...", this);
  text_->setGeometry(200, 50, 250, 20);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setGeometry(150, 90, 300, 20);
  text_->hide();
  progress_->hide();
}

CWizStartRoutes::~CWizStartRoutes() { Cancel(); }

void CWizStartRoutes::Cancel() {
  // A trace under way ends on its own thread (a hop may wait seconds for its
  // answers): the window stays live and no longer hears from it.
  cancel_->store(true);
  if (worker_.joinable()) worker_.detach();
  cancel_ = std::make_shared<std::atomic<bool>>(false);
}

void CWizStartRoutes::OnSetActive() {
  sheet_.SetNextText("");
  newws::WizardScanData &d = sheet_.Data();
  const bool trace = d.RoutesDone == 0 || std::any_of(d.Blocks.begin(), d.Blocks.end(),
                                                      [](const newws::WizardBlockRecord &b) { return b.Stage < 2; });
  if (!trace) {
    grid_->Fill(newws::RouteRows(d.Blocks));
    grid_->show();
    ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableNext, Index() + 1, 1);
    ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableBack, Index(), 1);
    return;
  }
  Cancel();
  grid_->DeleteAllTreeItems();
  grid_->hide();
  ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableNext, Index() + 1, 0);
  ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableBack, Index(), 0);
  progress_->setValue(0);
  progress_->show();
  text_->show();
  done_ = false;
  QPointer<CWizStartRoutes> self(this);
  std::vector<newws::WizardBlockRecord> blocks = d.Blocks;
  std::shared_ptr<newws::RouteTracer> tracer = MakeTracer();
  const std::string internet = sheet_.InternetHost();
  worker_ = std::thread([self, cancel = cancel_, blocks = std::move(blocks), tracer, internet]() mutable {
    const bool ok = newws::DiscoverRoutes(blocks, *tracer, internet, *cancel, [self, cancel](int percent) {
      onGui(qApp, [self, cancel, percent] {
        if (self && !cancel->load()) self->progress_->setValue(percent);
      });
    });
    if (!ok) return;
    onGui(qApp, [self, cancel, blocks = std::move(blocks)]() mutable {
      if (self && !cancel->load()) self->onDone(std::move(blocks));
    });
  });
}

void CWizStartRoutes::onDone(std::vector<newws::WizardBlockRecord> blocks) {
  // wait-ok: the console's window and tool threads, never an aquirer's
  if (worker_.joinable()) worker_.join();
  done_ = true;
  sheet_.Data().Blocks = std::move(blocks);
  sheet_.Data().RoutesDone = 1;
  progress_->hide();
  text_->hide();
  grid_->Fill(newws::RouteRows(sheet_.Data().Blocks));
  grid_->show();
  ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableNext, Index() + 1, 1);
  ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableBack, Index(), 1);
}

int CWizStartRoutes::OnWizardNext() {
  newws::ApplyRouteRows(sheet_.Data().Blocks, grid_->Rows());
  sheet_.SaveInputs(3);
  return 1;
}

// --- finish page -----------------------------------------------------------------

CWizStartFinnish::CWizStartFinnish(CWizStart &sheet)
    : WizardPage("Finished", "The finish button will generate the items identified on a new workspace."),
      sheet_(sheet) {
  setObjectName("CWizStartFinnish");
  auto *layout = new QVBoxLayout(this);
  auto *text = new QLabel("The workspace is drawn from the networks, hosts and routes of the previous pages.");
  text->setWordWrap(true);
  layout->addWidget(text);
  compact_ = new QCheckBox("Use Compact layout");
  compact_->setObjectName("1100");
  compact_->setChecked(true);
  layout->addWidget(compact_);
  auto *row = new QHBoxLayout;
  auto *label = new QLabel("Use as Host Test");
  label->setObjectName("1149");
  hostTest_ = new QComboBox;
  hostTest_->setObjectName("234");
  row->addWidget(label);
  row->addWidget(hostTest_, 1);
  layout->addLayout(row);
  layout->addStretch();
  timer_ = new QTimer(this);
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, [this] {
    if (progress_ != nullptr) progress_->setValue(progress_->value() >= 100 ? 0 : progress_->value() + 1);
  });
}

CWizStartFinnish::~CWizStartFinnish() { Cancel(); }

void CWizStartFinnish::Cancel() {
  cancel_.store(true);
  // wait-ok: the console's window and tool threads, never an aquirer's
  if (worker_.joinable()) worker_.join();
  cancel_.store(false);
}

void CWizStartFinnish::OnSetActive() {
  sheet_.SetNextText("Finish");
  hostTest_->clear();
  hostTest_->addItem("<None>", -1);
  hostTest_->addItem("<New Ping Script>", -2);
  const auto &checks = sheet_.Data().Checks;
  for (size_t i = 0; i < checks.size(); ++i) {
    std::string shown = checks[i];
    if (shown.rfind(sheet_.HomePath(), 0) == 0) shown = shown.substr(sheet_.HomePath().size());
    hostTest_->addItem(QString::fromStdString(shown), static_cast<int>(i));
  }
  hostTest_->model()->sort(0);
  int chosen = -1;
  for (int i = 0; i < hostTest_->count(); ++i)
    if (hostTest_->itemText(i).compare(QString::fromStdString(chosen_), Qt::CaseInsensitive) == 0) chosen = i;
  if (chosen < 0) chosen = hostTest_->findText("<New Ping Script>");
  hostTest_->setCurrentIndex(chosen);
  ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableNext, Index() + 1, 1);
  ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableBack, Index(), 1);
}

void CWizStartFinnish::OnKillActive() { sheet_.SetNextText(""); }

int CWizStartFinnish::OnWizardNext() {
  if (worker_.joinable()) return 0;
  chosen_ = hostTest_->currentText().toStdString();
  hostTestChoice_ = hostTest_->currentData().toInt();
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setGeometry((width() - 300) / 2, 200, 300, 20);
  progress_->show();
  text_ = new QLabel("Generating Elements and Graphs...", this);
  text_->setGeometry(20, 160, std::max(40, width() - 40), 20);
  text_->show();
  timer_->start();
  ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableNext, Index() + 1, 0);
  ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableBack, Index(), 0);
  sheet_.CancelButton()->setEnabled(false);
  compact_->setEnabled(false);
  hostTest_->setEnabled(false);

  newws::LayoutOptions options;
  options.Compact = compact_->isChecked();
  for (const platform::net::LocalAddress &a : platform::net::localAddressTable())
    options.LocalAddresses.push_back(platform::net::dottedQuad(a.Address));
  std::vector<newws::WizardBlockRecord> blocks = sheet_.Data().Blocks;
  QPointer<CWizStartFinnish> self(this);
  worker_ = std::thread([this, self, blocks = std::move(blocks), options]() mutable {
    std::vector<std::string> errors;
    newws::GeneratedLayout layout =
        newws::GenerateLayout(blocks, options, [&](const std::string &agent, const std::string &community) {
          if (cancel_.load()) return std::string();
          return WizardSnmpQuery(agent, community, "system.sysDescr.0", 1000, errors).text;
        });
    auto answers = AskAgents(layout, cancel_, errors);
    if (cancel_.load()) return;
    onGui(qApp, [self, layout = std::move(layout), answers = std::move(answers), errors = std::move(errors)]() mutable {
      if (self) self->onGenerated(std::move(layout), std::move(errors), std::move(answers));
    });
  });
  return 0;
}

void CWizStartFinnish::onGenerated(newws::GeneratedLayout layout, std::vector<std::string> errors,
                                   std::map<size_t, InterfaceAnswers> answers) {
  // wait-ok: the console's window and tool threads, never an aquirer's
  if (worker_.joinable()) worker_.join();
  MonitoringOptions options;
  options.HostTestChoice = hostTestChoice_;
  options.Checks = sheet_.Data().Checks;
  options.HomePath = sheet_.HomePath();
  if (!layout.Items.empty()) {
    std::string why;
    const int fd = platform::held::openDataFileForWriting(CWizStart::RememberedFolder() + "WizBlocks.kti",
                                                          O_CREAT | O_TRUNC, 0600, why);
    if (fd >= 0) {
      size_t done = 0;
      while (done < layout.BlocksFileText.size()) {
        const ssize_t n = ::write(fd, layout.BlocksFileText.data() + done, layout.BlocksFileText.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ::close(fd);
    }
  }
  // Every element, graph, target and aquirer list the wizard made is one
  // edit: stored whole, or refused whole with the workspaces shown as
  // stored again once the wizard is down, and a box that says why.
  platform::registry::EditScope edit("The new workspace of the wizard");
  MakeMonitoring(sheet_.Canvas(), sheet_.Hooks(), layout, answers, options);
  if (sheet_.StoreWorkspace) sheet_.StoreWorkspace();
  timer_->stop();
  if (!edit.Finish()) {
    // Nothing of it is stored: the workspaces are shown as stored, with the
    // one the wizard fills empty again, and the wizard stays up with its
    // scan so that Finish may be pressed again once the store takes it.
    if (sheet_.ShowStored)
      if (CWorkspace *canvas = sheet_.ShowStored()) sheet_.SetCanvas(*canvas);
    delete progress_;
    progress_ = nullptr;
    delete text_;
    text_ = nullptr;
    ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableNext, Index() + 1, 1);
    ui::SendMsg(sheet_.Window(), ui::MsgWizardEnableBack, Index(), 1);
    sheet_.CancelButton()->setEnabled(true);
    compact_->setEnabled(true);
    hostTest_->setEnabled(true);
    ui::MessageBox(this, platform::registry::RefusalText(edit.Refusal()), "Warning", ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return;
  }
  ShowSnmpErrors(this, errors);
  delete progress_;
  progress_ = nullptr;
  delete text_;
  text_ = nullptr;
  sheet_.Data().Clear();
  sheet_.done(QDialog::Accepted);
}

}  // namespace console
