#include "console/fence/fence_wizards.h"

#include <algorithm>

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <strings.h>

#include "console/config/app_settings.h"
#include "platform/registry_edits.h"
#include "console/config/host_helpers.h"
#include "console/config/target_table.h"
#include "console/elements/device_state.h"
#include "console/fence/harvik_ener_grid.h"
#include "console/fence/harvik_scan_dialogs.h"
#include "platform/ui.h"
#include "platform/ui_message_box.h"
#include "platform/ui_text_room.h"

namespace fence {
namespace {

QLabel *wrapped(const char *text, QWidget *parent) {
  auto *label = new QLabel(QString::fromUtf8(text), parent);
  label->setWordWrap(true);
  return label;
}

QComboBox *dropDown(const char *id, QWidget *parent) {
  auto *combo = new QComboBox(parent);
  combo->setObjectName(id);
  combo->setMinimumWidth(220);
  return combo;
}

std::string hostCommunity(FenceConsole &console, const std::string &host) {
  std::string community;
  elements::FindHostCommunity(console.Model().Elements, console.Model().Targets, host, community);
  return community;
}

// The addresses of the device elements (of one workspace, or all with -1),
// in table order; each once when `once`.
std::vector<std::string> deviceAddresses(const config::ConsoleModel &model, int32_t workspace, bool once) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < model.Elements.UsedBound(); ++i) {
    const config::ElementSlot *s = model.Elements.Slot(i);
    if (s == nullptr || s->Type != config::kElementDevice || s->IP.empty()) continue;
    if (workspace != -1 && s->Workspace != workspace) continue;
    if (once && std::find(out.begin(), out.end(), s->IP) != out.end()) continue;
    out.push_back(s->IP);
  }
  return out;
}

}  // namespace

void FencePage::EnableNext(bool on) {
  platform::ui::SendMsg(Sheet()->Window(), platform::ui::MsgWizardEnableNext, uintptr_t(Index() + 1), on ? 1 : 0);
}

void FencePage::EnableBack(bool on) {
  platform::ui::SendMsg(Sheet()->Window(), platform::ui::MsgWizardEnableBack, uintptr_t(Index()), on ? 1 : 0);
}

FenceGridPage::FenceGridPage(std::string title, std::string subtitle, FenceConsole &console, uint8_t mode)
    : FencePage(std::move(title), std::move(subtitle)) {
  grid_ = new CHarvikEnerGrid(this, console);
  grid_->setFrameShape(QFrame::Box);
  grid_->SetGridMode(mode);
  // A grid of a few rows at the least, at the scale's font: a small screen
  // at a large scale shows the sheet whole with its buttons rather than
  // the sheet's blank room in a scroll area.
  const int line = grid_->fontMetrics().height();
  setMinimumSize(std::min(520, 30 * line), kLeastLines * line);
}

void FenceGridPage::resizeEvent(QResizeEvent *event) {
  FencePage::resizeEvent(event);
  // The blank room right of and below the grid gives way to the grid's
  // rows first where the page is short of room.
  const int line = grid_->fontMetrics().height();
  const int h = std::max(height() - 130, std::min(height(), kComfortLines * line));
  const int w = std::max(width() - 22, std::min(width(), 30 * line));
  grid_->setGeometry(0, 0, std::max(50, w), std::max(50, h));
}

// --- add-controller wizard ----------------------------------------------------------------

