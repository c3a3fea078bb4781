#include "console/wizards/add_wizard.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <arpa/inet.h>
#include <cstring>
#include <memory>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/aquirer_lists.h"
#include "console/config/console_model.h"
#include "platform/registry_edits.h"
#include "console/config/graph_store.h"
#include "console/config/host_helpers.h"
#include "console/config/layout_file.h"
#include "console/config/perf_browse.h"
#include "console/config/pipe_helper.h"
#include "console/config/target_table.h"
#include "console/grids/actions/actions_select_grid.h"
#include "console/grids/actions/avail_checks_grid.h"
#include "platform/ui_number_field.h"
#include "console/helpers/script_files.h"
#include "console/services/copy_paste.h"
#include "console/tools/snmp/snmp_grid.h"
#include "console/wizards/browser_panels.h"
#include "console/wizards/page_helpers.h"
#include "console/wizards/script_source_panel.h"
#include "core/app_state.h"
#include "platform/ui_message_box.h"
#include "platform/text.h"
#include "platform/ui_text_room.h"

namespace wizards {

namespace ui = platform::ui;

namespace {

// The chosen host of a host combo: the selected entry's address, or the text.
std::string comboHost(QComboBox *combo) {
  const int i = combo->findText(combo->currentText());
  if (i >= 0 && combo->itemData(i).isValid()) return s(combo->itemData(i).toString());
  return s(combo->currentText());
}

// The community the workspace's device with this address or name keeps.
std::string hostCommunity(config::ConsoleModel &m, const std::string &host) {
  for (int32_t i = 0; i < m.Elements.SlotCount(); ++i) {
    const config::ElementSlot *e = m.Elements.Slot(i);
    if (e == nullptr || e->Type != config::kElementDevice) continue;
    if ((!e->IP.empty() && EqualNoCase(e->IP, host)) || (!e->FQDN.empty() && EqualNoCase(e->FQDN, host)))
      if (!e->HeadText.empty()) return e->HeadText;
  }
  return "";
}

// The primary target of an existing aquirer (its master), or null.
const config::TargetRecord *aquirerPrimary(config::ConsoleModel &m, int32_t aquirer) {
  if (aquirer < 0 || IsSharedMarker(aquirer)) return nullptr;
  int32_t index = -1;
  if (!config::TargetIdToIndex(m.Targets, config::FindThreadMasterTarget(m.Targets, aquirer), index)) return nullptr;
  return &m.Targets.Records[size_t(index)];
}

// Every page works on the current slot of its sheet.
class AddWizPage : public ui::WizardPage {
 public:
  AddWizPage(int position, const char *title, const char *subtitle)
      : ui::WizardPage(title, subtitle), position_(position) {}
  CWizAdd &wiz() const { return *static_cast<CWizAdd *>(Sheet()); }
  AddWizardTargetSlot &slot() const { return wiz().State().Current(); }
  bool alarm() const { return wiz().Mode() == AddWizardMode::Alarm; }
  int step(bool forward, bool existing = false) const {
    return AddWizardStep(wiz().Mode(), position_, slot().SourceType, existing, forward);
  }
  void valid(bool enable) { wiz().EnableNext(position_, enable); }
  // The workspace the new target goes to: the wizard's own; in an alarm
  // opened without one, the workspace chosen on the alarm settings page, and
  // until it is chosen the shown workspace (that page's first choice). The
  // host pages list the aquirers and hosts of this workspace.
  int32_t targetWorkspace() const {
    const AddWizardState &st = wiz().State();
    if (st.Workspace != -1) return st.Workspace;
    if (slot().Workspace != -1) return slot().Workspace;
    return wiz().Model().Workspaces.ShownNumber;
  }
  virtual void check() {}
  int OnWizardBack() override { return step(false); }

 protected:
  int position_;
};

// --- source type -----------------------------------------------------------

class SelTypePage : public AddWizPage {
 public:
  SelTypePage() : AddWizPage(kPageSelType, "Type & Function", "Target Source Type and Function") {
    auto *l = new QVBoxLayout(this);
    mode_ = new QLabel("Select how the data for the graph will be aquired.", this);
    l->addWidget(mode_);
    const char *names[4] = {"Microsoft Performance Monitor", "SNMP", "Script", "Script-Remote"};
    const char *ids[4] = {"1001", "1000", "1002", "1006"};
    for (int i = 0; i < 4; ++i) {
      radios_[i] = new QRadioButton(names[i], this);
      radios_[i]->setObjectName(ids[i]);
      l->addWidget(radios_[i]);
      connect(radios_[i], &QRadioButton::clicked, this, [this, i] { choose(i); });
    }
    test_ = new QCheckBox("Do a Basic test on the located scripts", this);
    test_->setObjectName("1086");
    l->addWidget(test_);
    hostLabel_ = new QLabel("Computer that will run the script", this);
    l->addWidget(hostLabel_);
    host_ = new QComboBox(this);
    host_->setObjectName("1016");
    host_->setEditable(true);
    NoInlineCompletion(host_);
    l->addWidget(host_);
    l->addStretch(1);
    connect(test_, &QCheckBox::clicked, this, [this](bool on) {
      slot().BasicTest = on ? 1 : 0;
      wiz().State().BasicTestDefault = slot().BasicTest;
      config::WriteSettingDword("Default-ScriptTest-TargetWiz", slot().BasicTest);
    });
    connect(host_, &QComboBox::editTextChanged, this, [this] { check(); });
  }
  void OnSetActive() override {
    if (!filled_) {
      filled_ = true;
      for (const PipeHelper::RemoteClient &c : PipeHelper::RemoteClientList()) {
        in_addr a{};
        a.s_addr = c.Address;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &a, text, sizeof text);
        host_->addItem(q(c.Identifier && !c.Identifier->empty() ? *c.Identifier : std::string(text)));
      }
      host_->setCurrentIndex(-1);
      type_ = slot().AlarmFlag == -1 ? type_ : slot().SourceType;
    }
    if (alarm()) mode_->setText("Select how the data for the alarm will be aquired.");
    slot().AlarmFlag = alarm() ? 1 : 0;
    test_->setChecked(slot().BasicTest != 0);
    radios_[type_]->setChecked(true);
    choose(type_);
    wiz().BackButton()->setEnabled(wiz().State().CurrentSlot != 0);
  }
  void OnKillActive() override { wiz().BackButton()->setEnabled(true); }
  void check() override { valid(!(type_ == 3 && host_->currentText().isEmpty())); }
  int OnWizardNext() override {
    AddWizardTargetSlot &sl = slot();
    // A slot of another kind than before starts afresh: a new aquirer and
    // its kind's own data type (the SNMP browser sets it from the object's
    // type; a script alarm has none, so it stores a gauge). An alarm never
    // shows the graph settings, so it keeps no data type from an earlier run.
    if (type_ != sl.SourceType || alarm()) sl.DataType.clear();
    if (type_ != sl.SourceType) sl.Aquirer = -1;
    sl.SourceType = type_;
    if (type_ == 3) {
      std::string host = s(host_->currentText()), resolved;
      if (!IsDottedAddress(host) && config::ResolveHostName(host, resolved) == 0) host = resolved;
      sl.RemoteHost = host;
    } else {
      sl.RemoteHost.clear();
    }
    return step(true);
  }
  int OnWizardBack() override {
    ui::SendMsg(wiz().Window(), MsgAddWizPrevTarget, 0, 0);
    return -1;
  }
  void choose(int type) {
    type_ = type;
    test_->setEnabled(type == 2);
    host_->setEnabled(type == 3);
    hostLabel_->setEnabled(type == 3);
    check();
  }

