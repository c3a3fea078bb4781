// What the band host says when it cannot create its band: on the standard
// error stream, as an Error line in the daily log and, where a person sees
// the screen, in a box. A class that is not registered is named with the
// step that registers it (ktregsvr and the band's module), so a person who
// starts the host before registering the module knows what to do.
//
// Threads: the GUI thread (the box is modal).
#pragma once

#include <string>

#include "platform/com_inproc.h"

namespace band {

// Why the band of `clsid` could not be created, in words a person can act
// on: the class and the step to take when it is not registered, else the
// creation's own reason (`error`).
std::string BandCreateFailureText(const platform::com::Guid &clsid, bool registered, const std::string &error);

// Says it: stderr ("BandrowHost: <text>"), the daily log (Error) and, when
// `showBox`, a box titled "Keltrane Band" that waits for its OK.
void ReportBandCreateFailure(const platform::com::Guid &clsid, const std::string &error, bool showBox);

}  // namespace band
