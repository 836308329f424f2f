// The brush's geometry, free of the engine so it can be tested on its own:
// where a viewport point lands on the grid, when a stroke starts over, which
// offsets make up the disc of a given thickness, and the cells of a line.
// DrawParticles is the only caller in the game.
#pragma once

#include <cmath>

#include "common/Vec.h"

namespace sandsmash::brush {

// A viewport point (0..1 across the camera's view, origin bottom-left) as a
// cell. Each coordinate is clamped to [0, 1] first, so the right and top edges
// (and anything beyond) give simWidth / simHeight: one column or row outside
// the grid, which the simulation ignores. A NaN coordinate reads as 0.
inline Vec2i ViewportToCell(Vec2 viewport, int simWidth, int simHeight) {
    auto clamp01 = [](float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; };
    return {static_cast<int>(clamp01(viewport.x) * static_cast<float>(simWidth)),
            static_cast<int>(clamp01(viewport.y) * static_cast<float>(simHeight))};
}

// A stroke whose previous cell lies on the left or bottom edge, or on the
// clamped right or top edge, starts again at the new cell: a pointer that was
// off the view (or the very first frame, at (0, 0)) draws no joining line.
inline bool RestartsStroke(Vec2i previous, int simWidth, int simHeight) {
    return previous.x == 0 || previous.x == simWidth || previous.y == 0 || previous.y == simHeight;
}

// Calls offset(dx, dy) for each cell of the disc of diameter `thickness`, rows
// from the bottom (outer loop) and columns from the left (inner loop). The
// disc spans -r .. ceil(t / 2) - 1 with r = t / 2, and keeps the offsets with
// dx² + dy² <= r² + 1; a thickness of 0 or less has no cells.
template <class Offset>
void ForEachDiscOffset(int thickness, Offset&& offset) {
    const int r = thickness / 2;  // truncates toward zero
    const int lo = -r;
    const int hi = static_cast<int>(std::ceil(static_cast<float>(thickness) * 0.5f));
    const float limit = static_cast<float>(r * r + 1);
    for (int dy = lo; dy < hi; ++dy)
        for (int dx = lo; dx < hi; ++dx)
            if (!(limit < static_cast<float>(dx * dx + dy * dy))) offset(dx, dy);
}

inline int DiscCellCount(int thickness) {
    int n = 0;
    ForEachDiscOffset(thickness, [&n](int, int) { ++n; });
    return n;
}

// Bresenham's all-octant line from (x0, y0) to (x1, y1), both ends included,
// each cell once. The error term is a float as in the original tool; with
// whole-number inputs it is exact. Ties: with e2 = 2 err taken once per cell,
// x steps when e2 >= -dy and y steps when e2 <= dx, x first.
template <class Plot>
void BresenhamLine(int x0, int y0, int x1, int y1, Plot&& plot) {
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    float err = static_cast<float>(dx - dy);
    int x = x0, y = y0;
    for (;;) {
        plot(x, y);
        if (x == x1 && y == y1) return;
        const float e2 = 2 * err;
        if (e2 >= static_cast<float>(-dy)) {
            if (x == x1) return;
            err -= static_cast<float>(dy);
            x += sx;
        }
        if (e2 <= static_cast<float>(dx)) {
            if (y == y1) return;
            err += static_cast<float>(dx);
            y += sy;
        }
    }
}

}  // namespace sandsmash::brush
