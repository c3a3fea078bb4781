#include "deskband/band_host_refusal.h"

#include <cstdio>

#include "core/logger_v2.h"
#include "deskband/desk_band.h"
#include "platform/clock.h"
#include "platform/com.h"
#include "platform/ui_message_box.h"

namespace band {

namespace com = platform::com;

std::string BandCreateFailureText(const com::Guid &clsid, bool registered, const std::string &error) {
  const std::string name = com::toString(clsid);
  if (registered) return "The band " + name + " cannot be created: " + error + ".";
  const std::string step = clsid == kClsidDeskBand
                               ? "Register the band's module first with \"ktregsvr libBandrow.so\" (both are in the "
                                 "folder of the Keltrane programs)"
                               : "Register the module that serves it first with \"ktregsvr <module>\"";
  return "The band cannot be created: class " + name + " is not registered.\n\n" + step +
         ", then start BandrowHost again.";
}

void ReportBandCreateFailure(const com::Guid &clsid, const std::string &error, bool showBox) {
  const bool registered = !com::serverLibraryOf(com::toString(clsid)).empty();
  const std::string text = BandCreateFailureText(clsid, registered, error);
  std::string line = text;
  for (char &c : line)
    if (c == '\n') c = ' ';
  for (size_t at = line.find("  "); at != std::string::npos; at = line.find("  ")) line.erase(at, 1);
  std::fprintf(stderr, "BandrowHost: %s\n", line.c_str());
  std::fflush(stderr);
  LoggerV2 log;
  log.Init();
  log.Log(LogError, LogSourceClient, "BandrowHost: %s", line.c_str());
  // With no log writer running yet (the host may be the system's first
  // program) the line started one and waits in this process, which ends
  // next: it ends once the log writer took the line (or after 10 s).
  size_t kept = 0;
  for (int waited = 0; log.Check(&kept) != 0 && kept > 0 && waited < 10000; waited += 50)
    // wait-ok: the band's own program, no aquirer runs in it
    platform::clock::sleepMs(50);
  if (showBox)
    platform::ui::MessageBox(nullptr, text, "Keltrane Band", platform::ui::MB_OK | platform::ui::MB_ICONERROR);
}

}  // namespace band