 private:
  QRadioButton *radios_[4];
  QCheckBox *test_;
  QLabel *mode_, *hostLabel_;
  QComboBox *host_;
  int type_ = 0;
  bool filled_ = false;
};

// --- an aquirer choice (existing or new) shared by the host pages ---------------

class AquirerChoice {
 public:
  AquirerChoice(QWidget *page, QGridLayout *l, const char *existingLabel, const char *newLabel,
                std::array<const char *, 4> ids) {
    existing_ = new QRadioButton("Use Existing Aquirer", page);
    fresh_ = new QRadioButton("Create New Aquirer", page);
    existingCombo_ = new QComboBox(page);
    newCombo_ = new QComboBox(page);
    existing_->setObjectName(ids[0]);
    fresh_->setObjectName(ids[1]);
    existingCombo_->setObjectName(ids[2]);
    newCombo_->setObjectName(ids[3]);
    newCombo_->setEditable(true);
    NoInlineCompletion(newCombo_);
    l->addWidget(existing_, 0, 0, 1, 2);
    l->addWidget(new QLabel(existingLabel, page), 1, 0);
    l->addWidget(existingCombo_, 1, 1);
    l->addWidget(fresh_, 2, 0, 1, 2);
    l->addWidget(new QLabel(newLabel, page), 3, 0);
    l->addWidget(newCombo_, 3, 1);
  }
  void enable() {
    existingCombo_->setEnabled(existing_->isChecked());
    newCombo_->setEnabled(fresh_->isChecked());
  }
  QRadioButton *existing_, *fresh_;
  QComboBox *existingCombo_, *newCombo_;
};

// --- SNMP host -------------------------------------------------------------

class SnmpHostPage : public AddWizPage {
 public:
  SnmpHostPage() : AddWizPage(kPageSnmpHost, "SNMP Host", "Host from which to Aquire SNMP Info") {
    auto *l = new QGridLayout(this);
    choice_ = new AquirerChoice(this, l, "Aquirers Primary Host", "Host IP or FQDN", {"1001", "1002", "1003", "1004"});
    l->addWidget(new QLabel("Community", this), 4, 0);
    community_ = new QLineEdit(this);
    community_->setObjectName("1005");
    l->addWidget(community_, 4, 1);
    l->setRowStretch(5, 1);
    for (QRadioButton *r : {choice_->existing_, choice_->fresh_})
      connect(r, &QRadioButton::clicked, this, [this] {
        enable();
        check();
      });
    connect(choice_->newCombo_, &QComboBox::currentIndexChanged, this, [this] {
      const std::string c = hostCommunity(wiz().Model(), comboHost(choice_->newCombo_));
      if (!c.empty()) ui::SetFieldText(community_, q(c));
      QTimer::singleShot(100, this, [this] { check(); });
    });
    connect(choice_->newCombo_, &QComboBox::editTextChanged, this, [this] { check(); });
    connect(choice_->existingCombo_, &QComboBox::currentIndexChanged, this, [this] { check(); });
    connect(community_, &QLineEdit::textChanged, this, [this] { check(); });
  }
  ~SnmpHostPage() override { delete choice_; }
  void OnSetActive() override {
    config::ConsoleModel &m = wiz().Model();
    const AddWizardState &st = wiz().State();
    if (!initialised_) {
      initialised_ = true;
      if (!st.Host.empty()) {
        choice_->fresh_->setChecked(true);
        choice_->newCombo_->insertItem(0, q(config::IpToHostName(m.Elements, st.Host)), q(st.Host));
        ui::SetComboIndex(choice_->newCombo_, 0);
        const std::string c = hostCommunity(m, st.Host);
        if (!c.empty()) ui::SetFieldText(community_, q(c));
      } else {
        choice_->existing_->setChecked(true);
      }
    }
    if (slot().Aquirer == -1 || IsSharedMarker(slot().Aquirer)) fillExisting();
    if (choice_->existingCombo_->count() == 0) choice_->fresh_->setChecked(true);
    // The known hosts are listed once; coming back to the page (Back after a
    // walk) keeps what the operator typed or chose.
    if (!hostsFilled_ && choice_->newCombo_->count() == 0) fillNewHosts();
    hostsFilled_ = true;
    enable();
    check();
  }
  void fillExisting() {
    config::ConsoleModel &m = wiz().Model();
    const AddWizardState &st = wiz().State();
    QComboBox *c = choice_->existingCombo_;
    c->clear();
    for (const config::TargetRecord &r : m.Targets.Records) {
      if (r.MasterId != -1 || r.SourceType != config::kSourceSnmp || r.Workspace != targetWorkspace()) continue;
      const std::string host(config::TextOf(r.Host)), name = DeviceNameOf(m, host);
      if (!st.Host.empty() && !EqualNoCase(host, st.Host) && !EqualNoCase(name, st.Host)) continue;
      const std::string title(config::TextOf(r.Title));
      c->addItem(q(name.empty() ? host + " - " + title : name + " (" + host + ") - " + title), r.AquirerId);
    }
    for (int n = 0; n < st.CurrentSlot; ++n) {
      const AddWizardTargetSlot &e = st.Slots[size_t(n)];
      if (e.SourceType != config::kSourceSnmp) continue;
      const std::string name = DeviceNameOf(m, e.Host);
      c->addItem(q(name.empty() ? "(Wiz)" + e.Host + " - " + e.Name : "(Wiz)" + name + " (" + e.Host + ") - " + e.Name),
                 kSharedAquirerMarker + n);
    }
  }
  void fillNewHosts() {
    config::ConsoleModel &m = wiz().Model();
    const AddWizardState &st = wiz().State();
    bool selected = false;
    for (const config::TargetRecord &r : m.Targets.Records) {
      const std::string host(config::TextOf(r.Host));
      if (host.empty() || r.Workspace != targetWorkspace()) continue;
      const bool select = !st.Host.empty() && host == st.Host;
      selected |= select;
      if (IsDottedAddress(host)) {
        AddHostEntry(choice_->newCombo_, DeviceNameOf(m, host), host, false, select);
      } else {
        std::vector<std::string> addresses;
        config::LookupDeviceAddresses(m.Elements, host, addresses);
        for (const std::string &a : addresses) AddHostEntry(choice_->newCombo_, host, a, false, select);
      }
    }
    for (int32_t i = 0; i < m.Elements.SlotCount(); ++i) {
      const config::ElementSlot *e = m.Elements.Slot(i);
      if (e == nullptr || e->Type != config::kElementDevice) continue;
      const bool select = !st.Host.empty() && (st.Host == e->FQDN || st.Host == e->IP) && e->Workspace == targetWorkspace();
      selected |= select;
      AddHostEntry(choice_->newCombo_, e->FQDN, e->IP, true, select);
    }
    // The first entry added becomes current by itself: a host is chosen only
    // where the wizard's host asks for it, otherwise the field starts empty
    // (a device of another workspace is offered, never filled in).
    if (!selected) {
      choice_->newCombo_->setCurrentIndex(-1);
      ui::SetComboEditText(choice_->newCombo_, "");
    }
  }
  void enable() {
    choice_->enable();
    community_->setEnabled(choice_->fresh_->isChecked());
  }
  void check() override {
    if (choice_->fresh_->isChecked())
      valid(!choice_->newCombo_->currentText().isEmpty() && !community_->text().isEmpty());
    else
      valid(choice_->existingCombo_->currentIndex() >= 0);
  }
  int OnWizardNext() override {
    AddWizardTargetSlot &sl = slot();
    AddWizardState &st = wiz().State();
    if (choice_->fresh_->isChecked()) {
      sl.SnmpExisting = 0;
      sl.Host = comboHost(choice_->newCombo_);
      if (community_->text().isEmpty()) {
        ErrorBox(this, "There is no Entered new Community String.");
        return 0;
      }
      sl.Community = s(community_->text());
      sl.Aquirer = -1;
      sl.Master = -1;
    } else {
      sl.SnmpExisting = 1;
      if (choice_->existingCombo_->currentText().isEmpty()) {
        ErrorBox(this, "There is no selected Existing Host.");
        return 0;
      }
      sl.Aquirer = choice_->existingCombo_->currentData().toInt();
      if (IsSharedMarker(sl.Aquirer)) {
        const AddWizardTargetSlot &from = st.Slots[size_t(sl.Aquirer - kSharedAquirerMarker)];
        sl.Master = -2;
        sl.Host = from.Host;
        sl.Community = from.Community;
      } else {
        config::ConsoleModel &m = wiz().Model();
        sl.Master = config::FindThreadMasterTarget(m.Targets, sl.Aquirer);
        int32_t index = -1;
        if (config::TargetIdToIndex(m.Targets, sl.Master, index)) {
          sl.Host = std::string(config::TextOf(m.Targets.Records[size_t(index)].Host));
          sl.Community = std::string(config::TextOf(m.Targets.Records[size_t(index)].Community));
        }
      }
    }
    return 1;
  }

 private:
  AquirerChoice *choice_;
  QLineEdit *community_;
  bool initialised_ = false;
  bool hostsFilled_ = false;
};

// --- SNMP browser ---------------------------------------------------------------

class SnmpBrowserPage : public AddWizPage {
 public:
  SnmpBrowserPage()
      : AddWizPage(kPageSnmpBrowser, "SNMP",
                "SNMP OID Browser. Expand the tree by clicking on the + signs until you locate the item you wish "
                "to use. Only items at the end of a branch have a usable value.") {
    panel_ = new SnmpBrowserPanel(this, new QGridLayout(this), [this] { check(); });
  }
  tools::CToolSNMPGrid *Grid() const { return panel_->Grid(); }
  void OnSetActive() override {
    check();
    panel_->Walk(slot().Host, slot().Community);
    wiz().SetNextText("");
  }
  void check() override { valid(panel_->NumericLeafChosen()); }
  int OnWizardNext() override {
    slot().ObjectId = panel_->Oid();
    slot().ObjectName = panel_->Path();
    slot().DataType = SnmpDataTypeOf(panel_->Type());
    return step(true);
  }
  int OnWizardBack() override {
    panel_->StopWalk();
    return step(false);
  }

