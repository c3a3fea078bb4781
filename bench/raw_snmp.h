// The baseline of the SNMP benchmarks: a net-snmp session of its own asking
// an agent for a list of objects in one GET, the answers freed unread, with
// nothing of the system in between.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "platform/snmp.h"

namespace ktbench {

// net-snmp's opening and closing of sessions and its parsing of names touch
// the library's global lists: threads that open sessions at once take this
// lock around them, as the service does (platform/snmp_netsnmp.cpp). Requests
// on separate sessions need no lock.
inline std::mutex &RawLibraryLock() {
  static std::mutex m;
  return m;
}

// A net-snmp session of its own to `agent` ("host:port", community "public",
// SNMPv1) with this timeout and retry count; null when it does not open
// (`why`, when given, then holds the library's reason).
inline void *OpenRawSession(const std::string &agent, long timeoutUs, int retries, std::string *why = nullptr) {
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
  std::lock_guard<std::mutex> lock(RawLibraryLock());
  void *handle = snmp_sess_open(&s);  // keeps its own copies of the texts
  if (handle == nullptr && why != nullptr) {
    char *text = nullptr;
    snmp_error(&s, nullptr, nullptr, &text);
    *why = text != nullptr ? text : "snmp_sess_open failed";
    free(text);
  }
  return handle;
}

class RawGetter {
 public:
  // A session to `agent` (2 s, one retry) for the objects `names` (numeric,
  // from the root).
  RawGetter(const std::string &agent, const std::vector<std::string> &names) {
    platform::snmp::initialize();
    {
      std::lock_guard<std::mutex> lock(RawLibraryLock());
      for (const std::string &name : names) {
        oid o[MAX_OID_LEN];
        size_t len = MAX_OID_LEN;
        if (!read_objid(name.c_str(), o, &len)) {
          why_ = "the name " + name + " does not parse";
          return;
        }
        names_.emplace_back(o, o + len);
      }
    }
    handle_ = OpenRawSession(agent, 2000000, 1, &why_);
  }
  ~RawGetter() {
    if (handle_ == nullptr) return;
    std::lock_guard<std::mutex> lock(RawLibraryLock());
    snmp_sess_close(handle_);
  }
  RawGetter(const RawGetter &) = delete;
  RawGetter &operator=(const RawGetter &) = delete;

  // False when a name did not parse or the session did not open; why() says which.
  bool valid() const { return handle_ != nullptr; }
  // One GET of every object; false when it failed or the agent refused it
  // (why() then says how: a time-out, a send error, the agent's status).
  bool get() {
    netsnmp_pdu *pdu = snmp_pdu_create(SNMP_MSG_GET);
    for (auto &n : names_) snmp_add_null_var(pdu, n.data(), n.size());
    netsnmp_pdu *response = nullptr;
    const int status = snmp_sess_synch_response(handle_, pdu, &response);
    const bool ok = status == STAT_SUCCESS && response != nullptr && response->errstat == 0;
    if (!ok) {
      if (status == STAT_TIMEOUT)
        why_ = "time-out";
      else if (status != STAT_SUCCESS)
        why_ = std::string("error: ") + snmp_api_errstring(snmp_sess_session(handle_)->s_snmp_errno);
      else
        why_ = "agent error status " + std::to_string(response != nullptr ? response->errstat : -1);
    }
    if (response) snmp_free_pdu(response);
    return ok;
  }
  int values() const { return static_cast<int>(names_.size()); }
  const std::string &why() const { return why_; }

 private:
  std::vector<std::vector<oid>> names_;
  void *handle_ = nullptr;
  std::string why_;
};

}  // namespace ktbench
