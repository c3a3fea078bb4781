// What the ping, network scan and trace route windows compute without
// widgets: the fields' checks, the statistics of replies, the cells of the
// result rows and the addresses a sweep visits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// Colours of the status cells, COLORREF 0x00BBGGRR.
inline constexpr uint32_t kGreen = 0x0000FF00;
inline constexpr uint32_t kRed = 0x000000FF;
inline constexpr uint32_t kNoColour = 0xFFFFFFFF;

// A decimal field as the dialogs read it: leading white space, a sign and
// digits; anything else stops the number and a text without digits reads 0.
int32_t FieldNumber(const std::string &text);

// One field's value and its allowed range; Check answers the first field
// outside its range, by its label, or none.
struct FieldRange {
  const char *Label;
  int64_t Value, Min, Max;
};
std::optional<std::string> FirstFieldOutOfRange(const std::vector<FieldRange> &fields);
// The box Start shows for it.
std::string OutOfRangeText(const FieldRange &field);

// Round-trip statistics of echoes that came back with status 0. Minimum
// starts at 0x7FFFFFFF; the average is ((received - 1) x average + time) /
// received, truncated, without overflow.
struct ReplyStats {
  int32_t Received = 0;
  uint32_t Min = 0x7FFFFFFF, Max = 0, Avg = 0;
  void Add(uint32_t rttMs);
};

// One row's cells: column 0 first, the colour of each cell.
struct RowCells {
  std::vector<std::string> Texts;
  std::vector<uint32_t> Colours;
};

// A ping job row: Host, IP, Ave/Time, Max, Min, Sent, Recv, %, TTL, Error.
RowCells PingJobCells(const std::string &host, const std::string &address, int32_t sent, const ReplyStats &stats,
                      int32_t ttl, const std::string &status);
// An attempt row: its number, the address, its time and its text.
RowCells PingAttemptCells(int32_t number, const std::string &address, uint32_t rttMs, const std::string &text);
// The colour of a status text: green for "Success", red for any other, none
// when empty.
uint32_t StatusColour(const std::string &text);

// A sweep of an IPv4 network: from the network (address AND mask) every
// address between the network address and the broadcast address; a /32 is
// the address itself, a /31 nothing. Addresses in host byte order.
struct SweepPlan {
  uint32_t First = 0;   // the first address visited
  uint32_t Count = 0;   // how many
  uint32_t At(uint32_t i) const { return First + i; }
};
SweepPlan PlanSweep(uint32_t address, uint32_t mask);
// The number of leading one bits of a mask (a mask with holes counts its
// ones).
int MaskBits(uint32_t mask);
// "a.b.c.d" of an address in host byte order.
std::string HostOrderText(uint32_t address);

// A trace hop row: Host, FQDN, Sent, Received, Ave, Max, Min, Hop, %.
RowCells TraceHopCells(const std::string &address, const std::string &name, int32_t passesSent,
                       const ReplyStats &stats, int32_t ttl);
// A trace job's state: 0 running, 1 name did not resolve, 2 destination not
// reached, 3 reached, 4 nothing could be sent (no right to send ICMP). Its
// status text and colour.
inline constexpr int32_t kTraceNoIcmp = 4;
std::string TraceStateText(int32_t state);
uint32_t TraceStateColour(int32_t state);

}  // namespace tools
