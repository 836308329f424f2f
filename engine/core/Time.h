// Frame time as the components see it (read from the running engine).
#pragma once

#include <cstdint>

namespace sandsmash::Time {

float deltaTime();          // scaled; the fixed step inside FixedUpdate
float unscaledDeltaTime();
float fixedDeltaTime();
void SetFixedDeltaTime(float seconds);
float timeScale();
void SetTimeScale(float scale);
double time();              // scaled seconds since start
double unscaledTime();
int64_t frameCount();

}  // namespace sandsmash::Time
