#include "console/tools/snmp/snmp_grid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include "console/helpers/edit_lock.h"
#include "console/tools/snmp/snmp_manager.h"
#include "console/tools/snmp/snmp_values.h"
#include "platform/snmp.h"
#include "platform/ui_message_box.h"

namespace tools {

namespace ui = platform::ui;

namespace {

// The workers' messages to the grid (wParam the walk's number).
constexpr uint32_t kRootStarted = 9989;   // lParam the root, payload its text
constexpr uint32_t kRootCleaning = 9990;  // lParam the root
constexpr uint32_t kWalkDone = 9991;      // lParam 1 when the walk ended by itself
constexpr uint32_t kCleanDone = 9888;     // lParam the root, payload a RootDone
constexpr uint32_t kWalkError = 5101;     // payload the text

struct RootDone {
  std::shared_ptr<SnmpWalkNode> Tree;
  std::string FoundOid;
};

constexpr const char *kQuerying = " (Querying...)";
constexpr const char *kCleaning = " (Cleaning...)";
constexpr uint32_t kMarkColour = 0xD0D0D0;
constexpr uint32_t kUnmarkColour = 0xFFFFFF;

std::vector<QPixmap> images() {
  std::vector<QPixmap> out;
  for (QColor c : {QColor(40, 120, 220), QColor(240, 190, 40), QColor(60, 180, 80)}) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(c);
    painter.setPen(c.darker(140));
    painter.drawEllipse(3, 3, 10, 10);
    out.push_back(p);
  }
  return out;
}

std::string beforeBlank(const std::string &text) { return text.substr(0, text.find(' ')); }

}  // namespace

CToolSNMPGrid::CToolSNMPGrid(QWidget *parent) : CSuperGridCtrl(parent) {
  setObjectName("snmpGrid");
  SetImageList(images(), 16, 16);
  sink_ = new QObject(this);
  sinkHandle_ = ui::registerWindow(sink_, [this](ui::WindowMessage &m) { return onWorker(m); });
  TargetOid.clear();
  FoundOid.clear();
}

CToolSNMPGrid::~CToolSNMPGrid() {
  state_->keepWalking.store(false);
  ui::unregisterWindow(sinkHandle_);
  marked_.clear();
}

void CToolSNMPGrid::InitColumns() {
  marked_.clear();
  if (GetColumnCount() == 0) {
    InsertColumn(0, "MIB", kLeft, 200);
    InsertColumn(1, "Type", kLeft, 100);
    InsertColumn(2, "Value", kLeft, 250);
    InsertColumn(3, "OID", kLeft, 150);
  }
}

bool CToolSNMPGrid::StartWalkThread() {
  if (!state_->idle()) return false;
  if (!MibFolder.empty()) platform::snmp::loadMibFolder(MibFolder);
  marked_.clear();
  DeleteAllTreeItems();
  roots_.clear();
  state_ = std::make_shared<SnmpWalkState>();
  ++walk_;
  pendingRoots_ = 0;
  walkEndedSeen_ = false;
  finishedSent_ = false;
  const ui::WindowHandle sink = sinkHandle_;
  const uintptr_t walk = static_cast<uintptr_t>(walk_);
  SnmpWalkCallbacks cb;
  cb.rootStarted = [sink, walk](int root, const std::string &text) {
    ui::PostMsg(sink, kRootStarted, walk, root, text);
  };
  cb.rootCleaning = [sink, walk](int root) { ui::PostMsg(sink, kRootCleaning, walk, root); };
  cb.rootDone = [sink, walk](int root, std::shared_ptr<SnmpWalkNode> tree, const std::string &found) {
    ui::PostMsg(sink, kCleanDone, walk, root, RootDone{std::move(tree), found});
  };
  cb.error = [sink, walk](const std::string &text) { ui::PostMsg(sink, kWalkError, walk, 0, text); };
  cb.walkEnded = [sink, walk](bool ended) { ui::PostMsg(sink, kWalkDone, walk, ended ? 1 : 0); };
  StartSnmpWalk(state_, Host, Community, TargetOid == "---done---" ? std::string() : TargetOid, std::move(cb));
  return true;
}