WizHarvikAddTMSCommunity::WizHarvikAddTMSCommunity(WizHarvikAddTMS &sheet)
    : FencePage("Tolmar Vorn Community",
                "This Wizard allows you to add monitoring for all Energizers attached to a newly installed Tolmar "
                "Vorn"),
      sheet_(sheet) {
  setObjectName("377");
  edit_ = new QLineEdit(this);
  edit_->setObjectName("1005");
  // The community used last (remembered by Finish), else "public", the
  // community an SNMP agent answers out of the box.
  std::string remembered;
  config::ReadSettingString(kDefaultCommunitySetting, remembered);
  platform::ui::SetFieldText(edit_, QString::fromStdString(remembered.empty() ? kFirstCommunity : remembered));
  auto *group = new QGroupBox("Advanced", this);
  networks_ = new QPushButton("Edit Networks", group);
  networks_->setObjectName("1003");
  auto *groupLayout = new QHBoxLayout(group);
  groupLayout->addWidget(wrapped("Adding networks to scan is only required under special conditions.", group), 1);
  groupLayout->addWidget(networks_);
  auto *row = new QHBoxLayout;
  row->addWidget(new QLabel("Community", this));
  row->addWidget(edit_, 1);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(wrapped("You must specify a SNMP read community on each Tolmar Vorn and this must match what is "
                            "entered below.  Please use difficult community names, these should be thought of as "
                            "passwords.",
                            this));
  layout->addStretch(1);
  layout->addWidget(group);
  connect(edit_, &QLineEdit::textChanged, this, [this] { updateWidgets(); });
  connect(networks_, &QPushButton::clicked, this, [this] {
    WizHarvikNetworks dialog(&sheet_, sheet_.Networks);
    dialog.exec();
  });
}

void WizHarvikAddTMSCommunity::updateWidgets() { EnableNext(!edit_->text().isEmpty()); }

void WizHarvikAddTMSCommunity::OnSetActive() {
  sheet_.SetNextText("");
  EnableBack(false);
  updateWidgets();
}

WizHarvikAddTMSSelect::WizHarvikAddTMSSelect(WizHarvikAddTMS &sheet)
    : FencePage("Select Tolmar Vorn",
                "The Wizard will search all Vorns's on the network that have not already been included on the "
                "Workspace."),
      sheet_(sheet) {
  setObjectName("378");
  list_ = dropDown("1016", this);
  rescan_ = new QPushButton("Re-Scan", this);
  rescan_->setObjectName("1003");
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  timer_->setInterval(200);
  auto *row = new QHBoxLayout;
  row->addWidget(list_, 1);
  row->addWidget(rescan_);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Select Tolmar Vorn System", this));
  layout->addLayout(row);
  layout->addWidget(wrapped("Select the Tolmar Vorn that has been added from the list below. If the Vorn has been "
                            "added previously you cannot use this wizard. If the Vorn you have added does not appear, "
                            "check it has a unqiue IP and is connected.",
                            this));
  layout->addStretch(1);
  connect(timer_, &QTimer::timeout, this, [this] { scan(); });
  connect(rescan_, &QPushButton::clicked, this, [this] { timer_->start(); });
  connect(list_, &QComboBox::currentIndexChanged, this, [this] { updateWidgets(); });
}

void WizHarvikAddTMSSelect::OnSetActive() {
  sheet_.SetNextText("");
  if (EnteredWithNext()) timer_->start();
  EnableBack(true);
  updateWidgets();
}

void WizHarvikAddTMSSelect::updateWidgets() { EnableNext(list_->currentIndex() >= 0); }

int32_t WizHarvikAddTMSSelect::ChosenEntry() const {
  return list_->currentIndex() >= 0 ? list_->currentData().toInt() : -1;
}

void WizHarvikAddTMSSelect::scan() {
  timer_->stop();
  {
    WizHarvikScan dialog(&sheet_, sheet_.CommunityText(), sheet_.Networks);
    dialog.exec();
  }
  list_->clear();
  FenceConsole &console = sheet_.Console();
  const std::vector<std::string> drawn = deviceAddresses(console.Model(), console.ShownWorkspace(), true);
  const FenceControllerTable &table = FenceControllers();
  for (int32_t i = 0; i < table.Count(); ++i) {
    const std::string &address = table.Entries[size_t(i)].Address;
    if (std::find(drawn.begin(), drawn.end(), address) != drawn.end()) continue;
    if (list_->findText(QString::fromStdString(address)) >= 0) continue;
    list_->addItem(QString::fromStdString(address), i);
  }
  list_->setCurrentIndex(list_->count() == 1 ? 0 : -1);
  updateWidgets();
}

