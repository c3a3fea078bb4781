#include "console/grids/actions/notification_grid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "console/config/app_settings.h"
#include "platform/registry_edits.h"
#include "console/config/front_end_actions.h"
#include "console/config/store_services.h"
#include "console/config/target_table.h"
#include "console/elements/element_geometry.h"
#include "console/grids/grid_editors.h"
#include "console/helpers/action_removal.h"
#include "console/grids/actions/action_images.h"
#include "console/helpers/edit_lock.h"
#include "console/helpers/script_files.h"
#include "console/messages/grid_messages.h"
#include "platform/ui_message_box.h"
#include "platform/ui_text_room.h"

namespace console {

namespace {

constexpr const char *kBackEndGroup = "Backend Actions";
constexpr const char *kFrontEndGroup = "Frontend Actions";
constexpr const char *kTypeNames[4] = {"Lines", "Host Circle", "Sound", "Text"};
constexpr const char *kStates[4] = {"Ok", "Warning", "Critical", "Unknown"};

bool startsWith(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

int32_t leadingNumber(const std::string &text) { return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)); }

bool equalsNoCase(const std::string &a, const char *b) {
  return QString::fromStdString(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// One property row of a front-end action as the grid shows it.
struct FrontRow {
  std::string Label, Value;
  uint32_t Colour = CItemInfo::kNoColor;
  int Image = 0;
  int Kind = CItemInfo::button;
};

// The rows of a front-end action in their order: "Type", then the four
// state rows of its type (none for a type outside 0 to 3).
std::vector<FrontRow> frontEndRows(const config::NotificGraphicEntry &entry) {
  std::vector<FrontRow> rows;
  rows.push_back({"Type", entry.Type >= 0 && entry.Type <= 3 ? kTypeNames[entry.Type] : "", CItemInfo::kNoColor,
                  kImgType, CItemInfo::button});
  const int images[4] = {kImgStateOk, kImgStateWarning, kImgStateCritical, kImgStateUnknown};
  auto colours = [&](uint32_t ok, uint32_t warning, uint32_t critical, uint32_t unknown) {
    const uint32_t c[4] = {ok, warning, critical, unknown};
    for (int i = 0; i < 4; ++i) rows.push_back({std::string(kStates[i]) + " Color", "", c[i], images[i], CItemInfo::color});
  };
  if (const auto *lines = std::get_if<config::LinesAction>(&entry.Data)) {
    colours(lines->OkColor, lines->WarningColor, lines->CriticalColor, lines->UnknownColor);
  } else if (const auto *circle = std::get_if<config::HostCircleAction>(&entry.Data)) {
    colours(circle->OkColor, circle->WarningColor, circle->CriticalColor, circle->UnknownColor);
  } else if (const auto *sound = std::get_if<config::SoundAction>(&entry.Data)) {
    const std::string s[4] = {sound->OkSnd, sound->WarningSnd, sound->CriticalSnd, sound->UnknownSnd};
    for (int i = 0; i < 4; ++i)
      rows.push_back({std::string(kStates[i]) + " Sound", s[i].empty() ? "{none}" : s[i], CItemInfo::kNoColor, images[i],
                      CItemInfo::button});
  } else if (const auto *text = std::get_if<config::TextAction>(&entry.Data)) {
    // States are kept Warning, Critical, Unknown, Ok; the rows show Ok first.
    const int order[4] = {config::kStateOk, config::kStateWarning, config::kStateCritical, config::kStateUnknown};
    for (int i = 0; i < 4; ++i)
      rows.push_back({std::string(kStates[i]) + " Text",
                      elements::StripHtmlTags(text->States[static_cast<size_t>(order[i])].Text), CItemInfo::kNoColor,
                      images[i], CItemInfo::button});
  }
  return rows;
}

// The property rows of a back-end action, label and shown value, in order.
std::vector<std::pair<const char *, std::string>> backendValues(const config::NotificationRecord &record) {
  return {{"Script File", record.File},
          {"Script Language", record.Language},
          {"Action Host", record.OnHost.empty() ? "<Local>" : record.OnHost},
          {"Perform on Attempt", std::to_string(record.OnAttempt)},
          {"Re-Perform After", std::to_string(record.ReNotifyAfterMins) + " mins"},
          {"Extras", record.Extras},
          {"Wait For Host", record.WaitForHost == 1 ? "Yes" : "No"}};
}

// How a cell's edit is named to the person: by the row's label.
std::string changeOf(const std::string &label) { return "The change of \"" + label + "\""; }

void fillFrontRow(CItemInfo &info, const FrontRow &row) {
  info.SetItemText(row.Label);
  info.SetImage(row.Image);
  if (info.GetSubItemCount() == 0) {
    info.AddSubItemTextColored(row.Value, row.Colour);
  } else {
    info.SetSubItemTextColored(0, row.Value, row.Colour);
  }
  info.SetControlType(static_cast<CItemInfo::CONTROLTYPE>(row.Kind), 0);
}

// The state index (Ok 0, Warning 1, Critical 2, Unknown 3) of a state row's
// label ending in `suffix`, or -1.
int stateOfLabel(const std::string &label, const char *suffix) {
  for (int i = 0; i < 4; ++i)
    if (label == std::string(kStates[i]) + suffix) return i;
  return -1;
}

// A default part for a type the operator chose (the wizard fills it in).
void setType(config::NotificGraphicEntry &entry, int32_t type) {
  entry.Type = type;
  switch (type) {
    case 0: entry.Data = config::LinesAction{}; break;
    case 1: entry.Data = config::HostCircleAction{}; break;
    case 2: entry.Data = config::SoundAction{}; break;
    case 3: entry.Data = config::TextAction{}; break;
    default: entry.Data = std::monostate{}; break;
  }
}

}  // namespace

CNotificationGrid::CNotificationGrid(QWidget *parent) : CSuperGridCtrl(parent) {
  setObjectName("notificationGrid");
  setProperty("controlId", 1794);
  InsertColumn(0, "Action Properties", kLeft, 180);
  InsertColumn(1, "Values", kLeft, 160);
  SetGridLines(true);
  UseGridHeader();
  SetImageList(ActionImages(), 16, 15);
  // The installed languages, without the encoded variants.
  std::vector<std::string> engines;
  ListScriptEngines(engines);
  for (std::string &engine : engines)
    if (engine.find(".Encode") == std::string::npos) languages_.push_back(std::move(engine));
}

std::string CNotificationGrid::BackEndLabel(int32_t id) { return "Action Name (ID: " + std::to_string(id) + ")"; }
std::string CNotificationGrid::FrontEndLabel(int32_t id) { return "Visual Action (ID: " + std::to_string(id) + ")"; }

void CNotificationGrid::Populate() {
  DeleteAllTreeItems();
  backEnd_ = frontEnd_ = nullptr;
  std::vector<int32_t> ids;
  const int32_t count = config::ReadNotificationCount();
  if (count > 0) config::ReadNotificationIds(count, ids);
  const int32_t defaultId = config::ReadDefaultNotification();
  auto *group = new CItemInfo;
  group->SetItemText(kBackEndGroup);
  group->AddSubItemText("");
  group->SetImage(kImgBackEndGroup);
  backEnd_ = InsertRootItem(group);
  for (int32_t id : ids) {
    config::NotificationRecord record;
    config::ReadNotification(id, record);
    CTreeItem *row = insertBackendRow(id, record, true);
    // The default action is marked while filling.
    if (id == defaultId) GetItemInfo(row)->SetImage(kImgDefaultAction);
  }
  auto *front = new CItemInfo;
  front->SetItemText(kFrontEndGroup);
  front->AddSubItemText("");
  front->SetImage(kImgFrontEndGroup);
  frontEnd_ = InsertRootItem(front);
  for (const config::NotificGraphicEntry &entry : config::Model().NotificGraphics.Entries)
    InsertVisualActionItem(entry, frontEnd_);
}

CSuperGridCtrl::CTreeItem *CNotificationGrid::insertBackendRow(int32_t id, const config::NotificationRecord &record,
                                                               bool show) {
  auto *info = new CItemInfo;
  info->SetItemText(BackEndLabel(id));
  info->AddSubItemText(record.Name);
  info->SetImage(kImgBackEndAction);
  CTreeItem *action = InsertItem(backEnd_, info, show && !IsCollapsed(backEnd_));
  insertBackendProperties(action, record);
  return action;
}

void CNotificationGrid::insertBackendProperties(CTreeItem *action, const config::NotificationRecord &record) {
  auto add = [&](const char *label, const std::string &value, int image, int kind,
                 std::vector<std::string> choices = {}) {
    auto *row = new CItemInfo;
    row->SetItemText(label);
    row->SetImage(image);
    row->AddSubItemText(value);
    if (kind >= 0) row->SetControlType(static_cast<CItemInfo::CONTROLTYPE>(kind), 0);
    if (!choices.empty()) row->SetListData(0, choices);
    InsertItem(action, row, false);
  };
  const auto values = backendValues(record);
  add(values[0].first, values[0].second, kImgScriptFile, CItemInfo::button);
  add(values[1].first, values[1].second, kImgScriptLanguage, CItemInfo::combobox, languages_);
  add(values[2].first, values[2].second, kImgActionHost, CItemInfo::spinbutton);
  add(values[3].first, values[3].second, kImgPerformOn, CItemInfo::spinbutton);
  add(values[4].first, values[4].second, kImgRePerform, CItemInfo::spinbutton);
  add(values[5].first, values[5].second, kImgExtras, -1);
  add(values[6].first, values[6].second, kImgWaitForHost, CItemInfo::combobox, {"Yes", "No"});
}

void CNotificationGrid::showStoredBackend(int32_t id) {
  CTreeItem *action = FindActionRow(true, id);
  if (action == nullptr) return;
  config::NotificationRecord record;
  config::ReadNotification(id, record);
  GetItemInfo(action)->SetSubItemText(0, record.Name);
  RefreshRowTexts(action);
  for (const auto &[label, value] : backendValues(record))
    if (CTreeItem *row = FindPropertyRow(action, label)) showOld(row, value);
  viewport()->update();
}

CSuperGridCtrl::CTreeItem *CNotificationGrid::InsertVisualActionItem(const config::NotificGraphicEntry &entry,
                                                                     CTreeItem *group) {
  auto *info = new CItemInfo;
  info->SetItemText(FrontEndLabel(entry.Id));
  info->AddSubItemText(entry.Name);
  info->SetImage(FrontEndActionImage(entry.Type));
  CTreeItem *action = InsertItem(group, info, !IsCollapsed(group));
  for (const FrontRow &row : frontEndRows(entry)) {
    auto *child = new CItemInfo;
    fillFrontRow(*child, row);
    InsertItem(action, child, false);
  }
  return action;
}

void CNotificationGrid::RefreshVisualActionItem(const config::NotificGraphicEntry &entry, CTreeItem *action) {
  if (action == nullptr) return;
  CItemInfo *info = GetItemInfo(action);
  info->SetItemText(FrontEndLabel(entry.Id));
  info->SetSubItemText(0, entry.Name);
  info->SetImage(FrontEndActionImage(entry.Type));
  RefreshRowTexts(action);
  std::vector<CTreeItem *> children;
  POSITION pos = FirstChildPosition(action);
  while (pos != 0) children.push_back(NextChild(action, pos));
  const std::vector<FrontRow> rows = frontEndRows(entry);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i < children.size()) {
      fillFrontRow(*GetItemInfo(children[i]), rows[i]);
      RefreshRowTexts(children[i]);
    } else {
      auto *child = new CItemInfo;
      fillFrontRow(*child, rows[i]);
      InsertItem(action, child, !IsCollapsed(action));
    }
  }
  viewport()->update();
}

