#include "console/tools/tool_logic.h"

#include <cctype>
#include <cstdio>

#include "console/tools/icmp/icmp_engine.h"

namespace tools {

namespace {

std::string format(const char *pattern, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

std::string number(int64_t value) { return std::to_string(value); }

}  // namespace

int32_t FieldNumber(const std::string &text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 0x7FFFFFFFLL) value = 0x80000000LL;  // out of range: caught by the range checks
  }
  value = negative ? -value : value;
  if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  if (value < -0x7FFFFFFF - 1LL) value = -0x7FFFFFFF - 1LL;
  return static_cast<int32_t>(value);
}

std::optional<std::string> FirstFieldOutOfRange(const std::vector<FieldRange> &fields) {
  for (const FieldRange &f : fields)
    if (f.Value < f.Min || f.Value > f.Max) return OutOfRangeText(f);
  return std::nullopt;
}

std::string OutOfRangeText(const FieldRange &field) {
  return std::string(field.Label) + " must be between " + number(field.Min) + " and " + number(field.Max) + ".";
}

void ReplyStats::Add(uint32_t rttMs) {
  ++Received;
  if (rttMs > Max) Max = rttMs;
  if (rttMs < Min) Min = rttMs;
  const uint64_t sum = static_cast<uint64_t>(Received - 1) * Avg + rttMs;
  Avg = static_cast<uint32_t>(sum / static_cast<uint64_t>(Received));
}

uint32_t StatusColour(const std::string &text) {
  if (text.empty()) return kNoColour;
  return text == "Success" ? kGreen : kRed;
}

RowCells PingJobCells(const std::string &host, const std::string &address, int32_t sent, const ReplyStats &stats,
                      int32_t ttl, const std::string &status) {
  const bool none = stats.Received == 0;
  RowCells r;
  r.Texts = {host,
             address,
             none ? "n/a" : number(stats.Avg),
             none || stats.Max == 0 ? "n/a" : number(stats.Max),
             none || stats.Min == 0x7FFFFFFF ? "n/a" : number(stats.Min),
             number(sent),
             number(stats.Received),
             sent == 0 ? "n/a" : format("%0.0f%%", static_cast<double>(stats.Received) / sent * 100.0),
             number(ttl),
             status};
  r.Colours.assign(r.Texts.size(), kNoColour);
  r.Colours[9] = StatusColour(status);
  return r;
}

RowCells PingAttemptCells(int32_t number_, const std::string &address, uint32_t rttMs, const std::string &text) {
  RowCells r;
  r.Texts = {number(number_), address, number(rttMs), "", "", "", "", "", "", text};
  r.Colours.assign(r.Texts.size(), kNoColour);
  r.Colours[9] = StatusColour(text);
  return r;
}

SweepPlan PlanSweep(uint32_t address, uint32_t mask) {
  const uint32_t span = ~mask;
  SweepPlan plan;
  const uint32_t network = address & mask;
  if (span == 0) {
    plan.First = network;
    plan.Count = 1;
  } else {
    plan.First = network + 1;
    plan.Count = span - 1;  // 0 for a /31
  }
  return plan;
}

int MaskBits(uint32_t mask) { return __builtin_popcount(mask); }

std::string HostOrderText(uint32_t a) {
  return number(a >> 24) + "." + number((a >> 16) & 0xFF) + "." + number((a >> 8) & 0xFF) + "." + number(a & 0xFF);
}

RowCells TraceHopCells(const std::string &address, const std::string &name, int32_t passesSent,
                       const ReplyStats &stats, int32_t ttl) {
  const bool none = stats.Received == 0;
  auto ms = [&](uint32_t v) { return none ? std::string("n/a") : number(v) + " ms"; };
  const double percent = passesSent > 0 ? static_cast<double>(stats.Received) / passesSent * 100.0 : 0.0;
  RowCells r;
  r.Texts = {address.empty() ? "*" : address,
             name.empty() ? "*" : name,
             number(passesSent),
             number(stats.Received),
             ms(stats.Avg),
             ms(stats.Max),
             ms(stats.Min),
             number(ttl),
             format("%0.0f%%", percent)};
  r.Colours.assign(r.Texts.size(), kNoColour);
  return r;
}

std::string TraceStateText(int32_t state) {
  switch (state) {
    case 2: return "<Failed - Destination not reached>";
    case 3: return "<OK - Destination reached>";
    case kTraceNoIcmp: return std::string("<Failed - ") + icmp::kIcmpNotPermitted + ">";
    default: return "";
  }
}

uint32_t TraceStateColour(int32_t state) {
  switch (state) {
    case 1: case 2: case kTraceNoIcmp: return kRed;
    case 3: return kGreen;
    default: return kNoColour;
  }
}

}  // namespace tools
