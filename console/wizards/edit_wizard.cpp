#include "console/wizards/edit_wizard.h"

#include "platform/registry_edits.h"

#include <algorithm>
#include <arpa/inet.h>
#include <memory>
#include <thread>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "console/config/app_settings.h"
#include "console/config/aquirer_lists.h"
#include "console/config/console_model.h"
#include "console/config/host_helpers.h"
#include "console/config/perf_browse.h"
#include "console/config/pipe_helper.h"
#include "console/config/target_table.h"
#include "console/elements/device_state.h"
#include "console/messages/grid_messages.h"
#include "console/tools/snmp/snmp_grid.h"
#include "console/tools/snmp/snmp_manager.h"
#include "console/wizards/browser_panels.h"
#include "console/wizards/page_helpers.h"
#include "platform/ui_message_box.h"
#include "platform/ui_text_room.h"

namespace wizards {

namespace ui = platform::ui;

namespace {

config::TargetTable &targets() { return config::Model().Targets; }

// The host of the master target of an aquirer ("" when it has none).
std::string masterHost(int32_t aquirer) {
  const config::TargetRecord *m = TargetRecordOf(config::FindThreadMasterTarget(targets(), aquirer));
  return m != nullptr ? std::string(config::TextOf(m->Host)) : std::string();
}

// The type change sheet's finish talks to the aquirer app and the view.
class ConsoleEditSink : public console::EditWizardSink {
 public:
  ConsoleEditSink(QWidget *owner, ui::WindowHandle view) : owner_(owner), view_(view) {}
  void ThreadStart(int32_t aquirer) override { PipeHelper::SignalThreadStart(aquirer, 0); }
  void ThreadRestart(int32_t aquirer) override { PipeHelper::SignalThreadRestart(aquirer); }
  void ItemDirty(int32_t targetId) override {
    config::ItemDirtyChange c;
    c.TargetId = targetId;
    c.Change = 0;
    PipeHelper::SignalItemDirty(c);
  }
  void TargetTypeChanged(int32_t oldId, int32_t newId) override {
    // Told once the change is stored (platform::registry::EditScope).
    platform::registry::EditScope::AfterStored([view = view_, oldId, newId] { tellView(view, oldId, newId); });
  }
  static void tellView(ui::WindowHandle view, int32_t oldId, int32_t newId) {
    if (!ui::IsWindow(view)) return;
    ui::PostMsg(view, console::msg::MsgTargetTypeChanged, static_cast<uintptr_t>(oldId), newId);
    ui::PostMsg(view, console::msg::MsgTargetRemoved, 0, oldId);
    ui::PostMsg(view, console::msg::MsgTargetChanged, 0, newId);
  }
  void Error(const std::string &text) override { ErrorBox(owner_, text); }

