#include "logger/writer_outage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>

#include "logger/writer_line.h"

#include "platform/clock.h"
#include "platform/held_folder.h"
#include "platform/paths.h"
#include "platform/write_failure.h"

namespace ktlog {

namespace {

std::string notePath() {
  const std::string folder = platform::paths::runtimeFolder();
  return folder.empty() ? std::string() : platform::paths::join(folder, "log-writer-outage");
}

}  // namespace

void PublishWriterOutage(const std::optional<WriterOutage> &outage) {
  const std::string path = notePath();
  if (path.empty()) return;
  if (!outage) {
    ::unlink(path.c_str());
    return;
  }
  std::ostringstream text;
  text << outage->Pid << '\t' << outage->Error << '\t' << outage->Since << '\t' << outage->KeptLines << '\t'
       << outage->DroppedLines << '\t' << outage->File << '\n'
       << outage->Refusal << '\n';
  const std::string bytes = text.str();
  const std::string temp = path + ".new";
  std::string why;
  const int fd = platform::held::openKeptFile(temp, O_WRONLY | O_CREAT | O_TRUNC, 0600, why);
  if (fd < 0) return;
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
}

std::optional<WriterOutage> ReadWriterOutage() {
  bool running = false;
  std::optional<WriterOutage> o = ReadWriterOutageNote(running);
  // A log writer that ended without removing its note (killed) no longer
  // keeps anything.
  if (!running) return std::nullopt;
  return o;
}

std::optional<WriterOutage> ReadWriterOutageNote(bool &running) {
  running = false;
  const std::string path = notePath();
  if (path.empty()) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  char buf[8192];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  std::istringstream in(std::string(buf, static_cast<size_t>(n)));
  WriterOutage o;
  in >> o.Pid >> o.Error >> o.Since >> o.KeptLines >> o.DroppedLines;
  if (!in || o.Pid <= 0) return std::nullopt;
  in.get();  // the tab before the path
  std::getline(in, o.File);
  std::getline(in, o.Refusal);
  running = LogWriterRuns();
  return o;
}

std::string LostLinesText(const WriterOutage &o) {
  std::string text = "KeltraneLogger: the log writer before this one (pid " + std::to_string(o.Pid) +
                     ") ended while it kept " + std::to_string(o.KeptLines) +
                     " log lines it could not write to " + o.File + " since " + platform::clock::timeText(o.Since);
  if (o.DroppedLines > 0) text += " (" + std::to_string(o.DroppedLines) + " older ones were dropped over its bound)";
  return text + "; they are lost.";
}

namespace {

// Refused for safety by the folder walk (a folder others may write, one of
// another user, a link), not for a failure the walk met on its way.
bool refusedForSafety(const WriterOutage &o) {
  return !o.Refusal.empty() && (o.Error == EACCES || o.Error == EPERM || o.Error == ELOOP);
}

}  // namespace

std::string WriterOutageCause(const WriterOutage &o) {
  if (refusedForSafety(o)) return "its folder is refused: " + o.Refusal;
  const size_t slash = o.File.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : o.File.substr(0, slash);
  return platform::writeFailureCause(o.Error, folder);
}

std::string WriterOutageFix(const WriterOutage &o) {
  // Refused for safety: the right to write is not what is missing, so no
  // right given helps; a folder that is the user's own and nobody else's does.
  if (refusedForSafety(o))
    return "make that folder this user's own and let no other user write it (mode 0700), not world-writable";
  return platform::writeFailureFix(o.Error);
}

std::string WriterOutageText(const WriterOutage &o) {
  std::string text = "The log writer (KeltraneLogger) cannot write the log file " + o.File + " since " +
                     platform::clock::timeText(o.Since) + ": " + WriterOutageCause(o) + ". It keeps " +
                     std::to_string(o.KeptLines) + " log lines";
  if (o.DroppedLines > 0) text += " (" + std::to_string(o.DroppedLines) + " older ones were dropped over its bound)";
  return text + " and writes them once it can: " + WriterOutageFix(o) + ".";
}

}  // namespace ktlog
