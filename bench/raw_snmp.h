// The baseline of the SNMP benchmarks: a net-snmp session of its own asking
// an agent for a list of objects in one GET, the answers freed unread, with
// nothing of the system in between.
#pragma once

#include <string>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "platform/snmp.h"

namespace ktbench {

// A net-snmp session of its own to `agent` ("host:port", community "public",
// SNMPv1) with this timeout and retry count; null when it does not open.
inline void *OpenRawSession(const std::string &agent, long timeoutUs, int retries) {
  platform::snmp::initialize();
  std::string peer = "udp:" + agent;
  std::string community = "public";
  netsnmp_session s;
  snmp_sess_init(&s);
  s.version = SNMP_VERSION_1;
  s.peername = peer.data();
  s.community = reinterpret_cast<u_char *>(community.data());
  s.community_len = community.size();
  s.timeout = timeoutUs;
  s.retries = retries;
  return snmp_sess_open(&s);  // keeps its own copies of the texts
}

class RawGetter {
 public:
  // A session to `agent` (2 s, one retry) for the objects `names` (numeric,
  // from the root).
  RawGetter(const std::string &agent, const std::vector<std::string> &names) {
    platform::snmp::initialize();
    for (const std::string &name : names) {
      oid o[MAX_OID_LEN];
      size_t len = MAX_OID_LEN;
      if (!read_objid(name.c_str(), o, &len)) return;
      names_.emplace_back(o, o + len);
    }
    handle_ = OpenRawSession(agent, 2000000, 1);
  }
  ~RawGetter() {
    if (handle_ != nullptr) snmp_sess_close(handle_);
  }
  RawGetter(const RawGetter &) = delete;
  RawGetter &operator=(const RawGetter &) = delete;

  // False when a name did not parse or the session did not open.
  bool valid() const { return handle_ != nullptr; }
  // One GET of every object; false when it failed or the agent refused it.
  bool get() {
    netsnmp_pdu *pdu = snmp_pdu_create(SNMP_MSG_GET);
    for (auto &n : names_) snmp_add_null_var(pdu, n.data(), n.size());
    netsnmp_pdu *response = nullptr;
    const bool ok = snmp_sess_synch_response(handle_, pdu, &response) == STAT_SUCCESS && response->errstat == 0;
    if (response) snmp_free_pdu(response);
    return ok;
  }
  int values() const { return static_cast<int>(names_.size()); }

 private:
  std::vector<std::vector<oid>> names_;
  void *handle_ = nullptr;
};

}  // namespace ktbench
