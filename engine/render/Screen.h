// The drawable surface the program renders to, in pixels. The window layer sets
// it when it opens or resizes; without a window (unit tests) it stays at the
// portrait default 540 x 960 unless a test sets it.
//
// The pixel ratio is device pixels per CSS pixel (a density-independent pixel,
// about 1/160 inch): the page's devicePixelRatio in a browser, the display's
// density on the desktop, --pixel-ratio in a headless run. It is 0 while unknown
// (unit tests, headless runs without the option); the UI then takes the screen
// for a phone that its portrait reference fits (see ui::PixelsPerDp).
#pragma once

namespace sandsmash::Screen {

int width();
int height();
void SetSize(int width, int height);
inline float aspect() { return height() > 0 ? float(width()) / float(height()) : 1.0f; }

float pixelRatio();
// Values outside (0, 16] (and NaN) mean unknown.
void SetPixelRatio(float ratio);

}  // namespace sandsmash::Screen
