// A target's identity stamp, and the removal of every value a deleted
// target or graph leaves in the store.
//
// The identity stamp is made with the target and stored beside its record
// as "Target%iStamp" (8 bytes, little-endian) under
// "SOFTWARE\Keltrane\Current\": the history kept under the target's id (its
// ring, its summary files) carries it (core/target_identity.h), so a target
// given an id another target had never takes up that target's history.
// Every new target id gets a new stamp (AllocateTargetId, AllocateTargetIds);
// a layout load keeps the stamp of a target that takes the id of the same
// target (the same record but for its ids) and gives every other a new one
// (StoreLayout). 0 means none: a target of a store from before stamps.
#pragma once

#include <cstdint>

#include "platform/registry.h"

namespace config {

// A new stamp: random, never 0 nor all ones.
uint64_t NewTargetStamp();
// The stored stamp; 0 when there is none.
uint64_t ReadTargetStamp(int32_t targetId, const platform::registry::Key *key = nullptr);
// Stores `stamp` (0 removes the value).
platform::registry::Status WriteTargetStamp(int32_t targetId, uint64_t stamp,
                                            const platform::registry::Key *key = nullptr);

// Removes every value stored for target `targetId`: "Target%i", its action
// list, its stamp and its three up-time counters (a target deleted for good),
// and, given no key, its summary folder unless a TargetHistoryHold keeps it.
void DeleteTargetValues(int32_t targetId, const platform::registry::Key *key = nullptr);
// Removes every "Graph%i..." value of `graphId` (a graph deleted for good).
void DeleteGraphValues(int32_t graphId, const platform::registry::Key *key = nullptr);

}  // namespace config
