#include "console/grids/grid_tree.h"

#include <algorithm>

namespace console {

GridTree::CTreeItem::~CTreeItem() {
  for (CTreeItem *child : children_) {
    delete child->info_;
    child->info_ = nullptr;
    delete child;
  }
  children_.clear();
}

void GridTree::deleteTrees(std::vector<CTreeItem *> roots) {
  // A large tree's nodes, rows and texts were allocated in the order rows
  // were filed, which is not the tree's order (a build files each target
  // under its own network). Freed in tree order, each free touches the
  // allocator's headers of neighbours that are long out of the cache, and
  // a tree of 100 000 rows took as long to free as to build. Freed in
  // address order, the allocator meets the memory it just touched.
  std::vector<CTreeItem *> &nodes = teardown_;
  nodes.assign(roots.begin(), roots.end());
  for (size_t k = 0; k < nodes.size(); ++k)
    nodes.insert(nodes.end(), nodes[k]->children_.begin(), nodes[k]->children_.end());
  std::sort(nodes.begin(), nodes.end());
  for (CTreeItem *node : nodes) {
    delete node->info_;
    node->info_ = nullptr;
    // Its children are in the list: the node's destructor finds none.
    std::vector<CTreeItem *>().swap(node->children_);
    delete node;
  }
  nodes.clear();
}

GridTree::~GridTree() { deleteTrees(std::move(roots_)); }

// --- building ----------------------------------------------------------------------------

GridTree::CTreeItem *GridTree::newNode(CItemInfo *info, CTreeItem *parent) {
  auto *node = new CTreeItem;
  node->info_ = info != nullptr ? info : new CItemInfo;
  node->parent_ = parent;
  node->depth_ = parent != nullptr ? parent->depth_ + 1 : 1;
  return node;
}

void GridTree::insertRow(int row, CTreeItem *node) {
  ListRow r;
  r.node = node;
  r.image = node->info_->GetImage();
  r.checked = node->info_->GetCheck() != 0;
  rows_.insert(rows_.begin() + row, r);
}

void GridTree::renumber(int from) {
  for (size_t r = static_cast<size_t>(std::max(from, 0)); r < rows_.size(); ++r) {
    rows_[r].node->listRow_ = static_cast<int32_t>(r);
  }
}

GridTree::CTreeItem *GridTree::InsertRootItem(CItemInfo *info, bool top) {
  CTreeItem *node = newNode(info, nullptr);
  if (top) {
    roots_.insert(roots_.begin(), node);
    insertRow(0, node);
    renumber(0);
  } else {
    roots_.push_back(node);
    insertRow(GetItemCount(), node);
    renumber(GetItemCount() - 1);
  }
  RowsChanged();
  return node;
}

int GridTree::lastShownRow(const CTreeItem *node) const {
  const CTreeItem *n = node;
  while (!n->collapsed_ && !n->children_.empty()) n = n->children_.back();
  return n->listRow_;
}

GridTree::CTreeItem *GridTree::InsertItem(CTreeItem *parent, CItemInfo *info, bool show) {
  if (parent == nullptr) return nullptr;
  CTreeItem *node = newNode(info, parent);
  if (!show) {
    // A parent that gets a hidden child shows collapsed: the rows of the
    // children it showed go too, so no shown node is left under it.
    if (!parent->collapsed_) collapseRows(parent);
    parent->collapsed_ = true;
    parent->children_.push_back(node);
    RowsChanged();
    return node;
  }
  CTreeItem *previous = parent->children_.empty() ? nullptr : parent->children_.back();
  parent->children_.push_back(node);
  if (parent->listRow_ != -1 && !parent->collapsed_) {
    const int row = previous == nullptr ? parent->listRow_ + 1 : lastShownRow(previous) + 1;
    insertRow(row, node);
    renumber(row);
    RowsChanged();
  }
  return node;
}

// --- access ---------------------------------------------------------------------------

GridTree::CTreeItem *GridTree::NextChild(const CTreeItem *node, POSITION &pos) const {
  if (node == nullptr || pos <= 0 || pos > static_cast<POSITION>(node->children_.size())) {
    pos = 0;
    return nullptr;
  }
  CTreeItem *child = node->children_[static_cast<size_t>(pos - 1)];
  pos = pos < static_cast<POSITION>(node->children_.size()) ? pos + 1 : 0;
  return child;
}

GridTree::CTreeItem *GridTree::GetTreeItemAt(int row) const {
  if (row < 0 || row >= GetItemCount()) return nullptr;
  return rows_[static_cast<size_t>(row)].node;
}

GridTree::CTreeItem *GridTree::NextRoot(POSITION &pos) const {
  if (pos <= 0 || pos > static_cast<POSITION>(roots_.size())) {
    pos = 0;
    return nullptr;
  }
  CTreeItem *root = roots_[static_cast<size_t>(pos - 1)];
  pos = pos < static_cast<POSITION>(roots_.size()) ? pos + 1 : 0;
  return root;
}

GridTree::CTreeItem *GridTree::GetRootAt(int index) const {
  if (index < 0 || index >= GetRootItemCount()) return nullptr;
  return roots_[static_cast<size_t>(index)];
}

bool GridTree::IsRootItem(const CTreeItem *node) const {
  return node != nullptr && std::find(roots_.begin(), roots_.end(), node) != roots_.end();
}

// --- expand and collapse ------------------------------------------------------------------

int GridTree::Expand(CTreeItem *node, int row) {
  if (node == nullptr || node->children_.empty() || !node->collapsed_ || node->listRow_ == -1) return row;
  int r = node->listRow_;
  node->collapsed_ = false;
  std::vector<ListRow> added;
  added.reserve(node->children_.size());
  for (CTreeItem *child : node->children_) {
    // A child shows collapsed: its own children get no rows yet.
    if (!child->children_.empty()) child->collapsed_ = true;
    ListRow lr;
    lr.node = child;
    lr.image = child->info_->GetImage();
    lr.checked = child->info_->GetCheck() != 0;
    added.push_back(lr);
  }
  rows_.insert(rows_.begin() + r + 1, added.begin(), added.end());
  renumber(r + 1);
  r += static_cast<int>(added.size());
  RowsChanged();
  return r;
}

void GridTree::ExpandAll() {
  std::vector<ListRow> rows;
  rows.reserve(rows_.size());
  std::vector<CTreeItem *> stack(roots_.rbegin(), roots_.rend());
  while (!stack.empty()) {
    CTreeItem *node = stack.back();
    stack.pop_back();
    ListRow lr;
    if (node->listRow_ >= 0 && static_cast<size_t>(node->listRow_) < rows_.size() &&
        rows_[static_cast<size_t>(node->listRow_)].node == node) {
      lr = rows_[static_cast<size_t>(node->listRow_)];
    } else {
      lr.node = node;
      lr.image = node->info_->GetImage();
      lr.checked = node->info_->GetCheck() != 0;
    }
    node->listRow_ = static_cast<int32_t>(rows.size());
    rows.push_back(lr);
    if (node->children_.empty()) continue;
    node->collapsed_ = false;
    stack.insert(stack.end(), node->children_.rbegin(), node->children_.rend());
  }
  rows_.swap(rows);
  RowsChanged();
}

void GridTree::collapseRows(CTreeItem *node) {
  if (node->collapsed_ || node->children_.empty()) return;
  if (node->listRow_ != -1) {
    const int first = node->listRow_ + 1, last = lastShownRow(node);
    if (last >= first) {
      for (int r = first; r <= last; ++r) {
        CTreeItem *gone = rows_[static_cast<size_t>(r)].node;
        gone->listRow_ = -1;
        if (gone == selected_) selected_ = nullptr;
      }
      rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
      renumber(first);
    }
  }
  std::function<void(CTreeItem *)> mark = [&mark](CTreeItem *n) {
    if (n->collapsed_ || n->children_.empty()) return;
    n->collapsed_ = true;
    for (CTreeItem *c : n->children_) {
      c->listRow_ = -1;
      mark(c);
    }
  };
  mark(node);
}

void GridTree::Collapse(CTreeItem *node) {
  if (node == nullptr || node->children_.empty() || node->collapsed_) return;
  collapseRows(node);
  RowsChanged();
}

int GridTree::SelectTreeItem(CTreeItem *node) {
  if (node == nullptr) return -1;
  std::vector<CTreeItem *> chain;
  CTreeItem *top = node;
  while (top->parent_ != nullptr) {
    top = top->parent_;
    chain.push_back(top);
  }
  if (!IsRootItem(top)) return -1;
  // Ancestors from the root down.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->collapsed_) Expand(*it, (*it)->listRow_);
  }
  SelectRow(node->listRow_);
  return node->listRow_;
}

