// Start-up and shut-down of the program's services from its settings: makes
// them the current settings, opens the analytics queue in the data directory
// (uploading when an endpoint is set) and configures the house-ads network.
// The program calls StartServices once before the first scene and
// StopServices after the last frame (pending analytics events are written).
#pragma once

#include "engine/services/Settings.h"

namespace sandsmash {

void StartServices(const Settings& settings);
void StopServices();

}  // namespace sandsmash
