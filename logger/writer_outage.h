// A log writer that cannot write its log file (a full disk, a folder it may
// not write, a read-only disk) keeps the lines it reads and counts them. It
// says so where the programs that log can read it, beside their pipes: the
// file "log-writer-outage" of the runtime folder, which lies on
// memory-backed storage and so can be written when the log's disk cannot.
// The log writer started by another program has no stderr anyone reads;
// through this note the service says the outage on its own, and the console
// can show it.
//
// The note is one line of tab-separated fields: the log writer's pid, the
// errno of the failed write, the wall-clock second since when, the lines
// kept, the lines dropped over the bound and the log file's path. It is
// replaced whole (written beside and renamed) and removed once the log
// writer writes again, or when it ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ktlog {

struct WriterOutage {
  int32_t Pid = 0;
  int Error = 0;        // errno of the failed write
  int64_t Since = 0;    // wall-clock seconds
  uint64_t KeptLines = 0;
  uint64_t DroppedLines = 0;
  std::string File;     // the log file it cannot write
  friend bool operator==(const WriterOutage &, const WriterOutage &) = default;
};

// The log writer's side: notes `outage`, or removes the note (nullopt).
void PublishWriterOutage(const std::optional<WriterOutage> &outage);
// The outage a running log writer of this root noted; nullopt when none
// (no note, or its log writer no longer runs).
std::optional<WriterOutage> ReadWriterOutage();
// The note as it lies, also when its log writer no longer runs (`running`
// false: it ended without writing what it kept, killed); nullopt when none.
std::optional<WriterOutage> ReadWriterOutageNote(bool &running);
// "KeltraneLogger: the log writer before this one (pid P) ended while it
// kept N log lines it could not write to F since T (M older ones were
// dropped over its bound); they are lost."
std::string LostLinesText(const WriterOutage &outage);
// "The log writer (KeltraneLogger) cannot write the log file F since T:
// there is no space left on the disk of D. It keeps N log lines (M more were
// dropped over its bound) and writes them once it can: free space on that
// disk."
std::string WriterOutageText(const WriterOutage &outage);

}  // namespace ktlog
