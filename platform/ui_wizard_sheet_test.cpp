#include "platform/ui_wizard_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>

#include "tests/qt_app.h"

namespace ui = platform::ui;

namespace {

// A page that notes its hooks and takes the steps it is given.
class StepPage : public ui::WizardPage {
 public:
  StepPage(std::string name, std::vector<std::string> &log, int next = 1)
      : ui::WizardPage(name + " title", name + " subtitle"), name_(std::move(name)), log_(log), next_(next) {}
  void OnSetActive() override { log_.push_back("show " + name_); }
  void OnKillActive() override { log_.push_back("leave " + name_); }
  int OnWizardNext() override { return next_; }

 private:
  std::string name_;
  std::vector<std::string> &log_;
  int next_;
};

TEST(WizardSheet, PagesStepByTheirOwnJumpsAndThePastLastStepAccepts) {
  kttest::qtApp();
  std::vector<std::string> log;
  ui::WizardSheet sheet;
  sheet.AddPage(new StepPage("a", log, 2));  // skips b
  sheet.AddPage(new StepPage("b", log));
  sheet.AddPage(new StepPage("c", log));
  EXPECT_EQ(sheet.ActiveIndex(), -1);
  sheet.open();
  ASSERT_EQ(sheet.ActiveIndex(), 0);
  EXPECT_EQ(sheet.Page(0)->Index(), 0);
  QTest::mouseClick(sheet.NextButton(), Qt::LeftButton);
  EXPECT_EQ(sheet.ActiveIndex(), 2);
  QTest::mouseClick(sheet.BackButton(), Qt::LeftButton);
  EXPECT_EQ(sheet.ActiveIndex(), 1);
  QTest::mouseClick(sheet.NextButton(), Qt::LeftButton);
  QTest::mouseClick(sheet.NextButton(), Qt::LeftButton);
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(log, (std::vector<std::string>{"show a", "leave a", "show c", "leave c", "show b", "leave b", "show c",
                                           "leave c"}));
}

TEST(WizardSheet, ButtonMessagesCountOnlyForTheActivePage) {
  kttest::qtApp();
  std::vector<std::string> log;
  ui::WizardSheet sheet;
  sheet.AddPage(new StepPage("a", log));
  sheet.AddPage(new StepPage("b", log));
  sheet.open();
  // Next: wParam is the page's index + 1; Back: the page's index.
  ui::SendMsg(sheet.Window(), ui::MsgWizardEnableNext, 2, 0);  // page b is not shown
  EXPECT_TRUE(sheet.NextButton()->isEnabled());
  ui::SendMsg(sheet.Window(), ui::MsgWizardEnableNext, 1, 0);
  EXPECT_FALSE(sheet.NextButton()->isEnabled());
  ui::SendMsg(sheet.Window(), ui::MsgWizardEnableBack, 1, 0);
  EXPECT_TRUE(sheet.BackButton()->isEnabled());
  ui::SendMsg(sheet.Window(), ui::MsgWizardEnableBack, 0, 0);
  EXPECT_FALSE(sheet.BackButton()->isEnabled());
  QTest::mouseClick(sheet.CancelButton(), Qt::LeftButton);
  EXPECT_EQ(sheet.result(), QDialog::Rejected);
  EXPECT_EQ(log, (std::vector<std::string>{"show a", "leave a"}));
}

}  // namespace

namespace {

TEST(WizardSheet, NextLabelAndExteriorPagesFollowThePages) {
  kttest::qtApp();
  std::vector<std::string> log;
  ui::WizardSheet sheet;
  auto *welcome = new StepPage("welcome", log);
  welcome->SetExterior(true);
  sheet.AddPage(welcome);
  sheet.AddPage(new StepPage("b", log));
  sheet.resize(500, 360);
  sheet.open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  // The exterior page: no header, the watermark strip at the left.
  QImage shot = sheet.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(20, 20)).blue() > 120 && QColor(shot.pixel(20, 20)).red() < 80, true);
  EXPECT_EQ(sheet.NextText(), "Next >");
  QTest::mouseClick(sheet.NextButton(), Qt::LeftButton);
  shot = sheet.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(20, 20)), QColor(Qt::white));  // the header
  sheet.SetNextText("Finish");
  EXPECT_EQ(sheet.NextButton()->text().toStdString(), "Finish");
  QTest::mouseClick(sheet.BackButton(), Qt::LeftButton);
  EXPECT_EQ(sheet.NextText(), "Finish");  // stays until set again
  sheet.SetNextText("");
  EXPECT_EQ(sheet.NextText(), "Next >");
  sheet.reject();
}

