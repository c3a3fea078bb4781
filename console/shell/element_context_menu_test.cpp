// The element context menu as the operator gets it: the QMenu of each
// element kind with its enabled and checked entries (built, never run), the
// shortcut icons, a picture of the device menu, and the delete confirmation
// with its do-not-show-again check box.
#include "console/shell/element_context_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "console/canvas/html_editor.h"
#include "console/canvas/workspace.h"
#include "console/config/aquirer_lists.h"
#include "console/config/app_settings.h"
#include "console/config/config_test_fixture.h"
#include "console/config/graph_store.h"
#include "console/elements/device_state.h"
#include "tests/fake_target_states.h"
#include "console/helpers/console_helpers.h"
#include "console/shell/view_canvas_ops.h"
#include "tests/qt_app.h"

namespace console {
namespace {

using config::ElementRect;
using elements::Point;

class NoWindows : public elements::ElementWindows {
 public:
  Point ScrollPosition() override { return {0, 0}; }
  Point ScreenToClient(Point p) override { return p; }
  Point CursorPosition() override { return {0, 0}; }
  void InvalidateRect(uint32_t, const ElementRect &) override {}
  int32_t FocusedElement() override { return -1; }
  void SetFocusedElement(int32_t) override {}
  void RecordElementStep(int32_t) override {}
  void DeselectElement(int32_t) override {}
  void GrowPageToInclude(CWorkspace *, const ElementRect &) override {}
  void SideBarSelectionChanged(int32_t) override {}
  void SideBarElementDeleted(int32_t) override {}
  elements::AlarmQuestionAnswer AskQuestion(const std::string &, const std::string &, const std::string &) override {
    return {};
  }
  void OpenTextEditor(const elements::TextEditorRequest &) override {}
  bool TextEditorOpen() override { return false; }
  int32_t TextEditorElement() override { return -1; }
  void CloseTextEditor() override {}
  void MoveTextEditor(const ElementRect &) override {}
  void TextEditorSelection(int32_t &start, int32_t &end) override { start = end = 0; }
  bool GraphShowsTarget(int32_t, int32_t) override { return false; }
  void RebuildGraphTargets(int32_t) override {}
  void MoveGraphWindow(int32_t, const ElementRect &) override {}
  void TargetRemoved(int32_t) override {}
};

constexpr int32_t kWorkspace = 1;

class ElementContextMenuTest : public config::testing::StoreTest {
 protected:
  void SetUp() override {
    kttest::qtApp();
    StoreTest::SetUp();
    InstallDoNotAskStore();
    config::WorkspaceEntry shown;
    shown.Number = kWorkspace;
    model_.Workspaces.Entries.push_back(shown);
    model_.Workspaces.ShownNumber = kWorkspace;
    ops_.InstallElementTableHooks();
    config::InstallElementStoreHooks(model_.Elements);
  }

  int32_t add(uint8_t kind, const char *ip = nullptr) {
    config::NewElementTexts texts;
    texts.IP = ip;
    config::ElementDefaults d;
    d.Workspace = kWorkspace;
    const int32_t i = model_.Elements.AddElement(kind, {10, 10, 50, 50}, texts, 0, d);
    model_.Elements.CommitElement(i, 1);
    return i;
  }
  void storeAlarm(int32_t id, int32_t aquirer, const char *host) {
    config::TargetRecord r;
    r.MasterId = -1;
    r.Workspace = kWorkspace;
    r.Role = elements::kRoleAlarm;
    r.AquirerId = aquirer;
    config::SetText(r.Host, host);
    r.Actions = {{0, 0, 1}};
    ASSERT_EQ(config::WriteTargetRecord(id, r), platform::registry::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(aquirer, id));
  }

  // "text|command|on/off|[x]" of every action; "--" for a separator.
  static std::vector<std::string> describe(QMenu &menu) {
    std::vector<std::string> out;
    for (QAction *a : menu.actions()) {
      if (a->isSeparator()) {
        out.push_back("--");
        continue;
      }
      std::string s = a->text().toStdString() + "|" + std::to_string(a->data().toInt()) + "|" +
                      (a->isEnabled() ? "on" : "off");
      if (a->isCheckable()) s += a->isChecked() ? "|[x]" : "|[ ]";
      out.push_back(s);
    }
    return out;
  }
  std::unique_ptr<QMenu> build(int32_t element, const std::vector<QIcon> &icons = {}) {
    return std::unique_ptr<QMenu>(
        BuildElementContextMenu(elements::ElementMenuEntries(model_, element, ctx_), icons, nullptr));
  }

