#include "console/helpers/service_control.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "console/config/config_keys.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace {

namespace fs = std::filesystem;

void writeScript(const fs::path &path, const std::string &body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body;
  chmod(path.c_str(), 0755);
}

std::string readAll(const fs::path &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

template <typename Pred>
bool pumpUntil(Pred done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Collects the texts of the error boxes shown, answering each with OK.
struct ErrorBoxes {
  std::vector<std::string> texts;
  QTimer timer;
  ErrorBoxes() {
    QObject::connect(&timer, &QTimer::timeout, [this]() {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      EXPECT_EQ(box->windowTitle().toStdString(), "Error");
      EXPECT_EQ(box->icon(), QMessageBox::Critical);
      texts.push_back(box->text().toStdString());
      box->button(QMessageBox::Ok)->click();
    });
    timer.start(5);
  }
};

struct Status {
  uint8_t installed = 9;
  uint32_t state = 9;
  int32_t startType = 9;
  uint8_t interactive = 9;
};
Status query() {
  Status s;
  EXPECT_EQ(console::QueryMonitoringService(s.installed, s.state, s.startType, s.interactive), 0);
  return s;
}

class ServiceControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    programs_ = fs::path(root_.path()) / "programs";
    out_ = fs::path(root_.path()) / "service.out";
    // The stand-in service: notes its start and ends on SIGTERM (bounded).
    writeScript(programs_ / "KeltraneService",
                "echo started \"$@\" >> '" + out_.string() + "'\n"
                "trap 'echo ended >> \"" + out_.string() + "\"; exit 0' TERM\n"
                "i=0; while [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n");
    console::SetInstalledProgramFolder(programs_.string());
  }
  void TearDown() override {
    platform::service::uninstall(console::kMonitoringServiceName, 2000);
    console::SetInstalledProgramFolder("");
  }
  kttest::TestRoot root_;
  fs::path programs_;
  fs::path out_;
};

}  // namespace

TEST_F(ServiceControlTest, InstallStartQueryStopRemove) {
  ErrorBoxes boxes;
  Status s = query();
  EXPECT_EQ(s.installed, 0);
  EXPECT_EQ(s.state, 0u);
  EXPECT_EQ(s.startType, -1);
  EXPECT_EQ(s.interactive, 0);

  // A HomePath in the store never names the service's program.
  platform::registry::Key app;
  ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, config::ConfigKeyPaths::App, app),
            platform::registry::Status::Success);
  app.writeString("HomePath", "/tmp/elsewhere/");

  EXPECT_EQ(console::InstallMonitoringService(), 0);
  platform::service::ServiceConfig config;
  ASSERT_EQ(platform::service::readConfig(console::kMonitoringServiceName, config), platform::service::Error::None);
  EXPECT_EQ(config.program, (programs_ / "KeltraneService").string());
  EXPECT_EQ(config.displayName, "Keltrane Service");
  EXPECT_EQ(config.description, "Monitoring and Alarming backend for Keltrane");
  s = query();
  EXPECT_EQ(s.installed, 1);
  EXPECT_EQ(s.state, 1u);      // stopped
  EXPECT_EQ(s.startType, 3);   // on demand
  EXPECT_EQ(s.interactive, 1);

  EXPECT_EQ(console::StartMonitoringService(), 0);
  EXPECT_EQ(query().state, 4u);  // running
  ASSERT_TRUE(pumpUntil([&] { return readAll(out_).find("started") != std::string::npos; }));

  // A second start fails with the manager's error number and text.
  EXPECT_EQ(console::StartMonitoringService(), 1);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], std::string("StartService failed with error 0x420\n") +
                                platform::service::toString(platform::service::Error::AlreadyRunning));

  QObject dialog;
  std::vector<intptr_t> notices;
  const auto handle = platform::ui::registerWindow(&dialog, [&](platform::ui::WindowMessage &m) -> intptr_t {
    EXPECT_EQ(m.number(), console::MsgServiceStopProgress);
    EXPECT_EQ(m.wParam(), 0u);
    notices.push_back(m.lParam());
    return 0;
  });
  EXPECT_EQ(console::StopMonitoringServiceAsync(handle), 0);
  ASSERT_TRUE(pumpUntil([&] { return notices.size() == 2; }));
  EXPECT_EQ(notices, (std::vector<intptr_t>{0, 1}));
  EXPECT_TRUE(console::WaitForServiceStops(10000));
  EXPECT_EQ(query().state, 1u);  // stopped
  EXPECT_NE(readAll(out_).find("ended"), std::string::npos);

  EXPECT_EQ(console::RemoveMonitoringService(), 0);
  s = query();
  EXPECT_EQ(s.installed, 0);
  EXPECT_EQ(s.startType, -1);
  EXPECT_EQ(boxes.texts.size(), 1u);
}

TEST_F(ServiceControlTest, NotInstalledShowsOneMessageEach) {
  ErrorBoxes boxes;
  EXPECT_EQ(console::StartMonitoringService(), 1);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Could not open handles to service?");
  EXPECT_EQ(console::RemoveMonitoringService(), 1);
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[1], "Could not open handles to service?");

  QObject dialog;
  std::vector<intptr_t> notices;
  const auto handle = platform::ui::registerWindow(&dialog, [&](platform::ui::WindowMessage &m) -> intptr_t {
    notices.push_back(m.lParam());
    return 0;
  });
  EXPECT_EQ(console::StopMonitoringServiceAsync(handle), 0);
  ASSERT_TRUE(pumpUntil([&] { return boxes.texts.size() == 3; }));
  EXPECT_EQ(boxes.texts[2], "Could not open handles to service?");
  EXPECT_EQ(notices, std::vector<intptr_t>{1});  // only the end notice
  EXPECT_TRUE(console::WaitForServiceStops(10000));

  // Installing twice: the second creation fails.
  EXPECT_EQ(console::InstallMonitoringService(), 0);
  EXPECT_EQ(console::InstallMonitoringService(), 1);
  ASSERT_EQ(boxes.texts.size(), 4u);
  EXPECT_EQ(boxes.texts[3], "Failure during service creation?");
}

TEST(OpenInBrowser, PassesTheTargetAsOneArgumentWithoutAShell) {
  kttest::TestRoot root;
  const fs::path bin = fs::path(root.path()) / "bin";
  const fs::path out = fs::path(root.path()) / "args";
  writeScript(bin / "xdg-open", "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" + out.string() + "'; done\n");
  const std::string oldPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  console::OpenInBrowser("/opt/k/Quick Start.html\"; touch '" + root.path() + "/pwned'; echo \"");
  QElapsedTimer t;
  t.start();
  while (readAll(out).empty() && t.elapsed() < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(readAll(out), "[/opt/k/Quick Start.html\"; touch '" + root.path() + "/pwned'; echo \"]\n");
  EXPECT_FALSE(fs::exists(fs::path(root.path()) / "pwned"));
}
