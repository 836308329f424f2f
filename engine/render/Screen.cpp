/*
 * Keeps the drawable size and pixel ratio in process-wide variables; sizes are raised to at least
 * 1, so even a zero-sized window gives usable dimensions.
 */
#include "engine/render/Screen.h"

#include <algorithm>

namespace sandsmash::Screen {

namespace {
int g_width = 540;
int g_height = 960;
float g_pixelRatio = 0;
}  // namespace

int width() { return g_width; }
int height() { return g_height; }
void SetSize(int w, int h) {
    g_width = std::max(1, w);
    g_height = std::max(1, h);
}

float pixelRatio() { return g_pixelRatio; }
void SetPixelRatio(float ratio) { g_pixelRatio = ratio > 0 && ratio <= 16 ? ratio : 0; }

}  // namespace sandsmash::Screen
