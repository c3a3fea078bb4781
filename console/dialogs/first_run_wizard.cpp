#include "console/dialogs/first_run_wizard.h"

#include <algorithm>

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "console/messages/wizard_messages.h"

namespace console {

namespace ui = platform::ui;

namespace {

// A wrapped note that asks for the height its lines take at its width: a
// wizard lays its pages out by their size hints alone, and a label that
// wraps onto more lines (a narrower window, a screen with fewer pixels at a
// scale factor) would be cut at its first lines.
class Note : public QLabel {
 public:
  explicit Note(const char *text) : QLabel(text) {
    setWordWrap(true);
    setContentsMargins(20, 0, 0, 6);
  }

 protected:
  void resizeEvent(QResizeEvent *event) override {
    QLabel::resizeEvent(event);
    const int needed = heightForWidth(width());
    if (needed > 0 && needed != minimumHeight()) setMinimumHeight(needed);
  }
};

QLabel *note(const char *text) { return new Note(text); }

}  // namespace

FirstRunOptions::FirstRunOptions() {
  setTitle("First-Run Wizard");
  setSubTitle("Options to help you get started");
  const char *texts[3] = {"Launch the 'New Workspace Wizard'.", "Load a demo.", "Close this Wizard"};
  auto *group = new QButtonGroup(this);
  QRadioButton *radios[3];
  for (int i = 0; i < 3; ++i) {
    radios[i] = new QRadioButton(texts[i]);
    radios[i]->setObjectName(kRadioNames[i]);
    group->addButton(radios[i], i);
  }
  radios[0]->setChecked(true);
  connect(group, &QButtonGroup::idClicked, this, [this](int id) { choice_ = id; });
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(radios[0]);
  layout->addWidget(note("This Wizard will allow you to scan a network and draw a representation of it. You will "
                         "need to know your IP block ranges for this option."));
  layout->addWidget(note("It would also be useful to know the SNMP Communities of your devices if you would like "
                         "graphs to be automatically added. Alarms can also automatically be added."));
  layout->addWidget(radios[1]);
  layout->addWidget(note("Various demos have been created to show the abilities of Keltrane. Some are dummy "
                         "networks. Each demo will be in its own workspace."));
  layout->addWidget(radios[2]);
  layout->addWidget(note("Leave me to get on with it."));
  layout->addStretch();
}

FirstRunWizard::FirstRunWizard(ui::WindowHandle view, QWidget *parent) : QWizard(parent), view_(view) {
  setWindowTitle("First Run Wizard");
  setWizardStyle(QWizard::ModernStyle);
  setButtonText(QWizard::FinishButton, "Finished");
  options_ = new FirstRunOptions;
  addPage(options_);
  // Wide enough for each note to wrap onto two or three lines.
  const int width = fontMetrics().averageCharWidth() * 80;
  resize(std::max(width, sizeHint().width()), sizeHint().height());
}

void FirstRunWizard::accept() {
  const int32_t choice = options_->Choice();
  if ((choice == 0 || choice == 1) && ui::IsWindow(view_)) ui::PostMsg(view_, msg::MsgFirstRunChoice, 0, choice);
  QWizard::accept();
}

}  // namespace console
