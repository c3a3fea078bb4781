#include "tests/snmpd_fixture.h"

#include "tests/test_root.h"

#include <arpa/inet.h>
#include <cerrno>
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
#include <tuple>
#include <unistd.h>

#include "platform/clock.h"

namespace kttest {

SnmpdRun::SnmpdRun(const char *prefix) {
  std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
  if (mkdtemp(tmpl.data()) != nullptr) dir_ = tmpl;
  mkdir((dir_ + "/persist").c_str(), 0700);
}

SnmpdRun::~SnmpdRun() {
  stop();
  if (!dir_.empty()) (void)std::system(("rm -rf '" + dir_ + "'").c_str());
}

void SnmpdRun::writeFile(const std::string &name, const std::string &text, mode_t mode) const {
  const std::string path = dir_ + "/" + name;
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << text;
  }
  chmod(tmp.c_str(), mode);
  rename(tmp.c_str(), path.c_str());
}

std::string SnmpdRun::readFile(const std::string &name) const {
  std::ifstream in(dir_ + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string SnmpdRun::log() const { return readFile("snmpd.log"); }

bool SnmpdRun::run(const std::string &address, int port, const std::string &config) {
  stop();
  writeFile("snmpd.conf", config);
  std::string logPath = dir_ + "/snmpd.log";
  unlink(logPath.c_str());
  std::string endpoint = "udp:" + address + ":" + std::to_string(port);
  std::vector<std::string> args = {"/usr/sbin/snmpd", "-f", "-Lf", logPath, "-C", "-c", dir_ + "/snmpd.conf",
                                   "-p", dir_ + "/snmpd.pid", "-M", dir_, "-m", "", endpoint};
  pid_ = fork();
  if (pid_ == 0) {
    // A test that crashes takes its agent with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    setenv("SNMP_PERSISTENT_DIR", (dir_ + "/persist").c_str(), 1);
    setenv("SNMPCONFPATH", dir_.c_str(), 1);
    setenv("MIBS", "", 1);
    int null = ::open("/dev/null", O_RDWR);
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
  // snmpd logs its version line once it listens; a port taken meanwhile
  // makes it log the endpoint error and exit.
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
  return false;
}

void SnmpdRun::stop() {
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

SnmpAgent::SnmpAgent() : snmpd_("ktsnmp") {
  // snmpd starts the script once and keeps it running: each GET is the
  // line "get" and the identifier, answered with the identifier, type and
  // value of the matching line of the values file (read again for every
  // request), or "NONE". Only the shell's own commands and no program started
  // per request: a script run per identifier (a fork and an exec for each)
  // made snmpd answer later than the short time-outs of the tests on a
  // loaded machine, and requests asked again meanwhile queued behind it.
  snmpd_.writeFile("pass.sh",
                   "#!/bin/sh\n"
                   "while read -r command; do\n"
                   "  case \"$command\" in\n"
                   "  PING) echo PONG ;;\n"
                   "  get)\n"
                   "    read -r asked || exit 0\n"
                   "    found=\n"
                   "    exec 3< '" + folder() + "/values'\n"
                   "    while read -r oid type value <&3; do\n"
                   "      if [ \"$oid\" = \"$asked\" ]; then\n"
                   "        printf '%s\\n%s\\n%s\\n' \"$oid\" \"$type\" \"$value\"\n"
                   "        found=1\n"
                   "        break\n"
                   "      fi\n"
                   "    done\n"
                   "    exec 3<&-\n"
                   "    [ -n \"$found\" ] || echo NONE ;;\n"
                   "  getnext) read -r asked || exit 0; echo NONE ;;\n"
                   "  set) read -r asked || exit 0; read -r typed || exit 0; echo not-writable ;;\n"
                   "  esac\n"
                   "done\n",
                   0700);
  setValues({});
}

SnmpAgent::~SnmpAgent() = default;

std::string SnmpAgent::address() const { return "127.0.0.1:" + std::to_string(port_); }

std::string SnmpAgent::oid(const std::string &suffix, bool dotted) {
  std::string full = std::string(kBase) + "." + suffix;
  return dotted ? full : full.substr(1);
}

void SnmpAgent::setValues(const std::vector<std::tuple<std::string, std::string, std::string>> &values) {
  std::string text;
  for (const auto &[suffix, type, value] : values) text += oid(suffix) + " " + type + " " + value + "\n";
  snmpd_.writeFile("values", text);
}

bool SnmpAgent::start(const std::string &community) {
  stop();
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (port_ == 0 || attempt > 0) port_ = FreePorts(1, true);
    if (port_ == 0) return false;
    if (snmpd_.run("127.0.0.1", port_,
                   "rocommunity " + community + " 127.0.0.1\n"
                   "pass_persist " + std::string(kBase) + " /bin/sh " + folder() + "/pass.sh\n" + extra_))
      return true;
  }
  return false;
}

void SnmpAgent::stop() { snmpd_.stop(); }

}  // namespace kttest