 private:
  QWidget *owner_;
  ui::WindowHandle view_;
};

// --- start page -------------------------------------------------------------

constexpr const char *kAttempting = "Attempting to Connect...\r\nPlease Wait...";
constexpr const char *kUnable = "Unable to Connect.\r\nUnable to Continue.";

class CWizEditStart : public EditWizardPage {
 public:
  explicit CWizEditStart(int32_t targetId)
      : EditWizardPage("Aquirer Type Change", "Settings and Testing, for the new type"), targetId_(targetId) {
    auto *l = new QGridLayout(this);
    l->addWidget(new QLabel("New Aquirer Type", this), 0, 0);
    type_ = edit("1024", true);
    l->addWidget(type_, 0, 1);
    hostLabel_ = label("1023", "Host");
    l->addWidget(hostLabel_, 1, 0);
    hosts_ = new QComboBox(this);
    hosts_->setObjectName("1021");
    l->addWidget(hosts_, 1, 1);
    communityLabel_ = label("1022", "SNMP Community");
    l->addWidget(communityLabel_, 2, 0);
    community_ = edit("1020", false);
    community_->setMaxLength(254);
    l->addWidget(community_, 2, 1);
    basic_ = new QCheckBox("Perform a Basic test on the scripts", this);
    basic_->setObjectName("1033");
    basic_->setLayoutDirection(Qt::RightToLeft);
    l->addWidget(basic_, 3, 0, 1, 2, Qt::AlignLeft);
    remoteLabel_ = label("1027", "Remote Host");
    l->addWidget(remoteLabel_, 4, 0);
    remote_ = new QComboBox(this);
    remote_->setObjectName("1028");
    remote_->setEditable(true);
    NoInlineCompletion(remote_);
    remote_->lineEdit()->setMaxLength(254);
    l->addWidget(remote_, 4, 1);
    reuseLabel_ = label("1025", "Re-Use an Existing Target");
    l->addWidget(reuseLabel_, 5, 0);
    reuse_ = new QCheckBox(this);
    reuse_->setObjectName("1032");
    l->addWidget(reuse_, 5, 1);
    reuseListLabel_ = label("1026", "Target to Re-Use");
    l->addWidget(reuseListLabel_, 6, 0);
    reuseList_ = new QComboBox(this);
    reuseList_->setObjectName("1016");
    reuseList_->setEnabled(false);
    l->addWidget(reuseList_, 6, 1);
    group_ = new QGroupBox("Status", this);
    group_->setObjectName("1037");
    auto *g = new QVBoxLayout(group_);
    status_ = new QPlainTextEdit(group_);
    status_->setObjectName("1005");
    status_->setReadOnly(true);
    g->addWidget(status_);
    retry_ = new QPushButton("Retry", group_);
    retry_->setObjectName("1003");
    g->addWidget(retry_, 0, Qt::AlignRight);
    l->addWidget(group_, 7, 0, 1, 2);
    l->setRowStretch(7, 1);
    for (QWidget *w : std::initializer_list<QWidget *>{hostLabel_, hosts_, communityLabel_, community_, basic_,
                                                        remoteLabel_, remote_, reuseLabel_, reuse_, reuseListLabel_,
                                                        reuseList_})
      w->hide();
    window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) -> intptr_t {
      if (m.number() == MsgConnectionTestResult) testResult(static_cast<int>(m.lParam()));
      return 0;
    });
    perfWindow_ = std::make_shared<PerfPageWindow>(this);
    perfWindow_->handle = [this](const config::PerfMessage &m) {
      if (m.Msg == config::kMsgPerfConnectResult) testResult(static_cast<int>(m.LParam));
    };
    connect(retry_, &QPushButton::clicked, this, [this] { retry(); });
    connect(hosts_, &QComboBox::currentIndexChanged, this, [this] { hostChanged(); });
    connect(community_, &QLineEdit::textEdited, this, [this] {
      if (retryEnabled_) retry_->setEnabled(true);
      connected_ = false;
      check();
    });
    connect(reuse_, &QCheckBox::clicked, this, [this] { reuseClicked(); });
    connect(reuseList_, &QComboBox::currentIndexChanged, this, [this] { check(); });
    connect(remote_, &QComboBox::currentIndexChanged, this, [this] { check(); });
    connect(remote_, &QComboBox::editTextChanged, this, [this] { check(); });
  }
  ~CWizEditStart() override {
    perfWindow_->page_ = nullptr;
    ui::unregisterWindow(window_);
    for (std::thread &t : perfTests_)
      // wait-ok: the console's window and tool threads, never an aquirer's
      if (t.joinable()) t.join();
  }

  void OnSetActive() override {
    PostBackEnable(false);
    if (!prepared_) {
      prepared_ = true;
      State().ReUse = 0;
      prepare();
    }
    check();
  }

  int OnWizardNext() override {
    console::EditWizardState &st = State();
    if (hosts_->currentIndex() < 0) {
      ErrorBox(this, "No Host?");
      return 0;
    }
    st.SetHost(masterHost(hosts_->currentData().toInt()));
    st.SetCommunity(s(community_->text()));
    if (st.ReUse == 1 && reuseList_->currentIndex() >= 0) {
      st.ChosenAquirer = reuseList_->currentData().toInt();
      st.SetScriptLanguage("");
      st.SetScriptFile("");
    } else {
      st.ChosenAquirer = -1;
    }
    if (!basic_->isHidden()) {
      st.BasicTest = basic_->isChecked() ? 1 : 0;
      config::WriteSettingDword("Default-ScriptTest-TargetWiz", st.BasicTest);
    }
    if (!remote_->isHidden()) {
      std::string host = s(remote_->currentText()), resolved;
      if (!IsDottedAddress(host) && config::ResolveHostName(host, resolved) == 0) host = resolved;
      st.SetRemoteHost(host);
    }
    // Module-Remote has no further page: the wizard cannot finish.
    return Sheet() != nullptr && Index() + 1 < Sheet()->PageCount() ? 1 : 0;
  }