WizHarvikAddTMSName::WizHarvikAddTMSName(WizHarvikAddTMS &sheet)
    : FenceGridPage("Name Zones", "Name the zones that are used. If a zone is not named it is assumed to be unused.",
                    sheet.Console(), CHarvikEnerGrid::kNaming),
      sheet_(sheet) {
  setObjectName("379");
  grid_->ZoneNamesChanged = [this] { updateWidgets(); };
}

void WizHarvikAddTMSName::updateWidgets() { EnableNext(AnyZoneNamed(FenceControllers())); }

void WizHarvikAddTMSName::OnSetActive() {
  if (EnteredWithNext()) {
    grid_->Clear();
    grid_->Community = sheet_.CommunityText();
    grid_->FillGridFromController(sheet_.SelectPage()->ChosenEntry());
  }
  sheet_.SetNextText("&Next >");
  EnableBack(true);
  updateWidgets();
}

WizHarvikAddTMSDraw::WizHarvikAddTMSDraw(WizHarvikAddTMS &sheet)
    : FenceGridPage("Zone Location", "Click on the Set/Edit item in the list to set the locations on the zone.",
                    sheet.Console(), CHarvikEnerGrid::kDrawing),
      sheet_(sheet) {
  setObjectName("380");
}

void WizHarvikAddTMSDraw::OnSetActive() {
  if (EnteredWithNext()) {
    grid_->Clear();
    grid_->FillGridFromTable();
    grid_->Community = sheet_.CommunityText();
  }
  sheet_.SetNextText("Finish");
  EnableBack(true);
  EnableNext(true);
}

int WizHarvikAddTMSDraw::OnWizardNext() {
  // Finish builds the monitoring as one edit: stored whole, or refused
  // whole with its box, and then the wizard stays open with what was chosen.
  const bool stored = platform::registry::RunPersonsEdit("The monitoring of the controller", [this] {
    BuildControllerMonitoring(sheet_.Console().Model(), sheet_.Console(), FenceControllers(), sheet_.CommunityText(),
                              sheet_.SelectPage()->ChosenEntry(), sheet_.DeviceRect());
  });
  return stored ? 1 : 0;
}

WizHarvikAddTMS::WizHarvikAddTMS(QWidget *owner, FenceConsole &console, std::optional<config::ElementRect> deviceRect)
    : FenceSheet(owner, console), deviceRect_(deviceRect) {
  SetTitle("Add Tolmar Vorn Wizard");
  community_ = new WizHarvikAddTMSCommunity(*this);
  select_ = new WizHarvikAddTMSSelect(*this);
  name_ = new WizHarvikAddTMSName(*this);
  draw_ = new WizHarvikAddTMSDraw(*this);
  AddPage(community_);
  AddPage(select_);
  AddPage(name_);
  AddPage(draw_);
  ClearFenceControllers(FenceControllers());
  // The networks of this computer's own interfaces, loopback left out, each
  // network once.
  config::LocalIpRow rows[32];
  const int n = config::GetLocalIpTable(rows, 32);
  for (int i = 0; i < n; ++i) {
    const std::string address = rows[i].Address, network = rows[i].Network, mask = rows[i].Netmask;
    if (address == "127.0.0.1") continue;
    bool listed = false;
    for (const ScanNetwork &s : Networks)
      listed = listed || (strcasecmp(s.Network.c_str(), network.c_str()) == 0 &&
                          strcasecmp(s.Netmask.c_str(), mask.c_str()) == 0);
    if (listed) continue;
    Networks.push_back({network, mask});
    InterfaceAddresses.push_back(address);
  }
  resize(620, 500);
}

std::string WizHarvikAddTMS::CommunityText() const { return community_->Community()->text().toStdString(); }

// --- add-energizer wizard ------------------------------------------------------------------

