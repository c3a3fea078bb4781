// The desk band object's shell interfaces without a site: which interfaces
// it answers, its size, its context menu and its command strings.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "deskband/band_module_count.h"
#include "deskband/desk_band.h"
#include "deskband/tool_band.h"
#include "tests/qt_app.h"

namespace {

namespace com = platform::com;

struct Band {
  Band() : object(new band::CDeskBand) {}
  ~Band() { object->Release(); }
  band::CDeskBand *object;
};

TEST(DeskBand, AnswersItsInterfacesAndNoOthers) {
  kttest::qtApp();
  const int32_t before = band::DllRefCount().load();
  {
    Band b;
    EXPECT_EQ(band::DllRefCount().load(), before + 1);
    const shell::Guid ids[] = {com::kIidIUnknown,          shell::kIidIOleWindow,     shell::kIidIDockingWindow,
                               shell::kIidIDeskBand,       shell::kIidIInputObject,   shell::kIidIObjectWithSite,
                               shell::kIidIPersist,        shell::kIidIPersistStream, shell::kIidIContextMenu};
    for (const shell::Guid &iid : ids) {
      void *p = nullptr;
      EXPECT_EQ(b.object->QueryInterface(iid, &p), shell::kSOk) << com::toString(iid);
      ASSERT_NE(p, nullptr);
      static_cast<com::IUnknown *>(p)->Release();
    }
    void *p = reinterpret_cast<void *>(1);
    EXPECT_EQ(b.object->QueryInterface(com::kIidIClassFactory, &p), com::kENoInterface);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(b.object->refCount(), 1u);
    shell::Guid clsid;
    EXPECT_EQ(b.object->GetClassID(&clsid), shell::kSOk);
    EXPECT_EQ(com::toString(clsid), "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0A}");
    EXPECT_EQ(b.object->IsDirty(), shell::kSFalse);
    EXPECT_EQ(b.object->HasFocusIO(), shell::kSFalse);
    EXPECT_EQ(b.object->ContextSensitiveHelp(true), com::kENotImpl);
    EXPECT_EQ(b.object->ResizeBorderDW(nullptr, nullptr, false), com::kENotImpl);
    EXPECT_EQ(b.object->SetSite(nullptr), shell::kSOk);
    EXPECT_EQ(b.object->GetSite(shell::kIidIInputObjectSite, &p), com::kEFail);
  }
  EXPECT_EQ(band::DllRefCount().load(), before);
}

TEST(DeskBand, BandInfo) {
  Band b;
  shell::DeskBandInfo info;
  info.dwMask = 0x7F;
  EXPECT_EQ(b.object->GetBandInfo(3, 0, &info), shell::kSOk);
  EXPECT_EQ(info.ptMinSize, (shell::PointL{100, 10}));
  EXPECT_EQ(info.ptMaxSize, (shell::PointL{-1, -1}));
  EXPECT_EQ(info.ptIntegral, (shell::PointL{1, 1}));
  EXPECT_EQ(info.ptActual, (shell::PointL{100, 10}));
  EXPECT_EQ(info.wszTitle, "");
  EXPECT_EQ(info.dwModeFlags, 8u);
  EXPECT_EQ(info.dwMask, 0x3Fu);  // the background bit removed
  info.dwMask = shell::DBIM_TITLE;
  b.object->GetBandInfo(3, shell::DBIF_VIEWMODE_FLOATING, &info);
  EXPECT_EQ(info.wszTitle, "Keltrane Band");
  EXPECT_EQ(b.object->GetBandInfo(3, 0, nullptr), com::kEInvalidArg);
}

TEST(DeskBand, ShowRecordingMenuAndCommands) {
  kttest::qtApp();
  Band b;
  QMenu menu;
  menu.addAction("Host item");
  EXPECT_EQ(b.object->QueryContextMenu(&menu, 0, 100, 200, shell::CMF_DEFAULTONLY), 0);
  EXPECT_EQ(menu.actions().size(), 1);
  EXPECT_EQ(b.object->QueryContextMenu(&menu, 0, 100, 200, 0), 5);
  ASSERT_EQ(menu.actions().size(), 2);
  QAction *popup = menu.actions().front();
  EXPECT_EQ(popup->text(), "Show Recording");
  ASSERT_NE(popup->menu(), nullptr);
  auto items = popup->menu()->actions();
  const char *texts[] = {"Active Rate", "5 Minutes", "30 Minutes", "3 Hours", "18 Hours"};
  ASSERT_EQ(items.size(), 5);
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(items[n]->text(), texts[n]);
    EXPECT_EQ(items[n]->data().toUInt(), 100u + n);
    EXPECT_EQ(items[n]->isChecked(), n == 0);
  }

  shell::CMInvokeCommandInfo info;
  info.lpVerb = 0x10003;  // the command in the low word
  EXPECT_EQ(b.object->InvokeCommand(info), shell::kSOk);
  EXPECT_EQ(b.object->Grapher().Mode, 3);
  QMenu again;
  b.object->QueryContextMenu(&again, 0, 1, 10, 0);
  auto checked = again.actions().front()->menu()->actions();
  EXPECT_TRUE(checked[3]->isChecked());
  EXPECT_FALSE(checked[0]->isChecked());
  info.lpVerb = 5;
  EXPECT_EQ(b.object->InvokeCommand(info), com::kEInvalidArg);
  EXPECT_EQ(b.object->Grapher().Mode, 3);
}

TEST(DeskBand, CommandStrings) {
  Band b;
  char buf[64];
  EXPECT_EQ(b.object->GetCommandString(0, shell::GCS_VERBA, nullptr, buf, sizeof buf), shell::kSOk);
  EXPECT_STREQ(buf, "command");
  EXPECT_EQ(b.object->GetCommandString(0, shell::GCS_HELPTEXTA, nullptr, buf, sizeof buf), shell::kSOk);
  EXPECT_STREQ(buf, "Desk Band command help text");
  EXPECT_EQ(b.object->GetCommandString(0, shell::GCS_HELPTEXTA, nullptr, buf, 5), shell::kSOk);
  EXPECT_STREQ(buf, "Desk");
  EXPECT_EQ(b.object->GetCommandString(1, shell::GCS_VERBA, nullptr, buf, sizeof buf), com::kEInvalidArg);
  EXPECT_EQ(b.object->GetCommandString(7, shell::GCS_VALIDATEA, nullptr, buf, sizeof buf), shell::kSOk);
  EXPECT_EQ(b.object->GetCommandString(0, 4, nullptr, buf, sizeof buf), com::kEInvalidArg);
}

TEST(ToolBand, TheMinimalBandsSizesAndInterfaces) {
  auto *t = new band::CToolBand;
  shell::DeskBandInfo info;
  info.dwMask = 0x7F;
  t->GetBandInfo(0, shell::DBIF_VIEWMODE_FLOATING, &info);
  EXPECT_EQ(info.ptMinSize, (shell::PointL{10, 10}));
  EXPECT_EQ(info.ptMaxSize, (shell::PointL{-1, 25}));
  EXPECT_EQ(info.ptActual, (shell::PointL{200, 25}));
  EXPECT_EQ(info.wszTitle, "");
  EXPECT_EQ(info.dwMask, 0x3Fu);
  void *p = reinterpret_cast<void *>(1);
  EXPECT_EQ(t->QueryInterface(shell::kIidIContextMenu, &p), com::kENoInterface);
  EXPECT_EQ(p, nullptr);
  shell::Guid clsid;
  t->GetClassID(&clsid);
  EXPECT_EQ(clsid, band::kClsidDeskBand);
  EXPECT_EQ(t->Release(), 0u);
}

}  // namespace
