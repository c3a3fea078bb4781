#include "platform/pipe.h"

#include <cctype>
#include <cstdio>

#include "platform/paths.h"

namespace platform::pipe {
namespace {

struct ErrorEntry {
  Error error;
  const char *text;
};

// The system's own texts for the pipe error numbers; callers log them beside
// the number, so they must not depend on the C library's locale or wording.
constexpr ErrorEntry kErrorTexts[] = {
    {Error::None, "The operation completed successfully."},
    {Error::FileNotFound, "The system cannot find the file specified."},
    {Error::PathNotFound, "The system cannot find the path specified."},
    {Error::AccessDenied, "Access is denied."},
    {Error::InvalidHandle, "The handle is invalid."},
    {Error::GenFailure, "A device attached to the system is not functioning."},
    {Error::BrokenPipe, "The pipe has been ended."},
    {Error::SemTimeout, "The semaphore timeout period has expired."},
    {Error::InvalidName, "The filename, directory name, or volume label syntax is incorrect."},
    {Error::FilenameTooLong, "The filename or extension is too long."},
    {Error::PipeBusy, "All pipe instances are busy."},
    {Error::NoData, "The pipe is being closed."},
    {Error::PipeNotConnected, "No process is on the other end of the pipe."},
    {Error::MoreData, "More data is available."},
    {Error::WaitTimeout, "The wait operation timed out."},
    {Error::OperationAborted,
     "The I/O operation has been aborted because of either a thread exit or an application request."},
};

constexpr std::string_view kLocalPrefix = "\\\\.\\pipe\\";

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

}  // namespace

const char *toString(Error e) {
  for (const ErrorEntry &entry : kErrorTexts)
    if (entry.error == e) return entry.text;
  return "Unknown error.";
}

std::string errorText(uint32_t code) {
  for (const ErrorEntry &entry : kErrorTexts)
    if (number(entry.error) == code) return entry.text;
  char buf[40];
  std::snprintf(buf, sizeof buf, "Unknown error %u.", code);
  return buf;
}

// A machine-wide pipe: an absolute socket path. Every component must be a
// plain name (no "." or "..", no empty one), so the path means what it says.
bool machinePath(std::string_view name) {
  if (name.size() < 2 || name[0] != '/' || name.back() == '/') return false;
  if (name.find('\0') != std::string_view::npos) return false;
  size_t start = 1;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool bareName(std::string_view name, std::string *out) {
  if (!name.empty() && name[0] == '/') {
    if (!machinePath(name)) return false;
    out->assign(name);
    return true;
  }
  if (startsWithNoCase(name, kLocalPrefix))
    name.remove_prefix(kLocalPrefix.size());
  else if (name.substr(0, 2) == "\\\\")
    return false;  // a pipe on another computer: there are none here
  // The name becomes one file name in the pipe folder: nothing may lead out
  // of it.
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  out->assign(name);
  return true;
}

Error socketPath(std::string_view name, std::string *path) {
  std::string bare;
  if (!bareName(name, &bare)) return Error::InvalidName;
  if (bare[0] == '/') {
    if (bare.size() > kMaxSocketPath) return Error::FilenameTooLong;
    *path = std::move(bare);
    return Error::None;
  }
  std::string folder = paths::runtimeFolder("pipe");
  if (folder.empty()) return Error::PathNotFound;
  std::string full = paths::join(folder, bare);
  if (full.size() > kMaxSocketPath) return Error::FilenameTooLong;
  *path = std::move(full);
  return Error::None;
}

}  // namespace platform::pipe

namespace platform::pipe {
std::string Pipe::peerName() const { return "user " + std::to_string(peerUid()); }
}  // namespace platform::pipe
