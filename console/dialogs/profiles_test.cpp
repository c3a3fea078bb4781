// The workspace defaults manager on a prepared store and a live canvas:
// tool bar states by selection, add, make default, apply and delete with the
// store checked after each, and the preview drawn in the selected settings.
#include "console/dialogs/profiles.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QImage>

#include <cstring>
#include <memory>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console {
namespace {

config::WorkspaceStoreRecord record(uint32_t back, uint32_t line, int32_t lineWidth, const char *title) {
  config::WorkspaceStoreRecord r;
  config::ReadWorkspaceRecord(99, r, 1);  // the defaults of every value
  r.Color = back;
  r.DefaultLineColor = line;
  r.DefaultLineWidth = lineWidth;
  r.SizeX = 800;
  r.SizeY = 600;
  std::strncpy(r.Title.data(), title, r.Title.size() - 1);
  return r;
}

class ProfilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    canvas_ = std::make_unique<CWorkspace>(1, nullptr, model_);
    live_ = record(0x00FFFFFF, 0x000000FF, 2, "Live");
    canvas_->ApplySettings(live_);
    config::WorkspaceStoreRecord dark = record(0x00202020, 0x0000FF00, 6, "Dark");
    dark.DefaultGraphBackColor = 0x00112233;
    ASSERT_EQ(config::WriteWorkspaceRecord(0, dark, 1), 0);
    config::WriteProfileCount(1);
    config::WriteDefaultProfile(-1);
  }
  void select(CProfileDialog &d, int root) { d.Grid()->setCurrentItem(d.Grid()->topLevelItem(root)); }
  std::vector<bool> states(CProfileDialog &d) {
    std::vector<bool> s;
    for (int i = 0; i < 4; ++i) s.push_back(d.Action(i)->isEnabled());
    return s;
  }
  kttest::TestRoot root_;
  config::ConsoleModel model_;
  std::unique_ptr<CWorkspace> canvas_;
  config::WorkspaceStoreRecord live_;
};

TEST_F(ProfilesTest, ToolBarFollowsTheSelectionAndEachCommandReachesTheStore) {
  CProfileDialog d(canvas_.get());
  d.show();
  ASSERT_EQ(d.Grid()->topLevelItemCount(), 2);
  EXPECT_EQ(states(d), (std::vector<bool>{false, false, false, false}));
  select(d, 0);
  EXPECT_EQ(d.Selection(), -1);
  EXPECT_EQ(states(d), (std::vector<bool>{true, false, false, false}));
  select(d, 1);
  EXPECT_EQ(d.Selection(), 0);
  EXPECT_EQ(states(d), (std::vector<bool>{false, true, true, true}));
  d.Grid()->setCurrentItem(d.Grid()->topLevelItem(1)->child(0));  // a property row
  EXPECT_EQ(states(d), (std::vector<bool>{false, false, false, false}));

  // Add: the live settings become profile 1.
  select(d, 0);
  d.Action(0)->trigger();
  EXPECT_EQ(config::ReadProfileCount(), 2);
  config::WorkspaceStoreRecord stored;
  config::ReadWorkspaceRecord(1, stored, 1);
  EXPECT_EQ(stored.Color, 0x00FFFFFFu);
  EXPECT_EQ(stored.DefaultLineWidth, 2);
  ASSERT_EQ(d.Grid()->topLevelItemCount(), 3);

  // Make Default, then it is off for that profile.
  select(d, 1);
  d.Action(3)->trigger();
  EXPECT_EQ(config::ReadDefaultProfile(), 0);
  EXPECT_FALSE(d.Action(3)->isEnabled());

  // Apply profile 0 to the live workspace: settings change, the title stays,
  // nothing is stored.
  select(d, 1);
  d.Action(2)->trigger();
  EXPECT_EQ(canvas_->Settings().Color, 0x00202020u);
  EXPECT_EQ(canvas_->Settings().DefaultLineWidth, 6);
  EXPECT_STREQ(canvas_->Settings().Title.data(), "Live");
  EXPECT_EQ(config::ReadProfileCount(), 2);

  // Delete profile 0: no default, profile 1 moves down.
  select(d, 1);
  d.Action(1)->trigger();
  EXPECT_EQ(config::ReadDefaultProfile(), -1);
  EXPECT_EQ(config::ReadProfileCount(), 1);
  config::ReadWorkspaceRecord(0, stored, 1);
  EXPECT_STREQ(stored.Title.data(), "Live");
  EXPECT_EQ(d.Grid()->topLevelItemCount(), 2);
}

TEST_F(ProfilesTest, PreviewDrawsTheSampleInTheSelectedSettings) {
  CProfileDialog d(canvas_.get());
  d.resize(700, 320);
  d.show();
  select(d, 1);  // the dark profile: lines 6 pixels, green
  CProfileWorkspace *preview = d.Preview();
  EXPECT_EQ(preview->Slot(4).Rect.Bottom - preview->Slot(4).Rect.Top, 6);
  EXPECT_EQ(preview->Slot(3).Rect.Right - preview->Slot(3).Rect.Left, 6);
  QImage shot = preview->Render();
  ASSERT_FALSE(shot.isNull());
  QDir().mkpath(KT_SCREENSHOT_DIR);
  d.grab().save(QString(KT_SCREENSHOT_DIR) + "/workspace_defaults_manager.png");
  // Background dark, the horizontal line green (COLORREF 0x00BBGGRR).
  EXPECT_EQ(shot.pixelColor(290, 5).rgb() & 0xFFFFFF, 0x202020u);
  EXPECT_EQ(shot.pixelColor(150, 112).rgb() & 0xFFFFFF, 0x00FF00u);
  // The sample graph takes the profile's plot colour and no input.
  CGraphWindow *graph = preview->SampleGraph();
  ASSERT_NE(graph->Plot(), nullptr);
  EXPECT_EQ(graph->Plot()->OwnBackColor(), 0x00112233u);
  EXPECT_FALSE(graph->isEnabled());
  EXPECT_EQ(graph->geometry(), QRect(30, 210, 140, 60));
  select(d, 0);  // the live settings: white, red lines of 2 pixels
  shot = preview->Render();
  EXPECT_EQ(shot.pixelColor(290, 5).rgb() & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(shot.pixelColor(150, 112).rgb() & 0xFFFFFF, 0xFF0000u);
}

}  // namespace
}  // namespace console
