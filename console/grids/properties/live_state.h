// The live state of a target as the Properties tab shows it, from the core
// library of this process (the target status rows of console/services).
// Qt-free.
#pragma once

#include "console/grids/properties/property_pages.h"
#include "console/services/target_status.h"

namespace console::properties {

TargetLive LiveStateOf(const config::TargetRecord &record);
// The same from a status row already read (the alarm list's own).
TargetLive LiveStateFromRow(const config::TargetRecord &record, const TargetStateInfo &row);

}  // namespace console::properties
