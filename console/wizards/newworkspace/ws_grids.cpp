// The New Workspace wizard's two grids: discovered hosts and routes.
#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <filesystem>
#include <strings.h>

#include "console/grids/grid_edit.h"
#include "console/wizards/newworkspace/ws_wizard.h"

namespace console {

namespace {

constexpr uint32_t kGrey = 0xC0C0C0;

// The small pictures of the grids: 0 a host (or network), 1 a network (or
// the internet), 2 a leaf.
std::vector<QPixmap> gridImages(bool routes) {
  std::vector<QPixmap> images;
  for (int i = 0; i < 3; ++i) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    if ((i == 1 && !routes) || (i == 0 && routes)) {
      // A network: a bus with three drops.
      g.setPen(QPen(QColor(0, 0, 160), 2));
      g.drawLine(1, 5, 15, 5);
      for (int x : {3, 8, 13}) g.drawLine(x, 5, x, 12);
    } else if (i == 1 && routes) {
      // The internet: a cloud.
      g.setPen(Qt::NoPen);
      g.setBrush(QColor(123, 123, 192));
      g.drawEllipse(1, 6, 8, 7);
      g.drawEllipse(5, 3, 8, 8);
      g.drawEllipse(8, 6, 7, 7);
    } else {
      // A host: a small screen.
      g.setPen(QPen(QColor(40, 40, 40), 1));
      g.setBrush(QColor(170, 210, 255));
      g.drawRect(2, 2, 11, 8);
      g.drawLine(7, 10, 7, 13);
      g.drawLine(4, 13, 11, 13);
    }
    images.push_back(p);
  }
  return images;
}

std::string stem(const std::string &path) { return std::filesystem::path(path).stem().string(); }

int defaultImage(const CSuperGridCtrl &grid, GridTree::CTreeItem *node) {
  if (const CItemInfo *info = grid.GetItemInfo(node); info != nullptr && info->GetImage() >= 0) return info->GetImage();
  if (!grid.HasChildren(node)) return 2;
  return grid.IsCollapsed(node) ? 1 : 0;
}

}  // namespace

// --- hosts ---------------------------------------------------------------------

CWizStartSuperGrid::CWizStartSuperGrid(QWidget *parent) : CSuperGridCtrl(parent) {
  setObjectName("4097");
  const char *titles[] = {"Networks & Hosts", "FQDN", "Hops", "SNMP Community", "SNMP Response", "Perf Response",
                          "MAC Address"};
  const int widths[] = {200, 150, 50, 90, 110, 110, 150};
  for (int c = 0; c < 7; ++c) InsertColumn(c, titles[c], kLeft, widths[c]);
  SetImageList(gridImages(false), 16, 16);
  SetCheckBoxes(true);
  UseGridHeader();
  // Every caption whole, at any font and scale.
  FitColumnsToTexts();
}

void CWizStartSuperGrid::UpdateCheckColumns(const std::vector<std::string> &checks) {
  for (size_t i = 0; i < checks.size(); ++i) {
    const int column = 7 + static_cast<int>(i);
    const std::string title = stem(checks[i]);
    if (column >= GetColumnCount()) {
      InsertColumn(column, title, kLeft, 50);
    } else if (GetColumnCaption(column) != title) {
      Header()->model()->setHeaderData(column, Qt::Horizontal, QString::fromStdString(title));
    }
  }
  for (int column = GetColumnCount() - 1; column >= 7 + static_cast<int>(checks.size()); --column) DeleteColumn(column);
  FitColumnsToTexts(7);
  viewport()->update();
}

void CWizStartSuperGrid::AddNetworkRow(const std::string &network, int checks) {
  if (network == "0.0.0.0(0.0.0.0)") return;
  auto *info = new CItemInfo;
  info->SetItemTextColored(network, kGrey);
  info->SetImage(1);
  info->SetCheck(1);
  for (int i = 0; i < 6 + checks; ++i) info->AddSubItemTextColored("", kGrey);
  FitColumnsToTexts(0, 6, InsertRootItem(info, false));
}

CWizStartSuperGrid::CTreeItem *CWizStartSuperGrid::FindRow(const std::string &text) {
  for (int r = 0; r < GetRootItemCount(); ++r) {
    CTreeItem *root = GetRootAt(r);
    if (GetItemInfo(root)->GetItemText() == text) return root;
    for (POSITION pos = FirstChildPosition(root); pos != 0;) {
      CTreeItem *child = NextChild(root, pos);
      if (GetItemInfo(child)->GetItemText() == text) return child;
    }
  }
  return nullptr;
}

