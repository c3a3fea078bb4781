#include "console/grids/properties/properties_grid.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>

#include "console/grids/item_info.h"

namespace console {
namespace {

constexpr int kImageCount = 118;

// The row pictures: small tiles, one colour per image index, grey for the
// category rows' images.
std::vector<QPixmap> RowImages() {
  std::vector<QPixmap> images;
  images.reserve(kImageCount);
  for (int i = 0; i < kImageCount; ++i) {
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QColor tile = QColor::fromHsv((i * 37) % 360, 150, 210);
    p.setPen(tile.darker(160));
    p.setBrush(tile);
    p.drawRoundedRect(QRect(2, 2, 11, 10), 2, 2);
    p.end();
    images.push_back(pixmap);
  }
  return images;
}

}  // namespace

CPropertiesGrid::CPropertiesGrid(QWidget *parent) : CSuperGridCtrl(parent) {
  setObjectName("PropertiesGrid");
  InsertColumn(0, "Property", kLeft, 150);
  InsertColumn(1, "Value", kLeft, 150);
  SetImageList(RowImages(), 16, 15);
  SetFillColumn(true, 1);
}

void CPropertiesGrid::insertRows(const properties::PropertyRow &row, CTreeItem *parent, int depth) {
  auto *info = new CItemInfo;
  info->SetItemText(row.Label);
  info->SetImage(row.Image);
  if (row.Color != properties::kNoColor)
    info->AddSubItemTextColored(row.Value, row.Color);
  else
    info->AddSubItemText(row.Value);
  if (row.Kind != properties::kKindText) info->SetControlType(static_cast<CItemInfo::CONTROLTYPE>(row.Kind), 0);
  if (!row.Choices.empty()) info->SetListData(0, row.Choices);
  info->SetSecret(row.Secret);
  // The page root and its children show; deeper rows start closed.
  CTreeItem *node = parent == nullptr ? InsertRootItem(info) : InsertItem(parent, info, depth <= 1);
  if (row.TargetId != -1) targetRows_[row.TargetId] = node;
  for (const auto &child : row.Children) insertRows(*child, node, depth + 1);
}

void CPropertiesGrid::ShowProperties(int32_t element, int32_t graph) {
  DeleteAllTreeItems();
  targetRows_.clear();
  element_ = element;
  graph_ = element >= 0 ? -1 : graph;
  if (model_ == nullptr) return;
  std::unique_ptr<properties::PropertyRow> page;
  if (element_ >= 0)
    page = properties::BuildElementPage(*model_, element_, live_);
  else if (graph_ >= 0)
    page = properties::BuildGraphPage(*model_, graph_, properties::GraphTargetIds(*model_, graph_), false, live_);
  if (!page) return;
  insertRows(*page, nullptr, 0);
  if (CTreeItem *root = GetRootAt(0); root != nullptr && IsCollapsed(root)) Expand(root, GetItemRow(root));
}

auto CPropertiesGrid::FindTargetRow(int32_t targetId) const -> CTreeItem * {
  const auto it = targetRows_.find(targetId);
  return it == targetRows_.end() ? nullptr : it->second;
}

auto CPropertiesGrid::FindRow(const std::string &label, CTreeItem *from) const -> CTreeItem * {
  auto *self = const_cast<CPropertiesGrid *>(this);
  std::vector<CTreeItem *> stack;
  if (from != nullptr) {
    stack.push_back(from);
  } else {
    for (int i = self->GetRootItemCount() - 1; i >= 0; --i) stack.push_back(self->GetRootAt(i));
  }
  while (!stack.empty()) {
    CTreeItem *node = stack.back();
    stack.pop_back();
    if (node != from && self->GetItemInfo(node)->GetItemText() == label) return node;
    std::vector<CTreeItem *> children;
    for (auto pos = self->FirstChildPosition(node); pos;) children.push_back(self->NextChild(node, pos));
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

std::string CPropertiesGrid::ValueOf(CTreeItem *row) const {
  CItemInfo *info = const_cast<CPropertiesGrid *>(this)->GetItemInfo(row);
  return info->GetSubItemCount() > 0 ? info->SubItems()[0] : std::string();
}

int CPropertiesGrid::GetItemImage(CTreeItem *node) {
  const int32_t image = GetItemInfo(node)->GetImage();
  return image >= 0 ? image : 0;
}

CItemInfo *CPropertiesGrid::CopyItemInfo(CItemInfo *info) {
  auto *copy = new CItemInfo;
  copy->CopyFrom(*info);
  return copy;
}

QPixmap CPropertiesGrid::CreateDragImageFor(int) { return QPixmap(); }

void CPropertiesGrid::BeginCellEdit(Qt::KeyboardModifiers, const QPoint &, const GridHitTest &, bool) {}

}  // namespace console
