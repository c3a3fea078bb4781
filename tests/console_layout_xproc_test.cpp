// The console's layout commands beside a real KeltraneService: the console's
// view runs in this process (offscreen, its dialogs and boxes answered as a
// person would), joined as a console app while the service is the aquirer
// app and serves the web pipe. A Save As that cannot write stops New and
// keeps the definition; Open of a damaged file keeps everything, value by
// value, and the polling goes on; Open of another layout replaces the
// definition and the service follows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/config/graph_store.h"
#include "console/config/layout_file.h"
#include "console/config/target_record.h"
#include "console/config/target_table.h"
#include "console/config/workspace_store.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "core/targets.h"
#include "platform/registry.h"
#include "tests/console_frame.h"
#include "tests/default_definition.h"
#include "tests/web_pipe_client.h"

namespace {

namespace reg = platform::registry;

using kttest::choose;
using kttest::press;

int32_t le32(const std::vector<uint8_t> &b, size_t at) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | b.at(at + static_cast<size_t>(i));
  return static_cast<int32_t>(u);
}

class ConsoleLayoutXproc : public kttest::ConsoleFrameTest {
 protected:
  void SetUp() override {
    ConsoleFrameTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::LoadDefaultDefinition();
    if (HasFatalFailure()) return;
    // A graph over the processor and memory targets: the workspace has content.
    config::GraphRecord g;
    g.GraphID = 0;
    g.Workspace = 0;
    g.XScale = g.YScale = 1.0f;
    config::SetText(g.Name, "Load");
    g.Rect = {10, 10, 410, 210};
    ASSERT_EQ(config::WriteGraphRecord(g, 0), reg::Status::Success);
    ASSERT_TRUE(config::AddGraphId(0));
    for (int32_t id : {0, 1}) {
      config::TargetRecord t;
      ASSERT_EQ(config::ReadTargetRecord(id, t), 0);
      t.GraphId = 0;
      ASSERT_EQ(config::WriteTargetRecord(id, t), reg::Status::Success);
    }
    reg::Key machine;
    ASSERT_EQ(reg::createKey(reg::Hive::Machine, "SOFTWARE\\Keltrane\\KeltraneService", machine),
              reg::Status::Success);
    webPipe_ = root_.path() + "/web/pipe";
    ASSERT_EQ(machine.writeString("PipePath", webPipe_), reg::Status::Success);
  }

  // The service's workspace titles (GetWorkspaces over the web pipe).
  std::vector<std::string> serviceWorkspaces() {
    kttest::WebPipeClient client(webPipe_);
    if (!client.valid()) return {"<no pipe>"};
    std::vector<uint8_t> reply;
    if (client.call(kttest::WebRequestBytes(2).u8(0), reply) != platform::pipe::Error::None || reply.size() < 4)
      return {"<no reply>"};
    std::vector<std::string> titles;
    size_t at = 4;
    for (int32_t i = 0; i < le32(reply, 0) && at + 4 <= reply.size(); ++i) {
      at += 4;  // the number
      size_t end = at;
      while (end < reply.size() && reply[end] != 0) ++end;
      titles.emplace_back(reply.begin() + static_cast<long>(at), reply.begin() + static_cast<long>(end));
      at = end + 1;
    }
    return titles;
  }
  std::vector<std::string> tabTexts() const {
    std::vector<std::string> out;
    for (int i = 0; i < view_->Tabs()->count(); ++i) out.push_back(view_->Tabs()->tabText(i).toStdString());
    return out;
  }
  // The stored definition, value by value.
  static std::vector<std::vector<uint8_t>> storedDefinition() {
    std::vector<std::vector<uint8_t>> out;
    config::TargetTable t;
    config::LoadTargetTable(t);
    for (const config::TargetRecord &r : t.Records) {
      const auto bytes = config::SerializeTargetRecord(r);
      out.emplace_back(bytes.begin(), bytes.end());
    }
    config::GraphRecord g;
    config::ReadGraphRecord(g, 0);
    const auto graph = config::SerializeGraphRecord(g);
    out.emplace_back(graph.begin(), graph.end());
    std::vector<int32_t> numbers;
    config::ReadWorkspaceNumbers(numbers, config::ReadWorkspaceCount());
    out.emplace_back(reinterpret_cast<const uint8_t *>(numbers.data()),
                     reinterpret_cast<const uint8_t *>(numbers.data() + numbers.size()));
    config::WorkspaceStoreRecord w;
    config::ReadWorkspaceRecord(0, w, 0);
    const auto ws = config::SerializeWorkspaceRecord(w);
    out.emplace_back(ws.begin(), ws.end());
    return out;
  }
  // A newer sample of target 0 than `after` arrives within the bound.
  static bool polledAfter(uint32_t after, uint32_t &tick, int ms = 30000) {
    return QTest::qWaitFor(
        [&] {
          SampleValueStruct s;
          return CTargets::PullValueV2(s, tick, CTargets::TargetIDtoSeq(0), 0) == 0 && tick != 0 && tick != after;
        },
        ms);
  }

