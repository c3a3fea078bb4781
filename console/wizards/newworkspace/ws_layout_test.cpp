#include "console/wizards/newworkspace/ws_layout.h"

#include <gtest/gtest.h>

namespace newws {
namespace {

using What = GeneratedItem::What;

WizardHostEntry host(const char *address, uint8_t snmp = 0) {
  WizardHostEntry h;
  h.Address = address;
  h.Community = "public";
  h.SnmpAnswered = snmp;
  return h;
}

std::vector<const GeneratedItem *> elements(const GeneratedLayout &g, uint8_t kind) {
  std::vector<const GeneratedItem *> out;
  for (const GeneratedItem &i : g.Items)
    if (i.Kind == What::Element && i.ElementKind == kind) out.push_back(&i);
  return out;
}

// A golden element: kind, rectangle, IP, detail text, picture and style.
struct Golden {
  uint8_t kind;
  LayoutRect rect;
  const char *ip, *detail, *picture;
  int32_t style;
};
void expectElements(const GeneratedLayout &g, const std::vector<Golden> &golden) {
  std::vector<const GeneratedItem *> got;
  for (const GeneratedItem &i : g.Items)
    if (i.Kind == What::Element) got.push_back(&i);
  ASSERT_EQ(got.size(), golden.size());
  for (size_t i = 0; i < golden.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i]->ElementKind, golden[i].kind);
    EXPECT_EQ(got[i]->Rect, golden[i].rect);
    EXPECT_EQ(got[i]->Ip, golden[i].ip);
    EXPECT_EQ(got[i]->Detail, golden[i].detail);
    EXPECT_EQ(got[i]->Picture, golden[i].picture);
    EXPECT_EQ(got[i]->Style, golden[i].style);
  }
}

TEST(WorkspaceLayout, OneNetworkNormalAndCompact) {
  std::vector<WizardBlockRecord> blocks = {MakeBlock("10.1.0.0", "255.255.255.0")};
  blocks[0].NetworkHops = 1;
  blocks[0].Hosts = {host("10.1.0.5"), host("10.1.0.6", 1), host("10.1.0.7")};
  LayoutOptions normal;
  normal.Compact = false;
  normal.LocalAddresses = {"10.1.0.7"};
  const GeneratedLayout g = GenerateLayout(blocks, normal, [](const std::string &agent, const std::string &community) {
    return "descr of " + agent + " " + community;
  });
  expectElements(g, {
                        {1, {40, 30, 390, 32}, "10.1.0.0", "", "", 0},
                        {4, {125, 7, 345, 27}, "", "10.1.0.0(255.255.255.0)", "", -1},
                        {2, {130, 50, 215, 135}, "10.1.0.5", "", "Workstation", 0},
                        {1, {171, 30, 173, 50}, "10.1.0.5", "", "", -1},
                        {2, {230, 50, 315, 135}, "10.1.0.6", "descr of 10.1.0.6 public", "Workstation", 0},
                        {1, {271, 30, 273, 50}, "10.1.0.6", "", "", -1},
                        {2, {330, 50, 415, 135}, "10.1.0.7", "", "LogoKeltrane", 0},
                        {1, {371, 30, 373, 50}, "10.1.0.7", "", "", -1},
                    });
  // Host tests and then the interface graphs under each device.
  ASSERT_EQ(g.Items[3].Kind, What::HostTests);
  ASSERT_EQ(g.Items[4].Kind, What::InterfaceGraphs);
  EXPECT_EQ(g.Items[4].Rect, (LayoutRect{130, 145, 215, 195}));
  EXPECT_EQ(g.Items[4].Agent, "10.1.0.5");
  EXPECT_EQ(elements(g, 2)[1]->Head, "public");
  EXPECT_EQ(elements(g, 2)[0]->Head, "");
  EXPECT_EQ(g.BlocksFileText, "0\t10.1.0.0(255.255.255.0)\t0\t1\t1\r\n");

  LayoutOptions compact;
  const GeneratedLayout c = GenerateLayout(blocks, compact, {});
  const auto devices = elements(c, 2);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(elements(c, 1)[0]->Rect, (LayoutRect{30, 20, 250, 22}));
  EXPECT_EQ(devices[0]->Rect, (LayoutRect{85, 30, 145, 85}));
  EXPECT_EQ(devices[2]->Rect, (LayoutRect{215, 30, 275, 85}));
  EXPECT_EQ(devices[1]->Detail, "");  // no description asked without a function
}

// 10.1.0.0 next to us; 10.2.0.0 behind the router 10.1.0.1 / 10.2.0.1; the
// way out leaves by 10.1.0.1 too.
std::vector<WizardBlockRecord> routed(bool withInternet) {
  std::vector<WizardBlockRecord> b = {MakeBlock("10.1.0.0", "255.255.255.0"), MakeBlock("10.2.0.0", "255.255.255.0")};
  b[0].NetworkHops = 1;
  b[0].Hosts = {host("10.1.0.1", 1), host("10.1.0.7")};
  b[1].NetworkHops = 2;
  b[1].ReachedThrough = "10.1.0.1";
  b[1].EntersFrom = "10.2.0.1";
  b[1].Hosts = {host("10.2.0.1", 1), host("10.2.0.5")};
  if (withInternet) {
    b.push_back(MakeBlock("0.0.0.0", "0.0.0.0"));
    b[2].NetworkHops = 3;
    b[2].ReachedThrough = "10.1.0.1";
    b[2].Hosts = {host("10.1.0.1", 1)};
  }
  return b;
}