// --- deletion ---------------------------------------------------------------------------

void GridTree::forgetSubtree(CTreeItem *node) {
  NodeGone(node);
  if (node == selected_) selected_ = nullptr;
  const auto it = std::find(multiSelection_.begin(), multiSelection_.end(), node);
  if (it != multiSelection_.end()) multiSelection_.erase(it);
  for (CTreeItem *c : node->children_) forgetSubtree(c);
}

void GridTree::destroyNode(CTreeItem *node) {
  if (node->parent_ != nullptr) {
    auto &siblings = node->parent_->children_;
    siblings.erase(std::find(siblings.begin(), siblings.end(), node));
  } else {
    const auto it = std::find(roots_.begin(), roots_.end(), node);
    if (it != roots_.end()) roots_.erase(it);
  }
  forgetSubtree(node);
  if (multiSelection_.empty()) multiSelection_.shrink_to_fit();
  delete node->info_;
  node->info_ = nullptr;
  delete node;
}

void GridTree::DeleteItem(CTreeItem *node, int /*row*/) {
  if (node == nullptr) return;
  int first = node->listRow_;
  if (first != -1) {
    const int last = lastShownRow(node);
    for (int r = first; r <= last; ++r) rows_[static_cast<size_t>(r)].node->listRow_ = -1;
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
  }
  destroyNode(node);
  renumber(std::max(first, 0));
  RowsChanged();
  SelectionChanged();
}

