// libFuzzer target of the passive-agent protocol: every input is a byte
// stream an agent sends on its data connection, cut into reads, before and
// (when the first byte says so) after a successful log-on. The session runs
// as the service app of a memory-backed root of its own, with a stepped clock
// so the protocol's waits cost nothing. Its store holds two remote aquirers
// (a remote script with a graph and an alarm target, a remote module with
// one target); after the log-on both are bound to the agent as stores 0 and
// 1, so feeds, failures, stops, mode changes and the set-up answers (script,
// language, arguments, rates) reach them, and the connection's end frees
// them again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <arpa/inet.h>

#include "console/config/aquirer_lists.h"
#include "console/config/target_record.h"
#include "core/passive.h"
#include "core/script_host.h"
#include "core/targets.h"
#include "fuzz/fuzz_root.h"
#include "platform/clock.h"
#include "platform/md5.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace {

constexpr const char *kSalt = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char *kSecret = "fuzz secret";

constexpr int32_t kAquirers[] = {1, 2};

SampleValueStruct integer(uint64_t v) {
  SampleValueStruct s{};
  for (int i = 0; i < 8; ++i) s.Value[i] = static_cast<uint8_t>(v >> (8 * i));
  s.Kind = kSampleKindUInt64;
  return s;
}

// One target of a remote aquirer as the console stores it.
void writeTarget(int32_t aquirer, int32_t id, bool master, uint8_t source, uint8_t role, const char *title) {
  config::TargetRecord r;
  r.MasterId = master ? -1 : aquirer * 10 + 1;
  r.SourceType = source;
  r.Role = role;
  r.ValueKind = kSampleKindUInt64;
  r.GraphType = 1;
  r.Timeout = 5000;
  r.RefreshRate = 60000;
  r.HistorySize = 360;
  r.WarningValue = integer(10);
  r.CriticalValue = integer(20);
  r.AlarmOperator = '>';
  r.AquirerId = aquirer;
  config::SetText(r.Host, "127.0.0.2");  // a numeric address: no name look-up
  config::SetText(r.RemoteHost, "127.0.0.1");
  config::SetText(r.ScriptFile, "check.js");
  config::SetText(r.ScriptLanguage, "JScript");
  config::SetText(r.ScriptArgs[0], "<Host>");
  config::SetText(r.ScriptArgs[1], "<Timeout>");
  config::SetText(r.ScriptArgs[2], "x");
  config::SetText(r.Title, title);
  r.ScriptOutput = id % 10 - 1;
  config::WriteTargetRecord(id, r);
  config::AddTargetToThread(aquirer, id);
}

struct Setup {
  Setup() {
    const std::string &root = ktfuzz::UseFuzzRoot("ktfzpas");
    platform::clock::install(&clock);
    namespace reg = platform::registry;
    reg::Key key;
    reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", key);
    key.writeString("HomePath", root + "/");  // no log writer to start
    writeTarget(1, 11, true, config::kSourceScriptRemote, 0, "graph");
    writeTarget(1, 12, false, config::kSourceScriptRemote, 1, "alarm");
    writeTarget(2, 21, true, config::kSourceModuleRemote, 0, "module");
    reg::Key notifications;
    reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Notifications", notifications);
    notifications.writeString("Notification9File", "act.js");
    notifications.writeString("Notification9Language", "JScript");
    const std::string scripts = ktcore::ScriptsTargetsFolder();
    platform::paths::ensureFolder(scripts, 0700);
    std::ofstream(scripts + "check.js") << "var x = 1;\r\nresult = x;\r\n";
    // The service, joined as the aquirer app: the maps the stores use.
    CTargets::CleanAppList();
    if (CTargets::Startup(-1, 2) != 0) std::abort();
  }
  platform::clock::TestClock clock;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Setup *setup = new Setup;  // the app's threads outlive static destruction
  (void)setup;
  if (size == 0) return 0;
  // Byte 0: bit 0 logs on first; the other bits choose the size of the reads.
  const uint8_t mode = data[0];
  ++data;
  --size;
  std::string answers;
  ktcore::passive::PassiveSession session(-1, htonl(INADDR_LOOPBACK), kSecret, kSalt, [&](const std::string &bytes) {
    if (answers.size() < (1u << 20)) answers += bytes;
  });
  if (mode & 1) {
    const std::string logOn = "Authenticate " + cMD5::Hex(std::string(kSalt) + kSecret) + std::string("\r\n\0", 3);
    session.Receive(logOn.data(), logOn.size());
    if (!session.Authenticated()) std::abort();
    for (int32_t aquirer : kAquirers)
      if (CTargets::PassiveAddThreadToStore(aquirer, session.AddressText().c_str(), nullptr, -1, 0) < 0) std::abort();
  }
  const size_t piece = 1 + (mode >> 1) * 17u;
  for (size_t at = 0; at < size && session.Running(); at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    session.Receive(reinterpret_cast<const char *>(data) + at, n);
  }
  session.End();
  return 0;
}
