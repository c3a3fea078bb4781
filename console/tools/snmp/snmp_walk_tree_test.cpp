// The walk tree built from lists of names, and its tidying.
#include <gtest/gtest.h>

#include "console/tools/snmp/snmp_walk_tree.h"

using namespace tools;

namespace {

// The tree as text: "text[type=value oid]{child,child}" per node.
std::string dump(const SnmpWalkNode &n) {
  std::string s = n.text;
  if (!n.oidText.empty()) s += "[" + n.typeName + "=" + n.valueText + " " + n.oidText + "]";
  if (n.image == 2) s += "#";
  if (!n.children.empty()) {
    s += "{";
    for (size_t i = 0; i < n.children.size(); ++i) s += (i ? "," : "") + dump(*n.children[i]);
    s += "}";
  }
  return s;
}

struct Built {
  std::vector<std::unique_ptr<SnmpWalkNode>> roots;
  std::vector<int> startedAt;  // row index of each new root
};

Built build(const std::vector<std::string> &names, SnmpWalkTreeBuilder *builder = nullptr) {
  SnmpWalkTreeBuilder own;
  SnmpWalkTreeBuilder &b = builder ? *builder : own;
  Built out;
  int i = 0;
  for (const std::string &name : names) {
    SnmpWalkRow row{".oid" + std::to_string(i), name, "INTEGER", std::to_string(i)};
    std::unique_ptr<SnmpWalkNode> finished;
    bool started = false;
    b.add(row, finished, started);
    if (finished) out.roots.push_back(std::move(finished));
    if (started) out.startedAt.push_back(i);
    ++i;
  }
  if (auto last = b.finish()) out.roots.push_back(std::move(last));
  return out;
}

TEST(SnmpWalkTree, BuildsOneNodePerComponentUnderItsRoot) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> roots;  // dumps before tidying
  };
  const Case cases[] = {
      {{"system.sysDescr.0", "system.sysObjectID.0", "system.sysUpTime.0"},
       {"system{sysDescr{0[INTEGER=0 .oid0]},sysObjectID{0[INTEGER=1 .oid1]},sysUpTime{0[INTEGER=2 .oid2]}}"}},
      // A new first component is a new root; the previous one is handed back.
      {{"system.sysName.0", "interfaces.ifNumber.0"},
       {"system{sysName{0[INTEGER=0 .oid0]}}", "interfaces{ifNumber{0[INTEGER=1 .oid1]}}"}},
      // Components compare whole: "ip" and "ipv6" are different roots, "ifIndex"
      // and "ifIndexX" different nodes.
      {{"ipv6.a.1", "ip.b.1", "ip.b.2"}, {"ipv6{a{1[INTEGER=0 .oid0]}}", "ip{b{1[INTEGER=1 .oid1],2[INTEGER=2 .oid2]}}"}},
      {{"t.ifIndexX.1", "t.ifIndex.1"}, {"t{ifIndexX{1[INTEGER=0 .oid0]},ifIndex{1[INTEGER=1 .oid1]}}"}},
      // A table: columns with their instances.
      {{"t.e.c1.1", "t.e.c1.2", "t.e.c2.1", "t.e.c2.2"},
       {"t{e{c1{1[INTEGER=0 .oid0],2[INTEGER=1 .oid1]},c2{1[INTEGER=2 .oid2],2[INTEGER=3 .oid3]}}}"}},
      // A name that is the previous one's prefix adds its last component again.
      {{"a.b.cd", "a.b.c"}, {"a{b{cd[INTEGER=0 .oid0],c[INTEGER=1 .oid1]}}"}},
      // Names outside mib-2 begin with a dot: "iso" is a root of its own.
      {{"system.sysName.0", ".iso.org.dod.internet.private.enterprises.8072.1.0"},
       {"system{sysName{0[INTEGER=0 .oid0]}}",
        "iso{org{dod{internet{private{enterprises{8072{1{0[INTEGER=1 .oid1]}}}}}}}}"}},
      // An empty component ends the name.
      {{"a..b"}, {"a[INTEGER=0 .oid0]"}},
  };
  for (const Case &c : cases) {
    Built b = build(c.names);
    ASSERT_EQ(b.roots.size(), c.roots.size()) << c.names.front();
    for (size_t i = 0; i < c.roots.size(); ++i) {
      EXPECT_EQ(dump(*b.roots[i]), c.roots[i]);
      EXPECT_EQ(b.roots[i]->image, 0);
    }
  }
}

