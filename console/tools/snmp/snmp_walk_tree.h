// The tree a walk of an agent's objects builds, without any window: one
// root per first name component, a node per further component, the
// answer's type, value and identifier on the node of its last component;
// and the tidying of a finished root, which merges every chain of single
// children into one node with a dotted text.
//
// The walk's thread builds each root (SnmpWalkTreeBuilder); a tidying
// thread tidies it (TidySnmpWalkTree) while the walk goes on; the walk
// grid then shows it. A root belongs to one thread at a time.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "console/tools/snmp/snmp_manager.h"

namespace tools {

struct SnmpWalkNode {
  std::string text;
  std::string typeName, valueText, oidText;  // set on the node of an answer
  int image = 1;  // 0 a root, 1 any other node, 2 a node tidying found without children
  std::vector<std::unique_ptr<SnmpWalkNode>> children;
};

class SnmpWalkTreeBuilder {
 public:
  // The root that receives the rows from now on; null before the first.
  SnmpWalkNode *currentRoot() const { return current_.get(); }

  // Adds the row's name: the components from the first one that differs
  // from the previous row's name become new nodes (a new first component a
  // new root). A name that begins with a dot (an object outside mib-2) is
  // read without it, so its first component ("iso") is a root of its own.
  // When the row starts a new root, the previous root (null for the first)
  // is handed back in `finished` and `startedRoot` is set.
  void add(const SnmpWalkRow &row, std::unique_ptr<SnmpWalkNode> &finished, bool &startedRoot);
  // The root being built, handed over at the walk's end (null when none).
  std::unique_ptr<SnmpWalkNode> finish();

  // The row whose name or identifier text equals `target` is remembered
  // once: foundOid() its identifier text, foundInRoot() the number (from 1)
  // of the root it was found in; 0 while not found.
  void setTarget(const std::string &target) { target_ = target; }
  const std::string &foundOid() const { return foundOid_; }
  int foundInRoot() const { return foundRoot_; }
  int rootCount() const { return roots_; }

 private:
  std::unique_ptr<SnmpWalkNode> current_;
  std::vector<std::string> lastParts_;
  std::vector<SnmpWalkNode *> depthNodes_;
  std::string target_, foundOid_;
  int foundRoot_ = 0;
  int roots_ = 0;
};

// Tidies `node`: a node without children gets image 2; a node with one
// child takes the child's text (after a dot), cells and children and is
// tidied again; a node with several children has each tidied in turn.
// Stops early once `keepGoing` is cleared (checked after every merge and
// before every child after the first).
void TidySnmpWalkTree(SnmpWalkNode &node, const std::atomic<bool> &keepGoing);

// The node below `root` (itself first, then depth first) whose identifier
// text is `oidText`; null when none.
const SnmpWalkNode *FindSnmpWalkNode(const SnmpWalkNode &root, const std::string &oidText);

}  // namespace tools