 private:
  QLabel *label(const char *id, const char *text) {
    auto *l = new QLabel(text, this);
    l->setObjectName(id);
    return l;
  }
  QLineEdit *edit(const char *id, bool readOnly) {
    auto *e = new QLineEdit(this);
    e->setObjectName(id);
    e->setReadOnly(readOnly);
    return e;
  }
  int32_t index() const { return State().NewSourceIndex; }
  bool tested() const { return index() == console::kEditSnmp || index() == console::kEditPerfMon; }

  void prepare() {
    console::EditWizardState &st = State();
    switch (index()) {
      case console::kEditSnmp:
        state_ = -1;
        ui::SetFieldText(type_, "SNMP");
        ui::SetFieldText(community_, q(st.Community));
        communityLabel_->show();
        community_->show();
        hostLabel_->show();
        hosts_->show();
        showReuse();
        fillHosts();
        startSnmpTest();
        break;
      case console::kEditPerfMon:
        state_ = -1;
        ui::SetFieldText(type_, "Perf Mon");
        hostLabel_->show();
        hosts_->show();
        showReuse();
        if (hosts_->count() == 0) fillHosts();
        // The browse host is the selected entry's host (its text may carry
        // the device name before it).
        config::SetPerfBrowseHost(hosts_->currentIndex() >= 0 ? masterHost(hosts_->currentData().toInt()) : st.Host);
        startPerfTest();
        break;
      case console::kEditScript:
      case console::kEditScriptRemote: {
        retry_->hide();
        retry_->setEnabled(false);
        const bool remote = index() == console::kEditScriptRemote;
        ui::SetFieldText(type_, remote ? "Script-Remote" : "Script");
        state_ = remote ? 3 : 2;
        basic_->setVisible(!remote);
        int32_t basic = 1;
        if (!remote && config::ReadSettingDword("Default-ScriptTest-TargetWiz", basic)) basic_->setChecked(basic != 0);
        else basic_->setChecked(st.BasicTest != 0);
        hostLabel_->show();
        hosts_->show();
        group_->hide();
        status_->hide();
        fillHosts();
        if (remote) {
          remoteLabel_->show();
          remote_->show();
          for (const PipeHelper::RemoteClient &c : PipeHelper::RemoteClientList()) {
            if ((c.Capability & 1) == 0) continue;
            in_addr a{};
            a.s_addr = c.Address;
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &a, text, sizeof text);
            const QString entry = q(c.Identifier && !c.Identifier->empty() ? *c.Identifier : std::string(text));
            if (remote_->findText(entry) < 0) AddSorted(remote_, entry, {});
          }
          ui::SetComboIndex(remote_, remote_->findText(q(st.RemoteHost)));
          if (remote_->currentIndex() < 0) ui::SetComboEditText(remote_, q(st.RemoteHost));
        }
        break;
      }
      default: break;  // Module-Remote: the page's first controls only
    }
    showStatus();
    // A secondary target's aquirer is offered as the one to re-use.
    if (st.ChosenAquirer != -1) {
      const int at = reuseList_->findData(st.ChosenAquirer);
      if (at >= 0) {
        reuse_->setChecked(true);
        reuseList_->setCurrentIndex(at);
        reuseList_->setEnabled(true);
        community_->setEnabled(false);
        hosts_->setEnabled(false);
        st.ReUse = 1;
      }
    }
    if (retryEnabled_) retry_->setEnabled(true);
  }

  void showReuse() {
    for (QWidget *w : std::initializer_list<QWidget *>{reuseLabel_, reuse_, reuseListLabel_, reuseList_}) w->show();
  }

  // The status text by the test state.
  void showStatus() {
    switch (state_) {
      case -1:
        status_->setPlainText(kAttempting);
        connected_ = false;
        break;
      case 0:
        status_->setPlainText(kUnable);
        connected_ = false;
        retryEnabled_ = true;
        break;
      case 1:
        status_->setPlainText("Connected. Click Next to continue.");
        connected_ = true;
        retryEnabled_ = false;
        break;
      default:
        status_->setPlainText("N/A");
        connected_ = true;
        retryEnabled_ = false;
        check();
        break;
    }
    status_->repaint();
  }

  // One entry per host of the target table: "name (host)" when the host's
  // device has another name, else the host; the item data is the aquirer.
  void fillHosts() {
    const QSignalBlocker block(hosts_);
    config::ConsoleModel &m = config::Model();
    int selected = -1;
    QString selectedText;
    for (const config::TargetRecord &r : m.Targets.Records) {
      const std::string host(config::TextOf(r.Host));
      const std::string name = DeviceNameOf(m, host);
      const QString text = q(!name.empty() && name != host ? name + " (" + host + ")" : host);
      if (text.isEmpty()) continue;
      bool listed = false;
      for (int i = 0; i < hosts_->count() && !listed; ++i)
        listed = QString::compare(hosts_->itemText(i), text, Qt::CaseInsensitive) == 0;
      if (!listed) AddSorted(hosts_, text, r.AquirerId);
      if (r.TargetId == targetId_) selectedText = text;
    }
    if (!selectedText.isEmpty()) selected = hosts_->findText(selectedText);
    hosts_->setCurrentIndex(selected);
    fillReuse();
  }

  // The masters of the new type on the selected entry's host.
  void fillReuse() {
    const QSignalBlocker block(reuseList_);
    reuseList_->clear();
    if (!tested() || hosts_->currentIndex() < 0) return;
    const std::string host = masterHost(hosts_->currentData().toInt());
    const bool snmp = index() == console::kEditSnmp;
    const uint8_t type = snmp ? config::kSourceSnmp : config::kSourcePerfMon;
    for (const config::TargetRecord &r : targets().Records) {
      if (r.MasterId != -1 || r.TargetId == targetId_ || r.SourceType != type) continue;
      const std::string h(config::TextOf(r.Host)), title(config::TextOf(r.Title));
      if (!EqualNoCase(h, host)) continue;
      AddSorted(reuseList_, q(snmp ? h + " - " + title : h + " (" + title + ")"), r.AquirerId);
    }
    reuseList_->setCurrentIndex(-1);
  }

  void startSnmpTest() {
    const ui::WindowHandle window = window_;
    tools::StartSnmpConnectionTest(State().Host, State().Community, [window](int answered) {
      if (ui::IsWindow(window)) ui::PostMsg(window, MsgConnectionTestResult, 0, answered);
    });
  }
  void startPerfTest() {
    perfTests_.emplace_back([w = perfWindow_] { config::ConnectPerfMachineThread(w); });
  }

  void testResult(int result) {
    state_ = result;
    if (result == 0) {
      status_->setPlainText(kUnable);
    } else {
      status_->setPlainText("Connected.");
      connected_ = true;
    }
    retryEnabled_ = true;
    retry_->setEnabled(true);
    check();
  }

  void retry() {
    status_->setPlainText(kAttempting);
    status_->repaint();
    connected_ = false;
    check();
    if (hosts_->currentIndex() < 0) return;
    console::EditWizardState &st = State();
    st.SetHost(masterHost(hosts_->currentData().toInt()));
    if (index() == console::kEditSnmp) st.SetCommunity(s(community_->text()));
    retry_->setEnabled(false);
    if (index() == console::kEditSnmp) {
      state_ = -1;
      startSnmpTest();
    } else if (index() == console::kEditPerfMon) {
      state_ = -1;
      config::SetPerfBrowseHost(st.Host);
      startPerfTest();
    } else {
      state_ = 2;
    }
    showStatus();
  }

  void hostChanged() {
    if (index() == console::kEditSnmp) {
      reuse_->setEnabled(hosts_->currentIndex() >= 0);
      reuseClicked();
      if (community_->text().isEmpty() && hosts_->currentIndex() >= 0) {
        std::string community;
        config::ConsoleModel &m = config::Model();
        elements::FindHostCommunity(m.Elements, m.Targets, masterHost(hosts_->currentData().toInt()), community);
        ui::SetFieldText(community_, q(community));
      }
      if (retryEnabled_) retry_->setEnabled(true);
      fillReuse();
    } else if (index() == console::kEditPerfMon) {
      if (retryEnabled_) retry_->setEnabled(true);
      fillReuse();
    }
    connected_ = false;
    if (tested()) status_->setPlainText("To continue please retry when\r\nyou are ready.");
    check();
  }

  void reuseClicked() {
    State().ReUse = reuse_->isChecked() ? 1 : 0;
    if (tested()) {
      const bool on = reuse_->isChecked();
      reuseList_->setEnabled(on);
      community_->setEnabled(!on);
      hosts_->setEnabled(!on);
      if (index() == console::kEditPerfMon || (reuseList_->count() == 0 && reuseList_->currentText().isEmpty()))
        fillReuse();
    }
    check();
  }

  void check() {
    bool ok = true;
    if (tested() && !connected_) ok = false;
    if (State().ReUse == 1 && reuseList_->currentIndex() < 0) ok = false;
    if (index() == console::kEditScript && hosts_->currentText().isEmpty()) ok = false;
    if (index() == console::kEditScriptRemote && remote_->currentIndex() < 0 && remote_->currentText().isEmpty())
      ok = false;
    // Module-Remote has no page to go on to: the operator can only cancel.
    if (index() == console::kEditModuleRemote) ok = false;
    PostValid(ok);
  }

  int32_t targetId_;
  bool prepared_ = false;
  bool retryEnabled_ = false;
  int state_ = -1;
  bool connected_ = false;
  QLineEdit *type_;
  QLabel *hostLabel_, *communityLabel_, *remoteLabel_, *reuseLabel_, *reuseListLabel_;
  QComboBox *hosts_, *remote_, *reuseList_;
  QLineEdit *community_;
  QCheckBox *basic_, *reuse_;
  QGroupBox *group_;
  QPlainTextEdit *status_;
  QPushButton *retry_;
  ui::WindowHandle window_;
  std::shared_ptr<PerfPageWindow> perfWindow_;
  std::vector<std::thread> perfTests_;
};