  config::ConsoleModel model_;
  NoWindows windows_;
  kttest::FakeTargetStates states_;
  elements::ElementOps ops_{model_, windows_, states_};
  elements::ElementMenuContext ctx_;
};

TEST_F(ElementContextMenuTest, MenusByKindCarryTheirCommandsAndStates) {
  const int32_t device = add(config::kElementDevice, "10.4.4.4");
  const int32_t text = add(config::kElementText);
  model_.Elements.Slot(text)->SubType = 2;
  const int32_t cloud = add(config::kElementCloud);
  for (int32_t id = 1; id <= 3; ++id) storeAlarm(id, 2, "10.4.4.4");
  config::LoadTargetTable(model_.Targets);
  ops_.BuildDeviceRuntime(device);

  QPixmap red(32, 32);
  red.fill(Qt::red);
  ctx_.Shortcuts = {{"Browser", "/usr/bin/true", "http://<IP>/"}};
  ctx_.GotoFlag = true;
  auto menu = build(device, {QIcon(red)});
  EXPECT_EQ(describe(*menu), (std::vector<std::string>{
                                 "Toggle Select|32887|on",
                                 "Goto|901|on",
                                 "--",
                                 "Browser|9390|on",
                                 "--",
                                 "Add Tracker|5989|on",
                                 "Edit Tracker|5990|off",
                                 "Delete Tracker|5991|off",
                                 "--",
                                 "Add Alarm|4989|on",
                                 "Add Energizer|34131|on",
                                 "Check All Alarms Now|4981|on",
                                 "Enable All Actions|4982|off",
                                 "Disable All Actions|4983|on",
                                 "Reset State Counters|4988|on",
                                 "--",
                                 "Ping|4984|on",
                                 "Trace Route|4985|on",
                                 "SNMP Browse|4986|on",
                                 "--",
                                 "Delete|32888|on",
                                 "Properties|905|on",
                             }));
  const QIcon shortcutIcon = menu->actions()[3]->icon();
  ASSERT_FALSE(shortcutIcon.isNull());
  EXPECT_EQ(shortcutIcon.availableSizes().value(0), QSize(16, 16));
  EXPECT_EQ(shortcutIcon.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));

  // A picture of the menu for people to look at.
  menu->adjustSize();
  const QImage shot = menu->grab().toImage();
  QDir().mkpath(KT_SCREENSHOT_DIR);
  EXPECT_TRUE(shot.save(QString(KT_SCREENSHOT_DIR) + "/element_menu_device.png"));
  EXPECT_GT(shot.height(), shot.width() / 2);
  // The shortcut's row shows its 16 x 16 red icon.
  const QRect row = menu->actionGeometry(menu->actions()[3]);
  int redPixels = 0;
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = row.left(); x <= row.right(); ++x) redPixels += shot.pixelColor(x, y) == QColor(Qt::red) ? 1 : 0;
  EXPECT_EQ(redPixels, 16 * 16);

  ctx_ = {};
  ctx_.EditAllowed = false;
  EXPECT_EQ(describe(*build(text)), (std::vector<std::string>{
                                        "Toggle Select|32887|off",
                                        "--",
                                        "&Copy Text|32884|off",
                                        "Cut Text|32885|off",
                                        "Paste Text|32886|off",
                                        "Select All Text|4993|off",
                                        "--",
                                        "Align Left|4995|off|[ ]",
                                        "Align Right|4996|off|[x]",
                                        "Align Center|4997|off|[ ]",
                                        "Border|5000|off|[ ]",
                                        "--",
                                        "Delete|32888|off",
                                        "Properties|905|on",
                                    }));
  EXPECT_EQ(describe(*build(cloud)),
            (std::vector<std::string>{"Toggle Select|32887|off", "--", "Delete|32888|off", "Properties|905|on"}));
}

// Ticking the check box and pressing Cancel cancels this deletion; the next
// one happens without asking.
TEST_F(ElementContextMenuTest, DeleteConfirmationRemembersNotToAsk) {
  const int32_t first = add(config::kElementCloud);
  const int32_t second = add(config::kElementCloud);
  ConsoleElementMenuHost host(model_, nullptr);
  std::string seen;
  kttest::onModal([&seen](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    ASSERT_NE(box, nullptr);
    seen = box->windowTitle().toStdString() + ": " + box->text().toStdString();
    QCheckBox *check = box->checkBox();
    ASSERT_NE(check, nullptr);
    check->setChecked(true);
    box->button(QMessageBox::Cancel)->click();
  });
  elements::RunElementMenuCommand(model_, ops_, host, first, elements::kCmdDelete, {});
  EXPECT_EQ(seen, std::string("Warning: ") + elements::kDeleteItemsText);
  EXPECT_FALSE(model_.Elements.Slot(first)->IsFree());
  int32_t stored = 0;
  EXPECT_EQ(config::ReadSettingDword(elements::kMsgBoxDelItems, stored), 0);
  EXPECT_EQ(stored, 1);

  const auto boxes = kttest::boxesDuring(
      [&] { elements::RunElementMenuCommand(model_, ops_, host, second, elements::kCmdDelete, {}); });
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(model_.Elements.Slot(second)->IsFree());
}

