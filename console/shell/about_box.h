// The About box (Help > About): the program's name, its version and the
// libraries it runs on, each with the version it runs with.
// GUI thread only.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace console {

// "Keltrane", the version ("Version 0.1.0") and one line per library
// ("Qt 6.4.2", "SQLite 3.40.1", "net-snmp 5.9.3", "cairo 1.16.0",
// "Pango 1.50.12"), as the box shows them.
std::vector<std::string> AboutLines();
// Shows the box over `owner` until it is closed.
void ShowAboutBox(QWidget *owner);

}  // namespace console
