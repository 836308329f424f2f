// Every test program runs headless and silent unless the caller asked for a driver.
#include <cstdlib>

namespace {
const bool kHeadlessDrivers = [] {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  return true;
}();
}  // namespace
