// The aquirer start plans, built from small model tables.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "service/aquirer_plans.h"

namespace ktservice {
namespace {

PlanTarget target(int32_t workspace, int32_t aquirer, int32_t graph = 5, const char *remote = "") {
  PlanTarget t;
  t.Workspace = workspace;
  t.AquirerId = aquirer;
  t.GraphId = graph;
  t.RemoteHost = remote;
  return t;
}

TEST(AquirerPlans, WorkspaceStartPlan) {
  struct Case {
    const char *what;
    PlanInput input;
    int32_t band;
    std::vector<PlanEntry> plan;
  } cases[] = {
      {"mode 0 wins whatever the order",
       {{{1, 1}, {2, 0}}, {target(1, 10), target(2, 10)}},
       -1,
       {{10, 0}}},
      {"mode 0 first stays 0",
       {{{2, 0}, {1, 1}}, {target(1, 10), target(2, 10)}},
       -1,
       {{10, 0}}},
      {"modes 1 and 3: the first workspace's",
       {{{1, 3}, {2, 1}}, {target(2, 10), target(1, 10)}},
       -1,
       {{10, 3}}},
      {"band graph target starts in mode 0",
       {{{1, 1}}, {target(1, 10, 7), target(1, 11, 8)}},
       7,
       {{10, 0}, {11, 1}}},
      {"no band graph: graph -1 gets the workspace mode",
       {{{1, 1}}, {target(1, 10, -1)}},
       -1,
       {{10, 1}}},
      {"targets of no listed workspace take no part",
       {{{1, 1}}, {target(4, 10), target(-1, 11)}},
       -1,
       {}},
      {"a deleted workspace entry (-1) takes targets without one",
       {{{-1, 0}}, {target(-1, 11)}},
       -1,
       {{11, 0}}},
      {"plan order is first appearance, workspace by workspace",
       {{{1, 1}, {2, 0}}, {target(2, 20), target(1, 30), target(1, 20)}},
       -1,
       {{30, 1}, {20, 0}}},
  };
  for (const Case &c : cases) EXPECT_EQ(BuildWorkspaceStartPlan(c.input, c.band), c.plan) << c.what;
}

TEST(AquirerPlans, WorkspaceModeOfOneAquirer) {
  PlanInput in{{{1, 1}, {2, 3}}, {target(1, 10), target(2, 10), target(9, 11), target(-1, 12), target(1, 13, -1)}};
  EXPECT_EQ(AquirerWorkspaceMode(in, 10, -1), 3);  // the last collected workspace's
  EXPECT_EQ(AquirerWorkspaceMode(in, 11, -1), 3);  // no loaded workspace
  EXPECT_EQ(AquirerWorkspaceMode(in, 12, -1), 0);  // a target without workspace
  EXPECT_EQ(AquirerWorkspaceMode(in, 13, -1), 1);  // graph -1 and no band graph: not the band's
  EXPECT_EQ(AquirerWorkspaceMode(in, 13, 4), 1);
  EXPECT_EQ(AquirerWorkspaceMode(in, 10, 5), 0);   // the band's graph
}

TEST(AquirerPlans, WorkspaceModePlan) {
  struct Case {
    const char *what;
    PlanInput input;
    int32_t band, otherWorkspace, workspace, otherMode, mode;
    std::vector<PlanEntry> plan;
  } cases[] = {
      {"every aquirer of the workspace, also for mode 2",
       {{{1, 1}}, {target(1, 10), target(2, 11), target(1, 12)}},
       -1, -1, 1, -1, 2,
       {{10, 2}, {12, 2}}},
      {"targets without a workspace are not sent mode -1",
       {{{1, 1}}, {target(-1, 10), target(1, 11)}},
       -1, -1, 1, -1, 0,
       {{11, 0}}},
      {"no band graph: a target without a graph follows its workspace",
       {{{1, 1}}, {target(1, 10, -1)}},
       -1, -1, 1, -1, 2,
       {{10, 2}}},
      {"the band graph's aquirer stays 0, also after its workspace's mode",
       {{{1, 1}}, {target(1, 10, 5), target(1, 10, 7)}},
       7, -1, 1, -1, 2,
       {{10, 0}}},
      {"the other workspace's aquirers not listed before get the other mode",
       {{{1, 1}, {2, 1}}, {target(2, 20), target(1, 10), target(2, 10)}},
       -1, 2, 1, 3, 1,
       {{20, 3}, {10, 1}}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(BuildWorkspaceModePlan(c.input, c.band, c.otherWorkspace, c.workspace, c.otherMode, c.mode), c.plan)
        << c.what;
}

TEST(AquirerPlans, RemoteHostMatchesNameOrDottedAddressInAnyCase) {
  PlanInput in{{}, {target(1, 10, 5, "agent.example"), target(1, 11, 5, "192.168.1.20"), target(1, 12),
                    target(1, 11, 5, "192.168.1.20"), target(1, 13, 5, "AGENT.example")}};
  uint32_t address = 0, other = 0;
  ASSERT_EQ(inet_pton(AF_INET, "192.168.1.20", &address), 1);
  ASSERT_EQ(inet_pton(AF_INET, "192.168.1.21", &other), 1);
  EXPECT_EQ(RemoteHostAquirers(in, other, "Agent.Example"), (std::vector<int32_t>{10, 13}));
  EXPECT_EQ(RemoteHostAquirers(in, address, nullptr), (std::vector<int32_t>{11}));
  // A named agent is its address too: the wizard stores the address a name resolved to.
  EXPECT_EQ(RemoteHostAquirers(in, address, "Agent.Example"), (std::vector<int32_t>{10, 11, 13}));
  EXPECT_TRUE(RemoteHostAquirers(in, other, "").empty());
}

}  // namespace
}  // namespace ktservice