WizHarvikEnergizerAddSelect::WizHarvikEnergizerAddSelect(WizHarvikEnergizerAdd &sheet)
    : FencePage("Select Energizer", "Select the Energizer you wish to monitor."), sheet_(sheet) {
  setObjectName("374");
  controllers_ = dropDown("1016", this);
  energizers_ = dropDown("1017", this);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Tolmar Vorn Unit", this));
  layout->addWidget(controllers_);
  layout->addWidget(new QLabel("Energizer Address", this));
  layout->addWidget(energizers_);
  layout->addWidget(wrapped("This wizard will allow you to edit and add new energizers to any selected Tolmar Vorn "
                            "unit. After the Vorn has been selected, the wizard will attempt to identify all "
                            "energizers attached to the Vorn and list them under the Address box.",
                            this));
  layout->addStretch(1);
  connect(controllers_, &QComboBox::currentIndexChanged, this, [this] {
    if (!initialised_) return;
    fillEnergizers();
    updateWidgets();
  });
  connect(energizers_, &QComboBox::currentIndexChanged, this, [this] { updateWidgets(); });
}

void WizHarvikEnergizerAddSelect::fillEnergizers() {
  energizers_->clear();
  if (controllers_->currentIndex() < 0) return;
  const std::string address = controllers_->currentText().toStdString();
  const std::vector<int> present = ReadPresentEnergizers(address, hostCommunity(sheet_.Console(), address));
  for (int number : present) energizers_->addItem(QString::number(number), number);
  energizers_->setCurrentIndex(-1);
  if (present.empty()) {
    platform::ui::MessageBoxOptions box;
    box.owner = &sheet_;
    box.caption = "Info";
    box.style = platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION;
    box.html = true;
    box.text = "<font color=#ff0000>Warning:</font>The Tolmar Vorn Unit " + platform::ui::htmlEscape(address) +
               " did not responsed.<br>Check it is on and connected.";
    platform::ui::ShowMessageBox(box);
  }
}

void WizHarvikEnergizerAddSelect::updateWidgets() {
  EnableNext(controllers_->currentIndex() >= 0 && energizers_->currentIndex() >= 0);
}

void WizHarvikEnergizerAddSelect::OnSetActive() {
  if (!initialised_) {
    for (const std::string &a : deviceAddresses(sheet_.Console().Model(), -1, true))
      controllers_->addItem(QString::fromStdString(a));
    int preselect = -1;
    if (!sheet_.Address().empty())
      preselect = controllers_->findText(QString::fromStdString(sheet_.Address()));
    else if (controllers_->count() == 1)
      preselect = 0;
    controllers_->setCurrentIndex(preselect);
    initialised_ = true;
    if (preselect >= 0) {
      // After the page shows: the fill may ask the operator.
      QTimer::singleShot(0, this, [this] {
        fillEnergizers();
        energizers_->setFocus();
        updateWidgets();
      });
    }
  }
  sheet_.SetNextText("");
  EnableBack(false);
  updateWidgets();
}

int WizHarvikEnergizerAddSelect::OnWizardNext() {
  const std::string a = controllers_->currentText().toStdString();
  const int n = energizers_->currentData().toInt();
  FenceControllerTable &table = FenceControllers();
  auto fresh = [&] {
    ClearFenceControllers(table);
    AddFenceController(table, a, "");
    AddEnergizerSlot(table, 0, n);
    LoadExistingZones(table, sheet_.Console().Model(), 0, 0, n);
  };
  if (table.Count() == 0 || table.Entries[0].Address != a) {
    fresh();
  } else if (table.Entries[0].EnergizerCount() == 0 || table.Entries[0].Energizers[0].Number != n) {
    // Another energizer of the same controller replaces the slot.
    table.Entries[0].Energizers.clear();
    AddEnergizerSlot(table, 0, n);
    LoadExistingZones(table, sheet_.Console().Model(), 0, 0, n);
  }
  return 1;
}