CSuperGridCtrl::CTreeItem *CNotificationGrid::InsertBackendActionItem(config::NotificationRecord record) {
  if (backEnd_ == nullptr) return nullptr;
  // The id found (which makes the actions' key on a store without one), the
  // id listed and the action's values are one edit: refused, none of it is
  // stored and no row is added.
  int32_t id = -1;
  if (!storeWhole(
          "The new back-end action",
          [&] {
            id = config::AllocateNotificationId();
            return id >= 0 && config::AddNotificationId(id) && config::WriteNotification(id, record) == 0;
          },
          nullptr))
    return nullptr;
  signalDirty(id, false);
  return insertBackendRow(id, record, true);
}

CSuperGridCtrl::CTreeItem *CNotificationGrid::AddNewAction(bool backEnd) {
  if (!IsEditAllowed(1)) return nullptr;
  if (backEnd) {
    config::NotificationRecord record;
    record.Name = "New";
    record.OnAttempt = 3;
    record.ReNotifyAfterMins = 180;
    record.WaitForHost = 0;
    return InsertBackendActionItem(record);
  }
  if (frontEnd_ == nullptr) return nullptr;
  config::NotificGraphicTable &table = config::Model().NotificGraphics;
  int32_t index = -1;
  // The id listed and the action written are one edit: refused, the table
  // drops the new entry again and no row is added.
  if (!storeWhole(
          "The new front-end action", [&] { return (index = config::AddFrontEndAction(config::Model())) >= 0; },
          [&] {
            if (index >= 0 && index < table.Count()) table.Entries.erase(table.Entries.begin() + index);
          }))
    return nullptr;
  const config::NotificGraphicEntry &entry = table.Entries[static_cast<size_t>(index)];
  signalDirty(entry.Id, true);
  return InsertVisualActionItem(entry, frontEnd_);
}

