// The name of one item of a workspace: a graph id or an element slot index
// with its kind, never a pair of indexes of which one is -1. The canvas's
// selection and the edit history name their items by it.
//
// Pure and thread-compatible.
#pragma once

#include <cstdint>

namespace canvas {

struct ItemRef {
  enum class Kind : uint8_t { Graph, Element };
  Kind What = Kind::Element;
  int32_t Index = -1;

  static ItemRef Graph(int32_t graph) { return {Kind::Graph, graph}; }
  static ItemRef Element(int32_t element) { return {Kind::Element, element}; }
  bool IsGraph() const { return What == Kind::Graph; }
  bool IsElement() const { return What == Kind::Element; }
  bool operator==(const ItemRef &) const = default;
};

}  // namespace canvas
