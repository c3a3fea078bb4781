// Hand-built files of versions 1, 2.0 and 2.1, written from the format
// tables, loaded into the store.
#include "console/config/layout_file.h"
#include "console/config/layout_test_support.h"

namespace config::testing {
namespace {

class OldLayoutTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    home = root.path() + "/home/";
    session.HomePath = home;
    session.Ui.ShowError = [this](std::string_view t) { errors.emplace_back(t); };
  }
  int Load(const Bytes &f) {
    const std::string path = root.path() + "/old.ktd";
    WriteFile(path, f.b);
    return LoadLayoutFile(path, session);
  }
  // An old (3448-byte) target record.
  static Bytes::Record OldTarget(int32_t actions) {
    Bytes::Record t(3448);
    t.i32(0, -1).i32(4, 42).i32(8, 7).u8(12, 0x80).text(14, "snmp").text(34, "ALARM").text(54, "Gauge");
    t.i32(76, 500).i32(80, 1000).f64(88, 2.0).text(108, "router").text(618, "public").text(873, "1.3.6.1");
    t.text(1144, "{HomePath}scripts/x.js").text(1404, "JScript").text(1424 + 255, "arg2");
    t.i32(2956, 4).text(2960, "\\()\\").i32(3216, 720).u8(3256, '>').u8(3257, 1);
    t.i32(3260, 3).i32(3264, -1).i32(3268, 0xFF00).text(3272, "bar").text(3282, "Uptime");
    t.i32(3436, actions);
    return t;
  }
  // The 2.x sections after the front-end actions.
  static void Tail(Bytes &f) {
    f.u8(1).zeros(3).i32(2).str("anna").str("bert");  // edit lock, skipped
    Bytes::Record passive(68);
    passive.u8(0, 1).i32(4, 4000).i32(8, 4001).text(12, "s3cret").i32(64, 1);
    f.rec(passive).i32(0x0100000A).i32(0x00FFFFFF);
    f.u8(1).zeros(3).i32(12999).i32(0);  // alerter
    f.u8(1).u8(0).zeros(2).i32(10);      // log
    f.i32(1).str("Wiki").str("https://wiki.test/").str("");
    f.i32(4);  // BandGraphID
  }

  std::string home;
  LayoutSession session;
  std::vector<std::string> errors;
};

