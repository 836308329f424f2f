// The drawable surface the program renders to, in pixels. The window layer sets
// it when it opens or resizes; without a window (unit tests) it stays at the
// portrait default 540 x 960 unless a test sets it.
#pragma once

namespace sandsmash::Screen {

int width();
int height();
void SetSize(int width, int height);
inline float aspect() { return height() > 0 ? float(width()) / float(height()) : 1.0f; }

}  // namespace sandsmash::Screen