WizHarvikEnergizerAddName::WizHarvikEnergizerAddName(WizHarvikEnergizerAdd &sheet)
    : FenceGridPage("Name Zones", "Name the zones that are used. If a zone is not named it is assumed to be unused.",
                    sheet.Console(), CHarvikEnerGrid::kNaming) {
  setObjectName("375");
}

void WizHarvikEnergizerAddName::OnSetActive() {
  auto *sheet = static_cast<WizHarvikEnergizerAdd *>(Sheet());
  if (EnteredWithNext()) {
    grid_->Clear();
    grid_->Community = sheet->ControllerCommunity();
    grid_->FillGridFirstEnergizer();
  }
  EnableBack(true);
  sheet->SetNextText("&Next >");
}

WizHarvikEnergizerAddDraw::WizHarvikEnergizerAddDraw(WizHarvikEnergizerAdd &sheet)
    : FenceGridPage("Zone Location", "Click on the Set/Edit item in the list to set the locations on the zone.",
                    sheet.Console(), CHarvikEnerGrid::kDrawing) {
  setObjectName("376");
}

void WizHarvikEnergizerAddDraw::OnSetActive() {
  auto *sheet = static_cast<WizHarvikEnergizerAdd *>(Sheet());
  if (EnteredWithNext()) {
    grid_->Clear();
    grid_->Community = sheet->ControllerCommunity();
    grid_->FillGridFromTable();
  }
  EnableBack(true);
  sheet->SetNextText("Finish");
}

int WizHarvikEnergizerAddDraw::OnWizardNext() {
  // Finish builds the energizer's alarms (and the sound action they share)
  // as one edit: stored whole, or refused whole with its box, and then the
  // wizard stays open with what was chosen.
  const bool stored = platform::registry::RunPersonsEdit("The monitoring of the energizer", [this] {
    BuildEnergizerMonitoring(FSheet()->Console().Model(), FSheet()->Console(), FenceControllers());
  });
  return stored ? 1 : 0;
}

WizHarvikEnergizerAdd::WizHarvikEnergizerAdd(QWidget *owner, FenceConsole &console, const std::string &caption,
                                             const std::string &address)
    : FenceSheet(owner, console), address_(address) {
  SetTitle(caption.empty() ? "Add/Edit Energizer Wizard" : caption);
  select_ = new WizHarvikEnergizerAddSelect(*this);
  name_ = new WizHarvikEnergizerAddName(*this);
  draw_ = new WizHarvikEnergizerAddDraw(*this);
  AddPage(select_);
  AddPage(name_);
  AddPage(draw_);
  ClearFenceControllers(FenceControllers());
  resize(620, 500);
}

WizHarvikEnergizerAdd::~WizHarvikEnergizerAdd() { ClearFenceControllers(FenceControllers()); }

std::string WizHarvikEnergizerAdd::ControllerCommunity() const {
  const FenceControllerTable &table = FenceControllers();
  return table.Count() > 0 ? hostCommunity(Console(), table.Entries[0].Address) : std::string();
}

// --- alarm edit wizard ---------------------------------------------------------------------

