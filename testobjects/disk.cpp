// "Quorvix.Disk": the disk space of a path and the list of drives, which
// here are the mount points of the mount table.
#include <mntent.h>
#include <sys/statvfs.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include "testobjects/automation.h"
#include "testobjects/objects.h"
#include "testobjects/system_objects.h"

namespace quorvix {

const char *driveTypeName(int type) {
  static const char *const names[] = {"UNKNOWN", "NO ROOT DIR", "REMOVABLE", "FIXED", "REMOTE", "CDROM", "RAMDISK"};
  return type >= 0 && type <= 6 ? names[type] : "UNSPECIFIED";
}

std::optional<DriveType> driveTypeOf(std::string_view fsType, std::string_view source, bool removable) {
  static const char *const noDrive[] = {
      "proc",      "sysfs",       "cgroup",   "cgroup2",   "devpts",   "mqueue",     "securityfs",
      "debugfs",   "tracefs",     "pstore",   "bpf",       "configfs", "fusectl",    "hugetlbfs",
      "autofs",    "binfmt_misc", "efivarfs", "nsfs",      "rpc_pipefs", "selinuxfs", "devtmpfs",
      "nfsd",      "rootfs",      "fuse.gvfsd-fuse", "fuse.portal"};
  static const char *const remote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "ceph", "glusterfs",
                                       "afs", "fuse.sshfs", "davfs", "fuse.glusterfs", "lustre"};
  for (const char *t : noDrive)
    if (fsType == t) return std::nullopt;
  for (const char *t : remote)
    if (fsType == t) return DriveType::Remote;
  if (fsType == "tmpfs" || fsType == "ramfs") return DriveType::RamDisk;
  if (fsType == "iso9660" || fsType == "udf") return DriveType::CdRom;
  if (source.substr(0, 5) == "/dev/") return removable ? DriveType::Removable : DriveType::Fixed;
  if (fsType == "overlay" || fsType == "zfs" || fsType == "btrfs") return DriveType::Fixed;
  return DriveType::Unknown;
}

namespace {

// Whether the block device behind `source` (a /dev path) is removable.
bool isRemovable(const std::string &source) {
  if (source.rfind("/dev/", 0) != 0) return false;
  char resolved[PATH_MAX];
  if (!realpath(source.c_str(), resolved)) return false;
  std::string name = resolved;
  name = name.substr(name.rfind('/') + 1);
  char sysPath[PATH_MAX];
  if (!realpath(("/sys/class/block/" + name).c_str(), sysPath)) return false;
  // A partition's own folder has no "removable": its disk's folder does.
  for (const std::string &file : {std::string(sysPath) + "/removable", std::string(sysPath) + "/../removable"}) {
    std::ifstream in(file);
    int flag = 0;
    if (in >> flag) return flag == 1;
  }
  return false;
}

}  // namespace

std::vector<Drive> listDrives() {
  std::vector<Drive> drives;
  FILE *table = setmntent("/proc/self/mounts", "r");
  if (!table) return drives;
  mntent entry{};
  char buffer[4096];
  while (getmntent_r(table, &entry, buffer, sizeof buffer)) {
    auto type = driveTypeOf(entry.mnt_type, entry.mnt_fsname, isRemovable(entry.mnt_fsname));
    if (!type) continue;
    std::string root = entry.mnt_dir;
    std::erase_if(drives, [&root](const Drive &d) { return d.root == root; });
    drives.push_back({root, *type});
  }
  endmntent(table);
  return drives;
}

namespace {

constexpr Member kDiskMembers[] = {{"DiskInfo", 1, 3}, {"GetDrives", 2, 3}};

class Disk : public AutomationObject {
 public:
  Disk() : AutomationObject(kDiskMembers) {}

 protected:
  HResult call(DispId id, InvokeKind, std::span<Variant> args, Variant &retval) override {
    if (id == 1) return diskInfo(args, retval);
    return getDrives(args, retval);
  }

 private:
  // DiskInfo(Drive, [out] TotalBytes, [out] FreeBytes): sizes in megabytes.
  HResult diskInfo(std::span<Variant> args, Variant &retval) {
    auto drive = textOf(args[0]);
    if (!drive) return com::kDispETypeMismatch;
    drive->resize(std::min<size_t>(drive->size(), 255));
    struct statvfs info {};
    if (drive->empty() || statvfs(drive->c_str(), &info) != 0) {
      args[1] = i4(0);
      args[2] = i4(0);
      retval = i4(1);
      return com::kSOk;
    }
    const uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    // Whole megabytes, kept as 32-bit integers.
    args[1] = i4(static_cast<int64_t>(static_cast<uint32_t>(info.f_blocks * unit / 1048576)));
    args[2] = i4(static_cast<int64_t>(static_cast<uint32_t>(info.f_bfree * unit / 1048576)));
    retval = i4(0);
    return com::kSOk;
  }

  // GetDrives([out] Drives, [out] DriveTypes, [out] NoItems).
  HResult getDrives(std::span<Variant> args, Variant &retval) {
    std::vector<Variant> roots, types;
    for (const Drive &d : listDrives()) {
      roots.push_back(text(d.root));
      types.push_back(text(driveTypeName(static_cast<int>(d.type))));
    }
    const auto count = static_cast<int64_t>(roots.size());
    args[0] = Variant::fromArray(std::move(roots), 1);
    args[1] = Variant::fromArray(std::move(types), 1);
    args[2] = i4(count);
    retval = i4(0);
    return com::kSOk;
  }

  LiveObject live_;
};

}  // namespace

std::shared_ptr<com::Dispatch> createDisk() { return std::make_shared<Disk>(); }

}  // namespace quorvix