int32_t CNotificationGrid::GetActionIdOfNode(const CTreeItem *node) const {
  if (node == nullptr) return -1;
  if (GetIndent(node) == 3) node = GetParentItem(node);
  const std::string &text = GetItemInfo(node)->GetItemText();
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return 0;
  return leadingNumber(text.substr(colon + 1));
}

bool CNotificationGrid::IsFrontEndNode(const CTreeItem *node) const {
  while (node != nullptr && GetParentItem(node) != nullptr) node = GetParentItem(node);
  return node != nullptr && node == frontEnd_;
}

int32_t CNotificationGrid::GetSelectedActionId() const {
  CTreeItem *node = GetSelectedItem();
  if (node == nullptr) return -1;
  return GetActionIdOfNode(node);
}

CSuperGridCtrl::CTreeItem *CNotificationGrid::FindActionRow(bool backEnd, int32_t id) const {
  CTreeItem *group = backEnd ? backEnd_ : frontEnd_;
  if (group == nullptr) return nullptr;
  const std::string label = backEnd ? BackEndLabel(id) : FrontEndLabel(id);
  POSITION pos = FirstChildPosition(group);
  while (pos != 0) {
    CTreeItem *child = NextChild(group, pos);
    if (GetItemInfo(child)->GetItemText() == label) return child;
  }
  return nullptr;
}