void GridTree::DeleteRootItem(CTreeItem *node) {
  if (IsRootItem(node)) DeleteItem(node, node->listRow_);
}

void GridTree::DeleteAllTreeItems() {
  NodeGone(nullptr);
  rows_.clear();
  std::vector<CTreeItem *> roots;
  roots.swap(roots_);
  deleteTrees(std::move(roots));
  selected_ = nullptr;
  multiSelection_.clear();
  multiSelection_.shrink_to_fit();
  RowsChanged();
  SelectionChanged();
}

// --- walks ------------------------------------------------------------------------------

std::vector<GridTree::CTreeItem *> GridTree::SubtreeNodes(CTreeItem *top) const {
  std::vector<CTreeItem *> nodes;
  if (top == nullptr) return nodes;
  std::vector<CTreeItem *> stack{top};
  while (!stack.empty()) {
    CTreeItem *node = stack.back();
    stack.pop_back();
    nodes.push_back(node);
    stack.insert(stack.end(), node->children_.rbegin(), node->children_.rend());
  }
  return nodes;
}

bool GridTree::IsInSubtree(const CTreeItem *node, const CTreeItem *other) const {
  if (node == nullptr) return false;
  for (const CTreeItem *n = other; n != nullptr; n = n->parent_) {
    if (n == node) return true;
  }
  return false;
}

bool GridTree::walkMeets(const CTreeItem *root, const CTreeItem *node, bool visibleOnly) const {
  if (root == nullptr || !IsInSubtree(root, node)) return false;
  if (!visibleOnly) return true;
  for (const CTreeItem *a = node->parent_; a != nullptr; a = a->parent_) {
    if (a->collapsed_) return false;
    if (a == root) break;
  }
  return true;
}

GridTree::CTreeItem *GridTree::lastVisible(CTreeItem *node, bool visibleOnly) const {
  while (!node->children_.empty() && (!visibleOnly || !node->collapsed_)) node = node->children_.back();
  return node;
}

GridTree::CTreeItem *GridTree::NextTreeItem(CTreeItem *root, CTreeItem *node, bool restart, bool visibleOnly) const {
  if (!walkMeets(root, node, visibleOnly)) return restart ? node : nullptr;
  if (!node->children_.empty() && (!visibleOnly || !node->collapsed_)) return node->children_.front();
  for (CTreeItem *n = node; n != root; n = n->parent_) {
    const auto &siblings = n->parent_->children_;
    const auto it = std::find(siblings.begin(), siblings.end(), n);
    if (it + 1 != siblings.end()) return *(it + 1);
  }
  return restart ? node : nullptr;
}

GridTree::CTreeItem *GridTree::PrevTreeItem(CTreeItem *root, CTreeItem *node, bool restart, bool visibleOnly) const {
  if (root == nullptr) return nullptr;
  if (node == root) return root;
  if (!walkMeets(root, node, visibleOnly)) return restart ? lastVisible(root, visibleOnly) : nullptr;
  const auto &siblings = node->parent_->children_;
  const auto it = std::find(siblings.begin(), siblings.end(), node);
  if (it != siblings.begin()) return lastVisible(*(it - 1), visibleOnly);
  return node->parent_;
}

int GridTree::FindRowOfItem(const CTreeItem *node) const {
  if (node == nullptr) return -1;
  int count = 0;
  std::vector<const CTreeItem *> stack;
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(*it);
  while (!stack.empty()) {
    const CTreeItem *n = stack.back();
    stack.pop_back();
    if (n == node) return count;
    ++count;
    if (!n->collapsed_) {
      for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it) stack.push_back(*it);
    }
  }
  return -1;
}

