#include "console/helpers/action_removal.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include "console/config/front_end_actions.h"
#include "console/helpers/console_helpers.h"
#include "platform/ui_message_box.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace {

// The box names the number of targets, defaults to Cancel, and only OK
// removes the entries.
TEST(ActionRemoval, AsksBeforeRemovingAndCancelKeepsEverything) {
  kttest::qtApp();
  kttest::TestRoot root;
  console::InstallDoNotAskStore();
  config::ConsoleModel model;
  for (int32_t id : {0, 1}) {
    config::TargetRecord r;
    r.TargetId = id;
    r.Actions = {{5, config::kActionFrontEnd, 1}};
    model.Targets.Records.push_back(r);
    model.Targets.IdMap.push_back(id);
  }
  std::string text;
  bool cancelDefault = false;
  auto answer = [&](QMessageBox::StandardButton button) {
    kttest::onModal([&, button](QWidget *w) {
      auto *box = qobject_cast<QMessageBox *>(w);
      ASSERT_NE(box, nullptr);
      text = box->windowTitle().toStdString() + ": " + box->text().toStdString();
      cancelDefault = box->defaultButton() == box->button(QMessageBox::Cancel);
      box->button(button)->click();
    });
  };
  answer(QMessageBox::Cancel);
  EXPECT_EQ(console::DeleteFrontEndActionEverywhere(5, 1, nullptr, model), 1);
  EXPECT_EQ(text, "Warning: " + config::ActionRemovalQuestion(2));
  EXPECT_TRUE(cancelDefault);
  EXPECT_EQ(model.Targets.Records[1].Actions.size(), 1u);

  answer(QMessageBox::Ok);
  EXPECT_EQ(console::DeleteFrontEndActionEverywhere(5, 1, nullptr, model), 0);
  EXPECT_TRUE(model.Targets.Records[0].Actions.empty());
  EXPECT_TRUE(model.Targets.Records[1].Actions.empty());
  platform::ui::setDoNotAskStore(nullptr);
}

}  // namespace