CSuperGridCtrl::CTreeItem *CNotificationGrid::FindPropertyRow(CTreeItem *action, const std::string &label) const {
  if (action == nullptr) return nullptr;
  POSITION pos = FirstChildPosition(action);
  while (pos != 0) {
    CTreeItem *child = NextChild(action, pos);
    if (GetItemInfo(child)->GetItemText() == label) return child;
  }
  return nullptr;
}

int CNotificationGrid::DeleteSelectedAction() {
  CTreeItem *node = GetSelectedItem();
  if (node == nullptr) return 0;
  if (!IsEditAllowed(1)) return 1;
  if (GetParentItem(node) == nullptr) {
    QApplication::beep();
    return 1;
  }
  if (GetIndent(node) == 3) node = GetParentItem(node);
  const bool front = IsFrontEndNode(node);
  const int32_t id = GetActionIdOfNode(node);
  if (id < 0) return 1;
  // The operator confirms removing the action from the targets that use
  // it, before the deletion's edit opens.
  if (!ConfirmActionRemoval(id, front ? 1 : 0, this)) return 1;
  setFocus(Qt::OtherFocusReason);  // an open editor ends first, as an edit of its own
  // The action taken off its targets and off the list is one edit: refused,
  // the targets and the table are read back as stored and the row stays.
  config::ConsoleModel &model = config::Model();
  const int32_t at = front ? config::FindNotificGraphicIndex(model.NotificGraphics, id) : -1;
  std::optional<config::NotificGraphicEntry> kept;
  if (at >= 0) kept = model.NotificGraphics.Entries[static_cast<size_t>(at)];
  const bool stored = storeWhole(
      "The deletion of the action",
      [&] {
        config::DeleteFrontEndActionEverywhere(model, id, front ? 1 : 0, nullptr);
        if (!front) return config::RemoveNotificationId(id);
        config::DeleteFrontEndAction(model, id);
        return true;
      },
      [&] {
        config::ReloadTargetTable(model.Targets);
        auto &entries = model.NotificGraphics.Entries;
        if (kept && config::FindNotificGraphicIndex(model.NotificGraphics, id) < 0)
          entries.insert(entries.begin() + std::min<size_t>(static_cast<size_t>(at), entries.size()), *kept);
      });
  if (!stored) return 1;
  if (CTreeItem *row = FindActionRow(!front, id)) DeleteItem(row, GetItemRow(row));
  signalDirty(id, front);
  return 0;
}

