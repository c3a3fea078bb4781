// An app for the polling tests: joins the app table the way every program
// does, runs aquirers with the stand-in round of tests/fake_aquirer.h when it
// is the aquirer app, and prints what arrives on its app pipe.
//
//   ktpollapp WINDOW KIND [snmp] [nofile=N]
//                                   WINDOW in hexadecimal; "snmp" leaves the
//                                   SNMP aquirer real (the others stay stand-ins);
//                                   "nofile=N" sets the open-file limit (soft and
//                                   hard) to N before it joins
//
// Prints "startup=S", "ready"; every alarm notification as
// "notify len=N hex=<payload bytes>" and every graph message as
// "graph id=I state=S". Commands, one per line:
//   request C [A [B]]   sends request code C with its fields, prints "sent=R"
//   pull ID             the newest item of target ID's ring in this app:
//                       "pull id=ID rc=R kind=K value=V"
//   drawn ID            what a graph of target ID draws in this app (its
//                       look-up and data source): "drawn id=ID items=N
//                       newest=T" (the samples and the newest one's tick;
//                       items=0 without a ring)
//   info ID             the target's info text: "info id=ID text=T"
//   why AQUIRER         why the aquirer does not poll, as every app reads
//                       it: "why id=ID kind=K text=T" (kind 0: it polls)
//   alarmsum ID N       the N newest records of the target's alarm summary,
//                       newest first: "alarmsum id=ID v0 v1 ..."
//   quit                leaves in the system's order and exits 0
// End of input ends it without leaving; after 120 s it ends by itself.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "core/aquirer_thread.h"
#include "core/aquirer_why.h"
#include "core/graph_data_source.h"
#include "core/pipes.h"
#include "core/summary_file.h"
#include "core/targets.h"
#include "tests/app_join.h"
#include "tests/command_input.h"
#include "tests/fake_aquirer.h"

namespace {

std::mutex g_out;

void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void say(const char *format, ...) {
  std::lock_guard<std::mutex> lock(g_out);
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}

uint64_t valueOf(const SampleValueStruct &s) {
  uint64_t v;
  std::memcpy(&v, s.Value, 8);
  return v;
}

void onMessage(const ktcore::AppMessage &m) {
  if (m.type == ktcore::MsgNotification) {
    std::string hex;
    char b[3];
    for (uint8_t c : m.payload) {
      std::snprintf(b, sizeof b, "%02x", c);
      hex += b;
    }
    say("notify len=%zu hex=%s", m.payload.size(), hex.c_str());
  } else if (m.type == ktcore::MsgGraphStartStop && m.payload.size() >= 8) {
    int32_t id, st;
    std::memcpy(&id, m.payload.data(), 4);
    std::memcpy(&st, m.payload.data() + 4, 4);
    say("graph id=%i state=%i", id, st);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  int32_t window = static_cast<int32_t>(std::strtoul(argv[1], nullptr, 16));
  uint8_t kind = static_cast<uint8_t>(std::atoi(argv[2]));
  bool realSnmp = false;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "snmp") == 0) realSnmp = true;
    if (std::strncmp(argv[i], "nofile=", 7) == 0) {
      struct rlimit files {};
      files.rlim_cur = files.rlim_max = std::strtoul(argv[i] + 7, nullptr, 10);
      if (setrlimit(RLIMIT_NOFILE, &files) != 0) return 3;
    }
  }
  for (uint8_t k = 0; k < 3; ++k)
    if (!(realSnmp && k == 1)) ktcore::OverrideAquirerKind(k, kttest::makeFakeAquirer);
  ktcore::AppPipeServer appPipe;
  say("startup=%i", kttest::JoinAsApp(window, kind, appPipe, onMessage));
  say("ready");
  ktcore::ServerPipeClient &client = ktcore::ServerPipeClient::instance();

  kttest::ReadCommands([&](const std::string &line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "request") {
      say("sent=%i", client.send(kttest::RequestOfWords(in)));
    } else if (word == "pull") {
      int32_t id = 0;
      in >> id;
      SampleValueStruct s;
      uint32_t tick;
      int rc = CTargets::PullValueV2(s, tick, CTargets::TargetIDtoSeq(id), 0);
      say("pull id=%i rc=%i kind=%i value=%llu", id, rc, s.Kind, static_cast<unsigned long long>(valueOf(s)));
    } else if (word == "drawn") {
      int32_t id = 0, seq = -1;
      in >> id;
      CTargets::GraphSeqIDs(1, &id, &seq);
      int items = 0;
      uint32_t newest = 0;
      for (int back = 0; seq != -1 && back < 8096; ++back) {
        SampleValueStruct s;
        uint32_t tick = 0;
        if (defaultGraphDataSource().PullValueV2(s, tick, seq, back) != 0) break;
        if (tick == 0) continue;  // never written
        if (items++ == 0) newest = tick;
      }
      say("drawn id=%i items=%i newest=%u", id, items, newest);
    } else if (word == "info") {
      int32_t id = 0;
      in >> id;
      const char *text = nullptr;
      CTargets::GetTargetInfoStr(CTargets::TargetIDtoSeq(id), text);
      say("info id=%i text=%s", id, text == nullptr ? "" : text);
    } else if (word == "why") {
      int32_t id = 0;
      in >> id;
      std::string text;
      const ktcore::WhyKind kind = ktcore::WhyNotPolling(id, &text);
      say("why id=%i kind=%i text=%s", id, static_cast<int>(kind), text.c_str());
    } else if (word == "alarmsum") {
      int32_t id = 0, count = 0, head = 0;
      in >> id >> count;
      SampleValueStruct s{};
      summary::SummaryFile *f = CTargets::RRDOpen(id, 255, s, head);
      std::string out = "alarmsum id=" + std::to_string(id);
      for (int k = 0; k < count; ++k) {
        uint32_t time;
        if (CTargets::RRDPullValue(f, 255, s, time, -1, k, head) != 0) break;
        out += " " + std::to_string(valueOf(s));
      }
      CTargets::RRDClose(f);
      say("%s", out.c_str());
    } else if (word == "quit") {
      kttest::LeaveAsApp(window, appPipe, true);
      std::fflush(stdout);
      _exit(0);
    }
  });
  std::fflush(stdout);
  _exit(0);
}