// Clicks the entry with `command` in the popup menu once it shows (polling
// every 10 ms for at most 10 s); records the entries it saw.
void choosePopupEntry(int32_t command, std::vector<std::string> &seen) {
  auto *timer = new QTimer;
  auto left = std::make_shared<int>(1000);
  QObject::connect(timer, &QTimer::timeout, [timer, command, left, &seen] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (menu == nullptr && --*left > 0) return;
    timer->stop();
    timer->deleteLater();
    if (menu == nullptr) return;
    for (QAction *a : menu->actions()) {
      if (!a->isSeparator()) seen.push_back(a->text().toStdString());
    }
    for (QAction *a : menu->actions()) {
      if (!a->isSeparator() && a->data().toInt() == command)
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    }
  });
  timer->start(10);
}

// The whole path on a shown canvas: the menu opens at the cursor and its
// Toggle Select selects the element on the canvas.
TEST_F(ElementContextMenuTest, ChosenToggleSelectSelectsTheElementOnTheCanvas) {
  const int32_t cloud = add(config::kElementCloud);
  auto canvas = std::make_unique<CWorkspace>(kWorkspace, nullptr, model_);
  canvas->resize(300, 200);
  canvas->show();
  model_.Workspaces.Entries[0].Canvas = canvas.get();
  model_.Workspaces.Entries[0].Window = canvas->Window();
  model_.Workspaces.ShownCanvas = canvas.get();
  model_.Workspaces.ShownCanvasWindow = canvas->Window();
  QApplication::processEvents();

  std::vector<std::string> seen;
  choosePopupEntry(elements::kCmdToggleSelect, seen);
  ShowElementContextMenu(ops_, cloud, 0, 0, canvas.get(), 1, 1, model_);
  EXPECT_EQ(seen, (std::vector<std::string>{"Toggle Select", "Goto", "Delete", "Properties"}));
  QApplication::processEvents();  // the posted selection
  EXPECT_TRUE(canvas->IsSelected(canvas::ItemRef::Element(cloud)));

  // Add Alarm runs the canvas's wizard with the element's host.
  std::vector<std::string> wizards;
  ViewCanvasOps().RunAddAlarmWizard = [&](CWorkspace &c, const std::string &caption, const std::string &host,
                                          int32_t number) {
    wizards.push_back(caption + " " + host + " " + std::to_string(number) + (&c == canvas.get() ? " shown" : ""));
  };
  const int32_t device = add(config::kElementDevice, "10.7.7.7");
  ConsoleElementMenuHost host(model_, canvas.get());
  elements::RunElementMenuCommand(model_, ops_, host, device, elements::kCmdAddAlarm, {});
  ViewCanvasOps().RunAddAlarmWizard = nullptr;
  EXPECT_EQ(wizards, std::vector<std::string>{"Add Alarm Wizard 10.7.7.7 1 shown"});

  // Without a shown canvas nothing opens.
  model_.Workspaces.ShownCanvasWindow = 0;
  seen.clear();
  ShowElementContextMenu(ops_, cloud, 0, 0, canvas.get(), 1, 1, model_);
  EXPECT_TRUE(seen.empty());
  model_.Workspaces.Entries[0].Canvas = nullptr;
  model_.Workspaces.ShownCanvas = nullptr;
}

// The text commands act on the open in-place editor.
TEST_F(ElementContextMenuTest, TextCommandsReachTheOpenEditor) {
  const int32_t text = add(config::kElementText);
  model_.Elements.Slot(text)->DetailText = "abc def";
  auto canvas = std::make_unique<CWorkspace>(kWorkspace, nullptr, model_);
  canvas->resize(300, 200);
  canvas->show();
  QApplication::processEvents();
  ConsoleElementMenuHost host(model_, canvas.get());
  host.TextEditorCommand(elements::kCmdCopyText);  // no editor: nothing happens
  CHtmlEditor *editor = canvas->OpenTextEditor(text);
  ASSERT_NE(editor, nullptr);
  host.TextEditorCommand(elements::kCmdSelectAllText);
  EXPECT_TRUE(editor->Edit().HasSelection());
  host.TextEditorCommand(elements::kCmdCopyText);
  EXPECT_EQ(QApplication::clipboard()->text(), "abc def");
  host.TextEditorCommand(elements::kCmdCutText);
  EXPECT_EQ(editor->Text(), "");
  host.TextEditorCommand(elements::kCmdPasteText);  // pasted with the editor's font
  EXPECT_THAT(editor->Text(), ::testing::HasSubstr(">abc def<"));
  canvas->CloseTextEditor();
}

}  // namespace
}  // namespace console