 private:
  SnmpBrowserPanel *panel_;
};


// --- PerfMon host and browser ------------------------------------------------

class PerfHostPage : public AddWizPage {
 public:
  PerfHostPage() : AddWizPage(kPagePerfHost, "PerfMon Host", "Host from which to Aquire Perf Info") {
    auto *l = new QGridLayout(this);
    choice_ = new AquirerChoice(this, l, "Primary Target Host", "Host Netbios Name", {"1006", "1007", "1039", "1038"});
    l->setRowStretch(4, 1);
    for (QRadioButton *r : {choice_->existing_, choice_->fresh_})
      connect(r, &QRadioButton::clicked, this, [this] {
        choice_->enable();
        check();
      });
    connect(choice_->newCombo_, &QComboBox::editTextChanged, this, [this] { check(); });
    connect(choice_->existingCombo_, &QComboBox::currentIndexChanged, this, [this] { check(); });
  }
  ~PerfHostPage() override { delete choice_; }
  void OnSetActive() override {
    config::ConsoleModel &m = wiz().Model();
    const AddWizardState &st = wiz().State();
    if (!initialised_) {
      initialised_ = true;
      choice_->fresh_->setChecked(true);
      // In place of a network server list: this computer and the known hosts.
      if (!st.Host.empty()) {
        choice_->newCombo_->addItem(q(config::IpToHostName(m.Elements, st.Host)));
      } else {
        choice_->newCombo_->addItem("localhost");
        for (int32_t i = 0; i < m.Elements.SlotCount(); ++i) {
          const config::ElementSlot *e = m.Elements.Slot(i);
          if (e != nullptr && e->Type == config::kElementDevice && !e->FQDN.empty() &&
              choice_->newCombo_->findText(q(e->FQDN)) < 0)
            choice_->newCombo_->addItem(q(e->FQDN));
        }
      }
      ui::SetComboIndex(choice_->newCombo_, 0);
    }
    if (slot().Aquirer == -1 || IsSharedMarker(slot().Aquirer)) {
      QComboBox *c = choice_->existingCombo_;
      c->clear();
      for (const config::TargetRecord &r : m.Targets.Records) {
        if (r.MasterId != -1 || r.SourceType != config::kSourcePerfMon || r.Workspace != targetWorkspace()) continue;
        const std::string host(config::TextOf(r.Host));
        if (!st.Host.empty() && !EqualNoCase(host, st.Host) &&
            !EqualNoCase(config::IpToHostName(m.Elements, host), st.Host))
          continue;
        c->addItem(q(host + " (" + std::string(config::TextOf(r.Title)) + ")"), r.AquirerId);
      }
      for (int n = 0; n < st.CurrentSlot; ++n) {
        const AddWizardTargetSlot &e = st.Slots[size_t(n)];
        if (e.SourceType == config::kSourcePerfMon && e.PerfExisting == 0)
          c->addItem(q(e.Host + " (" + e.Name + ")*"), kSharedAquirerMarker + n);
      }
    }
    choice_->enable();
    check();
  }
  void check() override {
    valid(choice_->fresh_->isChecked() ? !choice_->newCombo_->currentText().isEmpty()
                                       : choice_->existingCombo_->currentIndex() >= 0);
  }
  int OnWizardNext() override {
    AddWizardTargetSlot &sl = slot();
    config::ConsoleModel &m = wiz().Model();
    if (choice_->fresh_->isChecked()) {
      sl.PerfExisting = 0;
      sl.Aquirer = -1;
      sl.Master = -1;
      std::string host = s(choice_->newCombo_->currentText());
      if (host.empty()) {
        ErrorBox(this, "There is no selected New Host.");
        return 0;
      }
      if (!IsDottedAddress(host)) {
        std::vector<std::string> addresses;
        config::LookupDeviceAddresses(m.Elements, host, addresses);
        if (!addresses.empty()) host = addresses.front();
      }
      sl.Host = host;
    } else {
      sl.PerfExisting = 1;
      sl.Aquirer = choice_->existingCombo_->currentData().toInt();
      if (IsSharedMarker(sl.Aquirer)) {
        sl.Master = -2;
        sl.Host = wiz().State().Slots[size_t(sl.Aquirer - kSharedAquirerMarker)].Host;
      } else {
        sl.Master = config::FindThreadMasterTarget(m.Targets, sl.Aquirer);
        int32_t index = -1;
        if (config::TargetIdToIndex(m.Targets, sl.Master, index))
          sl.Host = std::string(config::TextOf(m.Targets.Records[size_t(index)].Host));
      }
    }
    std::string error;
    if (!sl.Host.empty() && !config::ConnectPerfMachine(sl.Host, error)) {
      ui::MessageBoxOptions o;
      o.owner = this;
      o.text = "Unable to connect to host '<font color=#ff0000>" + sl.Host +
               "</font>'.<br><br>The following error was reported:<br>" + error;
      o.caption = "Warning";
      o.style = ui::MB_OK | ui::MB_ICONERROR;
      o.html = true;
      ui::ShowMessageBox(o);
      return 0;
    }
    return step(true, sl.PerfExisting != 0);
  }

 private:
  AquirerChoice *choice_;
  bool initialised_ = false;
};

// The browser lists the objects on a thread; its messages come back through
// the page's queue.
class PerfBrowserPage : public AddWizPage {
 public:
  PerfBrowserPage() : AddWizPage(kPagePerfBrowser, "PerfMon Browser", "PerfMon Counter and Objects Available") {
    panel_ = new PerfBrowserPanel(this, new QGridLayout(this), [this] { check(); });
  }
  void OnSetActive() override {
    panel_->List(slot().Host);
    check();
  }
  void check() override { valid(panel_->Chosen()); }
  int OnWizardNext() override {
    AddWizardTargetSlot &sl = slot();
    if (panel_->Object().empty()) {
      ErrorBox(this, "There is no selected Object.");
      return 0;
    }
    sl.PerfObject = panel_->Object();
    if (panel_->Counter().empty()) {
      ErrorBox(this, "There is no selected Counter.");
      return 0;
    }
    sl.PerfCounter = panel_->Counter();
    sl.PerfInstance = panel_->Instance();
    if (sl.PerfCounter.find('%') != std::string::npos && sl.MaxValue.AsInt32() == 0) sl.MaxValue.SetInt32(100);
    const std::string path = "\\" + sl.PerfObject + "(" + sl.PerfInstance + ")\\" + sl.PerfCounter;
    if (sl.DataType.empty()) sl.DataType = "Gauge";
    if (config::TestPerfCounterType(sl.Host, path) == -1) {
      ErrorBox(this, "Attempting to access the counter produced an error.\r\n");
      return 0;
    }
    return step(true);
  }

 private:
  PerfBrowserPanel *panel_;
};

// --- script and its arguments ----------------------------------------------------

class ScriptPage : public AddWizPage, public console::PrintSource {
 public:
  ScriptPage() : AddWizPage(kPageScript, "Script", "Script - Select Source") {
    panel_ = new ScriptSourcePanel(this, new QGridLayout(this), kAddScriptPagePrintKind, [this] { check(); });
  }
  void OnSetActive() override {
    const AddWizardTargetSlot &sl = slot();
    if (sl.Aquirer == -1) buildAquirerList();
    if (panel_->Aquirers()->count() == 0 || !existingChosen_) panel_->Fresh()->setChecked(true);
    ScriptSourcePanel::Shown shown;
    shown.Remote = sl.SourceType == config::kSourceScriptRemote;
    shown.Alarm = alarm();
    shown.BasicTest = shown.Remote ? 0 : sl.BasicTest;
    shown.Language = sl.ScriptLanguage;
    panel_->Show(shown);
    check();
  }
  void check() override { valid(panel_->Complete()); }
  int OnWizardNext() override {
    AddWizardTargetSlot &sl = slot();
    existingChosen_ = panel_->Existing()->isChecked();
    if (!existingChosen_) {
      sl.ScriptExisting = 0;
      sl.Aquirer = -1;
      sl.Master = -1;
      panel_->NewScript(sl.ScriptFile, sl.ScriptLanguage);
    } else {
      sl.ScriptExisting = 1;
      sl.Aquirer = panel_->Aquirers()->currentData().toInt();
      if (IsSharedMarker(sl.Aquirer)) {
        const AddWizardTargetSlot &from = wiz().State().Slots[size_t(sl.Aquirer - kSharedAquirerMarker)];
        sl.Master = -2;
        sl.ScriptFile = from.ScriptFile;
        sl.ScriptLanguage = from.ScriptLanguage;
        sl.Host = from.Host;
      } else {
        sl.Master = config::FindThreadMasterTarget(wiz().Model().Targets, sl.Aquirer);
        console::FindScriptFilesOfThread(sl.Aquirer, sl.ScriptFile, sl.ScriptLanguage);
        const AddWizardState &st = wiz().State();
        for (int n = 0; n < st.CurrentSlot; ++n)
          if (st.Slots[size_t(n)].SourceType == config::kSourceScript && st.Slots[size_t(n)].Aquirer == sl.Aquirer) {
            sl.ScriptFile = st.Slots[size_t(n)].ScriptFile;
            sl.ScriptLanguage = st.Slots[size_t(n)].ScriptLanguage;
          }
      }
    }
    return 1;
  }
  console::CAvailChecksGrid *Grid() const { return panel_->Grid(); }

