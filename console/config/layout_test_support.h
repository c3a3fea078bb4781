// Helpers of the store, layout and console tests: a whole-hive dump to
// compare the store value by value, a little-endian byte builder for
// hand-made files, a full definition of every kind of item written through
// the store's own writers, the home folder with one workspace the console
// opens on, and a byte diff of target records.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "console/config/action_store.h"
#include "console/config/app_settings.h"
#include "console/config/aquirer_lists.h"
#include "console/config/config_test_fixture.h"
#include "console/config/graph_store.h"
#include "console/config/layout_file.h"
#include "console/config/target_record.h"
#include "console/config/target_table.h"
#include "console/config/workspace_store.h"

namespace config::testing {

// key path (lower case) / value name (lower case) -> (type, bytes)
using HiveDump = std::map<std::string, std::tuple<uint32_t, std::vector<uint8_t>>>;

inline std::string Lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

inline void DumpKey(const platform::registry::Key &key, const std::string &path, HiveDump &out) {
  std::vector<platform::registry::ValueInfo> values;
  key.enumValues(values);
  for (const auto &v : values) {
    std::vector<uint8_t> bytes;
    uint32_t type = 0;
    key.readBinary(v.name, bytes);
    key.queryValue(v.name, &type, nullptr, nullptr);
    out[Lower(path) + "|" + Lower(v.name)] = {type, bytes};
  }
  std::vector<std::string> subs;
  key.enumSubkeys(subs);
  for (const std::string &s : subs) {
    platform::registry::Key sub;
    if (platform::registry::openKey(key, s, sub) == platform::registry::Status::Success) {
      DumpKey(sub, path + "\\" + s, out);
    }
  }
}

inline HiveDump DumpHive() {
  HiveDump out;
  platform::registry::Key root;
  if (platform::registry::openKey(platform::registry::Hive::User, "SOFTWARE", root) ==
      platform::registry::Status::Success) {
    DumpKey(root, "SOFTWARE", out);
  }
  return out;
}

// Little-endian file bytes.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes &u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes &i32(int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Bytes &str(const std::string &s) {
    i32(static_cast<int32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes &zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  // A record of `size` bytes whose fields are put at offsets.
  struct Record {
    std::vector<uint8_t> b;
    explicit Record(size_t n) : b(n, 0) {}
    Record &i32(size_t off, int32_t v) {
      for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(static_cast<uint32_t>(v) >> (8 * i));
      return *this;
    }
    Record &u8(size_t off, uint8_t v) {
      b[off] = v;
      return *this;
    }
    Record &text(size_t off, const std::string &s) {
      std::copy(s.begin(), s.end(), b.begin() + static_cast<long>(off));
      return *this;
    }
    Record &f64(size_t off, double v) {
      std::memcpy(b.data() + off, &v, 8);
      return *this;
    }
  };
  Bytes &rec(const Record &r) {
    b.insert(b.end(), r.b.begin(), r.b.end());
    return *this;
  }
};

inline void WriteFile(const std::string &path, const std::vector<uint8_t> &data) {
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

inline TargetRecord MakeTarget(int32_t master, int32_t aquirer, uint8_t source, const std::string &host,
                               int32_t workspace) {
  TargetRecord t;
  t.MasterId = master;
  t.AquirerId = aquirer;
  t.SourceType = source;
  t.Workspace = workspace;
  t.ValueKind = kSampleKindUInt64;
  t.Timeout = 1500 + source;
  t.RefreshRate = 2000 + source;
  t.Multiplier = 1.0;
  t.HistorySize = 360;
  t.AlarmOperator = '=';
  t.GraphId = -1;
  t.LineColor = 0x123456u + source;
  SetText(t.Host, host);
  SetText(t.Title, "title of " + host);
  SetText(t.Community, "public");
  return t;
}

inline WorkspaceStoreRecord MakeWorkspace(const std::string &title, const std::string &picture) {
  WorkspaceStoreRecord w;
  ReadWorkspaceRecord(9999, w, 0);  // the defaults
  SetText(w.Title, title);
  w.SizeX = 1600;
  w.BackgroundPicture = picture;
  w.MapRef[0].PointX = 10;
  w.MapRef[0].PointY = 20;
  return w;
}

// Writes the home folder ("HomePath", `home` ends in a slash) and workspace 2
// "Lab" of `sizeX` x `sizeY` at scale 1 as the only workspace: the store a
// console opens on. Call it under ASSERT_NO_FATAL_FAILURE.
inline void WriteHomeAndLabWorkspace(const std::string &home, int32_t sizeX = 800, int32_t sizeY = 400) {
  platform::registry::Key app;
  ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", app),
            platform::registry::Status::Success);
  app.writeString("HomePath", home);
  WorkspaceStoreRecord rec;
  SetText(rec.Title, "Lab");
  rec.SizeX = sizeX;
  rec.SizeY = sizeY;
  rec.Scale = rec.ScaleOld = 1.0;
  ASSERT_EQ(WriteWorkspaceRecord(2, rec, 0), 0);
  ASSERT_EQ(WriteWorkspaceList({2}), platform::registry::Status::Success);
}

// The offsets of the bytes that differ between two target records, as
// "first-last" runs.
inline std::string ChangedRuns(const std::array<uint8_t, kTargetRecordSize> &a,
                               const std::array<uint8_t, kTargetRecordSize> &b) {
  std::string out;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    size_t j = i;
    while (j + 1 < a.size() && a[j + 1] != b[j + 1]) ++j;
    out += (out.empty() ? "" : ",") + std::to_string(i) + "-" + std::to_string(j);
    i = j;
  }
  return out;
}