// --- performance counter browser ----------------------------------------------------

class CWizEditPerfBrowser : public EditWizardPage {
 public:
  CWizEditPerfBrowser() : EditWizardPage("Performance Browser", "Select Object, Counter and Instance.") {
    auto *l = new QGridLayout(this);
    panel_ = new PerfBrowserPanel(this, l, [this] { check(); });
    panel_->ObjectChosen = [this](const std::string &object) {
      console::EditWizardState &st = State();
      st.PerfObject = object;
      st.PerfCounter.clear();
      st.PerfInstance.clear();
    };
    connect(panel_->Counters(), &QListWidget::currentRowChanged, this, [this] {
      if (!panel_->Counter().empty()) State().PerfCounter = panel_->Counter();
    });
    connect(panel_->Instances(), &QListWidget::currentRowChanged, this, [this] {
      if (!panel_->Instance().empty()) State().PerfInstance = panel_->Instance();
    });
  }
  bool Busy() const { return panel_->Busy(); }

  void OnSetActive() override {
    PostBackEnable(true);
    panel_->List(State().Host, [this] {
      const console::EditWizardState &st = State();
      return PerfBrowserPanel::Preselect{st.PerfObject, st.PerfCounter, st.PerfInstance};
    });
    check();
  }

  int OnWizardNext() override {
    const console::EditWizardState &st = State();
    if (st.PerfObject.empty() || st.PerfCounter.empty() ||
        (st.PerfInstance.empty() && panel_->Instances()->count() > 0)) {
      check();
      return 0;
    }
    if (LastPage()) return EndWithResult(console::JoinCounterPath(st), MsgPerfTargetChosen);
    return 1;
  }

