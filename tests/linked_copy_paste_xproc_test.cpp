// A graph holding only a linked copy, copied and pasted beside a real
// KeltraneService (the console's view in this process, offscreen): the copy
// joins its master's running aquirer, and once the master's graph is deleted
// it takes an aquirer of its own. A program of its own: the core library's
// state of an earlier console in the same process would be seen here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/registry_edits.h"
#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/aquirer_lists.h"
#include "console/config/graph_store.h"
#include "console/config/target_record.h"
#include "console/config/target_table.h"
#include "console/services/copy_paste.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "core/map_state.h"
#include "core/targets.h"
#include "tests/console_frame.h"
#include "tests/default_definition.h"
#include "tests/polled_target.h"

namespace {

// The default definition as it is: target 1 (memory) is a linked copy of
// master 0 (processor) on aquirer 0, alone on its own graph.
class LinkedCopyPasteXproc : public kttest::ConsoleFrameTest {
 protected:
  void SetUp() override {
    ConsoleFrameTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::LoadDefaultDefinition();
    if (HasFatalFailure()) return;
  }
  // The one target the last paste made, as stored.
  static config::TargetRecord pastedTarget() {
    config::TargetRecord r;
    const auto &ids = console::CopyBuffer().LastTargetIds();
    EXPECT_EQ(ids.size(), 1u);
    if (ids.size() == 1) {
      EXPECT_EQ(config::ReadTargetRecord(ids[0].second, r), 0);
    }
    r.TargetId = ids.empty() ? -1 : ids[0].second;
    return r;
  }
  // Target ids of the used global slots, one entry per slot, as this
  // process sees the shared map.
  static std::multiset<int32_t> slotTargets() {
    std::multiset<int32_t> ids;
    const ktcore::MapsHeld held;
    for (int i = 0; i < held.globalCount(); ++i)
      if (const int32_t id = held.globalSlot(i)->TargetId; id != -1) ids.insert(id);
    return ids;
  }
};

// A graph holding only a linked copy, pasted while its master's aquirer
// runs, joins that aquirer (one reload, no start). Once the master's graph is
// deleted the buffer's copy has no master left: pasted again it takes an
// aquirer of its own (one start) instead of an id never taken.
TEST_F(LinkedCopyPasteXproc, ALinkedCopyJoinsItsRunningMasterAndWithoutItsMasterTakesItsOwnAquirer) {
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(900, 800));
  config::TargetRecord cpu, memory;
  ASSERT_EQ(config::ReadTargetRecord(0, cpu), 0);
  ASSERT_EQ(config::ReadTargetRecord(1, memory), 0);
  ASSERT_EQ(memory.MasterId, 0);
  ASSERT_EQ(memory.AquirerId, cpu.AquirerId);
  ASSERT_NE(memory.GraphId, -1);
  ASSERT_NE(memory.GraphId, cpu.GraphId);
  config::ConsoleModel &m = config::Model();
  for (const config::TargetRecord &t : m.Targets.Records)
    if (t.TargetId != 1) {
      ASSERT_NE(t.GraphId, memory.GraphId) << t.TargetId;
    }
  // The master's aquirer runs (the copy joins only a running one).
  ASSERT_TRUE(QTest::qWaitFor(
      [&cpu] {
        const int seq = CTargets::ThreadIDToSeq(cpu.AquirerId);
        return seq != -1 && CTargets::IsThreadActive(seq);
      },
      60000));

  CWorkspace *source = m.Workspaces.ShownCanvas;
  ASSERT_NE(source, nullptr);
  source->SelectItem(canvas::ItemRef::Graph(memory.GraphId), false);
  source->CopySelection();
  ASSERT_EQ(console::CopyBuffer().Count(), 1);
  ASSERT_TRUE(kttest::newBlankWorkspace(*frame_));
  CWorkspace *canvas = m.Workspaces.ShownCanvas;
  ASSERT_NE(canvas, source);

  int starts = log_->count("Piping Send: SignalThreadStart"), reloads = log_->count("Piping Send: SignalThreadReload");
  canvas->PasteItems(QPoint(40, 30));
  const config::TargetRecord joined = pastedTarget();
  EXPECT_EQ(joined.MasterId, 0);
  EXPECT_EQ(joined.AquirerId, cpu.AquirerId);
  std::vector<int32_t> list;
  ASSERT_EQ(config::ReadThreadTargetIds(cpu.AquirerId, list, config::ReadThreadTargetCount(cpu.AquirerId)), 0);
  EXPECT_NE(std::find(list.begin(), list.end(), joined.TargetId), list.end());
  EXPECT_TRUE(QTest::qWaitFor([&] { return log_->count("Piping Send: SignalThreadReload") == reloads + 1; }, 10000));
  EXPECT_EQ(log_->count("Piping Send: SignalThreadStart"), starts);

  // The master's graph goes (the copy left on aquirer 0 becomes its master);
  // the buffer still holds the copy of target 1 with master 0.
  intptr_t deleted = -1;
  platform::registry::RunPersonsEdit("The deletion of the graph", [&] { deleted = source->DeleteGraph(cpu.GraphId); });
  ASSERT_EQ(deleted, 0);
  starts = log_->count("Piping Send: SignalThreadStart");
  canvas->PasteItems(QPoint(240, 30));
  const config::TargetRecord own = pastedTarget();
  EXPECT_EQ(own.MasterId, -1);
  EXPECT_NE(own.AquirerId, cpu.AquirerId);
  ASSERT_EQ(config::ReadThreadTargetIds(own.AquirerId, list, 1), 0);
  EXPECT_EQ(list, (std::vector<int32_t>{own.TargetId}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return log_->count("Piping Send: SignalThreadStart") == starts + 1; }, 10000));
  // When it is never polled here, the history map lines say which slot the
  // service gave it and whether this process opened that slot's ring.
  EXPECT_TRUE(QTest::qWaitFor([&] { return kttest::Polled(own.TargetId); }, 60000)) << [&] {
    std::string lines = "this process finds it at slot " + std::to_string(CTargets::TargetIDtoSeq(own.TargetId)) + "\n";
    for (const std::string &l : log_->matching("History")) lines += l + "\n";
    return lines;
  }();

  // Every slot the old aquirer held for a target it no longer runs is
  // freed once the apps closed their maps: the deleted master keeps none
  // (unless the new copy took its id), and no target holds two.
  const auto leftOver = [&] {
    std::string held;
    const std::multiset<int32_t> ids = slotTargets();
    for (int32_t id : std::set<int32_t>(ids.begin(), ids.end()))
      if ((id == cpu.TargetId && id != own.TargetId) || ids.count(id) > 1)
        held += "target " + std::to_string(id) + " holds " + std::to_string(ids.count(id)) + " slot(s); ";
    return held;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return leftOver().empty(); }, 30000)) << leftOver() << [&] {
    std::string lines;
    for (const std::string &l : log_->matching("History")) lines += l + "\n";
    return lines;
  }();

  closeFrame();
  stopService();
}

}  // namespace
