// The SNMP walk grid: a local snmpd's whole tree walked into the grid beside
// a raw GETNEXT loop over the same objects on one net-snmp session.
//
//   WalkIntoGrid  CToolSNMPGrid::StartWalkThread until the grid tells its
//                 owner the walk and every tidying have ended: the GETNEXT
//                 loop, names, value texts, the tree, its tidying and the
//                 rows inserted into the grid
//   RawGetNext    snmp_sess_synch_response GETNEXT from .1.3 to the end of
//                 the agent's objects, each answer freed unread
//
// The ratio of the two is printed at the end; the goal is 1.5 at most.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <QApplication>
#include <QWidget>

#include "bench/raw_snmp.h"
#include "bench/timing_reporter.h"
#include "console/tools/snmp/snmp_grid.h"
#include "platform/snmp.h"
#include "platform/ui.h"
#include "tests/snmpd_fixture.h"

namespace {

kttest::SnmpAgent *g_agent = nullptr;
int64_t g_rawRows = 0;

void WalkIntoGrid(benchmark::State &state) {
  QWidget owner;
  bool finished = false;
  const platform::ui::WindowHandle handle = platform::ui::registerWindow(&owner, [&](platform::ui::WindowMessage &m) {
    if (m.number() == tools::snmpmsg::MsgSnmpWalkFinished) finished = true;
    return intptr_t(0);
  });
  auto *grid = new tools::CToolSNMPGrid(&owner);
  grid->InitColumns();
  grid->Host = g_agent->address();
  grid->Community = "public";
  for (auto _ : state) {
    finished = false;
    while (!grid->StartWalkThread()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    while (!finished) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  state.counters["roots"] = grid->GetRootItemCount();
  platform::ui::unregisterWindow(handle);
}
BENCHMARK(WalkIntoGrid)->Unit(benchmark::kMillisecond)->Iterations(5);

void RawGetNext(benchmark::State &state) {
  void *handle = ktbench::OpenRawSession(g_agent->address(), 3000000, 2);
  for (auto _ : state) {
    oid name[MAX_OID_LEN] = {1, 3};
    size_t length = 2;
    int64_t rows = 0;
    for (;;) {
      netsnmp_pdu *pdu = snmp_pdu_create(SNMP_MSG_GETNEXT);
      snmp_add_null_var(pdu, name, length);
      netsnmp_pdu *response = nullptr;
      int status = snmp_sess_synch_response(handle, pdu, &response);
      bool more = status == STAT_SUCCESS && response != nullptr && response->errstat == SNMP_ERR_NOERROR &&
                  response->variables != nullptr && response->variables->name_length >= 2 &&
                  response->variables->name[0] == 1 && response->variables->name[1] == 3 &&
                  snmp_oid_compare(response->variables->name, response->variables->name_length, name, length) > 0;
      if (more) {
        length = response->variables->name_length;
        std::copy(response->variables->name, response->variables->name + length, name);
        ++rows;
      }
      if (response != nullptr) snmp_free_pdu(response);
      if (!more) break;
    }
    g_rawRows = rows;
  }
  state.counters["objects"] = static_cast<double>(g_rawRows);
  snmp_sess_close(handle);
}
BENCHMARK(RawGetNext)->Unit(benchmark::kMillisecond)->Iterations(5);


}  // namespace

int main(int argc, char **argv) {
  char tmpl[] = "/tmp/ktswXXXXXX";
  std::string root = mkdtemp(tmpl);
  setenv("KELTRANE_ROOT", root.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  platform::snmp::initialize();
  kttest::SnmpAgent agent;
  if (!agent.start("public")) {
    std::fprintf(stderr, "snmpd did not start:\n%s\n", agent.log().c_str());
    return 1;
  }
  g_agent = &agent;
  auto times = ktbench::RunBenchmarks(argc, argv);
  agent.stop();
  (void)std::system(("rm -rf '" + root + "'").c_str());
  auto ours = times.find("WalkIntoGrid/iterations:5");
  auto raw = times.find("RawGetNext/iterations:5");
  if (ours != times.end() && raw != times.end() && raw->second > 0)
    std::printf("SNMP walk into the grid / raw GETNEXT loop of %lld objects: %.2f (goal at most 1.5)\n",
                static_cast<long long>(g_rawRows), ours->second / raw->second);
  return 0;
}
