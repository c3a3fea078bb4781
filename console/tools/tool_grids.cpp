#include "console/tools/tool_grids.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include <initializer_list>

#include "console/tools/tool_messages.h"
#include "images/images.h"
#include "platform/ui.h"

namespace tools {

namespace ui = platform::ui;

namespace {

// The grids' 16-pixel pictures, one per image index, from the programs'
// images (images/), drawn for the screen's scale factor.
std::vector<QPixmap> pictures(std::initializer_list<const char *> names) {
  std::vector<QPixmap> out;
  const qreal dpr = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
  for (const char *name : names) out.push_back(images::Own(name).pixmap(QSize(16, 16), dpr));
  return out;
}

// The context menus' Stop.
QIcon stopIcon() { return images::Themed({"process-stop"}, "alarm-critical"); }

}  // namespace

CToolGrid::CToolGrid(QWidget *parent) : CSuperGridCtrl(parent) { UseGridHeader(); }

int CToolGrid::GetItemImage(CTreeItem *node) {
  CItemInfo *info = GetItemInfo(node);
  if (info != nullptr && info->GetImage() >= 0) return info->GetImage();
  if (!HasChildren(node)) return 2;
  return IsCollapsed(node) ? 1 : 0;
}

CItemInfo *CToolGrid::CopyItemInfo(CItemInfo *info) {
  auto *copy = new CItemInfo;
  if (info != nullptr) copy->CopyFrom(*info);
  return copy;
}

void CToolGrid::writeRow(CTreeItem *parent, CTreeItem *&row, const RowCells &cells, int32_t image) {
  const bool fresh = row == nullptr;
  CItemInfo *info = fresh ? new CItemInfo : GetItemInfo(row);
  const int32_t oldImage = info->GetImage();
  info->SetItemTextColored(cells.Texts[0], cells.Colours[0]);
  for (size_t i = 1; i < cells.Texts.size(); ++i) {
    const int sub = static_cast<int>(i - 1);
    if (sub < info->GetSubItemCount()) info->SetSubItemTextColored(sub, cells.Texts[i], cells.Colours[i]);
    else info->AddSubItemTextColored(cells.Texts[i], cells.Colours[i]);
  }
  info->SetImage(image);
  if (fresh) {
    // A child shows at once unless its parent is collapsed.
    row = parent == nullptr ? InsertRootItem(info) : InsertItem(parent, info, !IsCollapsed(parent));
    return;
  }
  RefreshRowTexts(row);
  if (oldImage != image) viewport()->update();
}

CTreeItem *CToolGrid::selectedRoot() const {
  CTreeItem *node = GetSelectedItem();
  return node != nullptr && IsRootItem(node) ? node : nullptr;
}

void CToolGrid::mouseDoubleClickEvent(QMouseEvent *e) {
  const console::GridHitTest hit = HitTest(e->position().toPoint());
  CTreeItem *node = hit.Row >= 0 ? GetTreeItemAt(hit.Row) : nullptr;
  if (node != nullptr && GetItemInfo(node)->GetItemText().find('(') != std::string::npos) {
    CSuperGridCtrl::mouseDoubleClickEvent(e);
  } else if (hit.Row >= 0) {
    SelectRow(hit.Row);
  }
}

void CToolGrid::contextMenuEvent(QContextMenuEvent *e) {
  if (GetFocusColumn() < 0) return;
  std::unique_ptr<QMenu> menu = BuildContextMenu();
  if (menu == nullptr) return;
  if (QAction *chosen = menu->exec(e->globalPos())) RunMenuCommand(chosen->data().toInt());
}

// --- ping ------------------------------------------------------------------------------------

CPingGrid::CPingGrid(QWidget *parent) : CToolGrid(parent) {
  const struct {
    const char *Caption;
    int Width;
  } columns[] = {{"Host", 150}, {"IP", 100}, {"Ave/Time", 50}, {"Max", 50}, {"Min", 50},
                 {"Sent", 50},  {"Recv", 50}, {"%", 50},       {"TTL", 50}, {"Error", 160}};
  for (int i = 0; i < 10; ++i) InsertColumn(i, columns[i].Caption, kLeft, columns[i].Width);
  // A running job (expanded, collapsed), an attempt, a finished job that
  // received replies, one that received none.
  SetImageList(pictures({"ping", "ping", "echo-reply", "alarm-ok", "alarm-error"}), 16, 16);
}

void CPingGrid::UpdateJobRow(CTreeItem *&row, const std::string &host, const std::string &address, int32_t sent,
                             const ReplyStats &stats, int32_t ttl, const std::string &status, int32_t image) {
  writeRow(nullptr, row, PingJobCells(host, address, sent, stats, ttl, status), image);
}

void CPingGrid::UpdateAttemptRow(CTreeItem *jobRow, CTreeItem *&row, int32_t number, const std::string &address,
                                 uint32_t rttMs, const std::string &text) {
  if (jobRow == nullptr) return;
  writeRow(jobRow, row, PingAttemptCells(number, address, rttMs, text), -1);
}

std::unique_ptr<QMenu> CPingGrid::BuildContextMenu() {
  CTreeItem *node = selectedRoot();
  if (node == nullptr) return nullptr;
  const bool finished = IsFinished(GetItemInfo(node)->GetImage());
  auto menu = std::make_unique<QMenu>(this);
  QAction *stop = menu->addAction(stopIcon(), "Stop");
  stop->setData(msg::kMenuStop);
  stop->setEnabled(!finished);
  QAction *remove = menu->addAction(images::Themed({"edit-delete"}, "workspace-delete"), "Delete");
  remove->setData(msg::kMenuDelete);
  remove->setEnabled(finished);
  return menu;
}

void CPingGrid::RunMenuCommand(int32_t command) {
  CTreeItem *node = selectedRoot();
  if (node == nullptr) return;
  const bool finished = IsFinished(GetItemInfo(node)->GetImage());
  if (command == msg::kMenuStop && !finished) {
    ui::PostMsg(ParentWindow(), msg::MsgGridStopJob, 0, reinterpret_cast<intptr_t>(node));
  } else if (command == msg::kMenuDelete && finished) {
    DeleteRootItem(node);
    ui::SendMsg(ParentWindow(), msg::MsgGridRowDeleted, 0, reinterpret_cast<intptr_t>(node));
  }
}

// --- scan ------------------------------------------------------------------------------------

CScanGrid::CScanGrid(QWidget *parent) : CToolGrid(parent) {
  const struct {
    const char *Caption;
    int Width;
  } columns[] = {{"Network/IP", 210}, {"FQDN", 150}, {"Trip Time", 80}, {"No Recv", 80}, {"TTL", 80}, {"Error", 160}};
  for (int i = 0; i < 6; ++i) InsertColumn(i, columns[i].Caption, kLeft, columns[i].Width);
  // A sweep sending, waiting for replies or stopped, complete; a host that
  // answered; a sweep that failed.
  SetImageList(pictures({"network-scan", "waiting", "alarm-ok", "device", "alarm-error"}), 16, 16);
}

void CScanGrid::UpdateScanRow(CTreeItem *&row, const std::string &network, const std::string &mask, int32_t image,
                              const std::string &state) {
  RowCells cells;
  cells.Texts = {network + "(" + mask + ")", state, "", "", "", ""};
  cells.Colours.assign(cells.Texts.size(), kNoColour);
  writeRow(nullptr, row, cells, image);
}

bool CScanGrid::ended(CTreeItem *sweepRow) {
  const int32_t image = GetItemInfo(sweepRow)->GetImage();
  return image == kSweepComplete || image == kSweepFailed;
}

CTreeItem *CScanGrid::FindChildByText(CTreeItem *parent, const std::string &text) const {
  auto pos = FirstChildPosition(parent);
  while (pos != 0) {
    CTreeItem *child = NextChild(parent, pos);
    if (child != nullptr && GetItemInfo(child)->GetItemText() == text) return child;
  }
  return nullptr;
}

bool CScanGrid::UpdateReplyRow(CTreeItem *sweepRow, CTreeItem *&row, const std::string &address,
                               const std::string &name, uint32_t rttMs, uint32_t ttl, const std::string &error,
                               int32_t image) {
  bool repeat = false;
  if (row == nullptr) {
    row = FindChildByText(sweepRow, address);
    repeat = row != nullptr;
  }
  std::string fqdn = name;
  std::string received = "1";
  if (row != nullptr) {
    CItemInfo *info = GetItemInfo(row);
    if (fqdn.empty()) fqdn = info->GetSubItem(0);
    received = info->GetSubItem(2);
    if (repeat) received = std::to_string(std::atoi(received.c_str()) + 1);
  }
  RowCells cells;
  cells.Texts = {address, fqdn, std::to_string(rttMs), received, std::to_string(ttl), error};
  cells.Colours.assign(cells.Texts.size(), kNoColour);
  writeRow(sweepRow, row, cells, image);
  return repeat;
}

std::unique_ptr<QMenu> CScanGrid::BuildContextMenu() {
  CTreeItem *node = selectedRoot();
  if (node == nullptr) return nullptr;
  auto menu = std::make_unique<QMenu>(this);
  QAction *stop = menu->addAction(stopIcon(), "Stop");
  stop->setData(msg::kMenuStop);
  stop->setEnabled(!ended(node));
  return menu;
}

void CScanGrid::RunMenuCommand(int32_t command) {
  CTreeItem *node = selectedRoot();
  if (node == nullptr || command != msg::kMenuStop || ended(node)) return;
  ui::SendMsg(ParentWindow(), msg::MsgGridStopJob, 0, reinterpret_cast<intptr_t>(node));
}

// --- trace -----------------------------------------------------------------------------------

CTraceGrid::CTraceGrid(QWidget *parent) : CToolGrid(parent) {
  const struct {
    const char *Caption;
    int Width;
  } columns[] = {{"Host", 200}, {"FQDN", 150}, {"Sent", 50}, {"Received", 50}, {"Ave", 50},
                 {"Max", 50},   {"Min", 50},   {"Hop", 50},  {"%", 50}};
  for (int i = 0; i < 9; ++i) InsertColumn(i, columns[i].Caption, kLeft, columns[i].Width);
  // A host being traced, its name not resolved, ended without reaching it,
  // reached; a hop.
  SetImageList(pictures({"trace-route", "alarm-critical", "alarm-warning", "alarm-ok", "trace-hop"}), 16, 16);
}

void CTraceGrid::UpdateHostRow(CTreeItem *&row, const std::string &host, const std::string &resolved,
                               int32_t state) {
  RowCells cells;
  const uint32_t colour = TraceStateColour(state);
  cells.Texts = {host, resolved, TraceStateText(state), "", "", "", "", "", ""};
  cells.Colours = {kNoColour, kNoColour, colour, colour, colour, colour, colour, colour, colour};
  // A trace that could send nothing shows the failure picture of a name
  // that did not resolve.
  writeRow(nullptr, row, cells, state == kTraceNoIcmp ? 1 : state);
}

void CTraceGrid::UpdateHopRow(CTreeItem *hostRow, CTreeItem *&row, const RowCells &cells) {
  writeRow(hostRow, row, cells, 4);
}

}  // namespace tools