void CToolSNMPGrid::StopWalk() { state_->keepWalking.store(false); }

void CToolSNMPGrid::ClearWalk() {
  StopWalk();
  marked_.clear();
  DeleteAllTreeItems();
  roots_.clear();
  // The stopped walk's late messages carry its number: a new number drops them.
  ++walk_;
  pendingRoots_ = 0;
}

intptr_t CToolSNMPGrid::onWorker(ui::WindowMessage &m) {
  if (m.wParam() != static_cast<uintptr_t>(walk_)) return 0;  // a message of an earlier walk
  const int root = static_cast<int>(m.lParam());
  switch (m.number()) {
    case kRootStarted:
      rootStarted(root, std::any_cast<std::string>(m.payload()));
      break;
    case kRootCleaning:
      rootCleaning(root);
      break;
    case kCleanDone: {
      const auto &done = std::any_cast<const RootDone &>(m.payload());
      rootDone(root, done.Tree, done.FoundOid);
      break;
    }
    case kWalkError:
      walkError(std::any_cast<std::string>(m.payload()));
      break;
    case kWalkDone:
      walkEnded();
      break;
    default:
      break;
  }
  return 0;
}

CToolSNMPGrid::CTreeItem *CToolSNMPGrid::rootNode(int root) const {
  for (const auto &[number, node] : roots_)
    if (number == root) return node;
  return nullptr;
}

void CToolSNMPGrid::setRootText(CTreeItem *node, const std::string &text) {
  GetItemInfo(node)->SetItemText(text);
  RefreshRowTexts(node);
}

void CToolSNMPGrid::rootStarted(int root, const std::string &text) {
  auto *info = new CItemInfo;
  info->SetItemText(text + kQuerying);
  info->SetCheck(1);
  info->SetImage(0);
  for (int i = 0; i < 3; ++i) info->AddSubItemText("");
  CTreeItem *node = InsertRootItem(info);
  Collapse(node);
  roots_.emplace_back(root, node);
}

void CToolSNMPGrid::rootCleaning(int root) {
  ++pendingRoots_;
  if (CTreeItem *node = rootNode(root)) setRootText(node, beforeBlank(GetItemInfo(node)->GetItemText()) + kCleaning);
}

void CToolSNMPGrid::insertChildren(CTreeItem *parent, SnmpWalkNode &node) {
  for (auto &child : node.children) {
    auto *info = new CItemInfo;
    info->SetItemText(child->text);
    info->SetCheck(1);
    info->SetImage(child->image);
    info->AddSubItemText(child->typeName);
    info->AddSubItemText(child->valueText);
    info->AddSubItemText(child->oidText);
    CTreeItem *item = InsertItem(parent, info, false);
    if (item != nullptr) insertChildren(item, *child);
  }
}

void CToolSNMPGrid::rootDone(int root, const std::shared_ptr<SnmpWalkNode> &tree, const std::string &foundOid) {
  if (pendingRoots_ > 0) --pendingRoots_;
  CTreeItem *node = rootNode(root);
  if (node != nullptr && tree) {
    CItemInfo *info = GetItemInfo(node);
    info->SetItemText(tree->text);
    info->SetSubItemText(0, tree->typeName);
    info->SetSubItemText(1, tree->valueText);
    info->SetSubItemText(2, tree->oidText);
    if (tree->image == 2) info->SetImage(2);
    insertChildren(node, *tree);
    RefreshRowTexts(node);
    if (!foundOid.empty()) {
      FoundOid = foundOid;
      TargetOid = "---done---";
      // The matched row: the root itself, then depth first.
      for (CTreeItem *n = node; n != nullptr; n = NextTreeItem(node, n, false, false)) {
        if (Cell(n, 2) == FoundOid) {
          SelectTreeItem(n);
          SelectLeaf(n);
          break;
        }
      }
    }
  }
  checkFinished();
}

