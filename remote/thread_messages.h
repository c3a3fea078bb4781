// The thread message queues behind remote/tavrenmod.h, and the agent's own
// C++ view of them.
#pragma once

#include <cstdint>
#include <vector>

#include "remote/tavrenmod.h"

namespace remote {

// Closes `queue` and hands back the messages it still held, so their owner
// can free what they carry.
std::vector<KtThreadMessage> closeThreadQueue(uint32_t queue);

}  // namespace remote
