// Writes seed files for the layout fuzzer (a version 3.0 layout image with
// every kind of item, versions 1, 2.0 and 2.1 headers over it, and the files
// that crashed the readers once), or, with --smoke, runs the fuzz entry over
// those seeds and a few hundred deterministic mutations of each (a quick
// check for builds without clang; every input that parses goes through a
// store, so the rounds are few).
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/config/layout_file.h"
#include "fuzz/seed_main.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  using namespace config;
  LayoutContents c;
  LayoutWorkspace ws;
  ws.Number = 3;
  ws.Record.BackgroundPicture = "/opt/keltrane/maps/a.png";
  c.Workspaces.push_back(ws);
  TargetRecord t;
  t.MasterId = -1;
  t.Actions = {{1, 0, 1}, {2, 1, 1}};
  SetText(t.ScriptFile, "/opt/keltrane/scripts/x.js");
  c.Targets.push_back(t);
  t.MasterId = 0;
  t.Actions.clear();
  c.Targets.push_back(t);
  GraphRecord g;
  g.GraphID = 0;
  c.Graphs.push_back(g);
  ElementStoreRecord e;
  e.Type = 4;
  e.DetailText = "text";
  e.FontName = "Tahoma";
  c.Elements.push_back(e);
  c.BackEndActions.push_back({0, NotificationRecord{"n", "f.js", "JScript", 3, 180, "", "", 0}});
  c.HasFrontEndActions = true;
  c.FrontEndActions.push_back({0, 0, 3, "lines", LinesAction{1, 2, 3, 4, {{1, 2}}}});
  c.FrontEndActions.push_back({1, 1, 3, "circle", HostCircleAction{}});
  c.FrontEndActions.push_back({2, 2, 3, "sound", SoundAction{"a", "b", "", "d"}});
  c.FrontEndActions.push_back({3, 3, 3, "text", TextAction{}});
  c.HasSettings = true;
  c.EditLock.Users.push_back({"u", "d", 1});
  c.Passive.AccessList.push_back({1, 2});
  c.Shortcuts.push_back({"a", "b", "c"});
  std::vector<LayoutSection> sections;
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(BuildLayoutImage(c, "/opt/keltrane/", sections));
  for (uint8_t minor : {0, 1}) {
    std::vector<uint8_t> s = seeds[0];
    s[3] = 2;
    s[4] = minor;
    seeds.push_back(s);
  }
  seeds.push_back(std::vector<uint8_t>(seeds[0].begin() + 5, seeds[0].end()));  // no header: version 1

  // Files that once crashed the readers after a successful load: a graph id
  // that sizes the graph table to gigabytes, one just past the largest slot,
  // and a target naming such a graph.
  for (int32_t id : {0x7FFFFFFF, 0x10000}) {
    LayoutContents d = c;
    d.Graphs[0].GraphID = id;
    seeds.push_back(BuildLayoutImage(d, "/opt/keltrane/", sections));
  }
  LayoutContents d = c;
  d.Targets[0].GraphId = 0x7FFFFFFF;
  seeds.push_back(BuildLayoutImage(d, "/opt/keltrane/", sections));
  // A header cut after its mark.
  seeds.push_back({0xFF, 0x00, 0xAA, 0x03});
  return seeds;
}

}  // namespace

// Besides random bytes, mutations write 0xFF and 0x7F7F7F7F over the file, so
// counts and ids become huge or negative.
int main(int argc, char **argv) {
  return ktfuzz::SeedMain(argc, argv, Seeds(), 1234, 400, [](std::vector<uint8_t> &s, std::mt19937 &rng) {
    const size_t at = rng() % s.size();
    switch (rng() % 4) {
      case 0: s[at] = static_cast<uint8_t>(rng()); break;
      case 1: s[at] = 0xFF; break;
      case 2: s.resize(at); break;
      default: if (at + 4 <= s.size()) std::memset(&s[at], 0x7F, 4); break;
    }
  });
}
