// A device's host change with its question: the remembered answer decides
// without a box, Yes with the tick remembers, Cancel changes nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMessageBox>

#include <map>

#include "console/config/aquirer_lists.h"
#include "console/config/console_model.h"
#include "console/config/target_table.h"
#include "console/shell/target_ops_ui.h"
#include "platform/ui_message_box.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace {

namespace ui = platform::ui;

class Answers : public ui::DoNotAskStore {
 public:
  bool read(std::string_view name, int32_t &value) override {
    auto it = values.find(std::string(name));
    if (it == values.end()) return false;
    value = it->second;
    return true;
  }
  void write(std::string_view name, int32_t value) override { values[std::string(name)] = value; }
  std::map<std::string, int32_t> values;
};

class DeviceHostChange : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    ui::setDoNotAskStore(&answers_);
    config::ConsoleModel &m = config::Model();
    m = {};
    for (int32_t id : {0, 1}) {
      config::TargetRecord t;
      t.MasterId = -1;
      t.AquirerId = id;
      t.Role = 1;
      config::SetText(t.Host, "old-host");
      ASSERT_EQ(config::WriteTargetRecord(id, t), platform::registry::Status::Success);
      ASSERT_TRUE(config::AddTargetToThread(id, id));
    }
    config::LoadTargetTable(m.Targets);
    device_ = m.Elements.AllocElementSlot();
    config::ElementSlot *s = m.Elements.Slot(device_);
    s->Type = config::kElementDevice;
    s->Runtime = std::make_unique<config::DeviceRuntime>();
    s->Runtime->TargetIds = {0, 1};
    m.Elements.CommitElement(device_, 0);
    bare_ = m.Elements.AllocElementSlot();
    m.Elements.Slot(bare_)->Type = config::kElementDevice;
    m.Elements.Slot(bare_)->Runtime = std::make_unique<config::DeviceRuntime>();
    m.Elements.CommitElement(bare_, 0);
  }
  void TearDown() override {
    ui::setDoNotAskStore(nullptr);
    config::Model() = {};
  }
  static std::string storedHost(int32_t id) {
    config::TargetRecord t;
    config::ReadTargetRecord(id, t);
    return std::string(config::TextOf(t.Host));
  }

  kttest::TestRoot root_;
  Answers answers_;
  int32_t device_ = -1, bare_ = -1;
};

TEST_F(DeviceHostChange, TheQuestionAndTheRememberedAnswers) {
  // No attached alarms: no question.
  auto change = [](const char *host, int32_t element) {
    return console::ChangeDeviceAlarmsHost(nullptr, host, element, 0);
  };
  auto boxes = kttest::answerModals({}, [&] { EXPECT_TRUE(change("x", bare_).empty()); });
  EXPECT_TRUE(boxes.empty());
  // Cancel: nothing changes and nothing is remembered.
  boxes = kttest::answerModals({kttest::press(QMessageBox::Cancel)},
                               [&] { EXPECT_TRUE(change("new-host", device_).empty()); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Warning: "), std::string::npos);
  EXPECT_NE(boxes[0].find("There are alarms attached to this Device."), std::string::npos) << boxes[0];
  EXPECT_EQ(storedHost(0), "old-host");
  EXPECT_TRUE(answers_.values.empty());
  // Yes with the tick: both alarms follow and 3 is remembered.
  boxes = kttest::answerModals({[](QWidget *w) {
                                  auto *box = qobject_cast<QMessageBox *>(w);
                                  ASSERT_NE(box->checkBox(), nullptr);
                                  box->checkBox()->setChecked(true);
                                  box->button(QMessageBox::Yes)->click();
                                }},
                               [&] { EXPECT_EQ(change("new-host", device_), (std::vector<int32_t>{0, 1})); });
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(storedHost(0), "new-host");
  EXPECT_EQ(storedHost(1), "new-host");
  EXPECT_EQ(answers_.values["MsgBoxChangeAlarmsHost"], 3);
  // Remembered Yes: no box, moved again; remembered No: no box, nothing moved.
  boxes = kttest::answerModals({}, [&] { EXPECT_EQ(change("third", device_).size(), 2u); });
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(storedHost(1), "third");
  answers_.values["MsgBoxChangeAlarmsHost"] = 1;
  boxes = kttest::answerModals({}, [&] { EXPECT_TRUE(change("fourth", device_).empty()); });
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(storedHost(1), "third");
}

}  // namespace
