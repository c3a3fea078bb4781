// Seeds of the pipes fuzzer: every request code with its fields, short and
// unknown requests, and app-pipe messages of every type with their payloads,
// cut short and with length fields past their end.
#include <cstdint>
#include <vector>

#include "core/pipes.h"
#include "fuzz/seed_main.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Byte 0 (the pipe), then each message framed by its little-endian length.
Bytes frames(uint8_t pipe, const std::vector<Bytes> &messages) {
  Bytes out{pipe};
  for (const Bytes &m : messages) {
    const uint32_t n = static_cast<uint32_t>(m.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    out.insert(out.end(), m.begin(), m.end());
  }
  return out;
}

// An app-pipe message: sequence number, then type and payload.
Bytes message(uint32_t seq, Bytes typeAndPayload) {
  Bytes m;
  for (int i = 0; i < 4; ++i) m.push_back(static_cast<uint8_t>(seq >> (8 * i)));
  m.insert(m.end(), typeAndPayload.begin(), typeAndPayload.end());
  return m;
}

}  // namespace

int main(int argc, char **argv) {
  using namespace ktcore;
  Bytes notification(1 + kAlarmNotificationSize, 0);
  notification[0] = MsgNotification;
  size_t left = 0;
  const std::vector<std::vector<uint8_t>> seeds = {
      frames(0, {buildRequest(ReqSignalAquirerHelper, 7, 2), buildRequest(ReqSignalThreadStop, 7),
                 buildRequest(ReqSignalThreadStart, 7, 1), buildRequest(ReqSignalThreadReload, 7),
                 buildRequest(ReqSignalThreadRestart, 7), buildRequest(ReqSignalImmediateCheck, 7),
                 buildRequest(ReqSignalModeChange, 7, 2)}),
      frames(2, {buildRequest(ReqSignalAllThreadStop), buildRequest(ReqAquirerStartAll),
                 buildRequest(ReqSignalLogSettingsChanged), buildRequest(ReqSignalDumpPassiveList),
                 buildItemDirty(DirtyTarget, 5, 1), buildItemDirty(DirtyAll, -1, 255)}),
      frames(4, {buildRequest(ReqSignalHistoryClear, 42), buildRequest(ReqSignalHistoryClear, -5),
                 buildRequest(ReqRequestServerDisconnect, 0), buildRequest(ReqSignalAlerterRestart),
                 buildRequest(25), Bytes{ReqSignalItemDirty, 3, 1}, Bytes{}, Bytes{ReqSignalThreadStart, 1}}),
      frames(1, {message(0, {MsgOpenHistoryMaps, 3, 0, 0, 0}), message(1, {MsgCloseHistoryMaps, 3, 0, 0, 0}),
                 message(2, notification), message(3, {MsgLog, 3, 0, 0, 0, 'h', 'i', 0}),
                 message(4, {MsgItemDirty, ReqSignalItemDirty, DirtyGraph, 1, 0, 0, 0, 0}),
                 message(5, {MsgAlerterRestart, 0}), message(6, {MsgGraphStartStop, 1, 0, 0, 0, 2, 0, 0, 0})}),
      frames(3, {message(0, buildRemoteClientList({{0x0100007F, "agent", 3, "mod1;mod2"}, {0x0200007F, "", 0, ""}},
                                                  &left)),
                 message(1, {MsgRequestStartupRemote, 0x7F, 0, 0, 1, 5, 0, 0, 0, 'a', 'g', 'e', 'n', 't', 0}),
                 message(2, {MsgOpenServer}), message(3, {MsgStartAllThreads})}),
      // Item-dirty ids past every table, through the aquirer app and straight
      // to the service.
      frames(0, {buildItemDirty(DirtyGraph, 0x7FFFFFFF, 0), buildItemDirty(DirtyElement, 0x7FFFFFFF, 0),
                 buildItemDirty(DirtyGraph, 0x10000, 0), buildItemDirty(DirtyTarget, 0x7FFFFFFF, 0)}),
      frames(1, {message(7, {MsgItemDirty, ReqSignalItemDirty, DirtyElement, 0xFF, 0xFF, 0xFF, 0x7F, 0}),
                 message(8, {MsgItemDirty, ReqSignalItemDirty, DirtyGraph, 0xFF, 0xFF, 0xFF, 0x7F, 0})}),
      frames(5, {message(0, {MsgLog, 9, 0, 0, 0, 'h', 'i', 0}), message(1, {MsgRequestRemoteClientList, 9, 0}),
                 Bytes{1, 0}, message(2, {200, 1, 2, 3})}),
  };
  return ktfuzz::SeedMain(argc, argv, seeds, 2727, 200);
}