TEST(WizardSheet, ExecSurvivesHidingWhileTheUserPicksElsewhere) {
  kttest::qtApp();
  std::vector<std::string> log;
  ui::WizardSheet sheet;
  sheet.AddPage(new StepPage("a", log));
  QPushButton elsewhere("workspace");
  elsewhere.show();
  int picked = 0;
  QObject::connect(&elsewhere, &QPushButton::clicked, [&] { ++picked; });
  std::vector<std::string> seen;
  QTimer::singleShot(0, [&] {
    seen.push_back(sheet.Running() ? "running" : "idle");
    sheet.hide();  // the page lets the user pick on the workspace
    QTimer::singleShot(0, [&] {
      // Hidden, the sheet blocks no other window.
      seen.push_back(QApplication::activeModalWidget() == nullptr ? "free" : "blocked");
      QTest::mouseClick(&elsewhere, Qt::LeftButton);
      seen.push_back(sheet.isVisible() ? "shown" : "hidden");
      sheet.show();
      QTimer::singleShot(0, [&] {
        // Shown again, the sheet is modal.
        seen.push_back(QApplication::activeModalWidget() == &sheet ? "modal" : "modeless");
        QTest::mouseClick(sheet.NextButton(), Qt::LeftButton);
      });
    });
  });
  EXPECT_EQ(sheet.exec(), QDialog::Accepted);
  EXPECT_FALSE(sheet.Running());
  EXPECT_EQ(picked, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"running", "free", "hidden", "modal"}));
  EXPECT_EQ(log, (std::vector<std::string>{"show a", "leave a"}));
}

// A page of the controls a wizard page holds: a tree, a field that keeps
// Return from the dialog (as the New Workspace netmask field did), a text of
// several lines, and a push button of its own.
class ControlsPage : public ui::WizardPage {
 public:
  explicit ControlsPage(std::vector<std::string> &log) : ui::WizardPage("controls", ""), log_(log) {
    auto *layout = new QVBoxLayout(this);
    tree = new QTreeWidget(this);
    tree->setHeaderLabel("Objects");
    for (const char *name : {"Processor", "Memory"}) {
      auto *item = new QTreeWidgetItem(tree, QStringList{name});
      item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    tree->setCurrentItem(tree->topLevelItem(0));
    keeping = new KeepingEdit(this);
    notes = new QPlainTextEdit(this);
    button = new QPushButton("Test", this);
    QObject::connect(button, &QPushButton::clicked, [this] { log_.push_back("button"); });
    for (QWidget *w : std::initializer_list<QWidget *>{tree, keeping, notes, button}) layout->addWidget(w);
  }
  int OnWizardNext() override {
    log_.push_back("next");
    return 0;  // stays on the page
  }
  // A field that takes Return and does nothing with it.
  class KeepingEdit : public QLineEdit {
   public:
    using QLineEdit::QLineEdit;

   protected:
    void keyPressEvent(QKeyEvent *e) override {
      if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return e->accept();
      QLineEdit::keyPressEvent(e);
    }
  };
  QTreeWidget *tree;
  KeepingEdit *keeping;
  QPlainTextEdit *notes;
  QPushButton *button;

 private:
  std::vector<std::string> &log_;
};

// Return presses Next from whichever control of the page holds the focus,
// unless the control uses Return itself: an editor open in the tree ends
// its edit, a text of several lines takes a new line, a focused button
// presses itself. With Next disabled, Return does nothing.
TEST(WizardSheet, ReturnPressesNextFromAnyControlThatDoesNotUseIt) {
  kttest::qtApp();
  std::vector<std::string> log;
  ui::WizardSheet sheet;
  auto *page = new ControlsPage(log);
  sheet.AddPage(page);
  sheet.open();
  QApplication::setActiveWindow(&sheet);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));

  page->tree->setFocus();
  QTest::keyClick(page->tree, Qt::Key_Return);
  EXPECT_EQ(log, (std::vector<std::string>{"next"}));
  QTest::keyClick(page->tree, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(log.size(), 2u);

  page->keeping->setFocus();
  QTest::keyClick(page->keeping, Qt::Key_Return);
  EXPECT_EQ(log.size(), 3u);

  // An editor open on a tree row: Return ends the edit, not the page.
  page->tree->setFocus();
  QTest::keyClick(page->tree, Qt::Key_F2);
  QLineEdit *editor = page->tree->viewport()->findChild<QLineEdit *>();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->hasFocus());
  QTest::keyClicks(editor, "CPU");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([page] { return page->tree->topLevelItem(0)->text(0) == "CPU"; }, 5000));
  EXPECT_EQ(log.size(), 3u);

  page->notes->setFocus();
  QTest::keyClicks(page->notes, "a");
  QTest::keyClick(page->notes, Qt::Key_Return);
  QTest::keyClicks(page->notes, "b");
  EXPECT_EQ(page->notes->toPlainText(), "a\nb");
  EXPECT_EQ(log.size(), 3u);

  page->button->setFocus();
  QTest::keyClick(page->button, Qt::Key_Return);
  EXPECT_EQ(log.back(), "button");
  EXPECT_EQ(log.size(), 4u);

  sheet.NextButton()->setEnabled(false);
  page->tree->setFocus();
  QTest::keyClick(page->tree, Qt::Key_Return);
  EXPECT_EQ(log.size(), 4u);
  EXPECT_TRUE(sheet.isVisible());
}

}  // namespace