void CToolSNMPGrid::walkError(const std::string &text) {
  // A walk its owner asked to stop (Stop, or the window closing) ends
  // without a box: the operator has left it, and a closing window shows
  // nothing more.
  if (!text.empty() && state_->keepWalking.load()) ui::MessageBox(this, text, "Error", ui::MB_OK | ui::MB_ICONERROR);
  checkFinished();
}

void CToolSNMPGrid::walkEnded() {
  walkEndedSeen_ = true;
  checkFinished();
}

void CToolSNMPGrid::checkFinished() {
  if (finishedSent_ || !walkEndedSeen_ || pendingRoots_ != 0) return;
  finishedSent_ = true;
  const ui::WindowHandle owner = ParentWindow();
  if (ui::IsWindow(owner)) ui::PostMsg(owner, snmpmsg::MsgSnmpWalkFinished, 0, 0);
}

int CToolSNMPGrid::GetSelectedChildCount() {
  if (GetSelectedRow() < 0) return -1;
  CTreeItem *node = GetSelectedItem();
  if (GetFocusColumn() < 0 || node == nullptr) return 0;
  return GetChildCount(node);
}

std::string CToolSNMPGrid::Cell(CTreeItem *node, int subItem) {
  CItemInfo *info = GetItemInfo(node);
  if (info == nullptr || subItem >= info->GetSubItemCount()) return "";
  return info->GetSubItem(subItem);
}

std::string CToolSNMPGrid::PathOf(CTreeItem *node) {
  std::string path;
  for (CTreeItem *n = node; n != nullptr; n = GetParentItem(n))
    path = GetItemInfo(n)->GetItemText() + (path.empty() ? "" : "." + path);
  return path;
}

void CToolSNMPGrid::clearMarks() {
  for (CTreeItem *n : marked_) {
    CItemInfo *info = GetItemInfo(n);
    info->SetSubItemTextColored(0, "", kUnmarkColour);
    info->SetSubItemTextColored(1, "", kUnmarkColour);
    RefreshRowTexts(n);
  }
  marked_.clear();
}

void CToolSNMPGrid::SelectLeaf(CTreeItem *node) {
  if (node == nullptr) return;
  snmpmsg::SnmpRowTexts texts{PathOf(node), Cell(node, 2), Cell(node, 0), Cell(node, 1)};
  const ui::WindowHandle owner = ParentWindow();
  if (ui::IsWindow(owner)) ui::SendMsg(owner, snmpmsg::MsgSnmpRowSelected, reinterpret_cast<uintptr_t>(&texts), 0);
  clearMarks();
  // In a table: on the row of every column object, the value of the same
  // instance as the chosen cell.
  CTreeItem *parent = GetParentItem(node);
  CTreeItem *grand = GetParentItem(parent);
  if (grand == nullptr) return;
  const std::string &text = GetItemInfo(node)->GetItemText();
  GridTree::POSITION pos = FirstChildPosition(grand);
  while (pos != 0) {
    CTreeItem *column = NextChild(grand, pos);
    GridTree::POSITION inner = FirstChildPosition(column);
    while (inner != 0) {
      CTreeItem *instance = NextChild(column, inner);
      if (GetItemInfo(instance)->GetItemText() != text) continue;
      CItemInfo *info = GetItemInfo(column);
      info->SetSubItemTextColored(0, Cell(instance, 0), kMarkColour);
      info->SetSubItemTextColored(1, Cell(instance, 1), kMarkColour);
      RefreshRowTexts(column);
      marked_.push_back(column);
      break;
    }
  }
}

CToolSNMPGrid::CItemInfo *CToolSNMPGrid::CopyItemInfo(CItemInfo *info) {
  auto *copy = new CItemInfo;
  if (info != nullptr) copy->CopyFrom(*info);
  return copy;
}

int CToolSNMPGrid::GetItemImage(CTreeItem *node) {
  CItemInfo *info = GetItemInfo(node);
  return info != nullptr && info->GetImage() >= 0 ? info->GetImage() : 1;
}

