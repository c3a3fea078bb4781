// What a program says when it finds the aquirer app not answering.
#pragma once

#include <string>

namespace ktcore {

// When the aquirer app's heartbeat is silent: that nothing polls, since
// when, and what to do ("Nothing polls your devices meanwhile: ..."); ""
// while it beats or no app holds the role.
std::string PollingStoppedAdvice();

}  // namespace ktcore