  // Printing the located scripts.
  QFont PrintFont() const override { return panel_->PrintFont(); }
  int32_t CountPrintLines(const QRect &rect) override { return panel_->CountPrintLines(rect); }
  void PrintPage(QPainter &painter, const QRect &page, const console::PrintPageInfo &info) override {
    panel_->PrintPage(painter, page, info);
  }
  void EndPrinting() override { panel_->EndPrinting(); }

 private:
  // The script aquirers of the wizard's workspace of the slot's kind (a
  // remote script's of the same agent), on the wizard's host when it has
  // one; then the earlier slots' new ones, marked "*".
  void buildAquirerList() {
    config::ConsoleModel &m = wiz().Model();
    const AddWizardState &st = wiz().State();
    const AddWizardTargetSlot &sl = slot();
    const std::string home = ktcore::state().homePath;
    QComboBox *c = panel_->Aquirers();
    c->clear();
    auto shown = [&](std::string file) {
      config::ReplaceHomePathPrefix(file, home);
      return file;
    };
    const uint8_t type = uint8_t(sl.SourceType);
    for (const config::TargetRecord &r : m.Targets.Records) {
      if (r.MasterId != -1 || r.SourceType != type || r.Workspace != targetWorkspace()) continue;
      if (type == config::kSourceScriptRemote && !EqualNoCase(config::TextOf(r.RemoteHost), sl.RemoteHost)) continue;
      const std::string host(config::TextOf(r.Host));
      const std::string name = DeviceNameOf(m, host);
      if (!st.Host.empty() && !EqualNoCase(host, st.Host) && !EqualNoCase(name, st.Host)) continue;
      const QString text = q(name + " (" + std::string(config::TextOf(r.Title)) + " - " +
                             shown(std::string(config::TextOf(r.ScriptFile))) + ")");
      if (c->findText(text) < 0) AddSorted(c, text, r.AquirerId);
    }
    for (int n = 0; n < st.CurrentSlot; ++n) {
      const AddWizardTargetSlot &e = st.Slots[size_t(n)];
      if (e.SourceType != type || e.ScriptExisting != 0) continue;
      if (type == config::kSourceScriptRemote && !EqualNoCase(e.RemoteHost, sl.RemoteHost)) continue;
      const QString text = q(DeviceNameOf(m, e.Host) + " (" + e.Name + " - " + shown(e.ScriptFile) + ")*");
      if (c->findText(text) < 0) AddSorted(c, text, kSharedAquirerMarker + n);
    }
  }

  ScriptSourcePanel *panel_;
  bool existingChosen_ = false;
};

class ScriptArgsPage : public AddWizPage {
 public:
  ScriptArgsPage() : AddWizPage(kPageScriptArgs, "Script Arguments", "Script In and Out Arguments") {
    controls_ = std::make_unique<ScriptArgsControls>(this, new QGridLayout(this), [this] { check(); });
  }
  void OnSetActive() override {
    config::ConsoleModel &m = wiz().Model();
    const AddWizardState &st = wiz().State();
    AddWizardTargetSlot &sl = slot();
    QComboBox *hostBox = controls_->Host;
    if (!hostsFilled_) {
      hostsFilled_ = true;
      AddScriptHostEntries(hostBox, m);
    }
    std::string file = sl.ScriptFile, language = sl.ScriptLanguage, host;
    std::array<std::string, 6> values;
    const bool editable = sl.Aquirer == -1;
    if (editable) {
      host = st.Host;
    } else if (IsSharedMarker(sl.Aquirer)) {
      const AddWizardTargetSlot &from = st.Slots[size_t(sl.Aquirer - kSharedAquirerMarker)];
      host = from.Host;
      file = from.ScriptFile;
      language = from.ScriptLanguage;
      values = from.InArgs;
    } else {
      int32_t index = -1;
      const int32_t master = config::FindThreadMasterTarget(m.Targets, sl.Aquirer);
      if (config::TargetIdToIndex(m.Targets, master, index)) {
        const config::TargetRecord &r = m.Targets.Records[size_t(index)];
        host = std::string(config::TextOf(r.Host));
        file = std::string(config::TextOf(r.ScriptFile));
        language = std::string(config::TextOf(r.ScriptLanguage));
        for (size_t i = 0; i < 6; ++i) values[i] = std::string(config::TextOf(r.ScriptArgs[i]));
      }
    }
    config::InsertHomePath(file, ktcore::state().homePath, 4096);
    console::ScriptHeader header;
    console::ParseScriptHeader(file, language, header);
    console::FillScriptOutputCombo(controls_->Returned, header.OutArgs, alarm());
    const int at = hostBox->findText(q(host));
    if (at >= 0) ui::SetComboIndex(hostBox, at);
    else ui::SetComboEditText(hostBox, q(host));
    hostBox->setEnabled(editable);
    controls_->Apply(header, editable, values);
    if (controls_->Returned->count() == 0)
      ErrorBox(this, std::string("The selected script does not offer any return arguments suitable for a ") +
                         (alarm() ? "Alarm" : "Graph") + " target.");
    check();
  }
  void check() override {
    bool ok = controls_->Returned->currentIndex() >= 0;
    if (ok && slot().ScriptExisting == 0) ok = !controls_->Host->currentText().isEmpty() && controls_->RequiredFilled();
    valid(ok);
  }
  int OnWizardNext() override {
    AddWizardTargetSlot &sl = slot();
    sl.ReturnedArg = std::atoi(s(controls_->Returned->currentText()).c_str());
    for (size_t i = 0; i < 6; ++i) sl.InArgs[i] = s(controls_->Args[i]->text());
    sl.Host = comboHost(controls_->Host);
    return step(true);
  }