 private:
  void check() { PostValid(panel_->Chosen() && !panel_->Busy()); }

  PerfBrowserPanel *panel_;
};

// --- SNMP browser ------------------------------------------------------------

class CWizEditSNMPBrowser : public EditWizardPage {
 public:
  CWizEditSNMPBrowser()
      : EditWizardPage("SNMP Browser",
                       "SNMP OID Browser. Expand the tree by clicking on the + signs until you locate the item you "
                       "wish to use. Only items at the end of a branch have a usable value.") {
    panel_ = new SnmpBrowserPanel(this, new QGridLayout(this), [this] { check(); });
  }
  tools::CToolSNMPGrid *Grid() const { return panel_->Grid(); }

  void OnSetActive() override {
    PostBackEnable(true);
    if (LastPage()) Sheet()->SetNextText("Finished");
    check();
    panel_->Walk(State().Host, State().Community);
  }
  void OnKillActive() override {
    if (LastPage() && Sheet() != nullptr) Sheet()->SetNextText("");
  }
  int OnWizardNext() override {
    State().SetObjectId(panel_->Oid());
    panel_->StopWalk();
    if (LastPage()) return EndWithResult(State().ObjectId, MsgSnmpTargetChosen);
    return 1;
  }
  int OnWizardBack() override {
    panel_->StopWalk();
    return -1;
  }