WizHarvikAddEditType::WizHarvikAddEditType(WizHarvikTargetAddEdit &sheet)
    : FencePage("Edit Alarms", "This Wizard allows you to edit the parameters of an Alarm."), sheet_(sheet) {
  setObjectName("372");
  controllers_ = dropDown("1154", this);
  energizers_ = dropDown("1017", this);
  kinds_ = dropDown("1018", this);
  zones_ = dropDown("1019", this);
  name_ = new QLineEdit(this);
  name_->setObjectName("1005");
  levels_ = dropDown("1020", this);
  levels_->addItem("Critical");
  levels_->addItem("Warning");
  auto *layout = new QVBoxLayout(this);
  auto add = [&](const char *label, QWidget *w) {
    auto *row = new QHBoxLayout;
    auto *l = new QLabel(label, this);
    l->setMinimumWidth(130);
    row->addWidget(l);
    row->addWidget(w, 1);
    layout->addLayout(row);
  };
  add("Tolmar Vorn System", controllers_);
  add("Energizer", energizers_);
  add("Alarm Type", kinds_);
  add("Zone", zones_);
  add("Name", name_);
  add("Alarm Type", levels_);
  layout->addStretch(1);
  name_->installEventFilter(this);
  connect(controllers_, &QComboBox::currentIndexChanged, this, [this] {
    if (filling_) return;
    if (!fillEnergizers()) return;
    updateWidgets();
  });
  connect(energizers_, &QComboBox::currentIndexChanged, this, [this] { updateWidgets(); });
  connect(kinds_, &QComboBox::currentIndexChanged, this, [this] {
    if (filling_) return;
    fillZones(kinds_->currentIndex());
    updateWidgets();
  });
  connect(zones_, &QComboBox::currentIndexChanged, this, [this] { updateWidgets(); });
  connect(name_, &QLineEdit::textChanged, this, [this] { updateWidgets(); });
}

int WizHarvikAddEditType::ChosenZone() const { return zones_->currentIndex() >= 0 ? zones_->currentData().toInt() : -1; }

void WizHarvikAddEditType::fillZones(int kind) {
  // The zones the kind has a cell for (all four for kinds without zones,
  // whose list stays disabled).
  const int keep = ChosenZone();
  const bool was = filling_;
  filling_ = true;
  zones_->clear();
  const FenceAlarmKind *k = FindFenceAlarmKind(kind);
  for (int z = 0; z < kZoneCount; ++z)
    if (k == nullptr || !k->Zoned() || k->HasZone(z)) zones_->addItem(FenceZoneName(z), z);
  zones_->setCurrentIndex(zones_->findData(keep));
  filling_ = was;
}

bool WizHarvikAddEditType::fillEnergizers() {
  energizers_->clear();
  if (controllers_->currentIndex() < 0) return true;
  const std::string address = controllers_->currentText().toStdString();
  const std::vector<int> present = ReadPresentEnergizers(address, hostCommunity(sheet_.Console(), address));
  for (int number : present) energizers_->addItem(QString::number(number), number);
  energizers_->setCurrentIndex(-1);
  if (!present.empty()) return true;
  platform::ui::MessageBoxOptions box;
  box.owner = &sheet_;
  box.caption = "Info";
  box.style = platform::ui::MB_OK | platform::ui::MB_ICONERROR;
  box.html = true;
  box.text = "<font color=#ff0000>Error: </font>The Tolmar Vorn unit " + platform::ui::htmlEscape(address) +
             " did not respond,<br>the list of Energizers attached could not be determined.<br>Check the Vorn is on "
             "and connected. The wizard will now end.";
  platform::ui::ShowMessageBox(box);
  QTimer::singleShot(0, &sheet_, [sheet = &sheet_] { sheet->done(-1); });
  return false;
}

void WizHarvikAddEditType::initialise() {
  filling_ = true;
  for (const std::string &a : deviceAddresses(sheet_.Console().Model(), -1, false))
    controllers_->addItem(QString::fromStdString(a));
  controllers_->setCurrentIndex(-1);
  for (int k = 0; k < kKindCount; ++k) kinds_->addItem(FindFenceAlarmKind(k)->Name);
  kinds_->setCurrentIndex(-1);
  fillZones(-1);
  levels_->setCurrentIndex(0);
  filling_ = false;
  const config::ConsoleModel &model = sheet_.Console().Model();
  int32_t index = -1;
  if (!config::TargetIdToIndex(model.Targets, sheet_.TargetId(), index)) return;
  const config::TargetRecord &t = model.Targets.Records[size_t(index)];
  const std::string oid(config::TextOf(t.ObjectId));
  if (oid.size() < 2) return;
  int column = -1, row = -1, kind = -1, zone = -1;
  const bool parsed = ParseFenceOid(oid, column, row);
  const bool known = parsed && FenceKindOfColumn(column, kind, zone);
  const std::string host(config::TextOf(t.Host));
  filling_ = true;
  int at = controllers_->findText(QString::fromStdString(host));
  if (at < 0 && !host.empty()) {
    controllers_->addItem(QString::fromStdString(host));
    at = controllers_->count() - 1;
  }
  controllers_->setCurrentIndex(at);
  filling_ = false;
  if (at >= 0 && !fillEnergizers()) return;
  if (parsed) energizers_->setCurrentIndex(energizers_->findData(row + 1));
  if (known) {
    filling_ = true;
    kinds_->setCurrentIndex(kind);
    fillZones(kind);
    zones_->setCurrentIndex(zones_->findData(zone));
    filling_ = false;
  }
  platform::ui::SetFieldText(name_, QString::fromStdString(std::string(config::TextOf(t.Title))));
  levels_->setCurrentIndex(t.CriticalValue.AsInt32() == 255 ? 1 : 0);
}

