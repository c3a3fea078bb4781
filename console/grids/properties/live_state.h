// The live state of a target as the Properties tab shows it, from the core
// library of this process (the target status rows of console/services).
// Qt-free.
#pragma once

#include "console/grids/properties/property_pages.h"

namespace console::properties {

TargetLive LiveStateOf(const config::TargetRecord &record);

}  // namespace console::properties