// Writes a definition of every kind of item. Target ids come out 0..6 in
// aquirer order, so a load (which renumbers by file position) gives the same
// ids back. `home` is the home folder for the script path.
inline void WriteFullDefinition(const std::string &home) {
  // Workspaces 1 and 4.
  WriteWorkspaceRecord(1, MakeWorkspace("Net", home + "maps/net.png"), 0);
  WriteWorkspaceRecord(4, MakeWorkspace("Servers", ""), 0);
  WriteWorkspaceList({1, 4});
  // Aquirers 0..4, one per source type; aquirer 0 has a master and a second target.
  int32_t id = 0;
  for (uint8_t source = 0; source <= 4; ++source) {
    TargetRecord master = MakeTarget(-1, source, source, "host" + std::to_string(source), 1);
    if (source == 2) SetText(master.ScriptFile, home + "scripts/check.js");
    if (source == 0) {
      master.GraphId = 3;
      AppendTargetAction(master, 0, 1, 1);
      AppendTargetAction(master, 1, 0, 1);
    }
    const int32_t masterId = id++;
    WriteTargetRecord(masterId, master);
    AddTargetToThread(source, masterId);
    if (source == 0 || source == 3) {
      TargetRecord second = MakeTarget(masterId, source, source, "host" + std::to_string(source), 4);
      SetText(second.ObjectId, "1.3.6.1.2.1.1.3.0");
      const int32_t secondId = id++;
      WriteTargetRecord(secondId, second);
      AddTargetToThread(source, secondId);
    }
  }
  // Graphs 0 and 3.
  for (int32_t g : {0, 3}) {
    GraphRecord r;
    r.GraphID = g;
    r.Workspace = g == 0 ? 1 : 4;
    r.XScale = 1.0f;
    r.YScale = 2.0f;
    r.YMaxAuto = 1;
    r.ShowTitle = 1;
    SetText(r.Name, "graph " + std::to_string(g));
    r.Rect = {1, 2, 300, 100};
    r.WinBackColor = 0xD9B0B0;
    r.BackColor = 0xE6E6E6;
    r.Scales = 3;
    r.Mode = 2;
    WriteGraphRecord(r, g);
    AddGraphId(g);
  }
  // Elements of every kind, numbered densely.
  const uint8_t kinds[] = {kElementLine, kElementDevice, kElementCloud, kElementText};
  for (int32_t n = 0; n < 4; ++n) {
    ElementStoreRecord e;
    e.Workspace = n % 2 == 0 ? 1 : 4;
    e.Type = kinds[n];
    e.SubType = static_cast<uint8_t>(n + 1);
    e.Rect = {n, n + 1, n + 50, n + 60};
    e.Color = 0xFF;
    e.FillColor = 0xFFFFFF;
    e.FontName = "Tahoma";
    if (e.Type == kElementDevice) {
      e.FQDN = "router.test";
      e.IP = "192.0.2.1";
      e.Mask = "255.255.255.0";
      e.HeadText = "public";
      e.Picture = "router.bmp";
    }
    if (e.Type == kElementText) e.DetailText = "<b>Core</b>";
    WriteElementRecord(n, e);
  }
  // Back-end actions 0 and 2.
  for (int32_t a : {0, 2}) {
    NotificationRecord r;
    r.Name = "mail " + std::to_string(a);
    r.File = "mail.js";
    r.Language = "JScript";
    r.OnAttempt = 2 + a;
    r.ReNotifyAfterMins = 60;
    r.Extras = "-to ops";
    r.OnHost = a == 0 ? "<Local>" : "agent.test";
    r.WaitForHost = a == 2 ? 1 : 0;
    WriteNotification(a, r);
    AddNotificationId(a);
  }
  // Front-end actions of every type, ids 0..3.
  NotificGraphicEntry lines{0, 0, 1, "lines", LinesAction{1, 2, 3, 4, {{5, 6}, {7, 8}}}};
  NotificGraphicEntry circle{1, 1, 1, "circle", HostCircleAction{9, 10, 11, 12}};
  NotificGraphicEntry sound{2, 2, 4, "sound", SoundAction{"warn.wav", "crit.wav", "", "ok.wav"}};
  TextAction text;
  text.Rect = {1, 2, 3, 4};
  text.States[0] = {0x11, 0x22, 1, 0, "is warning"};
  text.States[1] = {0x33, 0x44, 2, 1, ""};
  text.States[2] = {0x55, 0x66, 0, 0, "unknown"};
  text.States[3] = {0x77, 0x88, 0, 0, "fine"};
  NotificGraphicEntry textEntry{3, 3, 4, "text", text};
  for (const auto &e : {lines, circle, sound, textEntry}) {
    WriteNotificGraphic(e.Id, e);
    AddNotificGraphicId(e.Id);
  }
  // Settings carried by layouts.
  WriteEditLockSettings({1, {{"anna", "0123ABCD", 1}, {"bert", "4567EF01", 0}}});
  WritePassiveSettings({1, 4000, 4001, "s3cret", {{0x0100000A, 0x00FFFFFF}, {0x0200A8C0, 0xFFFFFFFF}}});
  WriteAlerterListenerSettings({1, 12999, {{0x0101A8C0, 0x00FFFFFF}}});
  WriteLogSettings({1, 1, 14});
  WriteShortcuts({{"Wiki", "https://wiki.test/", ""}, {"Shell", "/usr/bin/xterm", "-e top"}});
  WriteBandGraphId(3);
}

inline void LoadModel(ConsoleModel &model) {
  LoadTargetTable(model.Targets);
  LoadGraphsAndElements(model);
  LoadNotificationList(model.Notifications);
}

inline void ClearWholeStore() {
  platform::registry::deleteKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane");
}

}  // namespace config::testing