TEST_F(OldLayoutTest, Version21) {
  Bytes f;
  f.u8(0xFF).u8(0).u8(0xAA).u8(2).u8(1);
  f.i32(1).i32(1).i32(0).i32(0).i32(1).i32(0).i32(0);
  Bytes::Record ws(952);
  ws.text(0, "Old").i32(44, 1234).i32(56, 0x0000FF).f64(920, 2.5).i32(928, 3).f64(936, 1.5).i32(948, 2);
  f.rec(ws).str("{HomePath}maps/a.png").i32(7);
  f.rec(OldTarget(1)).i32(5).u8(1).u8(1).zeros(2);
  Tail(f);
  ASSERT_EQ(Load(f), 0) << (errors.empty() ? "" : errors[0]);

  WorkspaceStoreRecord w;
  ReadWorkspaceRecord(7, w, 0);
  EXPECT_EQ(TextOf(w.Title), "Old");
  EXPECT_EQ(w.SizeX, 1234);
  EXPECT_EQ(w.SettingFlashColor, 0x0000FFu);
  EXPECT_EQ(w.Scale, 2.5);
  EXPECT_EQ(w.ScaleType, 3);
  EXPECT_EQ(w.ScaleOld, 1.5);
  EXPECT_EQ(w.BackgroundStretch, 2);
  EXPECT_EQ(w.BackgroundPicture, home + "maps/a.png");
  EXPECT_EQ(w.MapRef[0].PointX, -1);
  EXPECT_EQ(w.MapRef[1].PointY, -1);
  EXPECT_EQ(w.MapRef[1].Coord.GetKind(), kSampleKindCoordinate);
  EXPECT_EQ(Raw("WorkspaceNos"), Ids({7}));

  TargetRecord t;
  ReadTargetRecord(0, t);
  EXPECT_EQ(t.MasterId, -1);
  EXPECT_EQ(t.TargetId, 0);
  EXPECT_EQ(t.Workspace, 7);
  EXPECT_EQ(t.SourceType, kSourceSnmp);
  EXPECT_EQ(t.Role, 1);
  EXPECT_EQ(t.GraphType, 1);
  EXPECT_EQ(t.Timeout, 500);
  EXPECT_EQ(t.RefreshRate, 1000);
  EXPECT_EQ(t.Multiplier, 2.0);
  EXPECT_EQ(TextOf(t.Host), "router");
  EXPECT_EQ(TextOf(t.Community), "public");
  EXPECT_EQ(TextOf(t.ObjectId), "1.3.6.1");
  EXPECT_EQ(TextOf(t.ScriptFile), home + "scripts/x.js");
  EXPECT_EQ(TextOf(t.ScriptLanguage), "JScript");
  EXPECT_EQ(TextOf(t.ScriptArgs[1]), "arg2");
  EXPECT_EQ(t.ScriptOutput, 4);
  EXPECT_EQ(t.HistorySize, 720);
  EXPECT_EQ(t.AlarmOperator, '>');
  EXPECT_EQ(t.HostTest, 1);
  EXPECT_EQ(t.AquirerId, 3);
  EXPECT_EQ(t.GraphId, -1);
  EXPECT_EQ(t.LineColor, 0xFF00u);
  EXPECT_EQ(t.MarkType, 1);
  EXPECT_EQ(TextOf(t.Title), "Uptime");
  EXPECT_EQ(t.Actions, (std::vector<TargetNotificationEntry>{{5, 1, 1}}));
  EXPECT_EQ(Raw("Thread3TargetIDs"), Ids({0}));

  EditLockSettings lock;
  ReadEditLockSettings(lock);
  EXPECT_EQ(lock, EditLockSettings{});
  PassiveSettings passive;
  ReadPassiveSettings(passive);
  EXPECT_EQ(passive, (PassiveSettings{1, 4000, 4001, "s3cret", {{0x0100000A, 0x00FFFFFF}}}));
  LogSettings log;
  ReadLogSettings(log);
  EXPECT_EQ(log, (LogSettings{1, 0, 10}));
  std::vector<ShortcutEntry> shortcuts;
  ReadShortcuts(shortcuts);
  EXPECT_EQ(shortcuts, (std::vector<ShortcutEntry>{{"Wiki", "https://wiki.test/", ""}}));
  EXPECT_EQ(session.BandGraphId, 4);
}

TEST_F(OldLayoutTest, Version20) {
  Bytes f;
  f.u8(0xFF).u8(0).u8(0xAA).u8(2).u8(0);
  f.i32(1).i32(1).i32(0).i32(0).i32(1).i32(0).i32(1);
  Bytes::Record ws(936);
  ws.text(0, "Two").i32(52, 0x00FF00).i32(56, 2).i32(852, 0x111111).i32(856, 88).f64(904, 3.0).i32(912, 4);
  ws.f64(920, 0.5).i32(932, 0);
  f.rec(ws).str("").i32(2);
  f.rec(OldTarget(2)).i32(5).u8(1).u8(1).zeros(2).i32(6).u8(0).u8(1).zeros(2);
  // A text action: version 2.0 files hold no typed part for it.
  f.i32(8).i32(3).i32(2).str("text");
  Tail(f);
  ASSERT_EQ(Load(f), 0) << (errors.empty() ? "" : errors[0]);
  WorkspaceStoreRecord w;
  ReadWorkspaceRecord(2, w, 0);
  EXPECT_EQ(w.SettingFocusColor, 0x00FF00u);
  EXPECT_EQ(w.SettingFlashColor, 0u);
  EXPECT_EQ(w.SettingModeOffWorkspace, 2);          // old 56 -> 60
  EXPECT_EQ(w.DefaultTextFillColor, 0x111111u);     // old 852 -> 856
  EXPECT_EQ(w.DefaultTextBorderColor, 0u);
  EXPECT_EQ(w.DefaultGraphHasTitle, 88);            // old 856 -> 864
  EXPECT_EQ(w.Scale, 3.0);
  EXPECT_EQ(w.ScaleType, 4);
  EXPECT_EQ(w.ScaleOld, 0.5);
  EXPECT_EQ(w.BackgroundStretch, 0);
  TargetRecord t;
  ReadTargetRecord(0, t);
  EXPECT_EQ(t.Actions.size(), 2u);
  NotificGraphicEntry e;
  EXPECT_EQ(ReadNotificGraphic(8, e), 0);
  EXPECT_EQ(e.Type, 3);
  EXPECT_EQ(e.Name, "text");
  EXPECT_EQ(e.Workspace, 2);

  // An action count above 1000 fails in 2.0 (and nothing is stored).
  const HiveDump before = DumpHive();
  Bytes bad;
  bad.u8(0xFF).u8(0).u8(0xAA).u8(2).u8(0).i32(0).i32(1).i32(0).i32(0).i32(0).i32(0).i32(0);
  bad.rec(OldTarget(1001));
  bad.zeros(1001 * 8);
  Tail(bad);
  EXPECT_EQ(Load(bad), 1);
  EXPECT_EQ(errors, (std::vector<std::string>{"Load Failure, Could not complete Target Actions Load"}));
  EXPECT_EQ(DumpHive(), before);
}

