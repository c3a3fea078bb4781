// The definition the web end-to-end tests run KeltraneService on: the
// default definition, with graph 0 on workspace 0 over targets 0 (processor
// time) and 1 (available memory) in place of the definition's own graph 0
// (it has one graph per polled target, 0 to 3), and the
// service's web pipe at `pipe`. Header-only; call it from SetUp (after the
// app key's HomePath and the log reader) under ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/config/graph_store.h"
#include "console/config/target_record.h"
#include "platform/registry.h"
#include "tests/test_root.h"

namespace kttest {

// `graph` and `target` adjust the records before they are written.
inline void PrepareWebService(const std::string &pipe, const std::function<void(config::GraphRecord &)> &graph = {},
                              const std::function<void(config::TargetRecord &)> &target = {}) {
  namespace reg = platform::registry;
  Child loader("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
  ASSERT_EQ(loader.wait(30000), 0) << loader.output();
  reg::Key app;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
  app.writeDword("LogSettingsDebugEnabled", 1);
  config::GraphRecord g;
  g.GraphID = 0;
  g.Workspace = 0;
  g.XScale = g.YScale = 1.0f;
  g.ShowTitle = 1;
  config::SetText(g.Name, "This computer's load");
  g.Rect = {10, 10, 410, 210};
  g.Mode = 0;
  if (graph) graph(g);
  ASSERT_EQ(config::WriteGraphRecord(g, 0), reg::Status::Success);
  ASSERT_TRUE(config::AddGraphId(0));
  for (int32_t id : {0, 1}) {
    config::TargetRecord t;
    ASSERT_EQ(config::ReadTargetRecord(id, t), 0);
    t.GraphId = 0;
    if (target) target(t);
    ASSERT_EQ(config::WriteTargetRecord(id, t), reg::Status::Success);
  }
  reg::Key machine;
  ASSERT_EQ(reg::createKey(reg::Hive::Machine, "SOFTWARE\\Keltrane\\KeltraneService", machine), reg::Status::Success);
  ASSERT_EQ(machine.writeString("PipePath", pipe), reg::Status::Success);
}

}  // namespace kttest