 private:
  std::unique_ptr<ScriptArgsControls> controls_;
  bool hostsFilled_ = false;
};

// The number fields' bounds: a count or a scale up to 999999999, a
// threshold compared with a sample up to 15 digits; up to 6 places.
constexpr double kMaxNumberField = 999999999;
constexpr double kMaxThreshold = 999999999999999;
constexpr int kNumberDecimals = 6;

// --- alarm settings -----------------------------------------------------------------

class AlarmSettingsPage : public AddWizPage {
 public:
  AlarmSettingsPage() : AddWizPage(kPageAlarmSettings, "Alarm", "Alarm Settings and Trigger Scripts") {
    auto *l = new QGridLayout(this);
    l->addWidget(new QLabel("Comparison Operator", this), 0, 0);
    operator_ = new QComboBox(this);
    operator_->setObjectName("1014");
    operator_->addItems({"=", ">", "<", "<>"});
    l->addWidget(operator_, 0, 1);
    l->addWidget(new QLabel("Warning Value", this), 1, 0);
    warning_ = new QLineEdit(this);
    ui::SetFieldText(warning_, "2");
    warning_->setObjectName("1015");
    l->addWidget(warning_, 1, 1);
    l->addWidget(new QLabel("Critical Value", this), 2, 0);
    critical_ = new QLineEdit(this);
    ui::SetFieldText(critical_, "1");
    critical_->setObjectName("1016");
    l->addWidget(critical_, 2, 1);
    warningCheck_ = new console::NumberField(warning_, -kMaxThreshold, kMaxThreshold, kNumberDecimals);
    criticalCheck_ = new console::NumberField(critical_, -kMaxThreshold, kMaxThreshold, kNumberDecimals);
    l->addWidget(new QLabel("Workspace", this), 3, 0);
    workspace_ = new QComboBox(this);
    workspace_->setObjectName("1024");
    l->addWidget(workspace_, 3, 1);
    joined_ = new QLabel(this);
    joined_->setObjectName("joined");
    joined_->setWordWrap(true);
    joined_->hide();
    l->addWidget(joined_, 8, 0, 1, 2);
    numberHint_ = new QLabel(this);
    numberHint_->setObjectName("numberHint");
    numberHint_->setWordWrap(true);
    numberHint_->hide();
    l->addWidget(numberHint_, 9, 0, 1, 2);
    l->addWidget(new QLabel("Is Host Test", this), 4, 0);
    hostTest_ = new QComboBox(this);
    hostTest_->setObjectName("1017");
    hostTest_->addItems({"No", "Yes"});
    l->addWidget(hostTest_, 4, 1);
    l->addWidget(new QLabel("Alarm Actions", this), 5, 0, 1, 2);
    grid_ = new console::CActionsSelectGrid(this);
    grid_->setObjectName("4097");
    l->addWidget(grid_, 6, 0, 1, 2);
    l->setRowStretch(6, 1);
    connect(operator_, &QComboBox::currentIndexChanged, this, [this] { check(); });
    connect(warning_, &QLineEdit::textChanged, this, [this] { check(); });
    connect(critical_, &QLineEdit::textChanged, this, [this] { check(); });
    connect(workspace_, &QComboBox::currentIndexChanged, this, [this] {
      // The host pages list the aquirers of the workspace chosen here: going
      // Back shows that workspace's.
      if (wiz().State().Workspace == -1 && workspace_->currentIndex() >= 0)
        slot().Workspace = workspace_->currentData().toInt();
      checkHostTest();
    });
  }
  void OnSetActive() override {
    const AddWizardState &st = wiz().State();
    config::ConsoleModel &m = wiz().Model();
    if (!initialised_) {
      initialised_ = true;
      workspace_->clear();
      if (wiz().Hooks().Workspaces)
        for (const auto &[text, number] : wiz().Hooks().Workspaces()) workspace_->addItem(q(text), number);
      const int shown = workspace_->findData(m.Workspaces.ShownNumber);
      if (shown >= 0) workspace_->setCurrentIndex(shown);
      grid_->Populate();
    }
    // An alarm that joins an existing aquirer goes into that aquirer's
    // workspace: the host page listed that workspace's aquirers, and an
    // aquirer polls for the workspace it belongs to (deleting it stops it).
    const config::TargetRecord *primary = aquirerPrimary(m, slot().Aquirer);
    if (primary != nullptr) {
      const int at = workspace_->findData(primary->Workspace);
      if (at >= 0) workspace_->setCurrentIndex(at);
      workspace_->setEnabled(false);
      joined_->setText("The alarm joins an existing aquirer and goes into its workspace. To place it in another "
                       "workspace, go Back and choose Create New Aquirer.");
      joined_->show();
    } else {
      workspace_->setEnabled(st.Workspace == -1);
      joined_->hide();
    }
    hostTest_->setCurrentIndex(0);
    checkHostTest();
    check();
  }
  // The workspace the alarm goes to: the wizard's own, else the one chosen here.
  int32_t alarmWorkspace() const {
    const int32_t given = wiz().State().Workspace;
    return given != -1 ? given : workspace_->currentData().toInt();
  }
  // One host test per host and workspace: with a host test for the slot's
  // host in the alarm's workspace, "Is Host Test" stays at "No".
  void checkHostTest() {
    config::ConsoleModel &m = wiz().Model();
    const std::string name = DeviceNameOf(m, slot().Host).empty() ? slot().Host : DeviceNameOf(m, slot().Host);
    const int32_t workspace = alarmWorkspace();
    bool exists = false;
    for (const config::TargetRecord &r : m.Targets.Records) {
      if (r.HostTest == 0 || r.Workspace != workspace || r.GraphId != -1) continue;
      std::string other(config::TextOf(r.Host));
      if (!DeviceNameOf(m, other).empty()) other = DeviceNameOf(m, other);
      if (EqualNoCase(other, name)) exists = true;
    }
    if (exists) hostTest_->setCurrentIndex(0);
    hostTest_->setEnabled(!exists);
  }
  // What keeps Next disabled, in words; "" when nothing does.
  std::string missing() const {
    if (operator_->currentIndex() < 0) return "Choose a Comparison Operator.";
    if (const std::string why = warningCheck_->Refusal(); !why.empty()) return "Warning Value: " + why;
    if (const std::string why = criticalCheck_->Refusal(); !why.empty()) return "Critical Value: " + why;
    return "";
  }
  void check() override {
    const std::string hint = missing();
    numberHint_->setText(q(hint));
    numberHint_->setVisible(!hint.empty());
    valid(hint.empty());
  }
  int OnWizardNext() override {
    AddWizardTargetSlot &sl = slot();
    sl.HostTest = EqualNoCase(s(hostTest_->currentText()), "Yes") ? 1 : 0;
    sl.Workspace = wiz().State().Workspace == -1 ? workspace_->currentData().toInt() : -1;
    if (const config::TargetRecord *primary = aquirerPrimary(wiz().Model(), sl.Aquirer);
        primary != nullptr && wiz().State().Workspace == -1)
      sl.Workspace = primary->Workspace;
    static const char codes[4] = {'=', '>', '<', '!'};
    sl.Operator = codes[std::clamp(operator_->currentIndex(), 0, 3)];
    if (!missing().empty()) return -1;
    SetDoubleSample(sl.Warning, warningCheck_->Value());
    SetDoubleSample(sl.Critical, criticalCheck_->Value());
    sl.Actions.clear();
    grid_->GetCheckedActions(sl.Actions);
    return step(true);
  }
  console::CActionsSelectGrid *Grid() const { return grid_; }

