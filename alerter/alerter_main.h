// The tray alerter's run, from its arguments to its end: what
// Keltrane-Alerter's main does, and what a test driver runs to give it a
// person's input (tests/alerter_driver.cpp). Ends the process: by _exit with
// 0 once its dialog is done (Exit in the tray menu), 1 when its data folder
// or store is refused; returns 0 where it answered --help or another of
// the user's alerters runs.
#pragma once

namespace alerter {

int RunAlerter(int argc, char **argv);

}  // namespace alerter
