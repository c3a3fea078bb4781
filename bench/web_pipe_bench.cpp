// GetGraphs through the service's web pipe: a client's request answered by
// the web pipe server and the request handlers over a web model of two
// workspaces with eight graphs each, beside the pipe layer's raw round trip
// of the same request and reply bytes (a server that answers every message
// with the stored reply). Prints the requests per second of both and the
// ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/timing_reporter.h"
#include "console/config/layout_file.h"
#include "platform/pipe.h"
#include "service/web_handlers.h"
#include "service/web_model.h"
#include "service/web_model_fixture.h"
#include "service/web_pipe_server.h"
#include "tests/web_pipe_client.h"

namespace {

const std::vector<uint8_t> kRequest = {3, 1, 0, 0, 0, 0};  // GetGraphs of workspace 1

struct Root {
  Root() {
    char tmpl[] = "/tmp/ktwbXXXXXX";
    path = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", path.c_str(), 1);
  }
  ~Root() { (void)std::system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

config::LayoutContents definition() {
  config::LayoutContents c;
  for (int32_t n : {1, 2}) {
    config::LayoutWorkspace w;
    w.Number = n;
    config::SetText(w.Record.Title, "Workspace " + std::to_string(n));
    c.Workspaces.push_back(w);
  }
  for (int32_t id = 0; id < 16; ++id)
    c.Graphs.push_back(ktservice::fixture::graph(id, id % 2 + 1, ("Graph " + std::to_string(id)).c_str()));
  return c;
}

struct Service {
  Service() : handlers(model, ktservice::CoreWebAccess()),
              server([this](const uint8_t *d, size_t n, ktservice::WebReply &r) { handlers.Dispatch(d, n, r); },
                     [](int, const std::string &) {}) {
    config::LayoutSession session;
    session.HomePath = root.path + "/";
    config::StoreLayout(definition(), session);
    model.Load();
    model.LoadServiceGraphsAndElements();
    server.Start(root.path + "/web");
  }
  Root root;
  ktservice::WebModel model;
  ktservice::WebHandlers handlers;
  ktservice::WebPipeServer server;
};

Service &service() {
  static Service *s = new Service;
  return *s;
}

void WebPipeGetGraphs(benchmark::State &st) {
  kttest::WebPipeClient client(service().root.path + "/web");
  std::vector<uint8_t> reply;
  for (auto _ : st) {
    if (client.call(kRequest, reply) != platform::pipe::Error::None || reply.size() < 6) {
      st.SkipWithError("no reply");
      break;
    }
  }
  st.counters["reply_bytes"] = static_cast<double>(reply.size());
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(WebPipeGetGraphs)->Unit(benchmark::kMicrosecond);

// The same bytes through the pipe layer alone: one message in, the stored
// reply out.
void RawPipeRoundTrip(benchmark::State &st) {
  ktservice::WebReply stored;
  service().handlers.Dispatch(kRequest.data(), kRequest.size(), stored);
  const std::vector<uint8_t> replyBytes = stored.Bytes();
  const std::string name = service().root.path + "/raw";
  platform::pipe::Server server = platform::pipe::Server::create(name, {});
  std::thread echo([&] {
    platform::pipe::Pipe p;
    if (server.accept(&p, 5000) != platform::pipe::Error::None) return;
    std::vector<uint8_t> in(ktservice::kWebRequestMax);
    size_t got = 0;
    while (p.read(in.data(), in.size(), &got) == platform::pipe::Error::None)
      p.write(replyBytes.data(), replyBytes.size());
  });
  {
    kttest::WebPipeClient client(name);
    std::vector<uint8_t> reply;
    for (auto _ : st) {
      if (client.call(kRequest, reply) != platform::pipe::Error::None || reply != replyBytes) {
        st.SkipWithError("no reply");
        break;
      }
    }
  }
  echo.join();
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(RawPipeRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  auto times = ktbench::RunBenchmarks(argc, argv);
  const double web = times["WebPipeGetGraphs"], raw = times["RawPipeRoundTrip"];
  if (web > 0 && raw > 0)
    std::printf("GetGraphs through the web pipe: %.1f us (%.0f requests/s); raw pipe round trip of the same bytes "
                "%.1f us (%.0f/s); ratio %.2f\n",
                web, 1e6 / web, raw, 1e6 / raw, web / raw);
  return 0;
}