void CWizStartSuperGrid::AddHostRow(const newws::HostProbeRecord &record, const std::string &network,
                                    bool testPerfMon, int checks) {
  CTreeItem *parent = nullptr;
  for (int r = 0; r < GetRootItemCount() && parent == nullptr; ++r)
    if (GetItemInfo(GetRootAt(r))->GetItemText() == network) parent = GetRootAt(r);
  if (parent == nullptr) return;
  // A host reachable through several addresses is offered once: later rows
  // with the same MAC or name start unchecked.
  bool seen = false;
  for (int r = 0; r < GetRootItemCount() && !seen; ++r) {
    CTreeItem *root = GetRootAt(r);
    for (POSITION pos = FirstChildPosition(root); pos != 0 && !seen;) {
      const CItemInfo *other = GetItemInfo(NextChild(root, pos));
      if (!record.MacText.empty() && strcasecmp(other->GetSubItem(5).c_str(), record.MacText.c_str()) == 0) seen = true;
      if (!record.Fqdn.empty() && other->GetSubItem(0) == record.Fqdn) seen = true;
    }
  }
  auto *info = new CItemInfo;
  info->SetItemText(record.Address);
  if (record.Fqdn.empty())
    info->AddSubItemText("");
  else
    info->AddSubItemTextColored(record.Fqdn, kGrey);
  info->SetCheck(seen ? 0 : 1);
  info->AddSubItemTextColored(std::to_string(record.Hops), kGrey);
  info->AddSubItemText(record.Community);
  info->AddSubItemTextColored(record.SnmpAnswered ? "Responded" : "No Response", kGrey);
  info->AddSubItemTextColored(!testPerfMon ? "Skipped" : record.PerfAnswered ? "Responded" : "No Response", kGrey);
  info->AddSubItemTextColored(record.MacText, kGrey);
  for (int c = 0; c < checks; ++c) {
    const bool passed = static_cast<size_t>(c) < record.CheckResults.size() && record.CheckResults[static_cast<size_t>(c)] == 1;
    info->AddSubItemText(passed ? "Enabled" : "Disabled");
    info->SetControlType(CItemInfo::check, 6 + c);
  }
  info->SetImage(0);
  // The row's texts whole (a host's name, its answers, its MAC address).
  FitColumnsToTexts(0, 6, InsertItem(parent, info, !IsCollapsed(parent)));
  viewport()->update();
}

void CWizStartSuperGrid::WriteBack(newws::WizardScanData &data) {
  if (GetRootItemCount() == 0) return;
  std::optional<newws::WizardBlockRecord> internet;
  for (const newws::WizardBlockRecord &b : data.Blocks)
    if (b.HostCount() == 1 && strcasecmp(b.Address.c_str(), "0.0.0.0") == 0 &&
        strcasecmp(b.Netmask.c_str(), "0.0.0.0") == 0)
      internet = b;
  const size_t checks = data.Checks.size();
  std::vector<newws::WizardBlockRecord> blocks;
  for (int r = 0; r < GetRootItemCount(); ++r) {
    CTreeItem *root = GetRootAt(r);
    newws::WizardBlockRecord block;
    std::string address, netmask;
    newws::SplitEntry(GetItemInfo(root)->GetItemText(), address, netmask);
    for (const newws::WizardBlockRecord &b : data.Blocks)
      if (b.Address == address && b.Netmask == netmask) block = b;
    if (block.Address.empty()) block = newws::MakeBlock(address, netmask);
    if (GetItemInfo(root)->GetCheck() == 0) {
      block.Include = 0;
      blocks.push_back(std::move(block));
      continue;
    }
    block.Include = 1;
    block.Hosts.clear();
    int32_t lowest = 9999;
    for (POSITION pos = FirstChildPosition(root); pos != 0;) {
      const CItemInfo *h = GetItemInfo(NextChild(root, pos));
      lowest = std::min(lowest, static_cast<int32_t>(std::strtol(h->GetSubItem(1).c_str(), nullptr, 10)));
    }
    for (POSITION pos = FirstChildPosition(root); pos != 0;) {
      const CItemInfo *h = GetItemInfo(NextChild(root, pos));
      if (h->GetCheck() == 0) continue;
      newws::WizardHostEntry e;
      e.Address = newws::Cut(h->GetItemText(), newws::kAddressWidth);
      e.Fqdn = newws::Cut(h->GetSubItem(0), newws::kFqdnWidth);
      e.Hops = static_cast<int32_t>(std::strtol(h->GetSubItem(1).c_str(), nullptr, 10));
      e.Community = newws::Cut(h->GetSubItem(2), newws::kCommunityWidth);
      e.SnmpAnswered = h->GetSubItem(3) == "Responded";
      e.PerfAnswered = h->GetSubItem(4) == "Responded";
      for (size_t c = 0; c < checks; ++c) e.CheckPassed.push_back(h->GetSubItem(6 + static_cast<int>(c)) == "Enabled");
      block.Hosts.push_back(std::move(e));
    }
    // The lowest count is over every host row of the network, checked or
    // not; the next one above it only over the checked hosts.
    block.LowestHops = lowest;
    block.NextHops = newws::NextHopsAbove(block.Hosts, lowest);
    blocks.push_back(std::move(block));
  }
  if (internet) blocks.push_back(*internet);
  data.Blocks = std::move(blocks);
}