 private:
  void check() { PostValid(panel_->NumericLeafChosen()); }

  SnmpBrowserPanel *panel_;
};
// The sheets' common handling of MsgWizardPageValid: only the active page's
// message counts.
bool pageValid(ui::WizardSheet &sheet, ui::WindowMessage &m) {
  if (m.wParam() == static_cast<uintptr_t>(sheet.ActiveIndex())) sheet.NextButton()->setEnabled(m.lParam() != 0);
  return true;
}

}  // namespace

// --- pages -------------------------------------------------------------------

bool EditWizardPage::InTypeChange() const { return dynamic_cast<CWizEdit *>(Sheet()) != nullptr; }

void EditWizardPage::PostValid(bool enable) {
  if (Sheet() != nullptr) ui::PostMsg(Sheet()->Window(), MsgWizardPageValid, static_cast<uintptr_t>(Index()), enable);
}

void EditWizardPage::PostBackEnable(bool enable) {
  if (Sheet() != nullptr) ui::PostMsg(Sheet()->Window(), MsgWizardBackEnable, static_cast<uintptr_t>(Index()), enable);
}

int EditWizardPage::EndWithResult(const std::string &text, uint32_t finishMessage, uintptr_t wParam) {
  if (ui::IsWindow(owner_)) ui::SendMsg(owner_, MsgBrowseResultText, 0, reinterpret_cast<intptr_t>(text.c_str()));
  // A type change the store refused keeps the sheet open on this page.
  if (InTypeChange() && ui::SendMsg(Sheet()->Window(), finishMessage, wParam, 0) == 0) return 0;
  if (Sheet() != nullptr) Sheet()->done(QDialog::Accepted);
  return 0;
}

// --- the type change sheet ------------------------------------------------------

CWizEdit::CWizEdit(const std::string &caption, QWidget *parent, int firstPage, int32_t newSourceIndex,
                   const std::string &host, const std::string &community, int32_t targetId, const std::string &title,
                   EditWizardHooks hooks)
    : WizardSheet(parent),
      newSourceIndex_(newSourceIndex),
      targetId_(targetId),
      title_(title),
      firstPage_(firstPage),
      hooks_(hooks) {
  (void)caption;  // the sheet shows its title
  console::EditWizardState &st = console::EditWizardShared();
  st.SetHost(host);
  st.SetCommunity(community);
  st.NewSourceIndex = newSourceIndex;
  st.TargetId = targetId;
  AddPage(new CWizEditStart(targetId));
  if (newSourceIndex == console::kEditSnmp) {
    auto *page = new CWizEditSNMPBrowser;
    page->SetLastPage(true);
    AddPage(page);
  } else if (newSourceIndex == console::kEditPerfMon) {
    auto *page = new CWizEditPerfBrowser;
    page->SetLastPage(true);
    AddPage(page);
  } else if (newSourceIndex == console::kEditScript || newSourceIndex == console::kEditScriptRemote) {
    AddEditScriptPages(*this);
  }
  console::PrefillEditWizardState(config::Model().Targets, targetId, st);
  SetTitle(title_);
  resize(560, 460);
}

void CWizEdit::showEvent(QShowEvent *event) {
  WizardSheet::showEvent(event);
  if (firstPage_ > 0 && ActiveIndex() != firstPage_) SetActivePage(firstPage_);
  NextButton()->setFocus();
}

