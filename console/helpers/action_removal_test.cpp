#include "console/helpers/action_removal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include "console/config/front_end_actions.h"
#include "console/helpers/console_helpers.h"
#include "platform/ui_message_box.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace {

// The box names the number of targets and defaults to Cancel; Cancel
// answers no, OK yes, and the removal that follows takes the entries off
// every target. An action no target uses is removed without a question.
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
  EXPECT_FALSE(console::ConfirmActionRemoval(5, 1, nullptr, model));
  EXPECT_EQ(text, "Warning: " + config::ActionRemovalQuestion(2));
  EXPECT_TRUE(cancelDefault);
  EXPECT_EQ(model.Targets.Records[1].Actions.size(), 1u);

  answer(QMessageBox::Ok);
  EXPECT_TRUE(console::ConfirmActionRemoval(5, 1, nullptr, model));
  EXPECT_EQ(config::DeleteFrontEndActionEverywhere(model, 5, 1, nullptr), 0);
  EXPECT_TRUE(model.Targets.Records[0].Actions.empty());
  EXPECT_TRUE(model.Targets.Records[1].Actions.empty());

  // No target uses it now (nor the back-end action 5): no box, yes.
  text.clear();
  EXPECT_TRUE(console::ConfirmActionRemoval(5, 1, nullptr, model));
  EXPECT_TRUE(console::ConfirmActionRemoval(5, 0, nullptr, model));
  QApplication::processEvents();
  EXPECT_TRUE(text.empty()) << text;
  platform::ui::setDoNotAskStore(nullptr);
}

}  // namespace