 private:
  QComboBox *operator_, *workspace_, *hostTest_;
  QLabel *joined_, *numberHint_;
  QLineEdit *warning_, *critical_;
  console::NumberField *warningCheck_, *criticalCheck_;
  console::CActionsSelectGrid *grid_;
  bool initialised_ = false;
};

// --- graph settings ---------------------------------------------------------

constexpr uint32_t kPalette[4] = {0x79FF79, 0x9E94FC, 0x808000, 0x008080};
// The number fields' bounds: nine digits, and six decimal places where a
// fraction is taken.

QColor fromColorref(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
uint32_t toColorref(const QColor &c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }

class GraphSettingsPage : public AddWizPage {
 public:
  GraphSettingsPage() : AddWizPage(kPageGraphSettings, "Graph", "General Graph Settings") {
    auto *l = new QGridLayout(this);
    l->addWidget(new QLabel("Data Type", this), 0, 0);
    dataType_ = new QComboBox(this);
    dataType_->setObjectName("1021");
    dataType_->addItems({"Counter", "Gauge"});
    dataType_->setCurrentIndex(-1);
    l->addWidget(dataType_, 0, 1);
    l->addWidget(new QLabel("Graph Mark Type", this), 1, 0);
    markType_ = new QComboBox(this);
    markType_->setObjectName("1022");
    markType_->addItems({"Bar", "Line"});
    markType_->setCurrentIndex(-1);
    l->addWidget(markType_, 1, 1);
    l->addWidget(new QLabel("Max Value", this), 2, 0);
    max_ = new QLineEdit(this);
    max_->setObjectName("1023");
    maxCheck_ = new console::NumberField(max_, 0, kMaxNumberField);
    l->addWidget(max_, 2, 1);
    l->addWidget(new QLabel("Mark Color", this), 3, 0);
    color_ = new QPushButton("Color", this);
    color_->setObjectName("1003");
    l->addWidget(color_, 3, 1);
    l->addWidget(new QLabel("Graph Multiplier", this), 4, 0);
    multiplier_ = new QLineEdit(this);
    ui::SetFieldText(multiplier_, "1");
    multiplier_->setObjectName("1025");
    multiplierCheck_ = new console::NumberField(multiplier_, -kMaxNumberField, kMaxNumberField, kNumberDecimals);
    l->addWidget(multiplier_, 4, 1);
    l->addWidget(new QLabel("Graph Offset", this), 5, 0);
    offset_ = new QLineEdit(this);
    ui::SetFieldText(offset_, "0");
    offset_->setObjectName("1026");
    offsetCheck_ = new console::NumberField(offset_, -kMaxNumberField, kMaxNumberField, kNumberDecimals);
    l->addWidget(offset_, 5, 1);
    missing_ = new QLabel(this);
    missing_->setObjectName("missing");
    missing_->setWordWrap(true);
    l->addWidget(missing_, 6, 0, 1, 2);
    l->setRowStretch(7, 1);
    for (QComboBox *c : {dataType_, markType_}) connect(c, &QComboBox::currentIndexChanged, this, [this] { check(); });
    for (QLineEdit *e : {max_, multiplier_, offset_}) connect(e, &QLineEdit::textChanged, this, [this] { check(); });
    connect(color_, &QPushButton::clicked, this, [this] {
      const QColor c = QColorDialog::getColor(fromColorref(color()), this);
      if (c.isValid()) {
        slot().MarkColor = int32_t(toColorref(c));
        showColor(slot().MarkColor);
        check();
      }
    });
  }
  uint32_t color() const { return color_->property("colorref").toUInt(); }
  void showColor(int32_t c) {
    color_->setProperty("colorref", uint32_t(c));
    color_->setStyleSheet(QString("background-color: %1").arg(fromColorref(uint32_t(c)).name()));
  }
  void OnSetActive() override {
    AddWizardTargetSlot &sl = slot();
    const AddWizardState &st = wiz().State();
    if (dataType_->currentIndex() < 0) {
      if (sl.DataType == "Counter" || sl.DataType == "Gauge") dataType_->setCurrentText(q(sl.DataType));
      else if (sl.DataType.empty()) dataType_->setCurrentText("Gauge");
    }
    if (!sl.MarkType.empty() && markType_->currentIndex() < 0) {
      markType_->setCurrentText(q(sl.MarkType));
    } else if (sl.MarkType.empty()) {
      bool earlierBar = false;
      for (int n = 0; n < st.CurrentSlot; ++n) earlierBar |= st.Slots[size_t(n)].MarkType == "Bar";
      markType_->setCurrentText(st.CurrentSlot == 0 || !earlierBar ? "Bar" : "Line");
    }
    if (sl.MaxValue.AsInt32() != 0 && max_->text().isEmpty())
      ui::SetFieldText(max_, QString::number(sl.MaxValue.AsDouble(), 'f', 0));
    if (sl.MarkColor == -1) {
      std::vector<uint32_t> used;
      if (st.GraphId == -1) {
        for (int n = 0; n < st.CurrentSlot; ++n) used.push_back(uint32_t(st.Slots[size_t(n)].MarkColor));
      } else {
        for (const config::TargetRecord &r : wiz().Model().Targets.Records)
          if (r.GraphId == st.GraphId) used.push_back(r.LineColor);
      }
      int32_t chosen = -1;
      for (uint32_t p : kPalette)
        if (std::find(used.begin(), used.end(), p) == used.end()) {
          chosen = int32_t(p);
          break;
        }
      if (chosen == -1 && st.GraphId == -1) chosen = int32_t(kPalette[3]);
      if (chosen != -1) showColor(chosen);
    } else {
      showColor(sl.MarkColor);
    }
    check();
  }
  // What keeps Next disabled, in words; "" when nothing does.
  std::string missing() const {
    if (dataType_->currentIndex() < 0) return "Choose a Data Type.";
    if (markType_->currentIndex() < 0) return "Choose a Graph Mark Type.";
    if (max_->text().isEmpty()) return "Enter a Max Value: the top of the graph's scale indicator.";
    if (const std::string why = maxCheck_->Refusal(); !why.empty()) return "Max Value: " + why;
    if (multiplier_->text().isEmpty()) return "Enter a Graph Multiplier.";
    if (const std::string why = multiplierCheck_->Refusal(); !why.empty()) return "Graph Multiplier: " + why;
    if (multiplierCheck_->Value() == 0) return "The Graph Multiplier cannot be 0.";
    if (offset_->text().isEmpty()) return "Enter a Graph Offset (0 for none).";
    if (const std::string why = offsetCheck_->Refusal(); !why.empty()) return "Graph Offset: " + why;
    return "";
  }
  void check() override {
    const std::string text = missing();
    missing_->setText(q(text));
    valid(text.empty());
  }
  int OnWizardNext() override {
    AddWizardTargetSlot &sl = slot();
    sl.DataType = s(dataType_->currentText());
    sl.MarkType = s(markType_->currentText());
    if (!missing().empty()) return 0;  // Next is disabled then; Return cannot pass it either
    SetDoubleSample(sl.MaxValue, maxCheck_->Value());
    sl.Multiplier = multiplierCheck_->Value();
    sl.Offset = offsetCheck_->Value();
    sl.MarkColor = int32_t(color());
    return step(true);
  }
  int OnWizardBack() override { return step(false, slot().PerfExisting != 0); }

 private:
  QComboBox *dataType_, *markType_;
  QLineEdit *max_, *multiplier_, *offset_;
  console::NumberField *maxCheck_, *multiplierCheck_, *offsetCheck_;
  QPushButton *color_;
  QLabel *missing_;
};

// --- name and rate --------------------------------------------------------------------------

class NamePage : public AddWizPage {
 public:
  NamePage() : AddWizPage(kPageName, "Target", "Graph Name and Query Rate") {
    auto *l = new QGridLayout(this);
    l->addWidget(new QLabel("Name", this), 0, 0);
    name_ = new QLineEdit(this);
    name_->setObjectName("1025");
    name_->setMaxLength(kMaxTargetName);
    l->addWidget(name_, 0, 1, 1, 2);
    l->addWidget(new QLabel("Active Refresh Rate", this), 1, 0);
    rate_ = new QLineEdit(this);
    rate_->setObjectName("1026");
    rateCheck_ = new console::NumberField(rate_, 0, kMaxNumberField);
    l->addWidget(rate_, 1, 1);
    l->addWidget(new QLabel("milli-seconds", this), 1, 2);
    l->addWidget(new QLabel("Time-Out", this), 2, 0);
    timeout_ = new QLineEdit(this);
    timeout_->setObjectName("1027");
    timeoutCheck_ = new console::NumberField(timeout_, 0, kMaxNumberField);
    l->addWidget(timeout_, 2, 1);
    l->addWidget(new QLabel("milli-seconds", this), 2, 2);
    warning_ = new QLabel(this);
    warning_->setObjectName("balloon");
    warning_->setWordWrap(true);
    l->addWidget(warning_, 3, 0, 1, 3);
    l->setRowStretch(4, 1);
    for (QLineEdit *e : {name_, rate_, timeout_}) connect(e, &QLineEdit::textChanged, this, [this] { check(); });
    rate_->installEventFilter(this);
    timeout_->installEventFilter(this);
  }
  void OnSetActive() override {
    AddWizardTargetSlot &sl = slot();
    // The proposals are made when the page is first shown; coming back to
    // it (Back, then Next) keeps what the operator typed.
    if (!initialised_) {
      initialised_ = true;
      const RateKeys k = AddWizardRateKeys(alarm(), sl.SourceType);
      int32_t rate = k.RateDefault, time = k.TimeDefault;
      config::ReadSettingDword(k.RateKey, rate);
      config::ReadSettingDword(k.TimeKey, time);
      ui::SetFieldText(name_, q(std::string(platform::text::cutUtf8(ProposedTargetName(sl), size_t(kMaxTargetName)))));
      ui::SetFieldText(rate_, QString::number(rate));
      ui::SetFieldText(timeout_, QString::number(time));
      rateWarning_.clear();
      timeoutWarning_.clear();
      warning_->clear();
    }
    if (alarm()) wiz().SetNextText("Finish");
    // A target that joins an existing aquirer is polled at that aquirer's
    // rate and time-out: the page shows them greyed and the target stores
    // them. The operator's own values come back for a new aquirer.
    int32_t rate = 0, time = 0;
    const bool joined = joinedRates(rate, time);
    if (joined) {
      if (!showsJoined_) {
        ownRate_ = rate_->text();
        ownTime_ = timeout_->text();
      }
      ui::SetFieldText(rate_, QString::number(rate));
      ui::SetFieldText(timeout_, QString::number(time));
    } else if (showsJoined_) {
      ui::SetFieldText(rate_, ownRate_);
      ui::SetFieldText(timeout_, ownTime_);
    }
    showsJoined_ = joined;
    rate_->setEnabled(!joined);
    timeout_->setEnabled(!joined && sl.SourceType != config::kSourcePerfMon);
    check();
  }
  void OnKillActive() override {
    if (alarm()) wiz().SetNextText("");
    QToolTip::hideText();
  }
  // A value outside 100 ms to 5 minutes (1 s for a remote script) is
  // unusual, not wrong: leaving the edit warns beside the edits and in a
  // balloon, and the operator goes on wherever the focus went (pulling it
  // back would take keys and clicks meant for another field or button). Each
  // edit keeps its own warning, so one edit's check never blanks the other's.
  // A page being left or hidden warns no more, and neither does a focus lost
  // to another application. Only a value that cannot run (below 1 ms) keeps
  // Next disabled.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::FocusOut && (watched == rate_ || watched == timeout_)) {
      auto *edit = static_cast<QLineEdit *>(watched);
      const auto reason = static_cast<QFocusEvent *>(event)->reason();
      const bool away = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
      QWidget *next = QApplication::focusWidget();
      if (!away && isVisible() && next != wiz().CancelButton() && edit->isEnabled()) {
        const std::string text = boundsWarning(edit);
        (edit == rate_ ? rateWarning_ : timeoutWarning_) = text;
        showWarnings();
        if (!text.empty()) QToolTip::showText(edit->mapToGlobal(QPoint(edit->width() / 3, 0)), q(text), edit);
        check();
      }
    }
    return AddWizPage::eventFilter(watched, event);
  }
  // The label beside the edits: a value that cannot run first, then each
  // edit's own bounds warning.
  void showWarnings() {
    const std::string refused = name_->text().isEmpty() ? "Enter a Name." : cannotRun();
    std::string text = refused;
    for (const std::string *w : {&rateWarning_, &timeoutWarning_})
      if (refused.empty() && !w->empty()) text += (text.empty() ? "" : "<br>") + *w;
    warning_->setText(q(text));
  }
  std::string boundsWarning(QLineEdit *edit) const {
    const bool remote = slot().SourceType == config::kSourceScriptRemote;
    const long v = edit->text().toLong();
    if (v >= (remote ? 1000 : 100) && v <= 300000) return "";
    const std::string head = remote ? "<center><b>Outside Bounds (Remote)</b></center><br>"
                                    : "<center><b>Outside Bounds</b></center><br>";
    const std::string range = remote ? "1000ms - 5minutes" : "100ms - 5minutes";
    return head + (edit == rate_ ? "Refresh-Rate" : "Time-Out") + " should be between " + range;
  }
  // The refusal of a value that cannot run; "" when both run.
  std::string cannotRun() const {
    for (QLineEdit *e : {rate_, timeout_}) {
      if (!e->isEnabled()) continue;
      const std::string field = e == rate_ ? "Refresh-Rate" : "Time-Out";
      if (const std::string why = (e == rate_ ? rateCheck_ : timeoutCheck_)->Refusal(); !why.empty())
        return field + ": " + why;
      if (e->text().toLong() < 1) return field + " must be at least 1ms";
    }
    return "";
  }
  void check() override {
    const AddWizardTargetSlot &sl = slot();
    bool ok = !name_->text().isEmpty();
    const bool fresh = sl.Aquirer == -1;
    if (fresh && sl.SourceType == config::kSourcePerfMon) ok = ok && !rate_->text().isEmpty();
    if (fresh && (sl.SourceType == config::kSourceSnmp || sl.SourceType == config::kSourceScript))
      ok = ok && !rate_->text().isEmpty() && !timeout_->text().isEmpty();
    showWarnings();
    valid(ok && cannotRun().empty());  // each reason is said beside the fields
  }
  int OnWizardNext() override {
    if (!cannotRun().empty()) return 0;
    AddWizardTargetSlot &sl = slot();
    sl.Name = std::string(platform::text::cutUtf8(s(name_->text()), size_t(kMaxTargetName)));
    sl.RefreshRate = int32_t(rate_->text().toLong());
    sl.Timeout = int32_t(timeout_->text().toLong());
    // Only the operator's own values are remembered for the next run.
    if (!showsJoined_) {
      const RateKeys k = AddWizardRateKeys(alarm(), sl.SourceType);
      config::WriteSettingDword(k.RateKey, sl.RefreshRate);
      config::WriteSettingDword(k.TimeKey, sl.Timeout);
    }
    if (alarm()) {
      wiz().State().GraphName.clear();
      if (ui::SendMsg(wiz().Window(), MsgAddWizFinish, 0, 0) != 0) ui::PostMsg(wiz().Window(), MsgWizardEndOk, 0, 0);
      return 0;
    }
    return step(true);
  }

