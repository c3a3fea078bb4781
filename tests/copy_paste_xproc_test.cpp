// Copy and paste of a graph between workspaces beside a real KeltraneService:
// the console's view runs in this process (offscreen) as a console app while
// the service is the aquirer app. A graph of five targets on two aquirers,
// each a master with linked copies, is copied on workspace 0 and pasted onto
// a new workspace: new target ids, new aquirers with the masters shared as
// before, the service polls the new targets, and the store holds the copies
// byte for byte but for the remapped fields.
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

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/aquirer_lists.h"
#include "console/config/graph_store.h"
#include "console/config/target_record.h"
#include "console/config/target_table.h"
#include "console/services/copy_paste.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "core/targets.h"
#include "platform/registry.h"
#include "tests/console_frame.h"
#include "tests/default_definition.h"
#include "tests/polled_target.h"

namespace {

namespace reg = platform::registry;

int32_t le32(const std::vector<uint8_t> &b, size_t at) {
  return static_cast<int32_t>(uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
                              uint32_t(b.at(at + 3)) << 24);
}

std::vector<uint8_t> storedTarget(int32_t id) {
  reg::Key key;
  std::vector<uint8_t> bytes;
  if (reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", key) != reg::Status::Success) return bytes;
  key.readBinary("Target" + std::to_string(id), bytes);
  return bytes;
}

class CopyPasteXproc : public kttest::ConsoleFrameTest {
 protected:
  void SetUp() override {
    ConsoleFrameTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::LoadDefaultDefinition();
    if (HasFatalFailure()) return;
    // Graph 0 ("Processor time") draws five performance targets: aquirer 0
    // with master 0 (processor) and linked 1 (memory) and 7 (memory again),
    // and aquirer 3 with master 8 (processor) and linked 9 (memory).
    config::TargetRecord cpu, memory;
    ASSERT_EQ(config::ReadTargetRecord(0, cpu), 0);
    ASSERT_EQ(config::ReadTargetRecord(1, memory), 0);
    ASSERT_EQ(memory.MasterId, 0);
    memory.GraphId = 0;
    ASSERT_EQ(config::WriteTargetRecord(1, memory), reg::Status::Success);
    auto add = [](int32_t id, config::TargetRecord t, int32_t aquirer, int32_t master, const char *title,
                  uint32_t color) {
      t.AquirerId = aquirer;
      t.MasterId = master;
      t.GraphId = 0;
      t.LineColor = color;
      config::SetText(t.Title, title);
      ASSERT_EQ(config::WriteTargetRecord(id, t), reg::Status::Success);
      ASSERT_TRUE(config::AddTargetToThread(aquirer, id));
    };
    add(7, memory, 0, 0, "Memory again", 0x00A000);
    add(8, cpu, 3, -1, "Processor, second aquirer", 0xC000C0);
    add(9, memory, 3, 8, "Memory, second aquirer", 0x0080FF);
  }
};

TEST_F(CopyPasteXproc, GraphOfFiveTargetsPastedIntoAnotherWorkspaceIsPolledOnItsOwnAquirers) {
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(900, 800));
  for (int32_t id : {0, 1, 7, 8, 9}) EXPECT_TRUE(QTest::qWaitFor([id] { return kttest::Polled(id); }, 30000)) << id;
  std::map<int32_t, std::vector<uint8_t>> before;
  for (int32_t id : {0, 1, 7, 8, 9}) before[id] = storedTarget(id);
  config::GraphRecord graphBefore;
  config::ReadGraphRecord(graphBefore, 0);

  config::ConsoleModel &m = config::Model();
  CWorkspace *source = m.Workspaces.ShownCanvas;
  ASSERT_NE(source, nullptr);
  source->SelectItem(canvas::ItemRef::Graph(0), false);
  source->CopySelection();
  ASSERT_EQ(console::CopyBuffer().Count(), 1);

  ASSERT_TRUE(kttest::newBlankWorkspace(*frame_));
  ASSERT_EQ(m.Workspaces.ShownNumber, 1);
  CWorkspace *canvas = m.Workspaces.ShownCanvas;
  ASSERT_NE(canvas, nullptr);
  ASSERT_NE(canvas, source);
  const int startsBefore = log_->count("Piping Send: SignalThreadStart");
  canvas->PasteItems(QPoint(40, 30));

  std::map<int32_t, int32_t> ids(console::CopyBuffer().LastTargetIds().begin(),
                                 console::CopyBuffer().LastTargetIds().end());
  ASSERT_EQ(ids.size(), 5u);
  ASSERT_EQ(console::CopyBuffer().LastGraphIds().size(), 1u);
  const int32_t graph = console::CopyBuffer().LastGraphIds()[0].second;
  std::set<int32_t> fresh;
  for (auto [old, now] : ids) {
    EXPECT_EQ(before.count(now), 0u) << now;
    fresh.insert(now);
  }
  EXPECT_EQ(fresh.size(), 5u);

  // The store, value by value: each copy is its source target but for master,
  // id, workspace, aquirer and graph.
  std::map<int32_t, int32_t> aquirerOf;
  for (int32_t old : {0, 1, 7, 8, 9}) {
    SCOPED_TRACE(old);
    const std::vector<uint8_t> now = storedTarget(ids[old]);
    ASSERT_EQ(now.size(), 3384u);
    EXPECT_EQ(le32(now, 4), ids[old]);
    EXPECT_EQ(le32(now, 8), 1);
    EXPECT_EQ(le32(now, 3208), graph);
    aquirerOf[old] = le32(now, 3204);
    std::vector<uint8_t> expect = before[old];
    for (size_t at : {size_t(0), size_t(4), size_t(8), size_t(3204), size_t(3208)})
      std::copy(now.begin() + long(at), now.begin() + long(at) + 4, expect.begin() + long(at));
    EXPECT_EQ(now, expect);
    EXPECT_EQ(storedTarget(old), before[old]);  // the copied target is untouched
  }
  // Masters shared as before: 1 and 7 follow 0's copy, 9 follows 8's, on two
  // new aquirers.
  EXPECT_EQ(le32(storedTarget(ids[0]), 0), -1);
  EXPECT_EQ(le32(storedTarget(ids[1]), 0), ids[0]);
  EXPECT_EQ(le32(storedTarget(ids[7]), 0), ids[0]);
  EXPECT_EQ(le32(storedTarget(ids[8]), 0), -1);
  EXPECT_EQ(le32(storedTarget(ids[9]), 0), ids[8]);
  EXPECT_EQ(aquirerOf[1], aquirerOf[0]);
  EXPECT_EQ(aquirerOf[7], aquirerOf[0]);
  EXPECT_EQ(aquirerOf[9], aquirerOf[8]);
  EXPECT_NE(aquirerOf[0], aquirerOf[8]);
  for (int32_t a : {aquirerOf[0], aquirerOf[8]}) EXPECT_TRUE(a != 0 && a != 1 && a != 2 && a != 3) << a;
  std::vector<int32_t> list;
  ASSERT_EQ(config::ReadThreadTargetIds(aquirerOf[0], list, 3), 0);
  EXPECT_EQ(list, (std::vector<int32_t>{ids[0], ids[1], ids[7]}));
  ASSERT_EQ(config::ReadThreadTargetIds(aquirerOf[8], list, 2), 0);
  EXPECT_EQ(list, (std::vector<int32_t>{ids[8], ids[9]}));

  // The graph: a window on the new workspace, its record stored under the
  // new id with the copied items' top-left at the point.
  EXPECT_NE(canvas->GraphWindow(graph), nullptr);
  config::GraphRecord pasted;
  config::ReadGraphRecord(pasted, graph);
  EXPECT_EQ(pasted.GraphID, graph);
  EXPECT_EQ(pasted.Workspace, 1);
  const config::ElementRect r = graphBefore.Rect;
  EXPECT_EQ(pasted.Rect, (config::ElementRect{40, 30, 40 + r.Right - r.Left, 30 + r.Bottom - r.Top}));
  EXPECT_EQ(config::TextOf(pasted.Name), config::TextOf(graphBefore.Name));
  EXPECT_EQ(pasted.WinBackColor, graphBefore.WinBackColor);
  EXPECT_EQ(pasted.Scales, graphBefore.Scales);

  // The aquirer app runs the new aquirers (one start request each) and
  // polls every new target.
  for (int32_t old : {0, 1, 7, 8, 9})
    EXPECT_TRUE(QTest::qWaitFor([&] { return kttest::Polled(ids[old]); }, 30000)) << old << " -> " << ids[old];
  EXPECT_TRUE(QTest::qWaitFor([&] { return log_->count("Piping Send: SignalThreadStart") >= startsBefore + 2; },
                              10000));
  EXPECT_EQ(log_->count("Piping Send: SignalThreadStart"), startsBefore + 2);

  closeFrame();
  stopService();
}

}  // namespace
