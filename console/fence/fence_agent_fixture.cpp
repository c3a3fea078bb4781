#include "console/fence/fence_agent_fixture.h"

#include <sstream>

#include "tests/test_root.h"

namespace fencetest {
namespace {

constexpr const char *kPrefix = ".1.3.6.1.4.1.17345.16.2.1";

}  // namespace

FenceAgent::FenceAgent() : snmpd_("ktfence") {
  const std::string &dir = snmpd_.folder();
  // The pass_persist protocol: PING/PONG, "get" + identifier answered with
  // identifier, type and value (or NONE), "set" + identifier + "type value"
  // answered DONE or not-writable (snmpd follows a SET with an empty line,
  // which is skipped). Shell built-ins only, so a request never waits for a
  // program to start.
  snmpd_.writeFile("fence.sh",
                   "#!/bin/sh\n"
                   "while read -r cmd; do\n"
                   "  case \"$cmd\" in\n"
                   "    PING) echo PONG ;;\n"
                   "    get) read -r oid; found=0\n"
                   "      while read -r o t v; do\n"
                   "        if [ \"$o\" = \"$oid\" ]; then\n"
                   "          printf '%s\\n%s\\n%s\\n' \"$o\" \"$t\" \"$v\"; found=1; break\n"
                   "        fi\n"
                   "      done < '" + dir + "/values'\n"
                   "      [ $found = 1 ] || echo NONE ;;\n"
                   "    getnext) read -r oid; echo NONE ;;\n"
                   "    set) read -r oid; read -r tv\n"
                   "      case \"$oid\" in\n"
                   "        " + std::string(kPrefix) + ".12.*) echo \"$oid $tv\" >> '" + dir + "/sets'; echo DONE ;;\n"
                   "        *) echo not-writable ;;\n"
                   "      esac ;;\n"
                   "  esac\n"
                   "done\n",
                   0700);
  setCells({});
}

FenceAgent::~FenceAgent() = default;

std::string FenceAgent::agent() const { return address_ + ":" + std::to_string(port_); }

std::map<std::pair<int, int>, int> FenceAgent::Table(const std::vector<int> &presentRows) {
  std::map<std::pair<int, int>, int> cells;
  for (int row = 0; row < 32; ++row)
    for (int column = 0; column <= 24; ++column) cells[{column, row}] = 0;
  for (int row : presentRows) cells[{9, row}] = 1;
  return cells;
}

void FenceAgent::setCells(const std::map<std::pair<int, int>, int> &cells) {
  std::string text;
  for (const auto &[cell, value] : cells)
    text += std::string(kPrefix) + "." + std::to_string(cell.first) + "." + std::to_string(cell.second) +
            " integer " + std::to_string(value) + "\n";
  snmpd_.writeFile("values", text);
}

std::vector<std::string> FenceAgent::sets() const {
  std::vector<std::string> lines;
  std::istringstream in(snmpd_.readFile("sets"));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string FenceAgent::log() const { return snmpd_.log(); }

bool FenceAgent::start(const std::string &community, const std::string &description, const std::string &address,
                       int port) {
  stop();
  address_ = address;
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = port > 0 ? port : kttest::FreePorts(1, true);
    if (port_ == 0) return false;
    if (snmpd_.run(address, port_,
                   "rwcommunity " + community + " default\n"
                   "sysDescr " + description + "\n"
                   "pass_persist " + kPrefix + " /bin/sh " + snmpd_.folder() + "/fence.sh\n"))
      return true;
    if (port > 0) return false;
  }
  return false;
}

void FenceAgent::stop() { snmpd_.stop(); }

}  // namespace fencetest
