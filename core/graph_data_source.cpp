#include "core/graph_data_source.h"

#include <atomic>

namespace {
std::atomic<GraphDataSource *> installed{nullptr};
}  // namespace

GraphDataSource &graphDataSource() {
  GraphDataSource *source = installed.load(std::memory_order_acquire);
  return source ? *source : defaultGraphDataSource();
}

void setGraphDataSource(GraphDataSource *source) { installed.store(source, std::memory_order_release); }