void CNotificationGrid::signalDirty(int32_t id, bool frontEnd) {
  if (config::AquirerSignals *sink = config::storeServices().Signals) {
    config::ItemDirtyChange change;
    change.ActionId = id;
    change.Change = frontEnd ? 1 : 0;
    sink->SignalItemDirty(change);
  }
}

bool CNotificationGrid::storeWhole(const std::string &what, const std::function<bool()> &edit,
                                   const std::function<void()> &restore) {
  platform::registry::EditRefusal refusal;
  {
    platform::registry::EditScope scope(what);
    if (edit()) {
      if (scope.Finish()) return true;
      refusal = scope.Refusal();
    } else {
      // A write refused on the way: the edit ends here without being
      // stored, so that nothing of it (half an action) is kept.
      refusal = platform::registry::LastWriteRefusal(what);
    }
  }
  // The rows show what is stored before the box says why.
  if (restore) restore();
  platform::ui::MessageBox(this, platform::registry::RefusalText(refusal), "Failure Action Manager",
                           platform::ui::MB_OK | platform::ui::MB_ICONERROR);
  return false;
}

int CNotificationGrid::GetItemImage(CTreeItem *node) {
  const int32_t image = GetItemInfo(node)->GetImage();
  if (image >= 0) return image;
  if (!HasChildren(node)) return 2;
  return IsCollapsed(node) ? 1 : 0;
}

void CNotificationGrid::postGridChanged(bool backEnd, int32_t id) {
  if (platform::ui::IsWindow(view_)) platform::ui::PostMsg(view_, msg::MsgActionGridChanged, backEnd ? 1 : 0, id);
}

CItemInfo *CNotificationGrid::CopyItemInfo(CItemInfo *info) {
  auto *copy = new CItemInfo;
  copy->CopyFrom(*info);
  return copy;
}

QPixmap CNotificationGrid::CreateDragImageFor(int) { return {}; }

bool CNotificationGrid::EditValue(CTreeItem *node) {
  if (node == nullptr || GetParentItem(node) == nullptr || !IsEditAllowed(1)) return false;
  const int r = GetItemRow(node);
  if (r < 0) return false;
  const CItemInfo *info = GetItemInfo(node);
  const std::string &label = info->GetItemText();
  if (label == "Perform on Attempt") return OpenSpin(r, 1, 1, 1000, 1, true, 0, false) != nullptr;
  if (label == "Re-Perform After") {
    // The cell reads "%i mins": the editor starts on the number alone, so
    // what is typed after it stays a number.
    CListSpin *spin = OpenSpin(r, 1, 1, 14400, 30, true, 0, false);
    if (spin == nullptr) return false;
    std::string start = info->GetSubItem(0);
    if (const size_t unit = start.rfind(" mins"); unit != std::string::npos && unit + 5 == start.size())
      start.erase(unit);
    platform::ui::SetFieldText(spin->Field(), QString::fromStdString(start));
    return true;
  }
  if (label == "Script Language" || label == "Wait For Host") return OpenDropDown(r, 1) != nullptr;
  if (label == "Script File") {
    BrowseRequest request;
    request.Kind = 3;
    request.FirstNumber = -1;
    request.SecondNumber = -1;
    return OpenBrowse(r, 1, request) != nullptr;
  }
  CItemInfo::CONTROLTYPE kind;
  const bool hasKind = info->GetControlType(0, kind);
  if (IsFrontEndNode(node) && GetIndent(node) == 3 && hasKind) {
    const int32_t index = config::FindNotificGraphicIndex(config::Model().NotificGraphics, GetActionIdOfNode(node));
    if (kind == CItemInfo::color) return OpenColourPicker(r, 1) != nullptr;
    BrowseRequest request;
    request.FirstNumber = index;
    request.SecondNumber = -1;
    if (label == "Type") {
      request.Kind = 8;  // the front-end action wizard, the whole action
      return OpenBrowse(r, 1, request, true) != nullptr;
    }
    if (const int state = stateOfLabel(label, " Sound"); state >= 0) {
      request.Kind = 9;  // a sound file
      request.FirstName = label;
      return OpenBrowse(r, 1, request) != nullptr;
    }
    if (const int state = stateOfLabel(label, " Text"); state >= 0) {
      request.Kind = 8;  // the front-end action wizard on the state's text part
      request.FirstName = label;
      const int parts[4] = {0, 2, 1, 3};  // Ok, Warning, Critical, Unknown -> part
      request.SecondNumber = parts[state];
      return OpenBrowse(r, 1, request, true) != nullptr;
    }
    return false;
  }
  if (startsWith(label, "Visual Action (") || startsWith(label, "Action Name") || label == "Extras" ||
      label == "Action Host")
    return EditSubItem(r, 1);
  return false;
}

