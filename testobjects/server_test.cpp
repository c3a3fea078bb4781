// The server's registration and calling conventions, and the objects that
// look at this computer: disks, processes, services and the reboot.
#include <signal.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <typeinfo>

#include "platform/com_shipped.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "testobjects/system_objects.h"
#include "testobjects/test_support.h"

namespace {

using namespace kttest;
namespace reg = platform::registry;

std::string defaultOf(const std::string &path, const std::string &value = "") {
  reg::Key key;
  if (reg::openKey(reg::Hive::Machine, "SOFTWARE\\Classes\\" + path, key) != reg::Status::Success) return "<missing>";
  std::string text;
  if (key.readString(value, text, 4096) != reg::Status::Success) return "<no value>";
  return text;
}

struct ClassCase {
  const char *progId;
  const char *clsid;
  const char *friendly;
};

constexpr ClassCase kClasses[] = {
    {"Quorvix.Disk", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C07}", "CDisk Object"},
    {"Quorvix.DNS", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C10}", "CDNS Object"},
    {"Quorvix.Mailer", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C08}", "CMailer Object"},
    {"Quorvix.ping", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C01}", "Cping Object"},
    {"Quorvix.ProcessInfo", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0D}", "CProcessInfo Object"},
    {"Quorvix.ServiceManager", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C05}", "CServiceManager Object"},
    {"Quorvix.TCPSockets", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0F}", "CTCPSockets Object"},
    {"Quorvix.WMI", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C02}", "CWMI Object"},
};

using ServerTest = TestObjectsFixture;

TEST_F(ServerTest, RegistrationWritesTheClassRecordsAndEveryIdentifierCreatesItsClass) {
  for (const ClassCase &c : kClasses) {
    SCOPED_TRACE(c.progId);
    const std::string versioned = std::string(c.progId) + ".1";
    const std::string clsid = std::string("CLSID\\") + c.clsid;
    EXPECT_EQ(defaultOf(versioned), c.friendly);
    EXPECT_EQ(defaultOf(versioned + "\\CLSID"), c.clsid);
    EXPECT_EQ(defaultOf(c.progId), c.friendly);
    EXPECT_EQ(defaultOf(std::string(c.progId) + "\\CLSID"), c.clsid);
    EXPECT_EQ(defaultOf(std::string(c.progId) + "\\CurVer"), versioned);
    EXPECT_EQ(defaultOf(clsid), c.friendly);
    EXPECT_EQ(defaultOf(clsid, "AppID"), "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0B}");
    EXPECT_EQ(defaultOf(clsid + "\\ProgID"), versioned);
    EXPECT_EQ(defaultOf(clsid + "\\VersionIndependentProgID"), c.progId);
    EXPECT_EQ(defaultOf(clsid + "\\Programmable"), "<no value>");
    EXPECT_EQ(defaultOf(clsid + "\\InprocServer32"), library_);
    EXPECT_EQ(defaultOf(clsid + "\\InprocServer32", "ThreadingModel"), "free");
    EXPECT_EQ(defaultOf(clsid + "\\TypeLib"), "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0B}");

    auto plain = create(c.progId);
    auto numbered = create(versioned);
    ASSERT_TRUE(plain && numbered);
    EXPECT_NE(plain, numbered);
    EXPECT_EQ(typeid(*plain), typeid(*numbered));
  }
  EXPECT_EQ(defaultOf("AppID\\{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0B}"), "KtrObject");
  EXPECT_EQ(defaultOf("AppID\\KtrObject.DLL", "AppID"), "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0B}");
  EXPECT_EQ(defaultOf("TypeLib\\{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0B}\\1.0"), "Quorvix 1.0 Type Library");

  // Objects alive keep the server from unloading.
  {
    auto disk = create("Quorvix.Disk");
    EXPECT_EQ(com::registerServer(library_, true), com::kSOk);
  }
  EXPECT_EQ(defaultOf("Quorvix.Disk"), "<missing>");
  EXPECT_EQ(defaultOf("CLSID\\{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C07}"), "<missing>");
  std::shared_ptr<com::Dispatch> none;
  EXPECT_EQ(com::createObject("Quorvix.Disk", none), com::kCoEClassString);
}

TEST_F(ServerTest, RecordsAreFollowedThroughCurVerAndAMissingLibraryFails) {
  // The shipped servers were registered on this root once already: records
  // broken later stay broken (ShippedServers below mends them on a root
  // where that never happened).
  com::registerShippedServers();
  reg::Key key;
  ASSERT_EQ(reg::createKey(reg::Hive::Machine, "SOFTWARE\\Classes\\KtTest.Drives\\CurVer", key), reg::Status::Success);
  key.writeString("", "Quorvix.Disk.1");
  auto viaCurVer = create("KtTest.Drives");
  ASSERT_TRUE(viaCurVer);
  EXPECT_EQ(typeid(*viaCurVer), typeid(*create("Quorvix.Disk")));

  ASSERT_EQ(reg::createKey(reg::Hive::Machine,
                           "SOFTWARE\\Classes\\CLSID\\{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C07}\\InprocServer32", key),
            reg::Status::Success);
  key.writeString("", root_ + "/missing.so");
  std::shared_ptr<com::Dispatch> object;
  EXPECT_EQ(com::createObject("Quorvix.Disk", object), com::kCoEDllNotFound);
  EXPECT_EQ(object, nullptr);
}

TEST_F(ServerTest, ArgumentsAreCheckedBeforeAnyResult) {
  const std::string longName(261, 'a');
  struct Case {
    const char *progId;
    const char *method;
    std::vector<Variant> args;
    com::HResult expected;
  };
  std::vector<Case> cases = {
      {"Quorvix.DNS", "DoResolve", {s(longName), s("A"), s("127.0.0.1"), s("x"), s("y")}, com::kSFalse},
      {"Quorvix.DNS", "DoResolve", {s("a.test"), s(std::string(33, 'A')), s("127.0.0.1"), s("x"), s("y")}, com::kSFalse},
      {"Quorvix.DNS", "DoResolve", {s("a.test"), s("A"), s(longName), s("x"), s("y")}, com::kSFalse},
      {"Quorvix.ServiceManager", "RunStatus", {s(longName), s("svc"), s("x"), s("y")}, com::kSFalse},
      {"Quorvix.ServiceManager", "ServiceStop", {s("."), s(longName)}, com::kSFalse},
      {"Quorvix.ping", "DoPing", {s(longName), n(64), n(100), n(8), n(0), n(0), s("x"), s("y"), s("z")}, com::kSFalse},
      {"Quorvix.TCPSockets", "Open", {s(longName), n(25), n(1)}, com::kSFalse},
      {"Quorvix.ping", "DoPing", {s("127.0.0.1"), s("abc"), n(100), n(8), n(0), n(0), s("x"), s("y"), s("z")},
       com::kDispETypeMismatch},
      {"Quorvix.ServiceManager", "Sleep", {s("soon")}, com::kDispETypeMismatch},
      {"Quorvix.Disk", "DiskInfo", {Variant::null(), s("x"), s("y")}, com::kDispETypeMismatch},
      {"Quorvix.Disk", "DiskInfo", {s("/")}, com::kDispEBadParamCount},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(std::string(c.progId) + "." + c.method + " #" + std::to_string(&c - cases.data()));
    auto object = create(c.progId);
    ASSERT_TRUE(object);
    std::vector<Variant> before = c.args;
    Variant result;
    EXPECT_EQ(call(*object, c.method, c.args, &result), c.expected);
    EXPECT_TRUE(result.isEmpty());
    for (size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(textOf(c.args[i]), textOf(before[i])) << "argument " << i;
  }
  // A method read as a property is no property.
  auto disk = create("Quorvix.Disk");
  Variant value;
  EXPECT_EQ(disk->invokeByName("DiskInfo", com::InvokeKind::PropertyGet, {}, &value), com::kDispEMemberNotFound);
}

TEST_F(ServerTest, DiskInfoGivesWholeMegabytesAndFailsForAMissingPath) {
  auto disk = create("Quorvix.Disk");
  struct statvfs info {};
  ASSERT_EQ(statvfs(root_.c_str(), &info), 0);
  std::vector<Variant> args = {s(root_), Variant(), Variant()};
  Variant retval;
  ASSERT_EQ(call(*disk, "DiskInfo", args, &retval), com::kSOk);
  EXPECT_EQ(intOf(retval), 0);
  EXPECT_EQ(args[1].type(), VarType::I4);
  EXPECT_EQ(intOf(args[1]), static_cast<int64_t>(static_cast<uint64_t>(info.f_blocks) * info.f_frsize / 1048576));
  // Free space moves while the test runs: within a megabyte or two.
  EXPECT_NEAR(static_cast<double>(intOf(args[2])),
              static_cast<double>(static_cast<uint64_t>(info.f_bfree) * info.f_frsize / 1048576), 2.0);

  args = {s(root_ + "/no/such/folder"), s("old"), s("old")};
  ASSERT_EQ(call(*disk, "DiskInfo", args, &retval), com::kSOk);
  EXPECT_EQ(intOf(retval), 1);
  EXPECT_EQ(intOf(args[1]), 0);
  EXPECT_EQ(intOf(args[2]), 0);
}

TEST_F(ServerTest, GetDrivesListsMountPointsWithTypeNamesFromOne) {
  auto disk = create("Quorvix.Disk");
  std::vector<Variant> args(3);
  Variant retval;
  ASSERT_EQ(call(*disk, "GetDrives", args, &retval), com::kSOk);
  EXPECT_EQ(intOf(retval), 0);
  const auto *roots = args[0].arrayValue();
  const auto *types = args[1].arrayValue();
  ASSERT_TRUE(roots && types);
  EXPECT_EQ(roots->lowerBound, 1);
  EXPECT_EQ(types->lowerBound, 1);
  ASSERT_EQ(roots->elements.size(), types->elements.size());
  EXPECT_EQ(intOf(args[2]), static_cast<int64_t>(roots->elements.size()));
  bool slash = false;
  for (size_t i = 0; i < roots->elements.size(); ++i) {
    EXPECT_NE(roots->elements[i].stringValue(), "/proc");
    if (roots->elements[i].stringValue() == "/") slash = true;
  }
  EXPECT_TRUE(slash);

  struct TypeCase {
    const char *fs, *source;
    bool removable;
    const char *name;  // nullptr: no drive
  } typeCases[] = {
      {"ext4", "/dev/sda1", false, "FIXED"},   {"vfat", "/dev/sdb1", true, "REMOVABLE"},
      {"nfs4", "server:/export", false, "REMOTE"}, {"cifs", "//server/share", false, "REMOTE"},
      {"iso9660", "/dev/sr0", true, "CDROM"},  {"tmpfs", "tmpfs", false, "RAMDISK"},
      {"overlay", "overlay", false, "FIXED"},   {"fuse.unknownfs", "thing", false, "UNKNOWN"},
      {"proc", "proc", false, nullptr},         {"cgroup2", "cgroup2", false, nullptr},
  };
  for (const auto &c : typeCases) {
    auto type = quorvix::driveTypeOf(c.fs, c.source, c.removable);
    if (!c.name) {
      EXPECT_FALSE(type) << c.fs;
    } else {
      ASSERT_TRUE(type) << c.fs;
      EXPECT_STREQ(quorvix::driveTypeName(static_cast<int>(*type)), c.name) << c.fs;
    }
  }
  EXPECT_STREQ(quorvix::driveTypeName(1), "NO ROOT DIR");
  EXPECT_STREQ(quorvix::driveTypeName(9), "UNSPECIFIED");
}

TEST_F(ServerTest, ProcessCountCountsCopiesOfAProgramOnThisComputerOnly) {
  // Three copies of a program with a name of its own.
  ProgramCopies copies(root_, "ktq_sleeper", 3);
  ASSERT_EQ(copies.started(), 3);
  auto processes = create("Quorvix.ProcessInfo");
  auto count = [&](const std::string &computer, const std::string &name, int64_t *retval) {
    std::vector<Variant> args = {s(computer), s(name), Variant()};
    Variant r;
    EXPECT_EQ(call(*processes, "ProcessCount", args, &r), com::kSOk);
    *retval = intOf(r);
    return intOf(args[2]);
  };
  int64_t retval = -1;
  for (int waited = 0; waited < 5000 && count(".", "ktq_sleeper", &retval) != 3; waited += 20) usleep(20000);
  EXPECT_EQ(count(".", "ktq_sleeper", &retval), 3);
  EXPECT_EQ(retval, 0);
  EXPECT_EQ(count("localhost", "KTQ_SLEEPER", &retval), 0);  // names match with their case
  EXPECT_GE(count("", "", &retval), 4);                        // every process
  EXPECT_EQ(count("other-computer.example", "ktq_sleeper", &retval), 0);
  EXPECT_EQ(retval, 1);
  EXPECT_EQ(count(std::string(256, 'h'), "ktq_sleeper", &retval), 0);
  EXPECT_EQ(retval, 1);
}

TEST_F(ServerTest, ServiceManagerQueriesStopsAndStartsServiceRecords) {
  platform::service::ServiceConfig config;
  config.name = "ktqsleeper";
  config.displayName = "sleeper";
  config.program = "/bin/sleep";
  config.arguments = {"60"};
  ASSERT_EQ(platform::service::install(config), platform::service::Error::None);
  auto manager = create("Quorvix.ServiceManager");
  auto status = [&](const std::string &host, const std::string &name) {
    std::vector<Variant> args = {s(host), s(name), s("x"), s("x")};
    Variant r;
    EXPECT_EQ(call(*manager, "RunStatus", args, &r), com::kSOk);
    return std::to_string(intOf(r)) + " " + std::to_string(intOf(args[2])) + " " + textOf(args[3]);
  };
  auto control = [&](const char *method, const std::string &host, const std::string &name) {
    std::vector<Variant> args = {s(host), s(name)};
    Variant r;
    EXPECT_EQ(call(*manager, method, args, &r), com::kSOk);
    return intOf(r);
  };
  EXPECT_EQ(status(".", "ktqsleeper"), "0 1 Stopped");
  EXPECT_EQ(control("ServiceStart", ".", "ktqsleeper"), 0);
  EXPECT_EQ(status("", "ktqsleeper"), "0 4 Running");
  EXPECT_EQ(control("ServiceStart", ".", "ktqsleeper"), 2);  // already running: refused
  EXPECT_EQ(control("ServiceStop", "localhost", "ktqsleeper"), 0);
  EXPECT_EQ(status(".", "ktqsleeper"), "0 1 Stopped");
  EXPECT_EQ(control("ServiceStop", ".", "ktqsleeper"), 2);  // not running: refused

  EXPECT_EQ(status(".", "ktq-no-such-service"), "1 0 ");
  EXPECT_EQ(control("ServiceStop", ".", "ktq-no-such-service"), 1);
  EXPECT_EQ(status("other-computer.example", "ktqsleeper"), "2 0 ");
  EXPECT_EQ(control("ServiceStart", "other-computer.example", "ktqsleeper"), 1);

  // A service that said it is stopping: state 3 reads "Stop Pending".
  auto instance = platform::service::ServiceInstance::claim("ktqsleeper");
  ASSERT_TRUE(instance.valid());
  ASSERT_TRUE(instance.reportState(platform::service::ServiceState::stopPending));
  EXPECT_EQ(status(".", "ktqsleeper"), "0 3 Stop Pending");
  instance.release();
  platform::service::uninstall("ktqsleeper");
}

TEST(SystemdUnits, StatesMapToServiceStateNumbers) {
  struct Case {
    const char *show;
    uint32_t state;
  } cases[] = {
      {"LoadState=loaded\nActiveState=active\n", 4},      {"ActiveState=reloading\nLoadState=loaded\n", 4},
      {"LoadState=loaded\nActiveState=activating\n", 2},  {"LoadState=loaded\nActiveState=deactivating\n", 3},
      {"LoadState=loaded\nActiveState=inactive\n", 1},    {"LoadState=masked\nActiveState=failed", 1},
      {"LoadState=not-found\nActiveState=inactive\n", 0}, {"", 0},
      {"LoadStateX=loaded\nActiveState=active\n", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(quorvix::unitStateOf(c.show), c.state) << c.show;
}

TEST_F(ServerTest, RebootCallsTheSystemRebootOnlyForThisComputer) {
  int reboots = 0;
  uint32_t answer = 0;
  quorvix::setLocalReboot([&] {
    ++reboots;
    return answer;
  });
  auto wmi = create("Quorvix.WMI");
  auto reboot = [&](const std::string &host) {
    std::vector<Variant> args = {s(host), s("admin"), s("secret"), s("old")};
    Variant r;
    EXPECT_EQ(call(*wmi, "Reboot", args, &r), com::kSOk);
    return std::to_string(intOf(r)) + "|" + textOf(args[3]);
  };
  EXPECT_EQ(reboot("."), "0|");
  EXPECT_EQ(reboots, 1);
  answer = 0x80041003;
  EXPECT_EQ(reboot("localhost"), "3|WBEM_E_ACCESS_DENIED");
  answer = 0x80041056;
  EXPECT_EQ(reboot(""), "3|WBEM_E_METHOD_DISABLED");
  answer = 0x80049999;
  EXPECT_EQ(reboot("."), "1|ExecMethod failed, error: 0x80049999");
  EXPECT_EQ(reboots, 4);
  // Another computer is never reached: a connect failure with its text.
  EXPECT_EQ(reboot("other-computer.example"),
            "2|Error: Another computer cannot be rebooted from here ErrorNo: 0x8004100c");
  EXPECT_EQ(reboots, 4);

  std::vector<Variant> args = {Variant::null(), s(""), s(""), s("old")};
  EXPECT_EQ(call(*wmi, "Reboot", args), com::kDispETypeMismatch);
  EXPECT_EQ(reboots, 4);
}

}  // namespace

namespace {

// A root where no one registered the script test objects: the first program
// that asks for one registers the shipped servers of its library folder and
// gets the object, the web image object and the band registered with them;
// once an operator removed them ("ktregsvr /u") they stay removed. Records
// that name a library that is gone (a removed build folder, a tree installed
// elsewhere) are written again for the present folder.
TEST(ShippedServers, AreRegisteredOnFirstUseAndStayRemovedOnceRemoved) {
  const std::string library = com::libraryPathOf(reinterpret_cast<const void *>(&quorvix::createDisk));
  {
    kttest::TestRoot root;
    ASSERT_EQ(defaultOf("Quorvix.Disk"), "<missing>");
    std::shared_ptr<com::Dispatch> disk;
    ASSERT_EQ(com::createObject("Quorvix.Disk", disk), com::kSOk);
    EXPECT_TRUE(disk);
    EXPECT_EQ(defaultOf("CLSID\\{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C07}\\InprocServer32"), library);
    EXPECT_EQ(defaultOf("LumerantV2.Link\\CLSID"), "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C04}");
    EXPECT_EQ(defaultOf("CLSID\\{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C0A}\\InprocServer32"),
              library.substr(0, library.rfind('/') + 1) + "libBandrow.so");

    kttest::Child unreg(kttest::binPath("ktregsvr"), {"/u", library});
    ASSERT_EQ(unreg.wait(), 0) << unreg.output();
    std::shared_ptr<com::Dispatch> none;
    EXPECT_EQ(com::createObject("Quorvix.Disk", none), com::kCoEClassString);
    EXPECT_EQ(defaultOf("Quorvix.Disk"), "<missing>");
  }
  {
    kttest::TestRoot root;
    reg::Key key;
    ASSERT_EQ(reg::createKey(reg::Hive::Machine, "SOFTWARE\\Classes\\Quorvix.Disk\\CLSID", key), reg::Status::Success);
    key.writeString("", "{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C07}");
    ASSERT_EQ(reg::createKey(reg::Hive::Machine,
                             "SOFTWARE\\Classes\\CLSID\\{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C07}\\InprocServer32", key),
              reg::Status::Success);
    key.writeString("", "/gone/build/bin/libQuorvixObject.so");
    ASSERT_EQ(reg::createKey(reg::Hive::Machine, "SOFTWARE\\Keltrane\\Servers", key), reg::Status::Success);
    key.writeString("Folder", "/gone/build/bin/");
    std::shared_ptr<com::Dispatch> disk;
    EXPECT_EQ(com::createObject("Quorvix.Disk", disk), com::kSOk);
    EXPECT_EQ(defaultOf("CLSID\\{7A3E5C10-2B4D-4F61-9C8E-1D2F3A4B5C07}\\InprocServer32"), library);
  }
}

}  // namespace
