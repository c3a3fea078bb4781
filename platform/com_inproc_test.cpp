// Class ids as the registry spells them, and finding a class's library
// through its registration.
#include "platform/com_inproc.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include <cstdlib>
#include <filesystem>

namespace {

namespace com = platform::com;
namespace reg = platform::registry;

// A root of its own for the machine hive.
struct Root {
  Root() {
    char tmpl[] = "/tmp/ktcomXXXXXX";
    path = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", path.c_str(), 1);
  }
  ~Root() {
    unsetenv("KELTRANE_ROOT");
    std::filesystem::remove_all(path);
  }
  std::string path;
};

TEST(ComInproc, ClassIdTexts) {
  const com::Guid g{0x7A3E5C10, 0x2B4D, 0x4F61, {0x9C, 0x8E, 0x1D, 0x2F, 0x3A, 0x4B, 0x5C, 0x0A}};
  EXPECT_EQ(com::toString(g), "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0A}");
  EXPECT_EQ(com::parseGuid("{7a3e5c10-2b4d-4f61-9c8e-1d2f3a4b5c0a}"), g);
  EXPECT_EQ(com::parseGuid("7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0A"), g);
  for (const char *bad : {"", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0}", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0G}",
                          "{7A3E5C10+2B4D-4F61-9C8E-1D2F3A4B5C0A}", "7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0A}"})
    EXPECT_FALSE(com::parseGuid(bad).has_value()) << bad;
}

TEST(ComInproc, UnregisteredAndUnloadableClasses) {
  Root root;
  const com::Guid g{0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  void *p = reinterpret_cast<void *>(1);
  EXPECT_EQ(com::GetClassObject(g, com::kIidIClassFactory, &p), com::kRegDbEClassNotReg);
  EXPECT_EQ(p, nullptr);

  reg::Key key;
  ASSERT_EQ(reg::createKey(reg::Hive::Machine, "SOFTWARE\\Classes\\CLSID\\" + com::toString(g) + "\\InprocServer32", key),
            reg::Status::Success);
  key.writeString("", "/nonexistent/libNothing.so");
  EXPECT_EQ(com::serverLibraryOf(com::toString(g)), "/nonexistent/libNothing.so");
  std::string error;
  EXPECT_EQ(com::CreateInstance(g, com::kIidIUnknown, &p, &error), com::kCoEDllNotFound);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(com::CanUnloadServer(g), com::kSOk);
}

}  // namespace
