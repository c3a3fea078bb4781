// The desk band's private debug trace.
//
// The band runs inside its host's process, with no console and no window of
// its own for messages. Every part of the band traces its steps through
// BandLog, which appends time-stamped lines to a debug file when, and only
// when, the per-user switch "BandDebug" under "SOFTWARE\Keltrane\Band\" is on
// (a one-byte value that is not 0; set by hand, never by the system). Lines
// operators should see go to the system's log through CTargets::ClientLog.
//
// The file is "<data folder>/Logs/KeltraneBand-debug.txt" (the per-user data
// folder of platform/paths.h, which stands in for the application-data
// folder's "Keltrane" child). The Logs folder is not created by the band.
// One line: "<date> <time>\t<text>\n", the date and time as strftime's %x
// and %X give them in the process's locale; the text is cut at 1023
// characters and so is the whole line (no line feed follows a cut).
//
// The switch is read at the first BandLog call of the process and kept until
// the process ends. When it is on, the crash reporter install is traced with
// two lines; no crash reporter is linked here, so the install does nothing.
//
// The file is opened through its held folder (platform/held_folder.h) and
// each line appended in one write, whole or not at all: a line the disk
// takes only a part of is cut off again, so no fragment stays.
//
// Threads: BandLog may be called from any thread. Each line is one open,
// write and close, so lines of different threads may interleave by line.
#pragma once

#include <cstdint>
#include <string>

namespace band {

// Always 0. With the switch off it returns after one flag test.
int BandLog(const char *format, ...) __attribute__((format(printf, 1, 2)));

// True when "BandDebug" exists, is exactly one byte long and that byte is not 0.
bool ReadBandDebugFlag();

// `seconds` since 1970 as local time through strftime with `pattern`, at
// most 127 characters; "" when the conversion fails or does not fit.
std::string FormatBandLogTime(int64_t seconds, const char *pattern);

// The debug file's path.
std::string BandLogPath();

// Forgets the decision so the next BandLog reads the switch again (tests).
void ResetBandLogForTesting();

}  // namespace band
