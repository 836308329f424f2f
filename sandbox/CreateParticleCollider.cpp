/*
 * Turns the simulation's cells into loose outline segments, group by group, on a countdown of
 * physics steps. FixedUpdate gates the work and hands over to Run, which empties the old points,
 * refreshes the groups' filtered grids and then traces the outlines. The two stages do not feed
 * each other: MarchingSquares reads the live cells, not the filtered copy. Entries of groups and
 * pointOutputs belong together by index, and runs_ lets a reader notice that the points were
 * replaced.
 */
#include "sandbox/CreateParticleCollider.h"

#include <array>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "sandsim/ParticleLogic.h"

namespace sandsmash {

namespace {

// Membership by cell type, the same answer as walking the group's list for
// every cell but without the walk in the hot loops.
std::array<bool, 256> MembershipTable(const ParticleColliderGroup& g) {
    std::array<bool, 256> table{};
    for (const ParticleObject* m : g.particleObjects)
        if (m) table[m->type] = true;
    return table;
}

}  // namespace

void CreateParticleCollider::Start() {
    const ParticleLogic* logic = particleLogic.Get();
    const int W = logic ? logic->simWidth : 0, H = logic ? logic->simHeight : 0;
    pointOutputs.assign(groups.size(), PointOutput{});
    // Without a simulation the grids start at 0 by 0; IgnoreParticles gives them the real size
    // once the simulation is set up.
    for (ParticleColliderGroup& g : groups) g.outputParticles = Grid<uint8_t>(W, H, 0);
}

void CreateParticleCollider::FixedUpdate() {
    // The counter runs down to -1 before work is done. With skipPhysicsFrames = 2 and a counter of
    // 0, the first step runs and sets 2, the next two leave 1 and 0, and the fourth step runs
    // again.
    framesSkiped -= 1;
    if (framesSkiped >= 0) return;
    // Reloaded before the readiness test, so a step that finds the simulation not set up still
    // uses its turn and waits the full interval.
    framesSkiped = skipPhysicsFrames;
    ParticleLogic* logic = particleLogic.Get();
    if (!logic || !logic->isSetUp()) return;
    Run(*logic);
}

void CreateParticleCollider::Run(ParticleLogic&) {
    ++runs_;
    // Groups may be added or removed after Start; the outputs must match them again before they
    // are indexed below.
    if (pointOutputs.size() != groups.size()) pointOutputs.resize(groups.size());
    for (PointOutput& out : pointOutputs) out.points.clear();
    for (ParticleColliderGroup& g : groups) IgnoreParticles(g);
    for (size_t i = 0; i < groups.size(); ++i) MarchingSquares(groups[i], static_cast<int>(i));
}

// Tests one live cell by walking the group's list. A position outside the grid, a missing
// simulation and an empty list all give false, so callers need no bounds check of their own.
bool CreateParticleCollider::CheckForParticleInGroup(int x, int y, const ParticleColliderGroup& g) const {
    if (g.particleObjects.empty()) return false;
    const ParticleLogic* logic = particleLogic.Get();
    if (!logic || x < 0 || y < 0 || x >= logic->particles.width() || y >= logic->particles.height()) return false;
    const uint8_t type = logic->particles(x, y).type;
    for (const ParticleObject* m : g.particleObjects)
        if (m && m->type == type) return true;
    return false;
}

void CreateParticleCollider::IgnoreParticles(ParticleColliderGroup& g) {
    const ParticleLogic* logic = particleLogic.Get();
    if (!logic || !logic->isSetUp()) return;
    const ParticleGrid& cells = logic->particles;
    const int W = cells.width(), H = cells.height();
    if (g.outputParticles.width() != W || g.outputParticles.height() != H)
        g.outputParticles = Grid<uint8_t>(W, H, 0);

    if (g.minNeighbors == 0) {
        // No filter: copy what is there. Empty cells are skipped, so an entry
        // keeps its last material after the simulation emptied the cell.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (const uint8_t t = cells(x, y).type; t != 0) g.outputParticles(x, y) = t;
        return;
    }

    const std::array<bool, 256> in = MembershipTable(g);
    if (g.particleObjects.empty()) {
        // With no members nothing can survive, and results of an earlier run must not linger.
        for (uint8_t& e : g.outputParticles) e = 0;
        return;
    }
    const size_t n = static_cast<size_t>(W) * H;
    // Marks from the previous group or run would let dropped cells through, so both buffers go
    // back to zero here.
    horizontal_.assign(n, 0);
    vertical_.assign(n, 0);
    const int minNeighbors = g.minNeighbors;
    auto member = [&](int x, int y) { return in[cells(x, y).type]; };

    // A run survives when it touches the far edge, starts at the near edge, or
    // holds more than minNeighbors cells. A run that fails is judged again from
    // its next cell, so its shorter remainder gets the same chance.
    for (int y = 0; y < H; ++y) {
        int x = 0;
        while (x < W) {
            if (cells(x, y).type == 0 || !member(x, y)) {
                ++x;
                continue;
            }
            // k counts the member cells after the first, so the run holds k + 1 cells. With
            // minNeighbors = 1 a lone interior cell has k = 0 and fails, while a pair has k = 1
            // and stays. Materials may mix within a run, as the test is group membership and not
            // equal type.
            int k = 0;
            while (x + k + 1 < W && member(x + k + 1, y)) ++k;
            if (x + k + 1 == W || x == 0 || k >= minNeighbors) {
                for (int i = 0; i <= k; ++i) horizontal_[static_cast<size_t>(y) * W + x + i] = 1;
                x += k + 2;  // the cell after the run is not in the group
            } else {
                ++x;
            }
        }
    }
    // The same test along columns. It reads the live cells rather than the row marks, so neither
    // pass affects the other.
    for (int x = 0; x < W; ++x) {
        int y = 0;
        while (y < H) {
            if (cells(x, y).type == 0 || !member(x, y)) {
                ++y;
                continue;
            }
            int k = 0;
            while (y + k + 1 < H && member(x, y + k + 1)) ++k;
            if (y + k + 1 == H || y == 0 || k >= minNeighbors) {
                for (int i = 0; i <= k; ++i) vertical_[static_cast<size_t>(y + i) * W + x] = 1;
                y += k + 2;
            } else {
                ++y;
            }
        }
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = static_cast<size_t>(y) * W + x;
            // A cell must pass in both directions. With minNeighbors = 1, a strip one cell high in
            // the middle of the grid passes by rows but fails by columns and is dropped. A kept
            // cell stores its own type, since the group can hold several.
            g.outputParticles(x, y) = horizontal_[i] && vertical_[i] ? cells(x, y).type : 0;
        }
}

void CreateParticleCollider::MarchingSquares(const ParticleColliderGroup& g, int index) {
    const ParticleLogic* logic = particleLogic.Get();
    if (!logic || !logic->isSetUp() || index < 0 || static_cast<size_t>(index) >= pointOutputs.size()) return;
    const ParticleGrid& cells = logic->particles;
    const int W = cells.width(), H = cells.height();
    // A square needs two rows of cells; a single row has no outline to trace.
    if (H - 1 < 1) return;
    if (g.particleObjects.empty()) return;  // no member anywhere: every square is case 0

    const std::array<bool, 256> in = MembershipTable(g);
    auto member = [&](int x, int y) { return in[cells(x, y).type]; };
    std::vector<Vec2>& points = pointOutputs[static_cast<size_t>(index)].points;

    const Vec3 scale = transform().localScale;
    const float sx = scale.x, sy = scale.y, ppu = logic->pixelsPerUnit;
    // Size of one cell in object space; with a scale equal to pixelsPerUnit both are 1.
    const float cw = sx / ppu, ch = sy / ppu;
    const float halfW = static_cast<float>(W) * 0.5f, halfH = static_cast<float>(H) * 0.5f;

    // Squares span neighbouring cells, hence one fewer than the cells each way. Nothing is sampled
    // beyond the grid, so a group that touches the border gets an outline that is open there.
    for (int i = 0; i < H - 1; ++i) {
        // Dividing by ppu / sy equals multiplying by ch. With H = 100 and ch = 1, row 0 lies at
        // -50 and row 50 at 0.
        const float Y = (static_cast<float>(i) - halfH) / (ppu / sy);
        for (int j = 0; j < W - 1; ++j) {
            // Corners go counter-clockwise from the bottom left, worth 1, 2, 4 and 8. The segment
            // table below depends on this order: a bottom-left member alone gives 1, which cuts
            // that corner off from B to L.
            const int state = BinaryStateConverter(member(j, i), member(j + 1, i), member(j + 1, i + 1),
                                                   member(j, i + 1));
            if (state == 0 || state == 15) continue;
            const float X = (static_cast<float>(j) - halfW) / (ppu / sx);
            // The right and top points sit one unit over, and the top point's x
            // offset is half the cell's height, as the tool has always drawn them.
            const Vec2 B{X + cw * 0.5f, Y};
            const Vec2 L{X, Y + ch * 0.5f};
            const Vec2 R{X + 1, Y + ch * 0.5f};
            const Vec2 T{X + ch * 0.5f, Y + 1};
            auto segment = [&points](Vec2 a, Vec2 b) {
                points.push_back(a);
                points.push_back(b);
            };
            // A case and its complement (1 and 14, 3 and 12) share a segment, because segments
            // carry no inside or outside. The diagonal cases 5 and 10 cut off the two corners that
            // are not members, so members that meet diagonally count as joined.
            switch (state) {
                case 1: segment(B, L); break;
                case 2: segment(B, R); break;
                case 3: segment(R, L); break;
                case 4: segment(R, T); break;
                case 5: segment(B, R); segment(T, L); break;
                case 6: segment(B, T); break;
                case 7: segment(T, L); break;
                case 8: segment(T, L); break;
                case 9: segment(B, T); break;
                case 10: segment(B, L); segment(R, T); break;
                case 11: segment(R, T); break;
                case 12: segment(R, L); break;
                case 13: segment(B, R); break;
                case 14: segment(B, L); break;
                default: break;
            }
        }
    }
}

void CreateParticleCollider::DumpFields(nlohmann::json& out) const {
    out["groups"] = groups.size();
    out["skipPhysicsFrames"] = skipPhysicsFrames;
    out["framesSkiped"] = framesSkiped;
    out["runs"] = runs_;
    // Counts points, which is twice the number of segments.
    out["firstGroupPoints"] = pointOutputs.empty() ? 0 : pointOutputs.front().points.size();
}

}  // namespace sandsmash