void CNotificationGrid::BeginCellEdit(Qt::KeyboardModifiers, const QPoint &, const GridHitTest &hit, bool) {
  if (!IsEditAllowed(1)) return;
  CTreeItem *node = hit.Row >= 0 ? GetTreeItemAt(hit.Row) : nullptr;
  if (OnRowClicked) OnRowClicked(node != nullptr && GetIndent(node) == 2 && IsFrontEndNode(node),
                                 node != nullptr && GetIndent(node) == 2);
  if (node == nullptr || hit.Column != 1) return;
  EditValue(node);
}

bool CNotificationGrid::OnReturnKey() {
  // Under the lock-down Return opens nothing.
  if (!IsEditAllowed(1)) return true;
  CTreeItem *node = GetSelectedItem();
  if (node == nullptr || GetFocusColumn() != 1) return false;
  CItemInfo::CONTROLTYPE kind;
  if (!GetItemInfo(node)->GetControlType(0, kind) || kind != CItemInfo::combobox) return false;
  return OpenDropDown(GetItemRow(node), 1) != nullptr;
}

void CNotificationGrid::mouseDoubleClickEvent(QMouseEvent *event) {
  // Only action rows open and close on a double click.
  CTreeItem *node = GetSelectedItem();
  if (node == nullptr || GetItemInfo(node)->GetItemText().find('(') == std::string::npos) return;
  CSuperGridCtrl::mouseDoubleClickEvent(event);
}

QMenu *CNotificationGrid::BuildContextMenu(QWidget *parent) {
  CTreeItem *node = GetSelectedItem();
  if (node == nullptr || GetFocusColumn() == -1 || GetIndent(node) > 2) return nullptr;
  const bool actionRow = GetIndent(node) == 2;
  const bool front = IsFrontEndNode(node);
  const bool editable = IsEditAllowed(1);
  auto *menu = new QMenu(parent);
  menu->setObjectName("actionGridMenu");
  QAction *add = menu->addAction(style()->standardIcon(QStyle::SP_FileDialogNewFolder), "Add");
  QAction *remove = menu->addAction(style()->standardIcon(QStyle::SP_TrashIcon), "Delete");
  QAction *third = front ? menu->addAction("Edit") : menu->addAction(style()->standardIcon(QStyle::SP_MediaPlay), "Test");
  add->setData(kAddCommand);
  remove->setData(kDeleteCommand);
  third->setData(front ? kEditCommand : kTestCommand);
  add->setEnabled(editable);
  remove->setEnabled(editable && actionRow);
  // A View Only user runs no action scripts and changes no action.
  third->setEnabled(actionRow && editable);
  connect(menu, &QMenu::triggered, this, [this](QAction *a) { RunMenuCommand(a->data().toInt()); });
  return menu;
}

void CNotificationGrid::RunMenuCommand(int command) {
  CTreeItem *node = GetSelectedItem();
  if (node == nullptr) return;
  const bool front = IsFrontEndNode(node);
  switch (command) {
    case kAddCommand:
      if (!IsEditAllowed(1)) break;
      if (OnWizardRequest) OnWizardRequest(!front);
      else if (CTreeItem *row = AddNewAction(!front)) SelectTreeItem(row);
      break;
    case kDeleteCommand: DeleteSelectedAction(); break;
    case kTestCommand:
      if (!front && IsEditAllowed(1) && OnTestRequest) OnTestRequest();
      break;
    case kEditCommand: {
      // The front-end action wizard on the whole action: through its "Type" row.
      if (!front || GetIndent(node) != 2) break;
      if (IsCollapsed(node)) Expand(node, GetItemRow(node));
      CTreeItem *type = FindPropertyRow(node, "Type");
      if (type == nullptr) break;
      SelectTreeItem(type);
      SetFocusColumn(1);
      if (CListEditExt *editor = dynamic_cast<CListEditExt *>(EditValue(type) ? CurrentEditor() : nullptr))
        editor->Browse();
      break;
    }
    default: break;
  }
}

