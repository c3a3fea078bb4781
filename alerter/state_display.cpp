#include "alerter/state_display.h"

namespace alerter {

StateDisplay DisplayForState(int code) {
  switch (code) {
    case 0:
      return {"All Services Ok!", "Alert", BalloonIcon::information, kIconOk, kIconOk, 0};
    case 1:
      return {"Services in Critical!", "Alert", BalloonIcon::warning, kIconCriticalFirst, kIconCriticalLast, 100};
    case 2:
      return {"Services in Warning!", "Alert", BalloonIcon::warning, kIconWarningFirst, kIconWarningLast, 200};
    case -3:
      return {"Connected", "Info:", BalloonIcon::information, kIconConnected, kIconConnected, 0};
    case -2:
      return {"Disconnected from Server!", "Error:", BalloonIcon::error, kIconDisconnected, kIconDisconnected, 0};
    case -1:
      return {"Error Detected!", "Error:", BalloonIcon::error, kIconError, kIconError, 0};
    default:
      return {"unknown", "Keltrane Alerter", BalloonIcon::none, kIconError, kIconError, 0};
  }
}

std::string TooltipFor(const StateDisplay &d) { return std::string("Keltrane-Alerter (") + d.Balloon + ")"; }

}  // namespace alerter
