#include "console/fence/fence_agent_fixture.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fencetest {
namespace {

constexpr const char *kPrefix = ".1.3.6.1.4.1.17345.16.2.1";

int freeUdpPort(const std::string &address) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  socklen_t len = sizeof(a);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

void writeFile(const std::string &path, const std::string &text, mode_t mode = 0600) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << text;
  }
  chmod(tmp.c_str(), mode);
  rename(tmp.c_str(), path.c_str());
}

std::string readFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

FenceAgent::FenceAgent() {
  char tmpl[] = "/tmp/ktfenceXXXXXX";
  if (mkdtemp(tmpl) != nullptr) dir_ = tmpl;
  mkdir((dir_ + "/persist").c_str(), 0700);
  // The pass_persist protocol: PING/PONG, "get" + identifier answered with
  // identifier, type and value (or NONE), "set" + identifier + "type value"
  // answered DONE or not-writable (snmpd follows a SET with an empty line,
  // which is skipped). Shell built-ins only, so a request never waits for a
  // program to start.
  writeFile(dir_ + "/fence.sh",
            "#!/bin/sh\n"
            "while read -r cmd; do\n"
            "  case \"$cmd\" in\n"
            "    PING) echo PONG ;;\n"
            "    get) read -r oid; found=0\n"
            "      while read -r o t v; do\n"
            "        if [ \"$o\" = \"$oid\" ]; then printf '%s\\n%s\\n%s\\n' \"$o\" \"$t\" \"$v\"; found=1; break; fi\n"
            "      done < '" + dir_ + "/values'\n"
            "      [ $found = 1 ] || echo NONE ;;\n"
            "    getnext) read -r oid; echo NONE ;;\n"
            "    set) read -r oid; read -r tv\n"
            "      case \"$oid\" in\n"
            "        " + std::string(kPrefix) + ".12.*) echo \"$oid $tv\" >> '" + dir_ + "/sets'; echo DONE ;;\n"
            "        *) echo not-writable ;;\n"
            "      esac ;;\n"
            "  esac\n"
            "done\n",
            0700);
  setCells({});
}

FenceAgent::~FenceAgent() {
  stop();
  if (!dir_.empty()) (void)std::system(("rm -rf '" + dir_ + "'").c_str());
}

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
  writeFile(dir_ + "/values", text);
}

std::vector<std::string> FenceAgent::sets() const {
  std::vector<std::string> lines;
  std::istringstream in(readFile(dir_ + "/sets"));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string FenceAgent::log() const { return readFile(dir_ + "/snmpd.log"); }

bool FenceAgent::start(const std::string &community, const std::string &description, const std::string &address,
                       int port) {
  stop();
  address_ = address;
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = port > 0 ? port : freeUdpPort(address);
    if (port_ == 0) return false;
    writeFile(dir_ + "/snmpd.conf", "rwcommunity " + community + " default\n"
                                    "sysDescr " + description + "\n"
                                    "pass_persist " + kPrefix + " /bin/sh " + dir_ + "/fence.sh\n");
    const std::string logPath = dir_ + "/snmpd.log";
    unlink(logPath.c_str());
    const std::string endpoint = "udp:" + address + ":" + std::to_string(port_);
    std::vector<std::string> args = {"/usr/sbin/snmpd", "-f", "-Lf", logPath, "-C", "-c", dir_ + "/snmpd.conf",
                                     "-p", dir_ + "/snmpd.pid", "-M", dir_, "-m", "", endpoint};
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      setenv("SNMP_PERSISTENT_DIR", (dir_ + "/persist").c_str(), 1);
      setenv("SNMPCONFPATH", dir_.c_str(), 1);
      setenv("MIBS", "", 1);
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
      }
      std::vector<char *> argv;
      for (std::string &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (pid_ < 0) return false;
    for (int i = 0; i < 200; ++i) {
      if (log().find("NET-SNMP version") != std::string::npos) return true;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      usleep(50000);
    }
    stop();
    if (port > 0) return false;
  }
  return false;
}

void FenceAgent::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    usleep(50000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace fencetest