void CNotificationGrid::contextMenuEvent(QContextMenuEvent *event) {
  std::unique_ptr<QMenu> menu(BuildContextMenu(this));
  if (menu) menu->exec(event->globalPos());
}

void CNotificationGrid::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Delete) DeleteSelectedAction();
  CSuperGridCtrl::keyPressEvent(event);
}

void CNotificationGrid::showOld(CTreeItem *row, const std::string &old) {
  GetItemInfo(row)->SetSubItemText(0, old);
  RefreshRowTexts(row);
}

void CNotificationGrid::OnColorPicked(int, int, uint32_t colour) { pickedColour_ = colour; }

bool CNotificationGrid::endFrontEndEdit(CTreeItem *row, const std::string &label, int32_t id,
                                        const std::string &text) {
  config::NotificGraphicTable &table = config::Model().NotificGraphics;
  const int32_t index = config::FindNotificGraphicIndex(table, id);
  CItemInfo *info = GetItemInfo(row);
  CItemInfo::CONTROLTYPE kind = CItemInfo::edit;
  info->GetControlType(0, kind);
  // A missing action stores nothing and keeps the cell.
  if (index < 0) return true;
  config::NotificGraphicEntry &entry = table.Entries[static_cast<size_t>(index)];
  const config::NotificGraphicEntry before = entry;
  auto commit = [&]() {
    if (!storeWhole(
            changeOf(label), [&] { return config::WriteNotificGraphic(entry.Id, entry) == 0; },
            [&] {
              entry = before;
              RefreshVisualActionItem(entry, GetParentItem(row));
            }))
      return false;
    postGridChanged(false, id);
    signalDirty(id, true);
    return true;
  };

  if (kind == CItemInfo::color) {
    const int state = stateOfLabel(label, " Color");
    const uint32_t colour = pickedColour_;
    uint32_t *target = nullptr;
    auto pick = [&](auto &part) {
      uint32_t *places[4] = {&part.OkColor, &part.WarningColor, &part.CriticalColor, &part.UnknownColor};
      target = places[state];
    };
    if (state >= 0) {
      if (auto *lines = std::get_if<config::LinesAction>(&entry.Data)) pick(*lines);
      if (auto *circle = std::get_if<config::HostCircleAction>(&entry.Data)) pick(*circle);
    }
    if (target == nullptr) return true;
    if (*target == colour) return true;  // unchanged: nothing stored, nothing sent
    *target = colour;
    if (!commit()) return true;
    info->SetSubItemTextColored(0, "", colour);
    RefreshRowTexts(row);
    return true;
  }
  if (const int state = stateOfLabel(label, " Sound"); state >= 0) {
    auto *sound = std::get_if<config::SoundAction>(&entry.Data);
    if (sound == nullptr) return true;
    std::string *places[4] = {&sound->OkSnd, &sound->WarningSnd, &sound->CriticalSnd, &sound->UnknownSnd};
    const std::string chosen = text == "{none}" ? std::string() : text;
    if (*places[state] == chosen) {
      showOld(row, chosen.empty() ? "{none}" : chosen);
      return true;
    }
    *places[state] = chosen;
    if (!commit()) return true;
    showOld(row, chosen.empty() ? "{none}" : chosen);
    return true;
  }
  if (label == "Type") {
    // The front-end action wizard stores the entry before the edit ends;
    // until it is installed, the launcher hands back a type's name, which
    // gives the action that type with an empty part.
    for (int32_t type = 0; type < 4; ++type) {
      if (!equalsNoCase(text, kTypeNames[type]) || entry.Type == type) continue;
      setType(entry, type);
      if (!commit()) return true;
      break;
    }
    RefreshVisualActionItem(entry, GetParentItem(row));
    signalDirty(id, true);
    return true;
  }
  if (const int state = stateOfLabel(label, " Text"); state >= 0) {
    auto *part = std::get_if<config::TextAction>(&entry.Data);
    if (part == nullptr) return true;
    const int order[4] = {config::kStateOk, config::kStateWarning, config::kStateCritical, config::kStateUnknown};
    std::string &stored = part->States[static_cast<size_t>(order[state])].Text;
    // The wizard stores its own text; a text handed back that differs from
    // the shown one is stored as the state's text.
    if (elements::StripHtmlTags(stored) != text) {
      stored = text;
      if (!commit()) return true;
    }
    showOld(row, elements::StripHtmlTags(stored));
    return true;
  }
  return true;
}

