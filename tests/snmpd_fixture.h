// A real net-snmp agent (snmpd) for tests: 127.0.0.1 only, a free high UDP
// port, its own configuration, log, pid file and persistent folder in a
// private temporary folder, nothing of the computer's snmpd set-up read or
// written. Stopped (SIGTERM, then SIGKILL) by stop() or the destructor.
//
// Values under the test's control: every GET of an identifier below kBase is
// answered by a script that snmpd keeps running (pass_persist), from the file
// that setValues() writes and the script reads again for each request (lines
// "<identifier> <type> <value>", types as snmpd's pass protocol names them:
// integer, gauge, counter, timeticks, string, ipaddress, objectid). An
// identifier that the file does not hold is unknown to the agent (SNMPv1
// error status 2). The agent's own groups (system, interfaces, ...) answer
// as snmpd serves them.
//
// Every wait is bounded. Not thread-safe; one agent per fixture object.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace kttest {

// One snmpd from a private temporary folder (its configuration, log, pid
// file and persistent folder there): what SnmpAgent and the other agents of
// the tests run their own configurations with.
class SnmpdRun {
 public:
  // Makes the folder ("/tmp/<prefix>XXXXXX"); nothing runs yet.
  explicit SnmpdRun(const char *prefix);
  // Stops snmpd and removes the folder.
  ~SnmpdRun();
  SnmpdRun(const SnmpdRun &) = delete;
  SnmpdRun &operator=(const SnmpdRun &) = delete;

  // Writes `config` as snmpd.conf and starts snmpd listening on
  // udp:<address>:<port>. True once it has logged that it runs (at most
  // 10 s); false, with nothing left running, when it ended first (a port
  // taken meanwhile) or did not log in time.
  bool run(const std::string &address, int port, const std::string &config);
  // SIGTERM, then SIGKILL after 5 s. Harmless when not running.
  void stop();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  std::string log() const;
  const std::string &folder() const { return dir_; }

  // A file of the folder, written atomically with `mode`; its text.
  void writeFile(const std::string &name, const std::string &text, mode_t mode = 0600) const;
  std::string readFile(const std::string &name) const;

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

class SnmpAgent {
 public:
  // Identifier (with its leading dot) below which the pass script answers.
  static constexpr const char *kBase = ".1.3.6.1.4.1.8072.9999.9999";

  // Nothing runs until start().
  SnmpAgent();
  ~SnmpAgent();
  SnmpAgent(const SnmpAgent &) = delete;
  SnmpAgent &operator=(const SnmpAgent &) = delete;

  // Starts snmpd with the read-only `community` on the port of the previous
  // start (so a restarted agent is found at the same address) or a free
  // one. True once the agent has logged that it runs (at most 10 s).
  bool start(const std::string &community = "public");
  // Stops snmpd and waits for it (at most 5 s). Harmless when not running.
  void stop();
  bool running() const { return snmpd_.running(); }
  pid_t pid() const { return snmpd_.pid(); }

  int port() const { return port_; }
  // "127.0.0.1:<port>", the agent text the manager uses.
  std::string address() const;

  // Replaces the pass script's values: {suffix below kBase, type, value},
  // e.g. {"1.0", "gauge", "42"}. Written atomically, so a running agent
  // sees either the old or the new set.
  void setValues(const std::vector<std::tuple<std::string, std::string, std::string>> &values);
  // kBase + "." + suffix, without the leading dot when `dotted` is false.
  static std::string oid(const std::string &suffix, bool dotted = true);

  // Further lines of snmpd.conf for the next start(), e.g. fixed values
  // ("override .1.3.6.1.4.1.8072.9999.9998.1.0 uinteger 5"; override serves
  // without running a script per request).
  void setExtraConfig(const std::string &lines) { extra_ = lines; }

  // snmpd's log so far.
  std::string log() const { return snmpd_.log(); }
  const std::string &folder() const { return snmpd_.folder(); }

 private:
  SnmpdRun snmpd_;
  std::string extra_;
  int port_ = 0;
};

}  // namespace kttest
