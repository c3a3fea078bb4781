// Which aquirers the band starts, by the workspaces' "Mode Off Viewers"
// setting and when a remote agent comes online; which reloads an item change
// posts; the refresh timer's interval.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "deskband/band_membership.h"
#include "deskband/band_pipe_helper.h"
#include "deskband/desk_band.h"

namespace {

using band::BandTargetTable;
using band::BandWorkspaceTable;
using Starts = std::vector<std::pair<int32_t, int32_t>>;

config::TargetRecord target(int32_t aquirer, int32_t workspace, int32_t graph = 0, const char *remote = "") {
  config::TargetRecord r;
  r.AquirerId = aquirer;
  r.Workspace = workspace;
  r.GraphId = graph;
  config::SetText(r.RemoteHost, remote);
  return r;
}

BandTargetTable table(std::vector<config::TargetRecord> records) {
  BandTargetTable t;
  t.Records = std::move(records);
  return t;
}

uint32_t address(const char *text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

TEST(BandAquirerStarts, ByTheWorkspacesModeOffViewers) {
  // Two workspaces, modes 1 then 0, share aquirer 7: one start, fully active.
  BandWorkspaceTable ws{{{10, 1}, {11, 0}}};
  EXPECT_EQ(band::PlanBandAquirerStarts(table({target(7, 10), target(7, 11)}), ws), (Starts{{7, 0}}));
  // The first workspace met decides otherwise; Off starts nothing.
  BandWorkspaceTable mixed{{{10, 1}, {11, 2}}};
  EXPECT_EQ(band::PlanBandAquirerStarts(table({target(7, 11), target(7, 10), target(8, 11)}), mixed),
            (Starts{{7, 1}}));
  BandWorkspaceTable off{{{10, 2}, {11, 2}}};
  EXPECT_TRUE(band::PlanBandAquirerStarts(table({target(7, 10), target(8, 11)}), off).empty());
  // Targets of a workspace the table does not hold start nothing.
  EXPECT_TRUE(band::PlanBandAquirerStarts(table({target(7, 12)}), ws).empty());
}

TEST(BandAquirerStarts, ARemoteAgentOnlineRestartsItsAquirers) {
  BandTargetTable t = table({target(1, 10, 0, "10.0.0.5"), target(2, 10, 0, "agent.example"),
                             target(1, 10, 0, "10.0.0.5"), target(3, 10, 0, "AGENT.example"), target(4, 10, 0, "")});
  EXPECT_EQ(band::PlanRemoteClientAquirers(t, address("10.0.0.5"), nullptr), (std::vector<int32_t>{1}));
  EXPECT_EQ(band::PlanRemoteClientAquirers(t, address("10.0.0.6"), "agent.EXAMPLE"), (std::vector<int32_t>{2, 3}));
  // A named agent is its address too: the wizard stores the address a name resolved to.
  EXPECT_EQ(band::PlanRemoteClientAquirers(t, address("10.0.0.5"), "agent.EXAMPLE"), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(band::PlanRemoteClientAquirers(t, address("10.0.0.6"), nullptr).empty());

  BandWorkspaceTable ws{{{10, 1}, {11, 0}, {12, 2}}};
  // On no graph: fully active at once.
  EXPECT_EQ(band::RemoteClientStartMode(table({target(1, 10, -1)}), ws, 1), 0);
  // A target on workspace -1: fully active.
  EXPECT_EQ(band::RemoteClientStartMode(table({target(1, 10), target(1, -1)}), ws, 1), 0);
  // The last workspace found decides.
  EXPECT_EQ(band::RemoteClientStartMode(table({target(1, 11), target(1, 10)}), ws, 1), 1);
  EXPECT_EQ(band::RemoteClientStartMode(table({target(1, 10), target(1, 11)}), ws, 1), 0);
  // Off, and workspaces the table does not know, send nothing (never mode 3).
  EXPECT_EQ(band::RemoteClientStartMode(table({target(1, 12)}), ws, 1), std::nullopt);
  EXPECT_EQ(band::RemoteClientStartMode(table({target(1, 99)}), ws, 1), std::nullopt);
  EXPECT_EQ(band::RemoteClientStartMode(table({target(2, 10)}), ws, 1), std::nullopt);
}

TEST(BandItemChange, ReloadsPostedPerKind) {
  using band::ReloadPost;
  using Posts = std::vector<ReloadPost>;
  EXPECT_EQ(band::ItemChangeReloads(0, 4, 4, 0), (Posts{{0, 0}}));
  EXPECT_TRUE(band::ItemChangeReloads(0, 5, 4, 0).empty());
  EXPECT_EQ(band::ItemChangeReloads(2, 9, 4, 2), (Posts{{0, 9}, {0, 9}}));
  EXPECT_TRUE(band::ItemChangeReloads(2, 9, 4, 0).empty());
  EXPECT_EQ(band::ItemChangeReloads(5, 0, 4, 0), (Posts{{0, 0}}));
  EXPECT_EQ(band::ItemChangeReloads(6, -1, -1, 0), (Posts{{0, 0}}));
  for (uint8_t kind : {1, 3, 4, 255}) EXPECT_TRUE(band::ItemChangeReloads(kind, 4, 4, 1).empty());
}

TEST(BandTimer, IntervalFromTheRefreshRate) {
  struct Case {
    uint32_t rate, interval;
  } cases[] = {{7000, 3500}, {60000, 10000}, {5000, 5000}, {10000, 5000}, {10001, 10000}, {200, 200}, {0, 1000}};
  for (const Case &c : cases) EXPECT_EQ(band::BandTimerInterval(c.rate), c.interval) << c.rate;
}

}  // namespace