void CNotificationGrid::OnEndLabelEdit(const GridEditItem &item) {
  if (!item.Text || item.Row < 0) return;
  CTreeItem *row = GetTreeItemAt(item.Row);
  if (row == nullptr || item.Column != 1) {
    CSuperGridCtrl::OnEndLabelEdit(item);
    return;
  }
  // The rights are asked again: the lock-down may have come while editing.
  if (!IsEditAllowed(1)) return;
  const std::string text = *item.Text;
  const std::string label = GetItemInfo(row)->GetItemText();
  const int32_t id = GetActionIdOfNode(row);

  if (startsWith(label, "Visual Action (")) {
    config::NotificGraphicTable &table = config::Model().NotificGraphics;
    const int32_t index = config::FindNotificGraphicIndex(table, id);
    if (index >= 0) {
      config::NotificGraphicEntry &entry = table.Entries[static_cast<size_t>(index)];
      const std::string before = entry.Name;
      if (!text.empty()) entry.Name = text;
      if (!storeWhole(
              changeOf(label), [&] { return config::WriteNotificGraphic(id, entry) == 0; },
              [&] {
                entry.Name = before;
                showOld(row, before);
              }))
        return;
      signalDirty(id, true);
    }
    postGridChanged(false, id);
    CSuperGridCtrl::OnEndLabelEdit(item);
    return;
  }
  if (IsFrontEndNode(row)) {
    if (!endFrontEndEdit(row, label, id, text)) CSuperGridCtrl::OnEndLabelEdit(item);
    return;
  }

  config::NotificationRecord record;
  config::ReadNotification(id, record);
  bool changed = true;
  // An action keeps a name (the Action Wizard asks for one): a name
  // emptied in its cell leaves the stored one, shown again.
  std::optional<std::string> shown;
  if (startsWith(label, "Action Name")) {
    if (text.empty()) {
      changed = false;
      shown = record.Name;
    } else {
      record.Name = text;
    }
  } else if (label == "Script File") {
    changed = record.File != text;
    record.File = text;
  } else if (label == "Script Language") {
    changed = record.Language != text;
    record.Language = text;
  } else if (label == "Action Host") {
    const std::string host = text.empty() ? "<Local>" : text;
    changed = record.OnHost != host;
    record.OnHost = host;
  } else if (label == "Perform on Attempt") {
    changed = record.OnAttempt != leadingNumber(text);
    record.OnAttempt = leadingNumber(text);
  } else if (label == "Re-Perform After") {
    changed = record.ReNotifyAfterMins != leadingNumber(text);
    record.ReNotifyAfterMins = leadingNumber(text);
  } else if (label == "Extras") {
    changed = record.Extras != text;
    record.Extras = text;
  } else if (label == "Wait For Host") {
    const uint8_t wait = equalsNoCase(text, "Yes") ? 1 : 0;
    changed = record.WaitForHost != wait;
    record.WaitForHost = wait;
  } else {
    return;
  }
  // A text longer than its value holds is cut as it is stored, and the cell
  // shows what was stored.
  const config::NotificationRecord typed = record;
  config::FitNotificationRecord(record);
  if (!(typed == record)) {
    for (auto [a, b] : {std::pair{&typed.Name, &record.Name}, std::pair{&typed.File, &record.File},
                        std::pair{&typed.Language, &record.Language}, std::pair{&typed.Extras, &record.Extras},
                        std::pair{&typed.OnHost, &record.OnHost}}) {
      if (*a != *b) shown = *b;
    }
  }
  if (changed) {
    if (!storeWhole(
            changeOf(label), [&] { return config::WriteNotification(id, record) == 0; },
            [&] { showStoredBackend(id); }))
      return;  // the rows show what the store holds
    signalDirty(id, false);
    if (startsWith(label, "Action Name")) {
      postGridChanged(true, id);
    } else if (OnRecordChanged) {
      OnRecordChanged(id);
    }
  }
  if (shown) {
    GridEditItem cut = item;
    cut.Text = shown;
    CSuperGridCtrl::OnEndLabelEdit(cut);
    return;
  }
  CSuperGridCtrl::OnEndLabelEdit(item);
}

}  // namespace console
