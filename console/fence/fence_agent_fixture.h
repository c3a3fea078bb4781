// A fence controller for tests: a real snmpd with the given system
// description whose pass_persist script serves the controller's energizer
// table under ".1.3.6.1.4.1.17345.16.2.1" from a values file the test
// writes, and records every SET on column 12 (the voltage mode) in a file
// the test reads. SETs elsewhere are refused (notWritable).
//
// The agent listens on `address` (127.0.0.1 by default, or an address of a
// network namespace the test made) at a free port, or at the port given.
// Its own configuration, log and persistent folder in a private temporary
// folder. Every wait is bounded; stopped by stop() or the destructor.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/snmpd_fixture.h"

namespace fencetest {

class FenceAgent {
 public:
  FenceAgent();
  ~FenceAgent();
  FenceAgent(const FenceAgent &) = delete;
  FenceAgent &operator=(const FenceAgent &) = delete;

  // Starts snmpd with the read-write `community`. `port` 0 takes a free one.
  bool start(const std::string &community, const std::string &description, const std::string &address = "127.0.0.1",
             int port = 0);
  void stop();
  int port() const { return port_; }
  // "<address>:<port>", the agent text the manager uses.
  std::string agent() const;

  // The table: (column, row) -> integer. Written atomically.
  void setCells(const std::map<std::pair<int, int>, int> &cells);
  // A table of 32 rows whose column 9 is 1 for the rows given and 0 for the
  // others, and every other column 0..24 of every row 0.
  static std::map<std::pair<int, int>, int> Table(const std::vector<int> &presentRows);
  // The SETs recorded so far, one "<oid> <type> <value>" line each.
  std::vector<std::string> sets() const;
  std::string log() const;

 private:
  kttest::SnmpdRun snmpd_;
  std::string address_ = "127.0.0.1";
  int port_ = 0;
};

}  // namespace fencetest
