#include "console/fence/harvik_ener_grid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "console/fence/workspace_preview.h"
#include "console/tools/snmp/snmp_manager.h"
#include "platform/ui_message_box.h"

namespace fence {
namespace {

using console::CItemInfo;
using CTreeItem = console::GridTree::CTreeItem;

// The row images: a controller, an energizer, a zone.
std::vector<QPixmap> rowImages() {
  std::vector<QPixmap> images;
  const QColor colours[] = {QColor(0x20, 0x60, 0xC0), QColor(0xE0, 0xA0, 0x20), QColor(0x30, 0xA0, 0x30)};
  for (int i = 0; i < 3; ++i) {
    QPixmap p(16, 16);
    p.fill(QColor(0xCC, 0xFF, 0xFF, 0));
    QPainter painter(&p);
    painter.setPen(Qt::black);
    painter.setBrush(colours[i]);
    if (i == 0) painter.drawRect(2, 3, 11, 9);
    if (i == 1) painter.drawEllipse(3, 3, 9, 9);
    if (i == 2) painter.drawLine(1, 8, 14, 8), painter.drawLine(1, 5, 14, 5), painter.drawLine(1, 11, 14, 11);
    images.push_back(p);
  }
  return images;
}

int numberOf(const std::string &text) {
  try {
    return text.empty() ? -1 : std::stoi(text);
  } catch (...) {
    return -1;
  }
}

}  // namespace

CHarvikEnerGrid::CHarvikEnerGrid(QWidget *parent, FenceConsole &console) : CSuperGridCtrl(parent), console_(console) {
  setObjectName("4097");
  SetImageList(rowImages(), 16, 16);
  UseGridHeader();
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
}

void CHarvikEnerGrid::SetGridMode(uint8_t mode) {
  mode_ = mode;
  if (mode == kNaming) {
    InsertColumn(0, "Devices", kLeft, 150);
    InsertColumn(1, "Name", kLeft, 250);
  } else {
    InsertColumn(0, "Devices", kLeft, 250);
    InsertColumn(1, "Type", kLeft, 75);
    InsertColumn(2, "Action Required", kLeft, 75);
  }
}

int CHarvikEnerGrid::hiddenColumn() const { return mode_ == kNaming ? 1 : 2; }

void CHarvikEnerGrid::addController(int32_t entry) {
  const FenceController &c = FenceControllers().Entries[static_cast<size_t>(entry)];
  auto *info = new CItemInfo;
  info->SetItemText(c.Address);
  info->SetImage(0);
  info->AddSubItemText(c.Description);
  if (mode_ == kDrawing) info->AddSubItemText("");
  info->AddSubItemText(std::to_string(entry));
  CTreeItem *root = InsertRootItem(info, false);
  for (int32_t s = 0; s < c.EnergizerCount(); ++s) addEnergizer(root, entry, s);
}

void CHarvikEnerGrid::addEnergizer(CTreeItem *controller, int32_t entry, int32_t slot) {
  const EnergizerSlot &e = FenceControllers().Entries[static_cast<size_t>(entry)].Energizers[static_cast<size_t>(slot)];
  auto *info = new CItemInfo;
  info->SetItemText("Energizer-" + std::to_string(e.Number));
  info->SetImage(1);
  info->AddSubItemText("");
  if (mode_ == kDrawing) info->AddSubItemText("");
  info->AddSubItemText(std::to_string(slot));
  CTreeItem *energizer = InsertItem(controller, info, true);
  for (int z = 0; z < kZoneCount; ++z) {
    const ZoneSlot &zone = e.Zones[static_cast<size_t>(z)];
    auto *row = new CItemInfo;
    row->SetImage(2);
    if (mode_ == kNaming) {
      row->SetItemText(FenceZoneName(z));
      row->AddSubItemText(zone.Name.value_or(""));
    } else {
      if (!zone.Name) {
        delete row;
        continue;
      }
      row->SetItemText(*zone.Name);
      row->AddSubItemText(FenceZoneName(z));
      row->AddSubItemText(zone.PointCount() < 1 ? kLinkSet : kLinkEdit);
      row->SetControlType(CItemInfo::link, 2);
    }
    InsertItem(energizer, row, true);
  }
}

void CHarvikEnerGrid::expandEverything() {
  for (int i = 0; i < GetRootItemCount(); ++i) {
    CTreeItem *root = GetRootAt(i);
    Expand(root, GetItemRow(root));
    POSITION pos = FirstChildPosition(root);
    while (pos != 0) {
      CTreeItem *child = NextChild(root, pos);
      Expand(child, GetItemRow(child));
    }
  }
}

void CHarvikEnerGrid::FillGridFromController(int32_t only) {
  FenceControllerTable &table = FenceControllers();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (int32_t entry = 0; entry < table.Count(); ++entry) {
    if (only != -1 && entry != only) continue;
    FenceController &c = table.Entries[static_cast<size_t>(entry)];
    std::vector<int> before;
    for (const EnergizerSlot &s : c.Energizers) before.push_back(s.Number);
    const std::vector<int> present = ReadPresentEnergizers(c.Address, Community);
    for (int number : present) AddEnergizerSlot(table, entry, number);
    for (int number : before)
      if (std::find(present.begin(), present.end(), number) == present.end()) RemoveEnergizerSlot(table, entry, number);
    addController(entry);
  }
  QApplication::restoreOverrideCursor();
  expandEverything();
}

void CHarvikEnerGrid::FillGridFirstEnergizer() {
  FenceControllerTable &table = FenceControllers();
  if (table.Count() == 0) return;
  const FenceController &c = table.Entries[0];
  auto *info = new CItemInfo;
  info->SetItemText(c.Address);
  info->SetImage(0);
  info->AddSubItemText(c.Description);
  if (mode_ == kDrawing) info->AddSubItemText("");
  info->AddSubItemText("0");
  CTreeItem *root = InsertRootItem(info, false);
  if (c.EnergizerCount() > 0) addEnergizer(root, 0, 0);
  expandEverything();
}

void CHarvikEnerGrid::FillGridFromTable() {
  for (int32_t entry = 0; entry < FenceControllers().Count(); ++entry) addController(entry);
  expandEverything();
}

void CHarvikEnerGrid::locate(CTreeItem *node, int32_t &entry, int32_t &slot) const {
  entry = slot = -1;
  auto *self = const_cast<CHarvikEnerGrid *>(this);
  for (CTreeItem *n = node; n != nullptr; n = self->GetParentItem(n)) {
    const int indent = self->GetIndent(n);
    CItemInfo *info = self->GetItemInfo(n);
    if (info == nullptr) continue;
    if (indent == 1) entry = numberOf(info->GetSubItem(hiddenColumn()));
    if (indent == 2) slot = numberOf(info->GetSubItem(hiddenColumn()));
  }
}

int CHarvikEnerGrid::ZoneRow(int32_t entry, int32_t slot, int zone) const {
  auto *self = const_cast<CHarvikEnerGrid *>(this);
  for (int row = 0; row < self->GetItemCount(); ++row) {
    CTreeItem *node = self->GetTreeItemAt(row);
    if (node == nullptr || self->GetIndent(node) != 3) continue;
    int32_t e = -1, s = -1;
    locate(node, e, s);
    CItemInfo *info = self->GetItemInfo(node);
    const std::string zoneText = mode_ == kNaming ? info->GetItemText() : info->GetSubItem(0);
    if (e == entry && s == slot && FindFenceZone(zoneText) == zone) return row;
  }
  return -1;
}

int CHarvikEnerGrid::GetItemImage(CTreeItem *node) {
  const int image = GetItemInfo(node)->GetImage();
  if (image >= 0) return image;
  if (!HasChildren(node)) return 2;
  return IsCollapsed(node) ? 1 : 0;
}

CItemInfo *CHarvikEnerGrid::CopyItemInfo(CItemInfo *info) {
  auto *copy = new CItemInfo;
  copy->CopyFrom(*info);
  return copy;
}

QPixmap CHarvikEnerGrid::CreateDragImageFor(int row) {
  return IsDragging() ? CSuperGridCtrl::CreateDragImageFor(row) : QPixmap();
}

bool CHarvikEnerGrid::BeforeDeleteItem(CTreeItem *, bool) { return false; }

bool CHarvikEnerGrid::OnReturnKey() { return false; }

void CHarvikEnerGrid::BeginCellEdit(Qt::KeyboardModifiers, const QPoint &, const console::GridHitTest &hit, bool) {
  if (hit.Row < 0) return;
  CTreeItem *node = GetTreeItemAt(hit.Row);
  if (node == nullptr || GetIndent(node) != 3) return;
  if (mode_ == kNaming && hit.Column == 1) {
    EditSubItem(hit.Row, 1);
  } else if (mode_ == kDrawing && hit.Column == 2 && GetItemInfo(node)->IsLink(2)) {
    OpenZoneLink(hit.Row);
  }
}

void CHarvikEnerGrid::OnEndLabelEdit(const console::GridEditItem &item) {
  CTreeItem *node = GetTreeItemAt(item.Row);
  if (mode_ == kNaming && item.Text && node != nullptr && GetIndent(node) == 3 && item.Column == 1) {
    int32_t entry = -1, slot = -1;
    locate(node, entry, slot);
    const int zone = FindFenceZone(GetItemInfo(node)->GetItemText());
    FenceControllerTable &table = FenceControllers();
    if (entry >= 0 && entry < table.Count() && slot >= 0 &&
        slot < table.Entries[static_cast<size_t>(entry)].EnergizerCount() && zone >= 0) {
      ZoneSlot &z = table.Entries[static_cast<size_t>(entry)].Energizers[static_cast<size_t>(slot)]
                        .Zones[static_cast<size_t>(zone)];
      if (item.Text->empty())
        z.Name.reset();
      else
        z.Name = *item.Text;
      if (ZoneNamesChanged) ZoneNamesChanged();
    }
  }
  CSuperGridCtrl::OnEndLabelEdit(item);
}

void CHarvikEnerGrid::OpenZoneLink(int row) {
  CTreeItem *node = GetTreeItemAt(row);
  if (node == nullptr || GetIndent(node) != 3) return;
  CItemInfo *info = GetItemInfo(node);
  const int zone = FindFenceZone(info->GetSubItem(0));
  int32_t entry = -1, slot = -1;
  locate(node, entry, slot);
  FenceControllerTable &table = FenceControllers();
  if (zone < 0 || entry < 0 || entry >= table.Count() || slot < 0 ||
      slot >= table.Entries[static_cast<size_t>(entry)].EnergizerCount())
    return;
  platform::ui::MessageBoxOptions box;
  box.owner = this;
  box.caption = "Key Info";
  box.style = platform::ui::MB_OKCANCEL | platform::ui::MB_ICONINFORMATION;
  box.html = true;
  box.text =
      "You must select the points that will make up the Perimeter for the zone/s.<br><br>Use the <font "
      "color=red>mouse</font> to click on the points that make up the Line/s.<br>The <font color=blue>delete</font> "
      "key will remove the last point.<br>The <font color=blue>arrow</font> keys will modify the last point.<br>Placing "
      "the mouse over a point will allow it to be moved.<br>";
  if (platform::ui::AskWithDoNotAsk(kMsgBoxLinesHelp, box, platform::ui::DoNotAsk::SuppressOnly) ==
      platform::ui::IDCANCEL)
    return;
  WorkspacePreview dialog(this, console_, console_.BackgroundPicture(), entry, slot, zone, console_.BackgroundRect());
  if (RunZoneDialog)
    RunZoneDialog(dialog);
  else
    dialog.exec();
  const ZoneSlot &z = table.Entries[static_cast<size_t>(entry)].Energizers[static_cast<size_t>(slot)]
                          .Zones[static_cast<size_t>(zone)];
  info->SetSubItemText(1, z.PointCount() < 1 ? kLinkSet : kLinkEdit);
  RefreshRowTexts(node);
}

int CHarvikEnerGrid::VoltageMenu(int row, const QPoint &globalPos) {
  CTreeItem *node = GetTreeItemAt(row);
  if (node == nullptr || GetIndent(node) < 2) return 0;
  int32_t entry = -1, slot = -1;
  locate(node, entry, slot);
  FenceControllerTable &table = FenceControllers();
  if (entry < 0 || entry >= table.Count() || slot < 0 ||
      slot >= table.Entries[static_cast<size_t>(entry)].EnergizerCount())
    return 0;
  QMenu menu(this);
  menu.addAction("Low Voltage")->setData(int(kCmdLowVoltage));
  menu.addAction("High Voltage")->setData(int(kCmdHighVoltage));
  int chosen = 0;
  if (MenuChooser) {
    chosen = MenuChooser(menu);
  } else if (QAction *a = menu.exec(globalPos)) {
    chosen = a->data().toInt();
  }
  if (chosen != kCmdLowVoltage && chosen != kCmdHighVoltage) return 0;
  const FenceController &c = table.Entries[static_cast<size_t>(entry)];
  const int number = c.Energizers[static_cast<size_t>(slot)].Number;
  std::string message;
  if (tools::SnmpSetValueText(c.Address, Community, CellOid(kVoltageModeColumn, number), "INTEGER",
                              chosen == kCmdLowVoltage ? "46" : "45", message) != 0 &&
      !message.empty())
    platform::ui::MessageBox(this, message, "Keltrane", platform::ui::MB_OK | platform::ui::MB_ICONERROR);
  return chosen;
}

void CHarvikEnerGrid::contextMenuEvent(QContextMenuEvent *event) {
  const int row = GetSelectedRow();
  if (row >= 0 && GetFocusColumn() >= 0) VoltageMenu(row, event->globalPos());
  event->accept();
}

void CHarvikEnerGrid::mouseDoubleClickEvent(QMouseEvent *event) {
  const console::GridHitTest hit = HitTest(event->position().toPoint());
  CTreeItem *node = hit.Row >= 0 ? GetTreeItemAt(hit.Row) : nullptr;
  if (node != nullptr && GetItemInfo(node)->GetItemText().find('(') != std::string::npos)
    CSuperGridCtrl::mouseDoubleClickEvent(event);
}

void CHarvikEnerGrid::mouseMoveEvent(QMouseEvent *event) {
  const console::GridHitTest hit = HitTest(event->position().toPoint());
  CTreeItem *node = hit.Row >= 0 ? GetTreeItemAt(hit.Row) : nullptr;
  const bool link = node != nullptr && hit.Column >= 0 && GetItemInfo(node)->IsLink(hit.Column);
  viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
  CSuperGridCtrl::mouseMoveEvent(event);
}

}  // namespace fence