TEST_F(OldLayoutTest, Version1) {
  // Settings version 1 files do not carry stay as they are.
  WriteEditLockSettings({1, {{"anna", "00", 1}}});
  session.OpenWorkspaceCount = 3;
  Bytes f;
  f.i32(1).i32(1).i32(0).i32(1).i32(99).i32(1);
  Bytes::Record ws(904);
  ws.text(0, "First").i32(44, 800);
  f.rec(ws).i32(0);
  Bytes::Record t(3440);
  t.i32(0, -1).text(14, "PerfMon").text(34, "Graph").text(54, "Counter").text(104, "pc1");
  t.text(3272, "Line").text(3282, "CPU").i32(3260, 0).i32(3264, 2).i32(3432, 6).u8(3436, 1);
  f.rec(t);
  Bytes::Record el(68);
  el.i32(0, 0).u8(4, 4).i32(28, 10).i32(44, 255).i32(64, 10);
  f.rec(el).str("Core").str("Tahoma").str("").str("").str("").str("").str("");
  f.i32(6).i32(3).i32(180).u8(1).zeros(3).str("page").str("page.js").str("JScript").str("").str("");
  ASSERT_EQ(Load(f), 0) << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(session.OpenWorkspaceCount, 0);
  EXPECT_EQ(session.BandGraphId, -1);

  WorkspaceStoreRecord w;
  ReadWorkspaceRecord(0, w, 0);
  EXPECT_EQ(TextOf(w.Title), "First");
  EXPECT_EQ(w.SizeX, 800);
  EXPECT_EQ(w.Scale, 1.0);
  EXPECT_EQ(w.ScaleOld, 1.0);
  EXPECT_EQ(w.ScaleType, 1);
  EXPECT_EQ(w.BackgroundStretch, 1);
  EXPECT_EQ(w.BackgroundPicture, "");
  TargetRecord target;
  ReadTargetRecord(0, target);
  EXPECT_EQ(TextOf(target.Host), "pc1");
  EXPECT_EQ(target.SourceType, kSourcePerfMon);
  EXPECT_EQ(target.GraphId, 2);
  EXPECT_EQ(target.MarkType, 0);
  EXPECT_EQ(target.Actions, (std::vector<TargetNotificationEntry>{{6, 1, 1}}));
  std::string detail;
  Current().readString("Element0DetailText", detail, 1000);
  EXPECT_EQ(detail, "<font face=\"Tahoma\" size=10 color=#FF0000>Core</Font>");
  NotificationRecord a;
  ReadNotification(6, a);
  EXPECT_EQ(a.Name, "page");
  EXPECT_EQ(a.WaitForHost, 1);
  EditLockSettings lock;
  ReadEditLockSettings(lock);
  EXPECT_EQ(lock, (EditLockSettings{1, {{"anna", "00", 1}}}));
}

}  // namespace
}  // namespace config::testing
