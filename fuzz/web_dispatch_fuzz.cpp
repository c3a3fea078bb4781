// libFuzzer target of the service's web request handlers: every input is one
// request message, answered by the handlers over a web model loaded from a
// rich stored definition (three workspaces, graphs, devices with alarm
// targets, a tracked device, Lines and Sound actions) and a log folder with
// today's file (block-straddling, CR LF, over-long and unfinished lines) and
// an older one. The core library is not joined: targets have no samples.
// Web actions are off, so no request writes the store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "console/config/layout_file.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "service/service_state.h"
#include "service/web_handlers.h"
#include "service/web_log_reader.h"
#include "service/web_model.h"
#include "service/web_model_fixture.h"

namespace {

class NoCore : public ktservice::WebCore {
 public:
  int TargetIDtoSeq(int32_t) override { return -1; }
  int PullValue(SampleValueStruct &s, uint32_t &stamp, int, int) override {
    s = {};
    stamp = 0;
    return 1;
  }
  std::vector<ktservice::WebSampleRecord> SummarySamples(int32_t, uint8_t, int) override { return {}; }
  uint32_t AquirerMode(int32_t) override { return 2; }
  void AlarmInfo(int, uint32_t &word, int64_t &time) override { word = 0, time = 0; }
  void Uptime(int, uint32_t up[3]) override { up[0] = up[1] = up[2] = 0; }
  std::string InfoText(int) override { return "Aquirer Not Running"; }
  int DllCount() override { return 1; }
  int SignalImmediateCheck(int32_t) override { return 0; }
  int SignalThreadReload(int32_t) override { return 0; }
  void ApplyWorkspaceMode(int32_t, int32_t) override {}
  void Log(int, const char *) override {}
};

struct Setup {
  Setup() {
    char tmpl[] = "/tmp/ktfwXXXXXX";
    root = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root.c_str(), 1);
    platform::clock::install(&clock);
    config::LayoutSession session;
    session.HomePath = root + "/";
    config::StoreLayout(ktservice::fixture::richDefinition(), session);
    model.Load();
    model.LoadServiceGraphsAndElements();
    model.AttachDevicesAndRefresh();
    ktservice::globals().WebActionsAllowed = false;
    platform::paths::ensureFolder(ktservice::LogFolder());
    std::string today;
    for (int i = 0; i < 400; ++i) {
      today += (i % 4 == 0 ? "Info" : i % 4 == 1 ? "Warning" : i % 4 == 2 ? "Error" : "Debug");
      today += i % 3 == 0 ? "\tClient\t" : "\tAquirer\t";
      today += std::to_string(1 + i % 12) + ":" + std::to_string(10 + i % 50) + ":00 " + (i % 2 ? "PM" : "AM");
      today += " 12/10/2026\tTargetID {" + std::to_string(i % 9) + "} line " + std::to_string(i);
      today += std::string(static_cast<size_t>(i * 7 % 90), 'x');
      if (i == 200) today += std::string(2000, 'y');
      today += i % 5 == 0 ? "\r\n" : "\n";
    }
    today += "Info\tClient\t3:00:00 PM 12/10/2026\tunfinished";
    std::ofstream(ktservice::TodayLogFilePath(), std::ios::binary) << today;
    std::ofstream(ktservice::LogFolder() + "/log01-01-2026.txt", std::ios::binary)
        << "Info\tClient\t1:00:00 PM 1/1/2026\told\n";
  }
  ~Setup() { (void)std::system(("rm -rf '" + root + "'").c_str()); }
  std::string root;
  platform::clock::TestClock clock;
  ktservice::WebModel model;
  NoCore core;
  ktservice::WebHandlers handlers{model, core};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Setup setup;
  if (size > ktservice::kWebRequestMax) return 0;  // the pipe never delivers more
  ktservice::WebReply reply;
  setup.handlers.Dispatch(data, size, reply);
  // Every code 1-16 answers something but GetTrack, which may answer nothing.
  bool known = size > 0 && data[0] >= 1 && data[0] <= 16;
  if (known && data[0] != 16 && reply.Size() == 0) std::abort();
  if (!known && reply.Size() != 0) std::abort();
  return 0;
}
