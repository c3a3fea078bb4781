#include "console/grids/actions/notification_grid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <cstdlib>

#include "console/config/app_settings.h"
#include "console/config/front_end_actions.h"
#include "console/config/store_services.h"
#include "console/elements/element_geometry.h"
#include "console/grids/grid_editors.h"
#include "console/helpers/action_removal.h"
#include "console/helpers/edit_lock.h"

namespace console {

namespace {

constexpr const char *kBackEndGroup = "Backend Actions";
constexpr const char *kFrontEndGroup = "Frontend Actions";
constexpr const char *kTypeNames[4] = {"Lines", "Host Circle", "Sound", "Text"};
constexpr const char *kStates[4] = {"Ok", "Warning", "Critical", "Unknown"};

std::string valueOf(const CItemInfo *info) {
  return info != nullptr && info->GetSubItemCount() > 0 ? info->SubItems()[0] : std::string();
}

bool startsWith(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

int32_t leadingNumber(const std::string &text) { return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)); }

bool equalsNoCase(const std::string &a, const char *b) {
  return QString::fromStdString(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

CNotificationGrid::CNotificationGrid(QWidget *parent) : CSuperGridCtrl(parent) {
  setObjectName("notificationGrid");
  setProperty("controlId", 1794);
  InsertColumn(0, "Action Properties", kLeft, 180);
  InsertColumn(1, "Values", kLeft, 160);
  UseGridHeader();
}

std::string CNotificationGrid::BackEndLabel(int32_t id) { return "Action Name (ID: " + std::to_string(id) + ")"; }
std::string CNotificationGrid::FrontEndLabel(int32_t id) { return "Visual Action (ID: " + std::to_string(id) + ")"; }

void CNotificationGrid::Populate() {
  DeleteAllTreeItems();
  backEnd_ = frontEnd_ = nullptr;
  std::vector<int32_t> ids;
  const int32_t count = config::ReadNotificationCount();
  if (count > 0) config::ReadNotificationIds(count, ids);
  auto *group = new CItemInfo;
  group->SetItemText(kBackEndGroup);
  group->AddSubItemText("");
  backEnd_ = InsertRootItem(group);
  for (int32_t id : ids) {
    config::NotificationRecord record;
    config::ReadNotification(id, record);
    insertBackendRow(id, record, true);
  }
  auto *front = new CItemInfo;
  front->SetItemText(kFrontEndGroup);
  front->AddSubItemText("");
  frontEnd_ = InsertRootItem(front);
  for (const config::NotificGraphicEntry &entry : config::Model().NotificGraphics.Entries)
    InsertVisualActionItem(entry, frontEnd_);
}

CSuperGridCtrl::CTreeItem *CNotificationGrid::insertBackendRow(int32_t id, const config::NotificationRecord &record,
                                                               bool show) {
  auto *info = new CItemInfo;
  info->SetItemText(BackEndLabel(id));
  info->AddSubItemText(record.Name);
  CTreeItem *action = InsertItem(backEnd_, info, show && !IsCollapsed(backEnd_));
  insertBackendProperties(action, record);
  return action;
}

void CNotificationGrid::insertBackendProperties(CTreeItem *action, const config::NotificationRecord &record) {
  auto add = [&](const char *label, const std::string &value, int kind, std::vector<std::string> choices = {}) {
    auto *row = new CItemInfo;
    row->SetItemText(label);
    row->AddSubItemText(value);
    if (kind >= 0) row->SetControlType(static_cast<CItemInfo::CONTROLTYPE>(kind), 0);
    if (!choices.empty()) row->SetListData(0, choices);
    InsertItem(action, row, false);
  };
  add("Script File", record.File, CItemInfo::button);
  add("Script Language", record.Language, CItemInfo::combobox, {"JScript", "VBScript"});
  add("Action Host", record.OnHost.empty() ? "<Local>" : record.OnHost, 2);
  add("Perform on Attempt", std::to_string(record.OnAttempt), 2);
  add("Re-Perform After", std::to_string(record.ReNotifyAfterMins) + " mins", 2);
  add("Extras", record.Extras, -1);
  add("Wait For Host", record.WaitForHost == 1 ? "Yes" : "No", CItemInfo::combobox, {"Yes", "No"});
}

CSuperGridCtrl::CTreeItem *CNotificationGrid::InsertVisualActionItem(const config::NotificGraphicEntry &entry,
                                                                     CTreeItem *group) {
  auto *info = new CItemInfo;
  info->SetItemText(FrontEndLabel(entry.Id));
  info->AddSubItemText(entry.Name);
  CTreeItem *action = InsertItem(group, info, !IsCollapsed(group));
  auto *type = new CItemInfo;
  type->SetItemText("Type");
  type->AddSubItemText(entry.Type >= 0 && entry.Type <= 3 ? kTypeNames[entry.Type] : "");
  InsertItem(action, type, false);
  auto state = [&](const std::string &label, const std::string &value, uint32_t colour) {
    auto *row = new CItemInfo;
    row->SetItemText(label);
    if (colour != CItemInfo::kNoColor) {
      row->AddSubItemTextColored(value, colour);
    } else {
      row->AddSubItemText(value);
    }
    InsertItem(action, row, false);
  };
  if (const auto *lines = std::get_if<config::LinesAction>(&entry.Data)) {
    const uint32_t c[4] = {lines->OkColor, lines->WarningColor, lines->CriticalColor, lines->UnknownColor};
    for (int i = 0; i < 4; ++i) state(std::string(kStates[i]) + " Color", "", c[i]);
  } else if (const auto *circle = std::get_if<config::HostCircleAction>(&entry.Data)) {
    const uint32_t c[4] = {circle->OkColor, circle->WarningColor, circle->CriticalColor, circle->UnknownColor};
    for (int i = 0; i < 4; ++i) state(std::string(kStates[i]) + " Color", "", c[i]);
  } else if (const auto *sound = std::get_if<config::SoundAction>(&entry.Data)) {
    const std::string s[4] = {sound->OkSnd, sound->WarningSnd, sound->CriticalSnd, sound->UnknownSnd};
    for (int i = 0; i < 4; ++i) state(std::string(kStates[i]) + " Sound", s[i].empty() ? "{none}" : s[i], CItemInfo::kNoColor);
  } else if (const auto *text = std::get_if<config::TextAction>(&entry.Data)) {
    // States are kept Warning, Critical, Unknown, Ok; the rows show Ok first.
    const int order[4] = {config::kStateOk, config::kStateWarning, config::kStateCritical, config::kStateUnknown};
    for (int i = 0; i < 4; ++i)
      state(std::string(kStates[i]) + " Text", elements::StripHtmlTags(text->States[static_cast<size_t>(order[i])].Text),
            CItemInfo::kNoColor);
  }
  return action;
}

CSuperGridCtrl::CTreeItem *CNotificationGrid::InsertBackendActionItem(config::NotificationRecord record) {
  if (backEnd_ == nullptr) return nullptr;
  const int32_t id = config::AllocateNotificationId();
  if (id < 0) return nullptr;
  if (!config::AddNotificationId(id) || !storeBackend(id, record)) {
    config::RemoveNotificationId(id);
    return nullptr;
  }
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
  const int32_t index = config::AddFrontEndAction(config::Model());
  if (index < 0) return nullptr;
  const config::NotificGraphicEntry &entry = config::Model().NotificGraphics.Entries[static_cast<size_t>(index)];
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
  // The operator confirms removing the action from the targets that use it.
  if (DeleteFrontEndActionEverywhere(id, front ? 1 : 0, this) != 0) return 1;
  setFocus(Qt::OtherFocusReason);  // an open editor ends first
  DeleteItem(node, GetItemRow(node));
  if (front) {
    config::DeleteFrontEndAction(config::Model(), id);
  } else {
    config::RemoveNotificationId(id);
  }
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

bool CNotificationGrid::storeBackend(int32_t id, const config::NotificationRecord &record) {
  if (config::WriteNotification(id, record) == 0) return true;
  QMessageBox::critical(this, "Failure Action Manager",
                        QString("The action could not be saved: the store refused the write (action %1).").arg(id));
  return false;
}

int CNotificationGrid::GetItemImage(CTreeItem *) { return -1; }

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
  if (label == "Re-Perform After") return OpenSpin(r, 1, 1, 14400, 30, true, 0, false) != nullptr;
  if (label == "Script Language" || label == "Wait For Host") return OpenDropDown(r, 1) != nullptr;
  if (label == "Script File") {
    BrowseRequest request;
    request.Kind = 3;
    request.FirstNumber = -1;
    request.SecondNumber = -1;
    return OpenBrowse(r, 1, request) != nullptr;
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

void CNotificationGrid::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Delete) DeleteSelectedAction();
  CSuperGridCtrl::keyPressEvent(event);
}

void CNotificationGrid::showOld(CTreeItem *row, const std::string &old) {
  GetItemInfo(row)->SetSubItemText(0, old);
  RefreshRowTexts(row);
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
  const std::string old = valueOf(GetItemInfo(row));
  const int32_t id = GetActionIdOfNode(row);

  if (startsWith(label, "Visual Action (")) {
    config::NotificGraphicTable &table = config::Model().NotificGraphics;
    const int32_t index = config::FindNotificGraphicIndex(table, id);
    if (index >= 0) {
      config::NotificGraphicEntry &entry = table.Entries[static_cast<size_t>(index)];
      if (!text.empty()) entry.Name = text;
      if (config::WriteNotificGraphic(id, entry) != 0) {
        QMessageBox::critical(this, "Failure Action Manager",
                              QString("The action could not be saved: the store refused the write (action %1).").arg(id));
        entry.Name = old;
        return;
      }
      signalDirty(id, true);
    }
    CSuperGridCtrl::OnEndLabelEdit(item);
    return;
  }
  if (IsFrontEndNode(row)) return;  // types, colours, sounds and texts change through the wizard

  config::NotificationRecord record;
  config::ReadNotification(id, record);
  bool changed = true;
  if (startsWith(label, "Action Name")) {
    record.Name = text;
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
  if (changed) {
    if (!storeBackend(id, record)) {
      showOld(row, old);  // the cell keeps what the store holds
      return;
    }
    signalDirty(id, false);
    if (OnRecordChanged && !startsWith(label, "Action Name")) OnRecordChanged(id);
  }
  CSuperGridCtrl::OnEndLabelEdit(item);
}

}  // namespace console