TEST(SnmpWalkTree, TidyingMergesSingleChildChains) {
  struct Case {
    std::vector<std::string> names;
    std::string tidied;
  };
  const Case cases[] = {
      // An object with one instance becomes one leaf "name.instance".
      {{"system.sysDescr.0", "system.sysName.0"},
       "system{sysDescr.0[INTEGER=0 .oid0]#,sysName.0[INTEGER=1 .oid1]#}"},
      // A chain from the root down merges into the root.
      {{"ifMIB.ifMIBObjects.ifXTable.ifXEntry.ifName.1", "ifMIB.ifMIBObjects.ifXTable.ifXEntry.ifName.2"},
       "ifMIB.ifMIBObjects.ifXTable.ifXEntry.ifName{1[INTEGER=0 .oid0]#,2[INTEGER=1 .oid1]#}"},
      {{"t.e.c1.1", "t.e.c1.2", "t.e.c2.1"},
       "t.e{c1{1[INTEGER=0 .oid0]#,2[INTEGER=1 .oid1]#},c2.1[INTEGER=2 .oid2]#}"},
      // A single object under a root: the root itself becomes the leaf.
      {{"snmp.snmpInPkts.0"}, "snmp.snmpInPkts.0[INTEGER=0 .oid0]#"},
  };
  std::atomic<bool> go{true};
  for (const Case &c : cases) {
    Built b = build(c.names);
    ASSERT_EQ(b.roots.size(), 1u);
    TidySnmpWalkTree(*b.roots[0], go);
    EXPECT_EQ(dump(*b.roots[0]), c.tidied);
  }
}

TEST(SnmpWalkTree, TidyingStopsWhenAsked) {
  Built b = build({"r.a.x.1", "r.a.x.2", "r.b.y.1", "r.b.y.2"});
  std::atomic<bool> stop{false};
  TidySnmpWalkTree(*b.roots[0], stop);
  // Nothing below the first child was reached.
  EXPECT_EQ(dump(*b.roots[0]), "r{a{x{1[INTEGER=0 .oid0],2[INTEGER=1 .oid1]}},b{y{1[INTEGER=2 .oid2],2[INTEGER=3 .oid3]}}}");
}

TEST(SnmpWalkTree, TargetIsFoundOnceByNameOrIdentifier) {
  SnmpWalkTreeBuilder b;
  b.setTarget("interfaces.ifNumber.0");
  Built built = build({"system.sysName.0", "interfaces.ifNumber.0", "interfaces.ifTable.1"}, &b);
  EXPECT_EQ(b.foundOid(), ".oid1");
  EXPECT_EQ(b.foundInRoot(), 2);
  const SnmpWalkNode *found = FindSnmpWalkNode(*built.roots[1], ".oid1");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->text, "0");
  EXPECT_EQ(FindSnmpWalkNode(*built.roots[0], ".oid1"), nullptr);

  SnmpWalkTreeBuilder byOid;
  byOid.setTarget(".oid2");
  build({"a.x.1", "b.x.1", "b.x.2", "c.x.1"}, &byOid);
  EXPECT_EQ(byOid.foundInRoot(), 2);
  EXPECT_EQ(byOid.foundOid(), ".oid2");
}

TEST(SnmpWalkTree, ASecondWalkStartsFromAnEmptyPreviousName) {
  SnmpWalkTreeBuilder b;
  Built first = build({"system.sysName.0"}, &b);
  Built second = build({"system.sysName.0"}, &b);
  ASSERT_EQ(second.roots.size(), 1u);
  EXPECT_EQ(dump(*second.roots[0]), "system{sysName{0[INTEGER=0 .oid0]}}");
  EXPECT_EQ(second.startedAt, std::vector<int>{0});
}

}  // namespace