 private:
  // The rate and time-out of the aquirer the slot joins (an existing one,
  // or an earlier slot's new one); false for a new aquirer.
  bool joinedRates(int32_t &rate, int32_t &time) const {
    const AddWizardTargetSlot &sl = slot();
    if (IsSharedMarker(sl.Aquirer)) {
      const AddWizardTargetSlot &from = wiz().State().Slots[size_t(sl.Aquirer - kSharedAquirerMarker)];
      rate = from.RefreshRate;
      time = from.Timeout;
      return true;
    }
    const config::TargetRecord *primary = aquirerPrimary(wiz().Model(), sl.Aquirer);
    if (primary == nullptr) return false;
    rate = primary->RefreshRate;
    time = primary->Timeout;
    return true;
  }

  QLineEdit *name_, *rate_, *timeout_;
  console::NumberField *rateCheck_, *timeoutCheck_;
  QLabel *warning_;
  std::string rateWarning_, timeoutWarning_;
  bool initialised_ = false;
  bool showsJoined_ = false;
  QString ownRate_, ownTime_;
};

// --- finish -----------------------------------------------------------------------------------

class FinishPage : public AddWizPage {
 public:
  FinishPage() : AddWizPage(kPageFinish, "Finished", "Graph Name or Add Another") {
    auto *l = new QGridLayout(this);
    another_ = new QRadioButton("Add another Target to the graph", this);
    noMore_ = new QRadioButton("No More Targets to add", this);
    another_->setObjectName("1026");
    noMore_->setObjectName("1027");
    l->addWidget(another_, 0, 0, 1, 2);
    l->addWidget(noMore_, 1, 0, 1, 2);
    nameLabel_ = new QLabel("Graph Name", this);
    l->addWidget(nameLabel_, 2, 0);
    name_ = new QLineEdit(this);
    name_->setObjectName("1028");
    name_->setMaxLength(kMaxGraphName);
    l->addWidget(name_, 2, 1);
    l->setRowStretch(3, 1);
    another_->setChecked(true);
    connect(another_, &QRadioButton::clicked, this, [this] { update(); });
    connect(noMore_, &QRadioButton::clicked, this, [this] { update(); });
    connect(name_, &QLineEdit::textChanged, this, [this] { check(); });
  }
  void OnSetActive() override {
    if (wiz().Mode() != AddWizardMode::Graph) {
      noMore_->setChecked(true);
      for (QWidget *w : std::initializer_list<QWidget *>{another_, noMore_, nameLabel_, name_}) w->hide();
    } else if (wiz().State().CurrentSlot == 3) {
      noMore_->setChecked(true);
      another_->setEnabled(false);
    } else {
      another_->setEnabled(true);
    }
    update();
  }
  void update() {
    name_->setEnabled(noMore_->isChecked());
    wiz().SetNextText(noMore_->isChecked() ? "Finish" : "Next >");
    check();
  }
  void check() override { valid(!(wiz().Mode() == AddWizardMode::Graph && noMore_->isChecked() && name_->text().isEmpty())); }
  int OnWizardBack() override {
    wiz().SetNextText("");
    return -1;
  }
  int OnWizardNext() override {
    if (noMore_->isChecked()) {
      wiz().State().GraphName = s(name_->text());
      if (ui::SendMsg(wiz().Window(), MsgAddWizFinish, 0, 0) != 0) ui::PostMsg(wiz().Window(), MsgWizardEndOk, 0, 0);
      return 0;
    }
    wiz().SetNextText("");
    ui::SendMsg(wiz().Window(), MsgAddWizNextTarget, 0, 0);
    return 1;
  }

 private:
  QRadioButton *another_, *noMore_;
  QLabel *nameLabel_;
  QLineEdit *name_;
};

// --- the console's store and pipe ---------------------------------------------------------------