// --- drop ---------------------------------------------------------------------------------

void GridTree::CopySubtreeTo(CTreeItem *newParent, CTreeItem *source,
                             const std::function<CItemInfo *(CItemInfo *)> &copy) {
  if (newParent == nullptr || source == nullptr) return;
  for (CTreeItem *child : source->children_) {
    CTreeItem *made = InsertItem(newParent, copy ? copy(child->info_) : nullptr, false);
    if (!child->children_.empty()) CopySubtreeTo(made, child, copy);
  }
}

bool GridTree::CopyNodeTo(CTreeItem *target, CTreeItem *source, const std::function<CItemInfo *(CItemInfo *)> &copy) {
  if (target == nullptr || source == nullptr) return false;
  CTreeItem *made = InsertItem(target, copy ? copy(source->info_) : nullptr, !target->collapsed_);
  if (made == nullptr) return false;
  if (!source->children_.empty()) CopySubtreeTo(made, source, copy);
  return true;
}

bool GridTree::MoveNode(CTreeItem *dragged, CTreeItem *target, const std::function<CItemInfo *(CItemInfo *)> &copy) {
  if (dragged == nullptr || target == nullptr || dragged == target || dragged->parent_ == nullptr ||
      dragged->parent_ == target || IsInSubtree(dragged, target)) {
    return false;
  }
  if (!CopyNodeTo(target, dragged, copy)) return false;
  SelectRow(target->listRow_);
  DeleteItem(dragged, dragged->listRow_);
  return true;
}

// --- rows and selection -------------------------------------------------------------------

bool GridTree::GetRowCheck(int row) const { return row >= 0 && row < GetItemCount() && RowAt(row).checked; }

void GridTree::SetRowCheck(int row, bool checked) {
  if (row >= 0 && row < GetItemCount()) rows_[static_cast<size_t>(row)].checked = checked;
}

int32_t GridTree::GetRowImage(int row) const { return row >= 0 && row < GetItemCount() ? RowAt(row).image : -1; }

void GridTree::SetRowImage(int row, int32_t image) {
  if (row >= 0 && row < GetItemCount()) rows_[static_cast<size_t>(row)].image = image;
}

void GridTree::SelectRow(int row) {
  CTreeItem *node = GetTreeItemAt(row);
  if (node == selected_) return;
  selected_ = node;
  SelectionChanged();
}

void GridTree::ClearSelection() {
  if (selected_ == nullptr) return;
  selected_ = nullptr;
  SelectionChanged();
}

// --- multi-selection ------------------------------------------------------------------------

bool GridTree::IsInMultiSelection(const CTreeItem *node) const {
  return multiSelectOn_ && std::find(multiSelection_.begin(), multiSelection_.end(), node) != multiSelection_.end();
}

void GridTree::ToggleMultiSelection(CTreeItem *node) {
  if (!multiSelectOn_ || node == nullptr) return;
  if (IsInMultiSelection(node)) {
    RemoveFromMultiSelection(node);
    return;
  }
  multiSelection_.push_back(node);
  SelectionChanged();
}

void GridTree::AddToMultiSelection(CTreeItem *node) {
  if (!multiSelectOn_ || node == nullptr || IsInMultiSelection(node)) return;
  multiSelection_.push_back(node);
  SelectionChanged();
}

void GridTree::RemoveFromMultiSelection(CTreeItem *node) {
  if (!multiSelectOn_) return;
  const auto it = std::find(multiSelection_.begin(), multiSelection_.end(), node);
  if (it == multiSelection_.end()) return;
  multiSelection_.erase(it);
  if (multiSelection_.empty()) multiSelection_.shrink_to_fit();
  SelectionChanged();
}

void GridTree::ClearMultiSelection() {
  if (!multiSelectOn_) return;
  multiSelection_.clear();
  multiSelection_.shrink_to_fit();
  SelectionChanged();
}

std::string GridTree::ClipboardText() const {
  std::string text;
  for (const ListRow &row : rows_) {
    const CItemInfo *info = row.node->info_;
    text += info->GetItemText();
    text += '\t';
    for (const std::string &sub : info->SubItems()) {
      text += info->ExportText(sub);
      text += '\t';
    }
    text += '\n';
  }
  return text;
}

// --- flat mode ------------------------------------------------------------------------------

void GridTree::SetNoIndent(bool flat) {
  flat_ = flat;
  RowsChanged();
}

int GridTree::DrawingDepth(const CTreeItem *node) const {
  if (node == nullptr) return 0;
  if (!flat_) return node->depth_;
  return node->depth_ >= 3 ? 1 : 0;
}

}  // namespace console