void CWizStartSuperGrid::SetRechecked(const std::string &address, bool answered) {
  CTreeItem *row = FindRow(address);
  if (row == nullptr) return;
  GetItemInfo(row)->SetSubItemTextColored(3, answered ? "Responded" : "No Response", kGrey);
  RefreshRowTexts(row);
}

int CWizStartSuperGrid::GetItemImage(CTreeItem *node) { return defaultImage(*this, node); }

void CWizStartSuperGrid::BeginCellEdit(Qt::KeyboardModifiers, const QPoint &, const GridHitTest &hit, bool) {
  CTreeItem *node = GetTreeItemAt(hit.Row);
  if (node == nullptr || GetIndent(node) == 1) return;
  CItemInfo *info = GetItemInfo(node);
  if (hit.Column >= 7) {
    const int sub = hit.Column - 1;
    info->SetSubItemText(sub, info->GetSubItem(sub) == "Enabled" ? "Disabled" : "Enabled");
    RefreshRowTexts(node);
    return;
  }
  if (hit.Column == 3 || (hit.Column == 1 && info->GetCellColor(0) != kGrey)) EditSubItem(hit.Row, hit.Column);
}

void CWizStartSuperGrid::OnEndLabelEdit(const GridEditItem &item) {
  CTreeItem *node = GetTreeItemAt(item.Row);
  if (node != nullptr && item.Column == 3 && item.Text) {
    CItemInfo *info = GetItemInfo(node);
    info->SetSubItemTextColored(3, "<Re-Checking>", kGrey);
    RefreshRowTexts(node);
    if (OnCommunityEdited) OnCommunityEdited(info->GetItemText(), newws::Cut(*item.Text, newws::kCommunityWidth));
  }
  CSuperGridCtrl::OnEndLabelEdit(item);
}

// --- routes --------------------------------------------------------------------

CWizStartRouteGrid::CWizStartRouteGrid(QWidget *parent) : CSuperGridCtrl(parent) {
  setObjectName("4097");
  InsertColumn(0, "Networks", kLeft, 300);
  InsertColumn(1, "Reached Through", kLeft, 100);
  InsertColumn(2, "Enters From", kLeft, 100);
  InsertColumn(3, "Network Hops", kLeft, 100);
  SetImageList(gridImages(true), 16, 16);
  UseGridHeader();
  FitColumnsToTexts();
}

void CWizStartRouteGrid::Fill(const std::vector<newws::RouteRow> &rows) {
  DeleteAllTreeItems();
  std::vector<CTreeItem *> nodes;
  for (const newws::RouteRow &row : rows) {
    auto *info = new CItemInfo;
    info->SetItemText(row.Network);
    info->AddSubItemText(row.ReachedThrough);
    info->AddSubItemText(row.EntersFrom);
    info->AddSubItemText(std::to_string(row.Level));
    info->SetImage(row.Internet ? 1 : 0);
    CTreeItem *parent = row.Parent >= 0 && static_cast<size_t>(row.Parent) < nodes.size() ? nodes[static_cast<size_t>(row.Parent)] : nullptr;
    nodes.push_back(parent != nullptr ? InsertItem(parent, info, true) : InsertRootItem(info, false));
  }
  for (CTreeItem *n : nodes)
    if (HasChildren(n) && IsCollapsed(n)) Expand(n, GetItemRow(n));
  FitColumnsToTexts();
  viewport()->update();
}

std::vector<newws::RouteRow> CWizStartRouteGrid::Rows() const {
  std::vector<newws::RouteRow> rows;
  for (int r = 0; r < GetRootItemCount(); ++r) {
    std::vector<CTreeItem *> stack = {GetRootAt(r)};
    while (!stack.empty()) {
      CTreeItem *n = stack.back();
      stack.pop_back();
      const CItemInfo *info = GetItemInfo(n);
      newws::RouteRow row;
      row.Network = info->GetItemText();
      row.ReachedThrough = info->GetSubItem(0);
      row.EntersFrom = info->GetSubItem(1);
      row.Level = static_cast<int32_t>(std::strtol(info->GetSubItem(2).c_str(), nullptr, 10));
      rows.push_back(row);
      for (POSITION pos = FirstChildPosition(n); pos != 0;) stack.push_back(NextChild(n, pos));
    }
  }
  return rows;
}

int CWizStartRouteGrid::GetItemImage(CTreeItem *node) { return defaultImage(*this, node); }

}  // namespace console