bool CToolSNMPGrid::CanExpandItem(CTreeItem *node, int) {
  CItemInfo *info = GetItemInfo(node);
  return info == nullptr || info->GetItemText().find(' ') == std::string::npos;
}

void CToolSNMPGrid::BeginCellEdit(Qt::KeyboardModifiers, const QPoint &, const console::GridHitTest &hit, bool) {
  CTreeItem *node = hit.Row >= 0 ? GetTreeItemAt(hit.Row) : nullptr;
  if (node == nullptr) return;
  const ui::WindowHandle owner = ParentWindow();
  if (ui::IsWindow(owner)) ui::SendMsg(owner, snmpmsg::MsgSnmpRowClicked, 0, GetChildCount(node));
  if (!HasChildren(node)) SelectLeaf(node);
}

bool CToolSNMPGrid::valueCellEditable() {
  CTreeItem *node = GetSelectedItem();
  if (node == nullptr || HasChildren(node)) return false;
  const int position = GetFocusColumn();
  if (position < 0 || Header()->logicalIndex(position) != 2) return false;
  return console::IsEditAllowed(1);
}

bool CToolSNMPGrid::OnReturnKey() { return !valueCellEditable(); }

void CToolSNMPGrid::mouseDoubleClickEvent(QMouseEvent *e) {
  const console::GridHitTest hit = HitTest(e->position().toPoint());
  CSuperGridCtrl::mouseDoubleClickEvent(e);
  if (hit.Row < 0 || hit.Column != 2 || CurrentEditor() != nullptr) return;
  SelectRow(hit.Row);
  SetFocusColumn(Header()->visualIndex(2));
  if (valueCellEditable()) EditSubItem(hit.Row, 2);
}

void CToolSNMPGrid::OnEndLabelEdit(const console::GridEditItem &item) {
  if (!item.Text) return;  // Escape: nothing is sent
  CTreeItem *node = GetTreeItemAt(item.Row);
  if (node == nullptr || HasChildren(node) || item.Column != 2) return;
  if (!console::IsEditAllowed(1)) {
    ui::MessageBox(this, "Values cannot be changed: editing is locked.", "Error", ui::MB_OK | ui::MB_ICONERROR);
    return;
  }
  const std::string oid = Cell(node, 2), type = Cell(node, 0), value = *item.Text;
  // The question names the value as it is sent (" 41" as an octet string
  // is the one octet "A"), not the text as typed.
  // A line may break after a dot that comes before a digit, so the box
  // would break the OID right after its leading dot: a word joiner (drawn as
  // nothing, left out when the box is copied) keeps the OID on one line.
  const std::string shownOid = oid.starts_with('.') ? "." + std::string(ui::kWordJoiner) + oid.substr(1) : oid;
  const std::string question = "Set " + PathOf(node) + " (" + shownOid + ", " + type + ") on " + Host + " to \"" +
                               SnmpSentValueText(type, value) + "\"?";
  if (ui::MessageBox(this, question, "SNMP Set", ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) return;
  std::string message;
  if (SnmpSetValueText(Host, Community, oid, type, value, message) != 0) {
    if (!message.empty()) ui::MessageBox(this, message, "Error", ui::MB_OK | ui::MB_ICONERROR);
    ui::MessageBox(this, "Update Failed!", "Error", ui::MB_OK | ui::MB_ICONERROR);
    return;
  }
  // The row shows what the agent holds now, read back (an agent may keep
  // another value than the one sent).
  std::string readType, readValue;
  node = GetTreeItemAt(item.Row);
  if (node == nullptr || Cell(node, 2) != oid) return;
  if (SnmpGetValueText(Host, Community, oid, readType, readValue) == 0) {
    CItemInfo *info = GetItemInfo(node);
    info->SetSubItemText(0, readType);
    info->SetSubItemText(1, readValue);
    RefreshRowTexts(node);
  }
}

}  // namespace tools
