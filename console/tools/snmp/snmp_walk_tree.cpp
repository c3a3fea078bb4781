#include "console/tools/snmp/snmp_walk_tree.h"

namespace tools {
namespace {

std::vector<std::string> splitName(std::string_view name) {
  std::vector<std::string> parts;
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  while (true) {
    size_t dot = name.find('.');
    std::string_view part = name.substr(0, dot);
    // An empty component ends the name.
    if (part.empty()) break;
    parts.emplace_back(part);
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  return parts;
}

}  // namespace

void SnmpWalkTreeBuilder::add(const SnmpWalkRow &row, std::unique_ptr<SnmpWalkNode> &finished, bool &startedRoot) {
  startedRoot = false;
  std::vector<std::string> parts = splitName(row.name);
  if (parts.empty()) return;
  // The first component that differs from the previous name; the last one
  // when the name is the previous name or a part of it.
  size_t from = 0;
  while (from + 1 < parts.size() && from < lastParts_.size() && parts[from] == lastParts_[from]) ++from;
  if (depthNodes_.size() < parts.size()) depthNodes_.resize(parts.size(), nullptr);
  for (size_t depth = from; depth < parts.size(); ++depth) {
    bool last = depth + 1 == parts.size();
    if (depth == 0) {
      finished = std::move(current_);
      current_ = std::make_unique<SnmpWalkNode>();
      current_->text = parts[0];
      current_->image = 0;
      ++roots_;
      startedRoot = true;
      depthNodes_[0] = current_.get();
      if (last) {
        current_->typeName = row.typeName;
        current_->valueText = row.valueText;
        current_->oidText = row.oidText;
      }
    } else {
      SnmpWalkNode *parent = depthNodes_[depth - 1];
      if (parent == nullptr) {
        depthNodes_[depth] = nullptr;
        continue;
      }
      auto node = std::make_unique<SnmpWalkNode>();
      node->text = parts[depth];
      if (last) {
        node->typeName = row.typeName;
        node->valueText = row.valueText;
        node->oidText = row.oidText;
      }
      depthNodes_[depth] = node.get();
      parent->children.push_back(std::move(node));
    }
    if (foundRoot_ == 0 && !target_.empty() && (row.name == target_ || row.oidText == target_)) {
      foundOid_ = row.oidText;
      foundRoot_ = roots_;
    }
  }
  lastParts_ = std::move(parts);
}

std::unique_ptr<SnmpWalkNode> SnmpWalkTreeBuilder::finish() {
  std::fill(depthNodes_.begin(), depthNodes_.end(), nullptr);
  lastParts_.clear();
  return std::move(current_);
}

void TidySnmpWalkTree(SnmpWalkNode &node, const std::atomic<bool> &keepGoing) {
  while (true) {
    if (node.children.empty()) {
      node.image = 2;
      return;
    }
    if (node.children.size() == 1) {
      std::unique_ptr<SnmpWalkNode> child = std::move(node.children.front());
      node.text += "." + child->text;
      node.typeName = std::move(child->typeName);
      node.valueText = std::move(child->valueText);
      node.oidText = std::move(child->oidText);
      node.children = std::move(child->children);
      if (!keepGoing.load()) return;
      continue;
    }
    for (size_t i = 0; i < node.children.size(); ++i) {
      if (!keepGoing.load()) return;
      TidySnmpWalkTree(*node.children[i], keepGoing);
    }
    return;
  }
}

const SnmpWalkNode *FindSnmpWalkNode(const SnmpWalkNode &root, const std::string &oidText) {
  if (root.oidText == oidText) return &root;
  for (const auto &child : root.children)
    if (const SnmpWalkNode *found = FindSnmpWalkNode(*child, oidText)) return found;
  return nullptr;
}

}  // namespace tools