bool CWizEdit::WindowProc(ui::WindowMessage &m, intptr_t &result) {
  switch (m.number()) {
    case MsgWizardPageValid:
      SetTitle(title_);
      return pageValid(*this, m);
    case MsgWizardBackEnable:
      SetTitle(title_);
      if (m.wParam() == static_cast<uintptr_t>(ActiveIndex())) BackButton()->setEnabled(m.lParam() != 0);
      return true;
    case MsgScriptTargetChosen:
    case MsgSnmpTargetChosen:
    case MsgPerfTargetChosen:
      result = finish() ? 1 : 0;
      return true;
    default: return WizardSheet::WindowProc(m, result);
  }
}

bool CWizEdit::finish() {
  finishRan_ = true;
  ConsoleEditSink sink(this, hooks_.View);
  // The whole new type is one edit (the target's new record, its old and
  // new aquirers' lists); inside a Properties edit it joins that one.
  platform::registry::EditScope edit("The new type of the target");
  const int32_t id = console::EditWizardFinish(config::Model().Targets, console::EditWizardShared(), sink);
  if (!edit.Finish()) {
    // Nothing of it was stored: the table is the stored one again, and the
    // sheet stays open on its page.
    config::ReloadTargetTable(config::Model().Targets);
    newTargetId_ = -1;
    ErrorBox(this, platform::registry::RefusalText(edit.Refusal()));
    return false;
  }
  newTargetId_ = id;
  return true;
}

bool RunTypeChangeWizard(QWidget *parent, int32_t targetId, int newSourceIndex, const std::string &host,
                         const std::string &community, const std::string &title, EditWizardHooks hooks) {
  CWizEdit sheet(kTypeChangeCaption, parent, 0, newSourceIndex, host, community, targetId, title, hooks);
  sheet.exec();
  return sheet.NewTargetId() != -1;
}

// --- the browse sheets --------------------------------------------------------

namespace {

// The browse sheets take the re-use flag from the target and the values
// their page shows.
const config::TargetRecord *browseTarget(int32_t targetId) {
  if (targetId == -1) return nullptr;
  const config::TargetRecord *r = TargetRecordOf(targetId);
  if (r != nullptr) console::EditWizardShared().ReUse = r->MasterId != -1 ? 1 : 0;
  return r;
}

}  // namespace

CWizSNMP::CWizSNMP(QWidget *parent, const std::string &host, const std::string &community, int32_t targetId,
                   ui::WindowHandle owner)
    : WizardSheet(parent) {
  console::EditWizardState &st = console::EditWizardShared();
  st.SetHost(host);
  st.SetCommunity(community);
  auto *page = new CWizEditSNMPBrowser;
  page->SetOwner(owner);
  page->SetLastPage(true);
  AddPage(page);
  if (const config::TargetRecord *r = browseTarget(targetId)) st.SetObjectId(config::TextOf(r->ObjectId));
  resize(620, 480);
}

void CWizSNMP::showEvent(QShowEvent *event) {
  WizardSheet::showEvent(event);
  BackButton()->setEnabled(false);
  SetNextText("Finish");
  SetTitle(kSnmpBrowseTitle);
}

bool CWizSNMP::WindowProc(ui::WindowMessage &m, intptr_t &result) {
  if (m.number() == MsgWizardPageValid) return pageValid(*this, m);
  if (m.number() == MsgWizardBackEnable) return true;
  return WizardSheet::WindowProc(m, result);
}

CWizPerBrowser::CWizPerBrowser(QWidget *parent, const std::string &host, int32_t targetId, ui::WindowHandle owner)
    : WizardSheet(parent) {
  console::EditWizardState &st = console::EditWizardShared();
  st.SetHost(host);
  auto *page = new CWizEditPerfBrowser;
  page->SetOwner(owner);
  page->SetLastPage(true);
  AddPage(page);
  if (const config::TargetRecord *r = browseTarget(targetId))
    console::SplitCounterPath(config::TextOf(r->CounterPath), st);
  resize(560, 460);
}

void CWizPerBrowser::showEvent(QShowEvent *event) {
  WizardSheet::showEvent(event);
  BackButton()->setEnabled(false);
  SetNextText("Finish");
  SetTitle(kPerfBrowseTitle);
}

bool CWizPerBrowser::WindowProc(ui::WindowMessage &m, intptr_t &result) {
  if (m.number() == MsgWizardPageValid) return pageValid(*this, m);
  if (m.number() == MsgWizardBackEnable) return true;
  return WizardSheet::WindowProc(m, result);
}

}  // namespace wizards
