// The band's receiver of the aquirer app's messages: every type it knows
// logs its line (or, for the types that mean nothing to the band, nothing),
// and a type it does not know is an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pipes.h"
#include "core/shared_app_table.h"
#include "deskband/band_pipe_helper.h"
#include "tests/log_reader.h"
#include "tests/test_root.h"

namespace {

TEST(BandPipeReceiver, EachMessageTypeLogsItsOwnLine) {
  kttest::TestRoot root;
  ResetSharedAppTableForTesting();
  GetSharedAppTable()->DebugLogging = 1;
  kttest::LogReader log;
  ASSERT_TRUE(log.valid());
  struct Case {
    uint8_t type;
    std::vector<uint8_t> payload;
    const char *line;  // "" logs nothing
  } cases[] = {
      {1, {12, 0, 0, 0}, "Close History Map for TargetSeqID 12 by App "},
      {2, {13, 0, 0, 0}, "Open History Map for TargetSeqID 13 Map by App "},
      {3, std::vector<uint8_t>(1320), ""},
      {4, {0}, ""},
      {5, {}, "RequestClientDisconnect by App "},
      {6, {}, "RequestClientConnect by App "},
      {7, {}, "OpenServerPipe by App "},
      {8, {}, "StartAllThreads by App "},
      {9, {}, "PipeRequestAquirerReconnectAllClients by App "},
      {10, {0, 0, 0, 0}, ""},
      // Kind 7 of an item change posts no reload.
      {16, {16, 7, 1, 0, 0, 0, 0}, "ItemDirty by App "},
      {17, {}, ""},
      {18, {}, "HistoryClear"},
      {19, {1, 0, 0, 0, 0, 0, 0, 0}, ""},
      {42, {}, "Unknown"},
  };
  uint32_t seq = 100;
  for (const Case &c : cases) {
    band::BandPipeHelper::PipingReceived(ktcore::AppMessage{seq++, c.type, c.payload});
  }
  ASSERT_TRUE(log.waitFor("PipingReceived " + std::to_string(seq - 1) + ": Unknown"));
  seq = 100;
  for (const Case &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    const std::string head = "PipingReceived " + std::to_string(seq++) + ": ";
    if (*c.line == '\0')
      EXPECT_EQ(log.count(head), 0);
    else
      EXPECT_EQ(log.count(head + c.line), 1);
  }
  EXPECT_EQ(log.count("PipingReceived"), 10);
}

}  // namespace
