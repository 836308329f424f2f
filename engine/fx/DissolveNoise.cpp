/*
 * Builds a tileable grey noise image from a seed. Several layers of wrapping lattice noise are
 * summed per texel, then the sums are replaced by their sorted rank, which spreads the greys
 * evenly. The shared tile is made on first use and kept for the rest of the run.
 */
#include "engine/fx/DissolveNoise.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Random.h"

namespace sandsmash::fx {

namespace {

// Flat at 0 and 1, so neighbouring cells meet without a crease; 0.25 becomes 0.156.
float Smooth(float t) { return t * t * (3 - 2 * t); }

// Value noise on a lattice of `cells` cells that wraps around the tile.
float Lattice(const std::vector<float>& grid, int cells, float x, float y) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = Smooth(x - float(x0)), fy = Smooth(y - float(y0));
    auto at = [&](int gx, int gy) {
        // The second modulo keeps negative indices in range: with 4 cells, -1 becomes 3 and 4
        // becomes 0.
        gx = ((gx % cells) + cells) % cells;
        gy = ((gy % cells) + cells) % cells;
        return grid[static_cast<size_t>(gy * cells + gx)];
    };
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
    return a + (b - a) * fy;
}

}  // namespace

std::shared_ptr<Image> MakeDissolveNoise(int size, uint32_t seed) {
    // Sizes end up between 16 and 1024: 100 gives 128, and 2000 gives 1024.
    int n = 16;
    while (n < size && n < 1024) n *= 2;
    RandomSource rng(seed);
    // Five octaves, from 4 cells across the tile to 64; each wraps, so the sum does.
    std::vector<float> value(static_cast<size_t>(n) * n, 0.0f);
    float amplitude = 1;
    // Each octave has twice the cells and half the weight of the last. A 16-texel tile stops at 16
    // cells, so it gets three octaves.
    for (int cells = 4; cells <= 64 && cells <= n; cells *= 2, amplitude *= 0.5f) {
        std::vector<float> grid(static_cast<size_t>(cells) * cells);
        for (float& g : grid) g = rng.Value();
        const float step = float(cells) / float(n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                value[static_cast<size_t>(y) * n + x] += amplitude * Lattice(grid, cells, x * step, y * step);
    }
    // Equalise: each texel's value becomes its rank.
    std::vector<int> order(value.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return value[a] < value[b]; });
    auto image = std::make_shared<Image>(n, n);
    image->name = "DissolveNoise";
    image->filterMode = FilterMode::Bilinear;
    image->wrapMode = WrapMode::Repeat;
    const float last = float(order.size() - 1);
    for (size_t rank = 0; rank < order.size(); ++rank) {
        // The lowest sum becomes 0 and the highest exactly 1. With at least 256 texels, last is
        // never zero.
        const float v = float(rank) / last;
        image->SetPixel(order[rank] % n, order[rank] / n, Rgba{v, v, v, 1});
    }
    image->Apply();
    return image;
}

const std::shared_ptr<Image>& SharedDissolveNoise() {
    static const std::shared_ptr<Image> noise = MakeDissolveNoise(128, 0xD155u);
    return noise;
}

}  // namespace sandsmash::fx
