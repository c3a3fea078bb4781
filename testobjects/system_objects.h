// What the disk, process and service objects read of this computer, apart
// from the objects so that it can be tested with tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvix {

// The drive types of the disk object, with the Windows numbers.
enum class DriveType : int { Unknown = 0, NoRootDir = 1, Removable = 2, Fixed = 3, Remote = 4, CdRom = 5, RamDisk = 6 };

// "UNKNOWN", "NO ROOT DIR", "REMOVABLE", "FIXED", "REMOTE", "CDROM",
// "RAMDISK"; "UNSPECIFIED" for any other number.
const char *driveTypeName(int type);

// The drive type of a mounted file system, or none for a file system that
// holds no files of its own (proc, sysfs, cgroup, ...), which is no drive.
// `removable` tells whether the source's block device is removable.
std::optional<DriveType> driveTypeOf(std::string_view fsType, std::string_view source, bool removable);

struct Drive {
  std::string root;  // the mount point
  DriveType type = DriveType::Unknown;
};
// The drives of this computer: the mount table (/proc/self/mounts) in its
// order, without file systems that are no drives; a point mounted twice is
// listed once, with the type of its last mount.
std::vector<Drive> listDrives();

// The instance name of a process, as the process counters name it: the base
// name of its program (a deleted program's name without " (deleted)"), else
// of its first argument, else its kernel name (kernel threads). None when the
// process has gone.
std::optional<std::string> processInstanceName(int pid);
// The number of running processes named `name` (every process when empty).
// None when the process table cannot be read.
std::optional<int> countProcesses(std::string_view name);

// The state number of a systemd unit from the output of "systemctl show
// --property=LoadState,ActiveState": 1 inactive or failed, 2 activating,
// 3 deactivating, 4 active or reloading; 0 for a unit systemd does not know.
uint32_t unitStateOf(std::string_view show);

}  // namespace quorvix
