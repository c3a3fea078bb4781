// Keltrane-Alerter: the tray alerter. One instance per user: a second start
// ends at once.
#include "alerter/alerter_main.h"

int main(int argc, char **argv) { return alerter::RunAlerter(argc, argv); }
