// The bytes of an SNMPv1/v2c GET request and of its answer, for the polling
// path that sends a built request again and again (Session::getValues).
//
// The request's variable list is encoded once when the request is built;
// each send only puts the version, community and request id in front of it.
// The answer is read in place: of each variable only its type and number,
// as the pollers use them. Everything else of the manager library (walks,
// SETs, names and strings) stays with net-snmp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/snmp.h"

namespace platform::snmp::ber {

// The SEQUENCE of (name, NULL) pairs of a GET of the names given as their
// parts one after another (`lengths` the number of parts of each). False,
// and `out` empty, when a name cannot be put in BER (fewer than two parts,
// a first part above 2, a second above 39 under 0 or 1, a part above 32 bits).
bool encodeNullBindings(std::span<const unsigned long> parts, std::span<const size_t> lengths,
                        std::vector<uint8_t> &out);

// The whole GET message: SEQUENCE { version, community, GetRequest-PDU {
// request id, 0, 0, `bindings` } } into `out` (cleared first). `version` is
// 0 for SNMPv1, 1 for SNMPv2c.
void encodeGet(int version, std::string_view community, int32_t requestId, std::span<const uint8_t> bindings,
               std::vector<uint8_t> &out);

enum class Answer {
  Ours,       // the GetResponse to `requestId`: `result` holds it
  NotOurs,    // well formed, but another version, PDU or request id
  Malformed,  // not a message the manager library would take
};

// Reads a GetResponse into `result` (error 0, its status and index, and
// when the status is 0 one binding per variable with its type and number:
// INTEGER as a signed 32-bit value, Counter32/Gauge32/TimeTicks/Unsigned32
// as 32 bits, Counter64 as 64 bits; names, strings and identifiers left
// empty). `result.bindings` is cleared and refilled, keeping its storage.
Answer parseGetResponse(std::span<const uint8_t> packet, int version, int32_t requestId, GetResult &result);

}  // namespace platform::snmp::ber