void WizHarvikAddEditType::OnSetActive() {
  sheet_.SetNextText("Finish");
  sheet_.BackButton()->hide();
  if (!initialised_) {
    initialised_ = true;
    initialise();
  }
  updateWidgets();
}

void WizHarvikAddEditType::updateWidgets() {
  bool finish = false;
  energizers_->setEnabled(true);
  kinds_->setEnabled(true);
  if (controllers_->currentIndex() < 0) {
    energizers_->setEnabled(false);
    kinds_->setEnabled(false);
  }
  if (energizers_->currentIndex() < 0) kinds_->setEnabled(false);
  const int kind = kinds_->currentIndex();
  const FenceAlarmKind *k = FindFenceAlarmKind(kind);
  const bool named = !name_->text().isEmpty();
  if (k == nullptr) {
    zones_->setEnabled(false);
  } else if (k->Zoned()) {
    // Zone kinds, and the gate and fence kinds with their fitting zones.
    zones_->setEnabled(true);
    finish = ChosenZone() >= 0 && k->HasZone(ChosenZone()) && named;
  } else {
    zones_->setEnabled(false);
    finish = named;
  }
  finish = finish && controllers_->currentIndex() >= 0 && energizers_->currentIndex() >= 0;
  EnableNext(finish);
}

bool WizHarvikAddEditType::eventFilter(QObject *watched, QEvent *event) {
  if (watched == name_ && event->type() == QEvent::FocusIn && name_->text().isEmpty() &&
      energizers_->currentIndex() >= 0 && kinds_->currentIndex() >= 0) {
    platform::ui::SetFieldText(name_, kinds_->currentText() + " (Energizer " + energizers_->currentText() + ")");
    updateWidgets();
  }
  return FencePage::eventFilter(watched, event);
}

int WizHarvikAddEditType::OnWizardNext() {
  FenceConsole &console = sheet_.Console();
  const std::string address = controllers_->currentText().toStdString();
  FenceAlarmRequest r;
  int32_t index = -1;
  if (!config::TargetIdToIndex(console.Model().Targets, sheet_.TargetId(), index)) return 1;
  r.TargetIndex = index;
  r.Kind = kinds_->currentIndex();
  r.EnergizerNumber = energizers_->currentText().toInt();
  r.Host = address;
  r.Name = name_->text().toStdString();
  r.Community = hostCommunity(console, address);
  r.Zone = ChosenZone();
  r.Level = levels_->currentIndex();
  CreateFenceAlarm(console.Model(), console, r);
  return 1;
}

WizHarvikTargetAddEdit::WizHarvikTargetAddEdit(QWidget *owner, FenceConsole &console, int32_t targetId,
                                               std::string workspace, std::string host)
    : FenceSheet(owner, console), targetId_(targetId), workspace_(std::move(workspace)), host_(std::move(host)) {
  SetTitle("Alarm Wizard");
  page_ = new WizHarvikAddEditType(*this);
  AddPage(page_);
  resize(560, 420);
}

}  // namespace fence