TEST(WorkspaceLayout, NetworkBehindARouterIsOneRowUp) {
  std::vector<WizardBlockRecord> blocks = routed(false);
  LayoutOptions normal;
  normal.Compact = false;
  const GeneratedLayout g = GenerateLayout(blocks, normal, [](const std::string &, const std::string &) { return "R"; });
  expectElements(g, {
                        // 10.1.0.0 on the lower row; its router interface draws nothing here.
                        {1, {40, 330, 290, 332}, "10.1.0.0", "", "", 0},
                        {4, {125, 307, 345, 327}, "", "10.1.0.0(255.255.255.0)", "", -1},
                        {2, {130, 350, 215, 435}, "10.1.0.7", "", "Workstation", 0},
                        {1, {171, 330, 173, 350}, "10.1.0.7", "", "", -1},
                        // 10.2.0.0 one row up, its router 200 below its bus, linked down to 10.1.0.0.
                        {1, {40, 30, 290, 32}, "10.2.0.0", "", "", 0},
                        {4, {125, 7, 345, 27}, "", "10.2.0.0(255.255.255.0)", "", -1},
                        {2, {30, 230, 115, 315}, "10.1.0.1", "R", "", 3},
                        {1, {71, 315, 73, 330}, "10.1.0.1", "", "", -1},
                        {1, {71, 30, 73, 230}, "10.2.0.1", "", "", 0},
                        {4, {81, 207, 196, 227}, "", "10.2.0.1", "", -1},
                        {2, {130, 50, 215, 135}, "10.2.0.5", "", "Workstation", 0},
                        {1, {171, 30, 173, 50}, "10.2.0.5", "", "", -1},
                    });
  // The router's two interface graphs, asked of 10.1.0.1.
  std::vector<const GeneratedItem *> graphs;
  for (const GeneratedItem &i : g.Items)
    if (i.Kind == What::InterfaceGraphs && i.Agent == "10.1.0.1") graphs.push_back(&i);
  ASSERT_EQ(graphs.size(), 2u);
  EXPECT_EQ(graphs[0]->InterfaceAddress, "10.2.0.1");
  EXPECT_EQ(graphs[0]->Rect, (LayoutRect{30, 150, 115, 200}));
  EXPECT_EQ(graphs[1]->InterfaceAddress, "10.1.0.1");
  EXPECT_EQ(graphs[1]->Rect, (LayoutRect{30, 340, 115, 390}));
  EXPECT_EQ(g.BlocksFileText,
            "0\t10.1.0.0(255.255.255.0)\t0\t1\t1\r\n1\t10.2.0.0(255.255.255.0)\t0\t1\t2\r\n");
}

TEST(WorkspaceLayout, InternetCloudAndTheExitRouterDrawnOnce) {
  std::vector<WizardBlockRecord> blocks = routed(true);
  const GeneratedLayout g = GenerateLayout(blocks, LayoutOptions{}, {});
  ASSERT_EQ(elements(g, 3).size(), 1u);
  EXPECT_EQ(elements(g, 3)[0]->Ip, "0.0.0.0");
  int routers = 0;
  for (const GeneratedItem *d : elements(g, 2)) routers += d->Ip == "10.1.0.1";
  EXPECT_EQ(routers, 1);
  for (const GeneratedItem &i : g.Items) {
    if (i.Kind != What::Element) continue;
    EXPECT_GE(i.Rect.Top, 0);
    EXPECT_LE(i.Rect.Left, i.Rect.Right);
    EXPECT_LE(i.Rect.Top, i.Rect.Bottom);
  }
}

TEST(WorkspaceLayout, UncheckedNetworksLevelsPastTheRowsAndNoBlocks) {
  std::vector<WizardBlockRecord> none;
  EXPECT_TRUE(GenerateLayout(none, LayoutOptions{}, {}).Items.empty());

  std::vector<WizardBlockRecord> blocks = routed(false);
  blocks[1].Include = 0;
  GeneratedLayout g = GenerateLayout(blocks, LayoutOptions{}, {});
  for (const GeneratedItem &i : g.Items) EXPECT_EQ(i.Ip.rfind("10.2.", 0), std::string::npos) << i.Ip;
  EXPECT_EQ(g.BlocksFileText, "0\t10.1.0.0(255.255.255.0)\t0\t1\t1\r\n");

  // An edited level far past the rows still gets a place on the workspace.
  blocks = routed(false);
  blocks[1].NetworkHops = 9;
  g = GenerateLayout(blocks, LayoutOptions{}, {});
  for (const GeneratedItem &i : g.Items)
    if (i.Kind == What::Element) {
      EXPECT_GE(i.Rect.Top, 0) << i.Ip;
    }
  EXPECT_EQ(elements(g, 1)[0]->Ip, "10.1.0.0");
}

TEST(WorkspaceLayout, SideOffsetTable) {
  struct Case {
    int32_t a, b, c, d;
  };
  for (const Case &c : {Case{85, 85, 0, 42}, Case{85, 85, -5, 42}, Case{85, 85, 85, 42}, Case{85, 85, 21, 63},
                        Case{85, 85, 42, 84}, Case{85, 85, 63, 63}, Case{55, 60, 10, 41}})
    EXPECT_EQ(SideOffset(c.a, c.b, c.c), c.d) << c.a << " " << c.b << " " << c.c;
}

}  // namespace
}  // namespace newws