  std::string webPipe_;
};

TEST_F(ConsoleLayoutXproc, SaveAsFailureOpenOfADamagedFileAndOpenOfAnotherLayout) {
  // The other layout: workspaces 5 and 2, without the SNMP targets.
  std::vector<uint8_t> image;
  ASSERT_TRUE(config::ReadWholeFile(std::string(KT_SOURCE_DIR) + "/examples/default.ktd", image));
  config::LayoutContents other;
  std::string failure;
  const std::string home = std::string(KT_BIN_DIR) + "/";
  ASSERT_EQ(config::ParseLayoutImage(image.data(), image.size(), home, other, failure), config::ParseResult::Ok);
  other.Workspaces[0].Number = 5;
  config::SetText(other.Workspaces[0].Record.Title, "Second site");
  config::LayoutWorkspace spare = other.Workspaces[0];
  spare.Number = 2;
  config::SetText(spare.Record.Title, "Spare");
  other.Workspaces.push_back(spare);
  for (config::TargetRecord &t : other.Targets) t.Workspace = 5;
  other.Targets.resize(3);  // processor, memory, script
  std::vector<config::LayoutSection> sections;
  const std::string second = root_.path() + "/second.ktd";
  ASSERT_EQ(config::WriteFileSafely(second, config::BuildLayoutImage(other, home, sections), sections, "create"), "");
  const std::string damaged = root_.path() + "/cut.ktd";
  std::ofstream(damaged, std::ios::binary)
      .write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size() / 2));

  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(800, 900));
  EXPECT_FALSE(CTargets::IsAppAquirer());
  ASSERT_TRUE(view_->HasWorkspaceContent());
  EXPECT_EQ(serviceWorkspaces(), (std::vector<std::string>{"This computer"}));
  uint32_t tick = 0;
  ASSERT_TRUE(polledAfter(0, tick));
  const auto before = storedDefinition();

  // New, saving first into a path that cannot be made: the failure is shown
  // and New stops.
  const std::string plain = root_.path() + "/plain";
  std::ofstream(plain) << "x";
  auto boxes = kttest::answerModals({press(QMessageBox::Yes), choose(plain + "/site.ktd"), press(QMessageBox::Ok)},
                         [this] { view_->NewLayout(); });
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_TRUE(boxes[2].starts_with("Error: Save Failure")) << boxes[2];
  EXPECT_EQ(tabTexts(), (std::vector<std::string>{"This computer"}));
  EXPECT_EQ(storedDefinition(), before);

  // Open of a damaged file: the reason, and nothing changes; the aquirers
  // were never stopped and go on polling.
  const int stopsBefore = log_->count("Piping Send: StopAllThreads");
  boxes = kttest::answerModals({press(QMessageBox::No), press(QMessageBox::Ok)},
                    [&] { EXPECT_EQ(view_->OpenLayout(damaged), 1); });
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[1].starts_with("Error: Load Failure")) << boxes[1];
  EXPECT_EQ(tabTexts(), (std::vector<std::string>{"This computer"}));
  EXPECT_EQ(storedDefinition(), before);
  EXPECT_EQ(log_->count("Piping Send: StopAllThreads"), stopsBefore);
  EXPECT_EQ(serviceWorkspaces(), (std::vector<std::string>{"This computer"}));
  const uint32_t afterDamaged = tick;
  EXPECT_TRUE(polledAfter(afterDamaged, tick));

  // Open of the other layout: the console shows it, the service reloads it.
  boxes = kttest::answerModals({press(QMessageBox::No)}, [&] { EXPECT_EQ(view_->OpenLayout(second), 0); });
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(tabTexts(), (std::vector<std::string>{"Second site", "Spare"}));
  EXPECT_TRUE(log_->waitFor("Piping Send: StopAllThreads"));
  EXPECT_TRUE(QTest::qWaitFor(
      [this] { return serviceWorkspaces() == std::vector<std::string>{"Second site", "Spare"}; }, 20000))
      << serviceWorkspaces()[0];
  config::TargetTable targets;
  config::LoadTargetTable(targets);
  EXPECT_EQ(targets.Count(), 3);
  EXPECT_TRUE(polledAfter(tick, tick));

  closeFrame();
  stopService();
}

}  // namespace