class ConsoleBackend : public AddWizardBackend {
 public:
  ConsoleBackend(CWorkspace &canvas, config::ConsoleModel &model, QPoint at, const AddWizardHooks &hooks)
      : canvas_(canvas), model_(model), at_(at), hooks_(hooks) {}
  bool OpenStore() override {
    platform::registry::Key key;
    return platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", key) ==
           platform::registry::Status::Success;
  }
  int32_t NewGraph(const std::string &name) override {
    const int32_t graph = config::AllocateGraphSlot(model_.Graphs);
    if (graph < 0) return -1;
    // The click point in workspace units, with the workspace's graph defaults.
    const double zoom = canvas_.Zoom() > 0 ? canvas_.Zoom() : 1.0;
    const int32_t x = int32_t(at_.x() / zoom) + canvas_.ScrollX();
    const int32_t y = int32_t(at_.y() / zoom) + canvas_.ScrollY();
    const canvas::CanvasSettings &d = canvas_.CanvasSettings();
    AddWizardGraphDefaults defaults{d.DefaultGraphHasTitle,     d.DefaultGraphScales,
                                    d.DefaultGraphWidth,        d.DefaultGraphHeight,
                                    d.DefaultGraphWinBackColor, d.DefaultGraphBackColor};
    // The title is drawn in the graph font at every zoom: its width in
    // workspace units at the zoom it is inserted at.
    defaults.TitleWidth = int32_t(std::ceil(CGraphWindow::TitleBarWidth(d, name) / zoom));
    canvas_.InsertGraphFromRecord(graph, NewGraphRecord(graph, canvas_.Number(), name, x, y, defaults));
    if (canvas_.GraphWindow(graph) == nullptr) return -1;
    config::WriteGraphRecord(model_.Graphs.Slots[size_t(graph)], graph);
    SignalGraphDirty(graph);
    return graph;
  }
  int32_t AllocateTargetId() override {
    // Ids handed out in this run are not in the table yet.
    int32_t id = config::AllocateTargetId(model_.Targets);
    while (std::find(taken_.begin(), taken_.end(), id) != taken_.end()) ++id;
    taken_.push_back(id);
    return id;
  }
  std::vector<int32_t> AllocateThreadIds(int32_t n) override {
    std::vector<int32_t> out;
    if (config::AllocateThreadIds(n, out) < 0) out.clear();
    return out;
  }
  void AddTargetToThread(int32_t aquirer, int32_t targetId) override { config::AddTargetToThread(aquirer, targetId); }
  void CopyTargetStrings(config::TargetRecord &record) override { console::CopyTargetStrings(model_.Targets, record); }
  void WriteTarget(int32_t targetId, config::TargetRecord &record) override {
    config::WriteTargetRecord(targetId, record);
    config::ReloadTargetTable(model_.Targets);
    // The other windows hear of the target once the wizard's result is stored.
    if (hooks_.TargetChanged)
      platform::registry::EditScope::AfterStored([hook = hooks_.TargetChanged, targetId] { hook(targetId); });
  }
  void AddGraphId(int32_t graph) override { config::AddGraphId(graph); }
  int32_t BandGraphId() override {
    int32_t id = -1;
    platform::registry::Key key;
    uint32_t v = 0;
    if (platform::registry::openKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", key) ==
            platform::registry::Status::Success &&
        key.readDword("BandGraphID", v) == platform::registry::Status::Success)
      id = int32_t(v);
    return id;
  }
  void SignalGraphDirty(int32_t graph) override {
    config::ItemDirtyChange c;
    c.GraphId = graph;
    PipeHelper::SignalItemDirty(c);
  }
  void SignalThreadRestart(int32_t aquirer) override { PipeHelper::SignalThreadRestart(aquirer); }
  void SignalThreadStart(int32_t aquirer, int32_t mode) override { PipeHelper::SignalThreadStart(aquirer, mode); }

 private:
  CWorkspace &canvas_;
  config::ConsoleModel &model_;
  QPoint at_;
  const AddWizardHooks &hooks_;
  std::vector<int32_t> taken_;
};

}  // namespace

// --- the sheet ----------------------------------------------------------------------------------

CWizAdd::CWizAdd(AddWizardMode mode, CWorkspace &canvas, int32_t graphId, const std::string &host, int32_t workspace,
                 QPoint at, config::ConsoleModel &model, AddWizardHooks hooks)
    : WizardSheet(canvas.window()), state_(AddWizard()), canvas_(canvas), model_(model), hooks_(std::move(hooks)),
      at_(at) {
  state_.StartRun(mode, graphId, workspace, host);
  const char *titles[3] = {kAddGraphTitle, kAddTargetTitle, kAddAlarmTitle};
  title_ = titles[int(mode)];
  if (!host.empty()) title_ += " (to host '" + config::IpToHostName(model.Elements, host) + "')";
  SetTitle(title_);
  setObjectName("CWizAdd");
  resize(620, 520);
  addPageSet(0);
}

CWizAdd::~CWizAdd() = default;

void CWizAdd::addPageSet(int) {
  AddWizPage *pages[kPagesPerTarget] = {new SelTypePage,     new SnmpHostPage,      new SnmpBrowserPage,
                                     new PerfHostPage,    new PerfBrowserPage,   new ScriptPage,
                                     new ScriptArgsPage,  new AlarmSettingsPage, new GraphSettingsPage,
                                     new NamePage,        new FinishPage};
  for (AddWizPage *p : pages) AddPage(p);
}

platform::ui::WizardPage *CWizAdd::SlotPage(int position) const {
  return Page(kPagesPerTarget * state_.CurrentSlot + position);
}

void CWizAdd::EnableNext(int position, bool enable) {
  ui::SendMsg(Window(), ui::MsgWizardEnableNext, uintptr_t(kPagesPerTarget * state_.CurrentSlot + position + 1),
              enable ? 1 : 0);
}

bool CWizAdd::finish() {
  // The wizard's whole result is one edit: the graph, every target, the
  // aquirers' lists. What was typed stays in the state for another Finish
  // when the store refuses it.
  const AddWizardState typed = state_;
  const char *what[3] = {"The new graph", "The new target", "The new alarm"};
  platform::registry::EditScope edit(what[int(state_.Mode)]);
  ConsoleBackend backend(canvas_, model_, at_, hooks_);
  const AddWizardFinishResult r = FinishAddWizard(state_, backend, canvas_.CanvasSettings().DefaultHistorySize);
  if (r == AddWizardFinishResult::Done && !edit.Finish()) {
    // Nothing of it was stored: the new graph is not drawn, the targets'
    // table is the stored one, and the wizard stays open with what was
    // typed, saying what could not be saved.
    const int32_t graph = state_.Mode == AddWizardMode::Graph ? state_.GraphId : -1;
    if (graph >= 0 && graph < model_.Graphs.SlotCount()) {
      if (canvas_.GraphWindow(graph) != nullptr) {
        ui::SendMsg(canvas_.Window(), graphmsg::kDestroyGraphWindow, uintptr_t(graph), 0);
        if (model_.Graphs.InUse > 0) --model_.Graphs.InUse;
      }
      canvas_.RemoveFromSelection(canvas::ItemRef::Graph(graph));
      model_.Graphs.Slots[size_t(graph)] = config::GraphRecord{};
    }
    config::ReloadTargetTable(model_.Targets);
    state_ = typed;
    ErrorBox(this, platform::registry::RefusalText(edit.Refusal()));
    return false;
  }
  switch (r) {
    case AddWizardFinishResult::Done:
      if (state_.Mode == AddWizardMode::Graph && state_.GraphId >= 0)
        canvas_.RecordUndoStep(3, canvas::ItemRef::Graph(state_.GraphId));
      finished_ = true;
      return true;
    case AddWizardFinishResult::NoStore:
      ErrorBox(this, "The configuration store could not be opened: nothing was added.");
      break;
    case AddWizardFinishResult::NoAquirer:
      ErrorBox(this, "There is no free aquirer left: nothing was added.");
      break;
    case AddWizardFinishResult::NoGraph: ErrorBox(this, "There is no free graph left: nothing was added."); break;
  }
  reject();
  return false;
}

bool CWizAdd::WindowProc(ui::WindowMessage &message, intptr_t &result) {
  SetTitle(title_);
  switch (message.number()) {
    case MsgWizardEndOk:
      if (isVisible() || Running()) accept();
      return true;
    case MsgAddWizNextTarget:
      if (state_.SetCount == state_.CurrentSlot + 1 && state_.CurrentSlot < 3) {
        ++state_.SetCount;
        ++state_.CurrentSlot;
        addPageSet(state_.CurrentSlot);
      } else if (state_.CurrentSlot < 3) {
        ++state_.CurrentSlot;
      }
      return true;
    case MsgAddWizPrevTarget:
      if (ActiveIndex() != 0 && state_.CurrentSlot > 0) --state_.CurrentSlot;
      return true;
    case MsgAddWizGetPageIndex: result = ActiveIndex(); return true;
    case MsgAddWizFinish: result = finish() ? 1 : 0; return true;
    default: return WizardSheet::WindowProc(message, result);
  }
}

int RunAddWizard(AddWizardMode mode, CWorkspace &canvas, int32_t graphId, const std::string &host, int32_t workspace,
                 QPoint at, AddWizardHooks hooks) {
  CWizAdd wizard(mode, canvas, graphId, host, workspace, at, config::Model(), std::move(hooks));
  wizard.exec();
  return wizard.Finished() ? 1 : 0;
}

}  // namespace wizards
