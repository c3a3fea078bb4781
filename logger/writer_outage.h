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
// kept, the lines dropped over the bound and the log file's path; a second
// line holds why the log's folder was refused, when it was (empty when the
// write itself failed). It is replaced whole (written beside and renamed) as
// soon as what the log writer keeps changes, so that it counts every line
// kept when the log writer is killed, and removed once the log writer writes
// again, or when it ends with nothing kept.
//
// Whether the log writer of a note still runs is told by its single-instance
// lock (logger/writer_line.h), which the kernel frees the moment it dies,
// not by its pid: a killed log writer its starter has not yet reaped, or
// whose pid another process now has, is dead all the same.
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
  // Why its folder was refused (platform/held_folder.h: "<folder> can be
  // written by other users (mode 1777)"); empty when the write failed.
  std::string Refusal;
  friend bool operator==(const WriterOutage &, const WriterOutage &) = default;
};

// The log writer's side: notes `outage`, or removes the note (nullopt).
void PublishWriterOutage(const std::optional<WriterOutage> &outage);
// The outage a running log writer of this root noted; nullopt when none
// (no note, or no log writer runs).
std::optional<WriterOutage> ReadWriterOutage();
// The note as it lies, also when its log writer no longer runs (`running`
// false: it ended without writing what it kept, killed); nullopt when none.
// `running` is true while a log writer of this user runs: the log writer
// itself, holding its lock, knows every note of another pid for a dead one's.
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
// Why the log writer cannot write, for the folder's real state: the
// failure's cause (platform/write_failure.h), or for a folder refused for
// safety "its folder is refused: <why>" (a user's right to write there is
// not the matter then, root's neither).
std::string WriterOutageCause(const WriterOutage &outage);
// What a person does about it: the failure's fix, or for a refused folder
// "make that folder this user's own and let no other user write it (mode
// 0700), not world-writable".
std::string WriterOutageFix(const WriterOutage &outage);

}  // namespace ktlog
