// The hot part of ParticleWorld: movement primitives and tests, contact
// reactions, spreading, the step's scan and the drawing. Kept in one file so the
// compiler sees every call of the scan. Nothing here allocates or calls virtuals.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#ifdef SANDSIM_SCAN_COUNTERS
#include <ctime>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/Random.h"
#include "sandsim/ParticleWorld.h"
#include "sandsim/WorkerPool.h"

namespace sandsmash {

namespace {

// An integer from lo to hi, both included.
template <class Rng>
[[gnu::always_inline]] inline int RangeInclusive(Rng& rng, int lo, int hi) {
    return rng.Range(lo, hi < INT32_MAX ? hi + 1 : hi);
}

// A life time drawn for a particle of m that moves (from `rng`, a source or a stream).
template <class Rng>
[[gnu::always_inline]] inline int32_t DrawLife(const ParticleObject* m, Rng& rng) {
    const int32_t minLife = m->life.minLifeTime, maxLife = m->life.maxLifeTime;
    return rng.Range(minLife, maxLife < INT32_MAX ? maxLife + 1 : maxLife);
}

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One step off a counter that a saved world may hold at any value: the lowest
// stays put instead of wrapping (only reachable from outside data).
inline int32_t LessOne(int32_t v) { return v > INT32_MIN ? v - 1 : v; }

// Busy for the last cells of a row: reads no cell after them.
[[gnu::always_inline]] inline uint32_t BusyTail(const uint8_t* types, const uint8_t* marks, int n) {
    uint32_t bits = 0;
    for (int k = 0; k < n; ++k) bits |= uint32_t{(types[k] | marks[k]) != 0} << k;
    return bits;
}

// Bit k set when cell k of the n (at most 32) from `types` / `marks` is occupied
// or marked. Reads 32 bytes of each plane whatever n is (the planes are padded).
[[gnu::always_inline]] inline uint32_t Busy(const uint8_t* types, const uint8_t* marks, int n) {
#if defined(__SSE2__)
    const uint32_t keep = n >= 32 ? ~0u : (1u << n) - 1;
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(types)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(marks)));
    const __m128i hi = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(types + 16)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(marks + 16)));
    const uint32_t idle = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, zero))) |
                          static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, zero))) << 16;
    return ~idle & keep;
#else
    return BusyTail(types, marks, n);
#endif
}

// updated || updatedLastFrame, both flags in one load.
[[gnu::always_inline]] inline bool Awake(const Chunk& chunk) {
    static_assert(sizeof(Chunk) == 2);
    uint16_t flags;
    std::memcpy(&flags, &chunk, 2);
    return flags != 0;
}

// The scan over sleeping chunks of one row from column x on, up to the first
// awake chunk (its first column, or the column the last jump lands on) or the
// row's end. A sleeping chunk (nothing is processed here, so it stays asleep)
// is read as the rule reads it, cell by cell: marks are cleared, and its first
// occupied unmarked cell sends the scan chunkWidth columns on. The jump is not
// aligned to the chunk: when x is not the chunk's first column, the first
// columns of the next chunk are passed over in this row. Out of line: in the
// scan's loop, with the particle rules inline, its values would live on the stack.
[[gnu::noinline]] int PassSleeping(const uint8_t* rowTypes, uint8_t* rowMarks, int x, int width, int chunkWidth,
                                   const int32_t* chunkCol, const Chunk* chunkRow) {
    while (x < width) {
        int col = chunkCol[x];
        if (x == col * chunkWidth) {
            // From a chunk's first column: a sleeping chunk whose first cell is
            // occupied and unmarked is passed whole (the usual case in a full world).
            for (;;) {
                if (Awake(chunkRow[col])) return x;
                if (rowTypes[x] == 0 || rowMarks[x] != 0) break;
                x += chunkWidth;
                ++col;
                if (x >= width) return x;
            }
        }
        const Chunk& chunk = chunkRow[col];
        if (chunk.updatedLastFrame || chunk.updated) return x;
        const int chunkEnd = std::min(width, (col + 1) * chunkWidth);
        while (x < chunkEnd) {
            if ((rowTypes[x] | rowMarks[x]) == 0) {
                // A run of empty, unmarked cells: passed over up to 32 at a time.
                const int n = std::min(32, chunkEnd - x);
                const uint32_t bits = Busy(rowTypes + x, rowMarks + x, n);
                x += bits == 0 ? n : __builtin_ctz(bits);
                continue;
            }
            if (rowMarks[x]) {
                rowMarks[x] = 0;
                ++x;
                continue;
            }
            x += chunkWidth;
            break;
        }
    }
    return x;
}

// `Value() > 0.499f` (the right-hand side of a random pick) is `(bits >> 8) >= kRightFrom`.
constexpr uint32_t kRightFrom = RandomSource::ValuesNotAbove(0.499f);

// Spread picks, indexed by the drawn number k.
constexpr Vec2i kSpreadDirections[8] = {{0, 1},  {0, -1}, {1, 0},  {-1, 0},
                                        {1, 1},  {1, -1}, {-1, 1}, {-1, -1}};

}  // namespace

// ---------------------------------------------------------------- chunk marking

void ParticleWorld::UpdateSurroundingChunks(int x, int y) {
    if (!Inside(x, y)) return;
    // A cell walled in on its four sides cannot set anything in motion.
    if (CheckForAnyParticle(x, y + 1) && CheckForAnyParticle(x, y - 1) &&
        CheckForAnyParticle(x + 1, y) && CheckForAnyParticle(x - 1, y))
        return;
    const int cx = chunkCol_[x], cy = chunkRow_[y];
    const int lastCol = chunks.width() - 1, lastRow = chunks.height() - 1;
    MarkChunk(cx, cy);
    const uint8_t col = colEdge_[x], row = rowEdge_[y];
    if (col & 2) MarkChunk(cx < lastCol ? cx + 1 : cx, cy);
    if (col & 1) MarkChunk(cx > 0 ? cx - 1 : cx, cy);
    if (row & 2) MarkChunk(cx, cy < lastRow ? cy + 1 : cy);
    if (row & 1) MarkChunk(cx, cy > 0 ? cy - 1 : cy);
}

void ParticleWorld::ChunkUpdateStep() {
    for (Chunk& c : chunks) {
        c.updatedLastFrame = c.updated;
        c.updated = false;
    }
}

// ---------------------------------------------------------------- movement primitives

// Spawn at (nx, ny) then Vacate (x, y), with the same draw (`life`, made by the
// caller from its stream, so a step-local one stays local) and the same final
// cells and marks, but every value read before the first store and each of the
// chunks marked once: two neighbouring cells of one chunk mark the same five.
inline void ParticleWorld::MoveInside(int x, int y, int nx, int ny, uint8_t type, int32_t life) {
    const ParticleObject* m = byType_[type];
    const bool spreads = m->spread.strength > 0;
    const bool mortal = !m->life.liveForever;
    const size_t i0 = Cell(x, y), i1 = Cell(nx, ny);
    uint8_t* const types = particles.types();
    uint8_t* const marks = particles.marks();
    const int32_t freshWas = particles.Counter(i0, CounterField::FreshSpread);
    const int32_t fresh = spreads ? LessOne(freshWas) : m->spread.freshForFrames;
    const int32_t waitFrames = m->waitFrames;
    if (waitFrames > 0 && !waiters_) waiters_ = true;
    const int32_t left = mortal ? LessOne(particles.Counter(i0, CounterField::LifeTime)) : life;
    Admit(fresh, left, life, waitFrames);
    const uint32_t chunk0 = ChunkIndex(x, y), chunk1 = ChunkIndex(nx, ny);
    if (scanStamp_ != 0) {
        MarkCrossOnce(chunk1);
        if (__builtin_expect(chunk0 != chunk1, 0)) MarkCrossOnce(chunk0);
    } else {
        MarkCross(chunk1);
        if (chunk0 != chunk1) MarkCross(chunk0);
    }
    const auto write = [&](auto* counters) {
        using C = std::remove_pointer_t<decltype(counters)>;
        using T = decltype(C::lifeTime);
        C& to = counters[i1];
        to.framesWaited = CounterValue<T>(waitFrames);
        to.freshSpread = CounterValue<T>(fresh);
        to.totalLifeTime = CounterValue<T>(life);
        to.lifeTime = CounterValue<T>(left);
        counters[i0] = C{};
    };
    if (particles.countersWide())
        write(particles.wideCounters());
    else
        write(particles.compactCounters());
    MarkCell(i0);
    MarkCell(i1);
    types[i1] = type;
    marks[i1] = 1;
    types[i0] = 0;
}

void ParticleWorld::MoveParticle(Vec2i pos, uint8_t type, Vec2i dir) {
    const int nx = Clamp(pos.x + dir.x, 0, simWidth - 1);
    const int ny = Clamp(pos.y + dir.y, 0, simHeight - 1);
    // Callers always pass a neighbour inside the grid; a move onto itself would
    // delete the particle, so it is refused.
    if (nx == pos.x && ny == pos.y) return;
    MoveInside(pos.x, pos.y, nx, ny, type, DrawLife(byType_[type], Rng()));
}

inline bool ParticleWorld::MoveIfEmpty(Vec2i pos, const ParticleObject* m, Vec2i dir, RandomStream& rng) {
    const int nx = pos.x + dir.x, ny = pos.y + dir.y;
    if (TypeAt(nx, ny) != 0) return false;
    MoveInside(pos.x, pos.y, nx, ny, m->type, DrawLife(m, rng));
    return true;
}

bool ParticleWorld::CorrodeParticle(Vec2i pos, ParticleObject* m, Vec2i dir, bool liquid) {
    if (!(m->corrosion.strength > 0)) return false;
    const ParticleObject* t = ParticleObjectFromIndex(pos.x + dir.x, pos.y + dir.y);
    if (t->type == m->type) return false;
    const float p = (m->corrosion.strength - t->corrosion.resistance) * m->corrosion.chance;
    if (!(Rng().Value() < p)) {
        UpdateSurroundingChunks(pos.x, pos.y);
        return false;
    }
    if (liquid)
        MoveLiquidParticle(pos, m->type, dir.x);
    else
        MoveParticle(pos, m->type, dir);
    return true;
}

bool ParticleWorld::CanPassThroughParticle(Vec2i pos, ParticleObject* m, Vec2i dir, bool liquid) {
    if (!(m->passThorugh.strength > 0)) return false;
    const ParticleObject* t = ParticleObjectFromIndex(pos.x + dir.x, pos.y + dir.y);
    if (t->type == m->type) return false;
    const float p = (m->passThorugh.strength - t->passThorugh.resistance) * m->passThorugh.chance;
    if (!(Rng().Value() < p)) {
        UpdateSurroundingChunksNoCheck(pos.x, pos.y);
        SetParticleUpdateStatus(pos.x, pos.y, true);
        return false;
    }
    const uint8_t displaced = t->type;
    if (liquid)
        MoveLiquidParticle(pos, m->type, dir.x);
    else
        MoveParticle(pos, m->type, dir);
    // The displaced material reappears, with fresh counters, where the mover was.
    CreateParticle(displaced, pos.x, pos.y);
    return true;
}

// ---------------------------------------------------------------- the four shapes of test

// Corrosion and pass-through are tested inline for their strength, so materials
// without them (most) pay no call; the target of a vertical or diagonal move is
// inside the grid (the caller's edge test) and not the mover's own cell.
struct ParticleShapes {
    // Edge test done by the caller. Corrosion, pass-through, then a plain move.
    [[gnu::always_inline]] static bool Vertical(ParticleWorld& g, Vec2i pos, ParticleObject* m, Vec2i dir,
                                                RandomStream& rng) {
        if (m->corrosion.strength > 0 && rng.Outside([&] { return g.CorrodeParticle(pos, m, dir, false); }))
            return true;
        if (m->passThorugh.strength > 0 &&
            rng.Outside([&] { return g.CanPassThroughParticle(pos, m, dir, false); }))
            return true;
        return g.MoveIfEmpty(pos, m, dir, rng);
    }
    // Diagonal moves never corrode.
    [[gnu::always_inline]] static bool Diagonal(ParticleWorld& g, Vec2i pos, ParticleObject* m, Vec2i dir,
                                                RandomStream& rng) {
        if (m->passThorugh.strength > 0 &&
            rng.Outside([&] { return g.CanPassThroughParticle(pos, m, dir, false); }))
            return true;
        return g.MoveIfEmpty(pos, m, dir, rng);
    }
    // MoveLiquidParticle and DisperseParticle, drawing from `rng` (a source or a stream).
    template <class Rng>
    [[gnu::always_inline]] static void MoveLiquid(ParticleWorld& g, Vec2i pos, uint8_t type, int velocity,
                                                  Rng& rng) {
        const int nx = Clamp(pos.x + velocity, 0, g.simWidth - 1);
        if (nx == pos.x) return;
        g.MoveInside(pos.x, pos.y, nx, pos.y, type, DrawLife(g.byType_[type], rng));
        int8_t* const hvel = g.particles.fluidHVels();
        hvel[g.Cell(nx, pos.y)] = static_cast<int8_t>(velocity > 0 ? 1 : (velocity < 0 ? -1 : 0));
        hvel[g.Cell(pos.x, pos.y)] = 0;
    }
    template <class Rng>
    [[gnu::always_inline]] static bool Disperse(ParticleWorld& g, Vec2i pos, ParticleObject* m, int dir,
                                                Rng& rng) {
        const int lo = m->dispersionSpeedMin, hi = m->dispersionSpeedMax;
        int r = RangeInclusive(rng, lo, hi);
        // A bound below one asks for a move of zero cells: report success, stay put.
        if (r < 1) return true;
        // Every further free cell needs a fresh draw at least as large as its distance.
        int i = 1;
        for (;;) {
            const int nx = pos.x + i * dir;
            if (g.CheckForAnyParticle(nx, pos.y)) {
                if (i == 1) return false;
                break;
            }
            r = RangeInclusive(rng, lo, hi);
            ++i;
            if (i > r || i > g.reach_) break;
        }
        MoveLiquid(g, pos, m->type, (i - 1) * dir, rng);
        return true;
    }
    [[gnu::always_inline]] static bool Sideways(ParticleWorld& g, Vec2i pos, ParticleObject* m, int dx,
                                                RandomStream& rng) {
        if (m->corrosion.strength > 0 && rng.Outside([&] { return g.CorrodeParticle(pos, m, {dx, 0}, true); }))
            return true;
        if (m->passThorugh.strength > 0 &&
            rng.Outside([&] { return g.CanPassThroughParticle(pos, m, {dx, 0}, true); }))
            return true;
        return Disperse(g, pos, m, dx, rng);
    }
    [[gnu::always_inline]] static bool TowardsVelocity(ParticleWorld& g, Vec2i pos, ParticleObject* m,
                                                       RandomStream& rng) {
        const int v = g.particles.fluidHVels()[g.Cell(pos.x, pos.y)];
        if (v == 0 || (v < 0 && pos.x == 0) || (v > 0 && pos.x == g.simWidth - 1)) return false;
        return Sideways(g, pos, m, v, rng);
    }
    [[gnu::always_inline]] static bool RandomVelocity(ParticleWorld& g, Vec2i pos, ParticleObject* m,
                                                      RandomStream& rng) {
        const int dx = rng.Value() > 0.499f ? 1 : -1;
        if ((dx < 0 && pos.x == 0) || (dx > 0 && pos.x == g.simWidth - 1)) return false;
        return Sideways(g, pos, m, dx, rng);
    }

    // The downward tests, which nearly every falling material runs first, inline in the scan.
    [[gnu::always_inline]] static bool Down(ParticleWorld& g, Vec2i pos, ParticleObject* m, RandomStream& rng) {
        if (pos.y == 0) return false;
        return Vertical(g, pos, m, {0, -1}, rng);
    }
    [[gnu::always_inline]] static bool RandomDownDiagonal(ParticleWorld& g, Vec2i pos, ParticleObject* m,
                                                          RandomStream& rng) {
        if (pos.y == 0) return false;
        const int dx = rng.Value() > 0.499f ? 1 : -1;
        if ((dx > 0 && pos.x == g.simWidth - 1) || (dx < 0 && pos.x == 0)) return false;
        return Diagonal(g, pos, m, {dx, -1}, rng);
    }
    [[gnu::always_inline]] static bool DownRight(ParticleWorld& g, Vec2i pos, ParticleObject* m,
                                                 RandomStream& rng) {
        if (pos.y == 0 || pos.x == g.simWidth - 1) return false;
        return Diagonal(g, pos, m, {1, -1}, rng);
    }
    [[gnu::always_inline]] static bool DownLeft(ParticleWorld& g, Vec2i pos, ParticleObject* m,
                                                RandomStream& rng) {
        if (pos.x == 0 || pos.y == 0) return false;
        return Diagonal(g, pos, m, {-1, -1}, rng);
    }
    // CheckParticleMove with those four inline.
    [[gnu::always_inline]] static bool Test(ParticleWorld& g, MoveDirection d, Vec2i pos, ParticleObject* m,
                                            RandomStream& rng) {
        switch (d) {
            case MoveDirection::Down: return Down(g, pos, m, rng);
            case MoveDirection::RandomDownDiagonal: return RandomDownDiagonal(g, pos, m, rng);
            case MoveDirection::DownRight: return DownRight(g, pos, m, rng);
            case MoveDirection::DownLeft: return DownLeft(g, pos, m, rng);
            // The liquids' sideways rules.
            case MoveDirection::TowardsHorisontalVelocity: return TowardsVelocity(g, pos, m, rng);
            case MoveDirection::RandomHorisontal: return RandomVelocity(g, pos, m, rng);
            default: return rng.Outside([&] { return g.CheckParticleMove(d, pos, m); });
        }
    }
};
using Shapes = ParticleShapes;

void ParticleWorld::MoveLiquidParticle(Vec2i pos, uint8_t type, int velocity) {
    Shapes::MoveLiquid(*this, pos, type, velocity, Rng());
}

bool ParticleWorld::DisperseParticle(Vec2i pos, ParticleObject* m, int dir) {
    return Shapes::Disperse(*this, pos, m, dir, Rng());
}

bool ParticleWorld::CheckParticleDown(Vec2i pos, ParticleObject* m) {
    RandomStream rng(Rng());
    return Shapes::Down(*this, pos, m, rng);
}

bool ParticleWorld::CheckParticleUp(Vec2i pos, ParticleObject* m) {
    if (pos.y == simHeight - 1) return false;
    RandomStream rng(Rng());
    return Shapes::Vertical(*this, pos, m, {0, 1}, rng);
}

bool ParticleWorld::CheckParticleRandomDownDiagonal(Vec2i pos, ParticleObject* m) {
    RandomStream rng(Rng());
    return Shapes::RandomDownDiagonal(*this, pos, m, rng);
}

bool ParticleWorld::CheckParticleDownRight(Vec2i pos, ParticleObject* m) {
    RandomStream rng(Rng());
    return Shapes::DownRight(*this, pos, m, rng);
}

bool ParticleWorld::CheckParticleDownLeft(Vec2i pos, ParticleObject* m) {
    RandomStream rng(Rng());
    return Shapes::DownLeft(*this, pos, m, rng);
}

bool ParticleWorld::CheckParticleRandomUpDiagonal(Vec2i pos, ParticleObject* m) {
    // All three edges refuse before the draw (unlike the downward diagonal).
    if (pos.y == simHeight - 1 || pos.x == 0 || pos.x == simWidth - 1) return false;
    RandomStream rng(Rng());
    const int dx = rng.Value() > 0.499f ? 1 : -1;
    return Shapes::Diagonal(*this, pos, m, {dx, 1}, rng);
}

bool ParticleWorld::CheckParticleUpRight(Vec2i pos, ParticleObject* m) {
    if (pos.y == simHeight - 1 || pos.x == simWidth - 1) return false;
    RandomStream rng(Rng());
    return Shapes::Diagonal(*this, pos, m, {1, 1}, rng);
}

bool ParticleWorld::CheckParticleUpLeft(Vec2i pos, ParticleObject* m) {
    if (pos.x == 0 || pos.y == simHeight - 1) return false;
    RandomStream rng(Rng());
    return Shapes::Diagonal(*this, pos, m, {-1, 1}, rng);
}

bool ParticleWorld::CheckParticleTowardsVelocity(Vec2i pos, ParticleObject* m) {
    RandomStream rng(Rng());
    return Shapes::TowardsVelocity(*this, pos, m, rng);
}

bool ParticleWorld::CheckParticleRandomVelocity(Vec2i pos, ParticleObject* m) {
    RandomStream rng(Rng());
    return Shapes::RandomVelocity(*this, pos, m, rng);
}

bool ParticleWorld::CheckParticleRight(Vec2i pos, ParticleObject* m) {
    if (pos.x == simWidth - 1) return false;
    RandomStream rng(Rng());
    return Shapes::Sideways(*this, pos, m, 1, rng);
}

bool ParticleWorld::CheckParticleLeft(Vec2i pos, ParticleObject* m) {
    if (pos.x == 0) return false;
    RandomStream rng(Rng());
    return Shapes::Sideways(*this, pos, m, -1, rng);
}

namespace {

// The eight neighbours in the order the random tests number them: the plus
// shape is 0..3, the X shape 4..7. Sideways moves pass through as liquids.
struct NeighbourMove {
    Vec2i dir;
    bool liquid;
    bool (ParticleWorld::*test)(Vec2i, ParticleObject*);
};
constexpr NeighbourMove kNeighbourMoves[8] = {
    {{0, 1}, false, &ParticleWorld::CheckParticleUp},
    {{1, 0}, true, &ParticleWorld::CheckParticleRight},
    {{0, -1}, false, &ParticleWorld::CheckParticleDown},
    {{-1, 0}, true, &ParticleWorld::CheckParticleLeft},
    {{1, 1}, false, &ParticleWorld::CheckParticleUpRight},
    {{1, -1}, false, &ParticleWorld::CheckParticleDownRight},
    {{-1, -1}, false, &ParticleWorld::CheckParticleDownLeft},
    {{-1, 1}, false, &ParticleWorld::CheckParticleUpLeft},
};

}  // namespace

bool ParticleWorld::RandomNeighbourMove(Vec2i pos, ParticleObject* m, int first, int count) {
    bool enclosed = true;
    for (int i = first; i < first + count && enclosed; ++i)
        enclosed = CheckForAnyParticle(pos.x + kNeighbourMoves[i].dir.x, pos.y + kNeighbourMoves[i].dir.y);
    if (enclosed) return false;
    // One draw; a blocked pick is not retried.
    const NeighbourMove& pick = kNeighbourMoves[first + Rng().Range(0, count)];
    if (Inside(pos.x + pick.dir.x, pos.y + pick.dir.y) &&
        CanPassThroughParticle(pos, m, pick.dir, pick.liquid))
        return true;
    return (this->*pick.test)(pos, m);
}

bool ParticleWorld::CheckParticlePlusRandom(Vec2i pos, ParticleObject* m) {
    return RandomNeighbourMove(pos, m, 0, 4);
}

bool ParticleWorld::CheckParticleXRandom(Vec2i pos, ParticleObject* m) {
    return RandomNeighbourMove(pos, m, 4, 4);
}

bool ParticleWorld::CheckParticleEightRandom(Vec2i pos, ParticleObject* m) {
    return RandomNeighbourMove(pos, m, 0, 8);
}

bool ParticleWorld::CheckParticleMove(MoveDirection direction, Vec2i pos, ParticleObject* m) {
    switch (direction) {
        case MoveDirection::Down: return CheckParticleDown(pos, m);
        case MoveDirection::RandomDownDiagonal: return CheckParticleRandomDownDiagonal(pos, m);
        case MoveDirection::DownRight: return CheckParticleDownRight(pos, m);
        case MoveDirection::DownLeft: return CheckParticleDownLeft(pos, m);
        case MoveDirection::TowardsHorisontalVelocity: return CheckParticleTowardsVelocity(pos, m);
        case MoveDirection::RandomHorisontal: return CheckParticleRandomVelocity(pos, m);
        case MoveDirection::Right: return CheckParticleRight(pos, m);
        case MoveDirection::Left: return CheckParticleLeft(pos, m);
        case MoveDirection::Up: return CheckParticleUp(pos, m);
        case MoveDirection::RandomUpDiagonal: return CheckParticleRandomUpDiagonal(pos, m);
        case MoveDirection::UpRight: return CheckParticleUpRight(pos, m);
        case MoveDirection::UpLeft: return CheckParticleUpLeft(pos, m);
        case MoveDirection::PlusRandom: return CheckParticlePlusRandom(pos, m);
        case MoveDirection::XRandom: return CheckParticleXRandom(pos, m);
        case MoveDirection::EightRandom: return CheckParticleEightRandom(pos, m);
    }
    return false;  // an unknown rule never moves
}

// ---------------------------------------------------------------- reactions

void ParticleWorld::CollideWithParticles(Vec2i pos, ParticleObject* m) {
    const int x = pos.x, y = pos.y;
    // A particle surrounded by its own kind (or the border) does not react.
    if (CheckForParticle(m->type, x, y + 1) && CheckForParticle(m->type, x, y - 1) &&
        CheckForParticle(m->type, x + 1, y) && CheckForParticle(m->type, x - 1, y))
        return;
    for (const ParticleCollision& c : m->collision) {
        const bool becomeNothing = !c.becomeParticle || c.becomeParticle->type == 0;
        const uint8_t touching = c.touchingParticle ? c.touchingParticle->type : 0;
        // Each matching neighbour is one independent draw; the border never touches.
        auto react = [&](int nx, int ny) {
            if (TypeAt(nx, ny) != touching) return;
            if (!(Rng().Value() < c.chance)) return;
            if (becomeNothing)
                DeleteParticle(x, y);
            else
                CreateParticle(c.becomeParticle->type, x, y);
        };
        if (y > 0) react(x, y - 1);
        if (x < simWidth - 1) react(x + 1, y);
        if (x > 0) react(x - 1, y);
        if (y < simHeight - 1) react(x, y + 1);
    }
}

void ParticleWorld::SpreadParticle(Vec2i pos, ParticleObject* m) {
    const int x = pos.x, y = pos.y;
    const uint8_t type = m->type;
    if (CheckForParticle(type, x, y + 1) && CheckForParticle(type, x, y - 1) &&
        CheckForParticle(type, x + 1, y) && CheckForParticle(type, x - 1, y) &&
        CheckForParticle(type, x + 1, y + 1) && CheckForParticle(type, x - 1, y + 1) &&
        CheckForParticle(type, x + 1, y - 1) && CheckForParticle(type, x - 1, y - 1))
        return;
    UpdateSurroundingChunks(x, y);
    const ParticleSpread& s = m->spread;
    int kMin = 0, kMax = 8;
    if (s.spreadDirection == SpreadDirection::PlusRandom) kMax = 4;
    if (s.spreadDirection == SpreadDirection::XRandom) kMin = 4;
    for (int check = 0; check < s.spreadChecks; ++check) {
        const Vec2i d = kSpreadDirections[Rng().Range(kMin, kMax)];
        // At the edge the clamped pick can be the particle's own cell or another neighbour.
        const int nx = Clamp(x + d.x, 0, simWidth - 1);
        const int ny = Clamp(y + d.y, 0, simHeight - 1);
        const uint8_t target = TypeAt(nx, ny);
        if (target == type) continue;  // the pick is used up
        if (!s.canSpreadToAir && target == 0) continue;
        const float p = (s.strength - byType_[target]->spread.resistance) * s.chance;
        if (Rng().Value() < p) {
            CreateParticle(type, nx, ny);
            // The new particle must not act in this step even if the scan has yet to reach it.
            particles.marks()[Cell(nx, ny)] = 1;
        }
        if (s.spreadOnce) break;
    }
}

// ---------------------------------------------------------------- the step

// Steps 5 to 10 for one particle of an active chunk that is not waiting. Out of
// line so the scan loop around it stays small.
template <class C>
[[gnu::noinline]] void ParticleWorld::ProcessParticle(size_t i, int x, int y) {
    const Vec2i pos{x, y};
    const uint8_t* const types = particles.types();
    C& c = particles.countersAs<C>()[i];
    uint8_t type = types[i];
    ParticleObject* m = byType_[type];
    if (hot_[type] & kCollides) {
        CollideWithParticles(pos, m);
        // A reaction may have turned the cell into another material (which acts
        // at once below) or emptied it (air).
        type = types[i];
        m = byType_[type];
    }
    const uint8_t hot = hot_[type];

    if ((hot & kMortal) && c.lifeTime <= 0) {
        const ParticleObject* next = m->life.createOnDeath;
        if (next && Rng().Value() < m->life.chance)
            CreateParticle(next->type, x, y);
        else
            DeleteParticle(x, y);
        return;
    }

    // Every rule draws its chance, also for a particle walled in on all sides:
    // the draws decide what every later particle does.
    {
        // The rules' draws come from a local copy of the shared state (back at the loop's end).
        RandomStream rng(Rng());
        for (const ParticleMoveChecks& rule : m->moveChecks) {
            if (rng.Value() < rule.movementChance) {
                if (Shapes::Test(*this, rule.moveDirection, pos, m, rng)) break;
            } else if (!rule.continueIfFailed) {
                UpdateSurroundingChunks(x, y);
                break;
            }
        }
    }

    // A particle that moved paid its step of life and freshness in the move and
    // left an empty cell behind; after a swap this ages the other particle.
    // Both counters show in the colour, so the cell is redrawn.
    if ((hot & kMortal) && c.lifeTime >= 1) {
        --c.lifeTime;
        MarkCell(i);
        UpdateSurroundingChunksNoCheck(x, y);
    }

    if (hot & kSpreads) {
        if (c.freshSpread >= 1) {
            UpdateSurroundingChunksNoCheck(x, y);
            --c.freshSpread;
            MarkCell(i);
        }
        // From the cell where the step began, even when the particle moved away.
        SpreadParticle(pos, m);
    }
}

namespace {

using MD = MoveDirection;
constexpr uint8_t D(MoveDirection d) { return static_cast<uint8_t>(d); }

// The rule lists the scan runs as straight code: four downward rules (the
// falling and drifting materials) or four upward ones (the rising ones), each
// optionally followed by the four sideways rules of liquids and gases. The
// chances and whether a rule goes on after a failed draw stay data, so
// materials of one family (sand and water, say) share one path and the
// branches that tell them apart are few.
constexpr uint8_t kFallingRules[4] = {D(MD::Down), D(MD::RandomDownDiagonal), D(MD::DownRight), D(MD::DownLeft)};
constexpr uint8_t kRisingRules[4] = {D(MD::Up), D(MD::RandomUpDiagonal), D(MD::UpRight), D(MD::UpLeft)};
constexpr uint8_t kSidewaysRules[4] = {D(MD::TowardsHorisontalVelocity), D(MD::RandomHorisontal), D(MD::Right),
                                       D(MD::Left)};
enum : uint8_t { kLoop = 0, kFallingFamily = 1, kRisingFamily = 2 };

// Draws a walled-in rule's test makes besides its chance (no neighbour is free,
// so nothing moves): a random side, and the first sideways distance.
constexpr int WalledDraws(uint8_t d) {
    switch (static_cast<MoveDirection>(d)) {
        case MD::RandomDownDiagonal:
        case MD::RandomUpDiagonal:
        case MD::Right:
        case MD::Left: return 1;
        case MD::RandomHorisontal: return 2;
        default: return 0;  // TowardsHorisontalVelocity: one when the cell has a velocity
    }
}

}  // namespace

uint8_t ParticleWorld::ProgramOf(const SimpleMaterial& f) {
    const auto starts = [&](const uint8_t (&dirs)[4], int from) {
        for (int r = 0; r < 4; ++r)
            if (f.rules[from + r].direction != dirs[r]) return false;
        return true;
    };
    if (f.ruleCount != 4 && f.ruleCount != 8) return kLoop;
    if (f.ruleCount == 8 && !starts(kSidewaysRules, 4)) return kLoop;
    if (starts(kFallingRules, 0)) return kFallingFamily;
    if (starts(kRisingRules, 0)) return kRisingFamily;
    return kLoop;
}

// The step of a simple material (kSimple: only directional movement rules and
// contact reactions; corrosion and pass-through are called as the general rules),
// inline in the scan with the random state kept in registers for the whole
// scan. Same tests, draws, writes and marks as ProcessParticle and the general
// rules, made to measure: the cell is addressed by index, the planes and the
// chunk tables are read once per step into locals (a byte store may alias any
// member, which would force reloads), and a move writes the counters straight
// from the material's row (immortal and never fresh, so nothing of the mover
// is read).
template <class C>
struct SimpleStep {
    using T = decltype(C::lifeTime);  // the width of the counters
    uint8_t* types;
    uint8_t* marks;
    int8_t* hvel;
    C* counters;
    uint64_t* changed;
    uint32_t* crossStamp;
    const ParticleWorld::ChunkCross* cross;
    Chunk* flags;
    const uint32_t* chunkRowBase;
    const int32_t* chunkCol;
    int width, height;
    uint32_t stamp;
    int reach;  // longest sideways slide

    [[gnu::always_inline]] void Changed(size_t i) const { changed[i >> 6] |= uint64_t{1} << (i & 63); }

    explicit SimpleStep(ParticleWorld& g)
        : types(g.particles.types()),
          marks(g.particles.marks()),
          hvel(g.particles.fluidHVels()),
          counters(g.particles.countersAs<C>()),
          changed(g.chunkChanged_ ? g.chunkChanged_ : g.particles.changed()),  // a thread's own in parallel mode
          crossStamp(g.crossStamp_.data()),
          cross(g.cross_.data()),
          flags(g.chunks.data()),
          chunkRowBase(g.chunkRowBase_.data()),
          chunkCol(g.chunkCol_.data()),
          width(g.simWidth),
          height(g.simHeight),
          stamp(g.scanStamp_),
          reach(g.reach_) {}


    [[gnu::always_inline]] void MarkOnce(uint32_t chunk) const {
        if (__builtin_expect(crossStamp[chunk] == stamp, 1)) return;
        const uint32_t* k = cross[chunk].at;
        for (int n = 0; n < 5; ++n) ParticleWorld::MarkChunkFlag(flags[k[n]]);
        crossStamp[chunk] = stamp;
    }

    // MoveInside from cell i0 = (x, y) to i1 = (nx, ny) for a simple material.
    [[gnu::always_inline]] void Move(const ParticleWorld::SimpleMaterial& f, size_t i0, int x, int y, size_t i1,
                                     int nx, int ny, RandomStream& rng) const {
        const int32_t life = rng.Range(f.lifeLo, f.lifeEnd);
        const uint8_t type = f.type;
        const int32_t waitFrames = f.waitFrames, fresh = f.freshForFrames;
        const uint32_t chunk0 = chunkRowBase[y] + static_cast<uint32_t>(chunkCol[x]);
        const uint32_t chunk1 = chunkRowBase[ny] + static_cast<uint32_t>(chunkCol[nx]);
        MarkOnce(chunk1);
        if (__builtin_expect(chunk0 != chunk1, 0)) MarkOnce(chunk0);
        // Settings and draws of them: they fit the counters (PrepareCounters).
        C& to = counters[i1];
        to.framesWaited = static_cast<T>(waitFrames);
        to.freshSpread = static_cast<T>(fresh);
        to.totalLifeTime = static_cast<T>(life);
        to.lifeTime = static_cast<T>(life);
        counters[i0] = C{};
        Changed(i0);
        Changed(i1);
        types[i1] = type;
        marks[i1] = 1;
        types[i0] = 0;
    }

    // The plain move of a vertical or diagonal test whose target lies inside.
    [[gnu::always_inline]] bool MoveIfEmpty(const ParticleWorld::SimpleMaterial& f, size_t i, int x, int y,
                                            int dx, int dy, RandomStream& rng) const {
        const size_t n = i + static_cast<size_t>(static_cast<ptrdiff_t>(dy) * width + dx);
        if (types[n] != 0) return false;
        Move(f, i, x, y, n, x + dx, y + dy, rng);
        return true;
    }

    // DisperseParticle then MoveLiquidParticle (no corrosion or pass-through
    // to try first); `dir` is -1 or +1 and the first neighbour lies inside.
    [[gnu::always_inline]] bool Disperse(const ParticleWorld::SimpleMaterial& f, size_t i, int x, int y, int dir,
                                         RandomStream& rng) const {
        const int lo = f.disperseLo, end = f.disperseEnd;
        int r = rng.Range(lo, end);
        // A bound below one asks for a move of zero cells: report success, stay put.
        if (r < 1) return true;
        const uint8_t* row = types + (i - static_cast<size_t>(x));
        int k = 1;
        for (;;) {
            const int nx = x + k * dir;
            if (static_cast<unsigned>(nx) >= static_cast<unsigned>(width) || row[nx] != 0) {
                if (k == 1) return false;
                break;
            }
            r = rng.Range(lo, end);
            ++k;
            if (k > r || k > reach) break;
        }
        const int nx = x + (k - 1) * dir;
        const size_t n = i + static_cast<size_t>(static_cast<ptrdiff_t>(nx - x));
        Move(f, i, x, y, n, nx, y, rng);
        hvel[n] = static_cast<int8_t>(dir);
        hvel[i] = 0;
        return true;
    }

    // CorrodeParticle toward a neighbour inside the grid, drawing from the
    // stream: the same tests, draws, writes and marks in the same order.
    [[gnu::always_inline]] bool Corrode(ParticleWorld& g, const ParticleWorld::SimpleMaterial& f, size_t i, int x,
                                        int y, int dx, int dy, bool liquid, RandomStream& rng) const {
        if (!f.corrodes) return false;
        const ParticleObject* m = g.byType_[f.type];
        const size_t n = i + static_cast<size_t>(static_cast<ptrdiff_t>(dy) * width + dx);
        const ParticleObject* t = g.byType_[types[n]];
        if (t->type == m->type) return false;
        const float p = (m->corrosion.strength - t->corrosion.resistance) * m->corrosion.chance;
        if (!(rng.Value() < p)) {
            MarkIfOpen(g, x, y);
            return false;
        }
        Move(f, i, x, y, n, x + dx, y + dy, rng);
        if (liquid) {
            hvel[n] = static_cast<int8_t>(dx > 0 ? 1 : (dx < 0 ? -1 : 0));
            hvel[i] = 0;
        }
        return true;
    }
    // CanPassThroughParticle toward a neighbour inside the grid, drawing from
    // the stream: the same tests, draws, writes and marks in the same order.
    [[gnu::always_inline]] bool Pass(ParticleWorld& g, const ParticleWorld::SimpleMaterial& f, size_t i, int x, int y,
                                     int dx, int dy, bool liquid, RandomStream& rng) const {
        if (!f.passes) return false;
        const ParticleObject* m = g.byType_[f.type];
        const size_t n = i + static_cast<size_t>(static_cast<ptrdiff_t>(dy) * width + dx);
        const ParticleObject* t = g.byType_[types[n]];
        if (t->type == m->type) return false;
        const float p = (m->passThorugh.strength - t->passThorugh.resistance) * m->passThorugh.chance;
        if (!(rng.Value() < p)) {
            g.MarkAround(x, y);
            Changed(i);
            marks[i] = 1;
            return false;
        }
        const uint8_t displaced = t->type;
        Move(f, i, x, y, n, x + dx, y + dy, rng);
        if (liquid) {
            hvel[n] = static_cast<int8_t>(dx > 0 ? 1 : (dx < 0 ? -1 : 0));
            hvel[i] = 0;
        }
        // The displaced material reappears, with fresh counters, where the mover was.
        const ParticleObject* d = g.byType_[displaced];
        const int32_t waitFrames = d->waitFrames, fresh = d->spread.freshForFrames;
        if (waitFrames > 0 && !g.waiters_) g.waiters_ = true;
        const int32_t minLife = d->life.minLifeTime, maxLife = d->life.maxLifeTime;
        const int32_t life = rng.Range(minLife, maxLife < INT32_MAX ? maxLife + 1 : maxLife);
        g.MarkAround(x, y);
        C& c = counters[i];
        c.freshSpread = static_cast<T>(fresh);
        c.totalLifeTime = static_cast<T>(life);
        c.lifeTime = static_cast<T>(life);
        c.framesWaited = static_cast<T>(waitFrames);
        Changed(i);
        types[i] = displaced;
        return true;
    }
    // The vertical shape (corrosion, pass-through, plain move), the diagonal one
    // (no corrosion) and the sideways one (both as a liquid, then dispersion).
    // X: the material may corrode or pass through (else neither is tried).
    template <bool X>
    [[gnu::always_inline]] bool Vertical(ParticleWorld& g, const ParticleWorld::SimpleMaterial& f, size_t i, int x,
                                         int y, int dy, RandomStream& rng) const {
        if (X && (Corrode(g, f, i, x, y, 0, dy, false, rng) || Pass(g, f, i, x, y, 0, dy, false, rng))) return true;
        return MoveIfEmpty(f, i, x, y, 0, dy, rng);
    }
    template <bool X>
    [[gnu::always_inline]] bool Diagonal(ParticleWorld& g, const ParticleWorld::SimpleMaterial& f, size_t i, int x,
                                         int y, int dx, int dy, RandomStream& rng) const {
        if (X && Pass(g, f, i, x, y, dx, dy, false, rng)) return true;
        return MoveIfEmpty(f, i, x, y, dx, dy, rng);
    }
    template <bool X>
    [[gnu::always_inline]] bool Side(ParticleWorld& g, const ParticleWorld::SimpleMaterial& f, size_t i, int x, int y,
                                     int dx, RandomStream& rng) const {
        if (X && (Corrode(g, f, i, x, y, dx, 0, true, rng) || Pass(g, f, i, x, y, dx, 0, true, rng))) return true;
        return Disperse(f, i, x, y, dx, rng);
    }

    template <bool X>
    [[gnu::always_inline]] bool Test(ParticleWorld& g, const ParticleWorld::SimpleMaterial& f, uint8_t direction,
                                     size_t i, int x, int y, RandomStream& rng) const {
        const int lastX = width - 1, lastY = height - 1;
        switch (static_cast<MoveDirection>(direction)) {
            case MoveDirection::Down:
                if (y == 0) return false;
                return Vertical<X>(g, f, i, x, y, -1, rng);
            case MoveDirection::RandomDownDiagonal: {
                if (y == 0) return false;
                const int dx = (rng.NextU32() >> 8) >= kRightFrom ? 1 : -1;
                if ((dx > 0 && x == lastX) || (dx < 0 && x == 0)) return false;
                return Diagonal<X>(g, f, i, x, y, dx, -1, rng);
            }
            case MoveDirection::DownRight:
                if (y == 0 || x == lastX) return false;
                return Diagonal<X>(g, f, i, x, y, 1, -1, rng);
            case MoveDirection::DownLeft:
                if (x == 0 || y == 0) return false;
                return Diagonal<X>(g, f, i, x, y, -1, -1, rng);
            case MoveDirection::TowardsHorisontalVelocity: {
                const int v = hvel[i];
                if (v == 0 || (v < 0 && x == 0) || (v > 0 && x == lastX)) return false;
                return Side<X>(g, f, i, x, y, v, rng);
            }
            case MoveDirection::RandomHorisontal: {
                const int dx = (rng.NextU32() >> 8) >= kRightFrom ? 1 : -1;
                if ((dx < 0 && x == 0) || (dx > 0 && x == lastX)) return false;
                return Side<X>(g, f, i, x, y, dx, rng);
            }
            case MoveDirection::Right:
                if (x == lastX) return false;
                return Side<X>(g, f, i, x, y, 1, rng);
            case MoveDirection::Left:
                if (x == 0) return false;
                return Side<X>(g, f, i, x, y, -1, rng);
            case MoveDirection::Up:
                if (y == lastY) return false;
                return Vertical<X>(g, f, i, x, y, 1, rng);
            case MoveDirection::RandomUpDiagonal: {
                // All three edges refuse before the draw (unlike the downward diagonal).
                if (y == lastY || x == 0 || x == lastX) return false;
                const int dx = (rng.NextU32() >> 8) >= kRightFrom ? 1 : -1;
                return Diagonal<X>(g, f, i, x, y, dx, 1, rng);
            }
            case MoveDirection::UpRight:
                if (y == lastY || x == lastX) return false;
                return Diagonal<X>(g, f, i, x, y, 1, 1, rng);
            case MoveDirection::UpLeft:
                if (x == 0 || y == lastY) return false;
                return Diagonal<X>(g, f, i, x, y, -1, 1, rng);
            default:
                return false;  // not a simple rule (RefreshMaterialTable lets none through)
        }
    }

    // Steps 5 to 10 of a particle of a simple material: only the movement rules.
    [[gnu::always_inline]] void Particle(ParticleWorld& g, const ParticleWorld::SimpleMaterial& f,
                                         size_t i, int x, int y, RandomStream& rng) const {
        const int count = f.ruleCount;
        for (int r = 0; r < count; ++r) {
            const ParticleWorld::SimpleRule& rule = f.rules[r];
            if ((rng.NextU32() >> 8) < rule.below) {  // rng.Value() < rule.chance
                if (Test<true>(g, f, rule.direction, i, x, y, rng)) return;
            } else if (!rule.continueIfFailed) {
                g.UpdateSurroundingChunks(x, y);  // draws nothing
                return;
            }
        }
    }

    // UpdateSurroundingChunks after a failed draw, skipped when this step has
    // marked the cell's chunk and the four around it already (a superset).
    [[gnu::always_inline]] void MarkIfOpen(ParticleWorld& g, int x, int y) const {
        const uint32_t chunk = chunkRowBase[y] + static_cast<uint32_t>(chunkCol[x]);
        if (__builtin_expect(crossStamp[chunk] == stamp, 1)) return;
        g.UpdateSurroundingChunks(x, y);
    }

    // Rule R (direction Dir): true when the walk ends (moved, or a failed draw that does not go on).
    template <uint8_t Dir, size_t R, bool X>
    [[gnu::always_inline]] bool Rule(ParticleWorld& g, const ParticleWorld::SimpleMaterial& f, size_t i, int x,
                                     int y, RandomStream& rng) const {
        const ParticleWorld::SimpleRule& rule = f.rules[R];
        if ((rng.NextU32() >> 8) < rule.below) return Test<X>(g, f, Dir, i, x, y, rng);
        if (rule.continueIfFailed) return false;
        MarkIfOpen(g, x, y);
        return true;
    }

    // The same rule for a particle whose looked-at neighbours are all occupied:
    // only its draws, since no test can move it and a failed draw marks nothing.
    template <uint8_t Dir, size_t R>
    [[gnu::always_inline]] bool WalledRule(const ParticleWorld::SimpleMaterial& f, size_t i,
                                           RandomStream& rng) const {
        const ParticleWorld::SimpleRule& rule = f.rules[R];
        if ((rng.NextU32() >> 8) < rule.below) {
            constexpr int draws = WalledDraws(Dir);
            if constexpr (draws >= 1) rng.NextU32();
            if constexpr (draws >= 2) rng.NextU32();
            if constexpr (Dir == D(MD::TowardsHorisontalVelocity))
                if (hvel[i] != 0) rng.NextU32();
            return false;
        }
        return !rule.continueIfFailed;
    }

    // Whether every neighbour the family's tests look at is occupied: the three
    // below (above when rising), the four sides (which decide whether a failed
    // draw marks chunks). Cells on the grid's edges take the tests' own path, as
    // do sideways rules whose range could end the walk early or draw nothing.
    template <bool Rising, bool X>
    [[gnu::always_inline]] bool Walled(const ParticleWorld::SimpleMaterial& f, bool sideways, size_t i, int x,
                                       int y) const {
        const ptrdiff_t w = width;
        const ptrdiff_t ahead = Rising ? w : -w;  // where the family moves first: likely free
        const uint8_t* c = types + i;
        if (y == (Rising ? height - 1 : 0) || c[ahead] == 0) return false;
        if (static_cast<unsigned>(x - 1) >= static_cast<unsigned>(width - 2) || y == (Rising ? 0 : height - 1))
            return false;
        if (sideways && !f.walledSideways) return false;
        if (!(c[ahead + 1] != 0 && c[ahead - 1] != 0 && c[1] != 0 && c[-1] != 0 && c[-ahead] != 0)) return false;
        // Corrosion and pass-through draw against another material, not their own.
        if (X && (f.corrodes || f.passes)) {
            const uint8_t own = f.type;
            if (c[ahead] != own || c[ahead + 1] != own || c[ahead - 1] != own) return false;
            if (sideways && (c[1] != own || c[-1] != own)) return false;
        }
        return true;
    }

    // Whether a material with contact reactions may react here: an inside side
    // neighbour of a type it reacts to (the grid's edges and reactions to empty
    // cells are left to the general path, which tests them itself).
    [[gnu::always_inline]] bool MayReact(const ParticleWorld::SimpleMaterial& f, size_t i, int x, int y) const {
        if (f.touchesAir || static_cast<unsigned>(x - 1) >= static_cast<unsigned>(width - 2) ||
            static_cast<unsigned>(y - 1) >= static_cast<unsigned>(height - 2))
            return true;
        const auto hit = [&](uint8_t t) { return (f.touching[t >> 6] >> (t & 63)) & 1; };
        const uint8_t* c = types + i;
        return (hit(c[-width]) | hit(c[width]) | hit(c[1]) | hit(c[-1])) != 0;
    }

    template <bool Rising, bool X>
    [[gnu::always_inline]] void Family(ParticleWorld& g, const ParticleWorld::SimpleMaterial& f, size_t i, int x,
                                       int y, RandomStream& rng) const {
        constexpr const uint8_t(&v)[4] = Rising ? kRisingRules : kFallingRules;
        constexpr const uint8_t(&h)[4] = kSidewaysRules;
        const bool sideways = f.ruleCount == 8;
        if (Walled<Rising, X>(f, sideways, i, x, y)) {
            if (WalledRule<v[0], 0>(f, i, rng) || WalledRule<v[1], 1>(f, i, rng) ||
                WalledRule<v[2], 2>(f, i, rng) || WalledRule<v[3], 3>(f, i, rng) || !sideways)
                return;
            (void)(WalledRule<h[0], 4>(f, i, rng) || WalledRule<h[1], 5>(f, i, rng) ||
                   WalledRule<h[2], 6>(f, i, rng) || WalledRule<h[3], 7>(f, i, rng));
            return;
        }
        if (Rule<v[0], 0, X>(g, f, i, x, y, rng) || Rule<v[1], 1, X>(g, f, i, x, y, rng) ||
            Rule<v[2], 2, X>(g, f, i, x, y, rng) || Rule<v[3], 3, X>(g, f, i, x, y, rng) || !sideways)
            return;
        (void)(Rule<h[0], 4, X>(g, f, i, x, y, rng) || Rule<h[1], 5, X>(g, f, i, x, y, rng) ||
               Rule<h[2], 6, X>(g, f, i, x, y, rng) || Rule<h[3], 7, X>(g, f, i, x, y, rng));
    }

    // Extras: the scan's copy for worlds with materials that corrode, pass
    // through or react, which runs those inline; the other copy hands them to
    // RunExtras (it never meets one, but stays right if it does).
    template <bool Extras>
    [[gnu::always_inline]] void Run(ParticleWorld& g, const ParticleWorld::SimpleMaterial& f, size_t i, int x, int y,
                                    RandomStream& rng) const {
        if (f.extras) {
            // Inline only for the falling family (the game's sand and water).
            if (!Extras || f.program != kFallingFamily)
                rng.Outside([&] { RunExtras(g, f, i, x, y); });
            else if (f.collides && MayReact(f, i, x, y))
                rng.Outside([&] { g.ProcessParticle<C>(i, x, y); });
            else
                Family<false, true>(g, f, i, x, y, rng);
            return;
        }
        if (__builtin_expect(f.program == kFallingFamily, 1))
            Family<false, false>(g, f, i, x, y, rng);
        else if (f.ruleCount != 0)  // a material without rules (a wall) does nothing here
            rng.Outside([&] { RunLoop(g, f, i, x, y); });
    }
    // The rising family and other rule lists, out of line: the scan's code is
    // kept small for the instruction cache (falling bodies are the common case).
    [[gnu::noinline]] void RunLoop(ParticleWorld& g, const ParticleWorld::SimpleMaterial& f, size_t i, int x,
                                   int y) const {
        RandomStream rng(g.Rng());
        if (f.program == kRisingFamily)
            Family<true, false>(g, f, i, x, y, rng);
        else
            Particle(g, f, i, x, y, rng);
    }
    [[gnu::noinline]] void RunExtras(ParticleWorld& g, const ParticleWorld::SimpleMaterial& f, size_t i, int x,
                                     int y) const {
        RandomStream rng(g.Rng());
        if (f.collides && MayReact(f, i, x, y)) {
            rng.Outside([&] { g.ProcessParticle<C>(i, x, y); });
            return;
        }
        if (f.program == kFallingFamily)
            Family<false, true>(g, f, i, x, y, rng);
        else if (f.program == kRisingFamily)
            Family<true, true>(g, f, i, x, y, rng);
        else
            Particle(g, f, i, x, y, rng);
    }
};

// The counters stay in 16 bits while every value the step can write fits.
// Creation and the moves write the materials' settings and draws within them
// (tableFits_); waiting, ageing and the fresh count of a particle that stays
// count down only from 1 or more; a mover's life, carried over minus one, too
// (a mortal particle dies at 0 before it moves). Only freshness falls without
// a floor: a spreading mover's, by one each step it moves. A particle acts at
// most once per step (the cell it moves to is marked), so the grid's bound on
// freshness falls by one per step; near the end of the range it is made exact,
// and the counters are widened before a value could leave 16 bits.
void ParticleWorld::PrepareCounters() {
    ParticleGrid& g = particles;
    if (g.countersWide()) return;
    if (!tableFits_) {
        g.WidenCounters();
        return;
    }
    g.LowerFreshFloor(tableFreshLow_);
    if (!tableSpreads_) return;
    constexpr int32_t kNearEnd = INT16_MIN + 1024;
    if (g.freshFloor() < kNearEnd) {
        g.RecomputeFreshFloor();
        g.LowerFreshFloor(tableFreshLow_);
        // With a margin, so that the bound is not made exact every step.
        if (g.freshFloor() < kNearEnd + 1024) {
            g.WidenCounters();
            return;
        }
    }
    g.LowerFreshFloor(g.freshFloor() - 1);
}

void ParticleWorld::ParticlePhysicsStep() {
    if (!setUp_) Setup();
    RefreshMaterialTable();
    PrepareCounters();
    if (++lastStamp_ == 0) {
        std::fill(crossStamp_.begin(), crossStamp_.end(), 0u);
        lastStamp_ = 1;
    }
    scanStamp_ = lastStamp_;
    // The planes keep their place during the step (nothing here resizes the
    // grid or widens its counters).
    if (pool_) {
        ParallelScan();
    } else {
        ExactScan();
    }
    scanStamp_ = 0;
    DrawParticles();
    ChunkUpdateStep();
    ++stepCount_;
}

// The scan of the exact mode: every row of the grid bottom-up, left to right,
// one random stream, sleeping chunks passed cell by cell as the rule reads.
void ParticleWorld::ExactScan() {
    if (particles.countersWide()) {
        if (anyExtras_)
            ExactScanOf<true, ParticleCounters>();
        else
            ExactScanOf<false, ParticleCounters>();
    } else if (anyExtras_) {
        ExactScanOf<true, CompactCounters>();
    } else {
        ExactScanOf<false, CompactCounters>();
    }
}

template <bool Extras, class C>
void ParticleWorld::ExactScanOf() {
    const int width = simWidth, height = simHeight;
    const int chunkCols = chunks.width();
    const int32_t* chunkCol = chunkCol_.data();
    uint8_t* const types = particles.types();
    uint8_t* const marks = particles.marks();
    const C* const counters = particles.countersAs<C>();
    // Cells can only wait where a waiting material was, or after edits.
    const bool checkWait = waiters_ || particles.mayWait();
    const SimpleStep<C> simple(*this);
    // Draws of the inline rules come from here; the general path gets the state
    // back around each call, the source all of it when the step ends (the
    // drawing and the chunk flip draw nothing).
    RandomStream rng(Rng());
    for (int y = 0; y < height; ++y) {
        const size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(width);
        uint8_t* const rowTypes = types + rowStart;
        uint8_t* const rowMarks = marks + rowStart;
        const Chunk* chunkRow = &chunks[static_cast<size_t>(chunkRow_[y]) * chunkCols];
        int x = 0;
        while (x < width) {
            const Chunk& chunk = chunkRow[chunkCol[x]];
            const int chunkEnd = std::min(width, (chunkCol[x] + 1) * chunkWidth);
            if (!(chunk.updatedLastFrame || chunk.updated)) {
                x = PassSleeping(rowTypes, rowMarks, x, width, chunkWidth, chunkCol, chunkRow);
                continue;
            }
            // In an active chunk (it stays active: marks are only ever added during
            // the scan) cells are taken up to 32 at a time: a bit mask of those that
            // are occupied or marked spares a hard-to-predict test per empty cell.
            // A cell that fills after the mask was taken was filled by a move or a
            // spread, which marked it, so visiting it would only clear the mark, as
            // the drawing does; a cell that emptied meanwhile is tested again.
            const int end = std::min(chunkEnd, x + 32);
            uint32_t bits = Busy(rowTypes + x, rowMarks + x, end - x);
            const int x0 = x;
            x = end;
            while (bits != 0) {
                const int cx = x0 + __builtin_ctz(bits);
                bits &= bits - 1;
                if (rowMarks[cx]) {
                    rowMarks[cx] = 0;
                    continue;
                }
                if (rowTypes[cx] == 0) continue;
                const size_t i = rowStart + static_cast<size_t>(cx);
                if (checkWait && counters[i].framesWaited > 0) {
                    --particles.countersAs<C>()[i].framesWaited;
                    MarkAround(cx, y);
                    continue;
                }
                const uint8_t type = rowTypes[cx];
                const uint8_t hot = hot_[type];
                if (hot & kSimple)
                    simple.template Run<Extras>(*this, simple_[type], i, cx, y, rng);
                else
                    rng.Outside([&] { ProcessParticle<C>(i, cx, y); });
            }
        }
    }
}

// ---------------------------------------------------------------- parallel mode

namespace {

#ifdef SANDSIM_SCAN_COUNTERS
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
#endif

// How many cell rows ahead a group's scan fetches its planes.
constexpr int kPrefetchRows = 2;

// Asks for cells [x0, x1) of row y of every plane the scan touches, and their change flags.
template <class C>
[[gnu::always_inline]] inline void PrefetchRow(const SimpleStep<C>& s, int y, int x0, int x1) {
    const size_t first = static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x0);
    const size_t count = static_cast<size_t>(x1 - x0);
    const auto fetch = [](const void* from, size_t bytes) {
        const char* p = static_cast<const char*>(from);
        for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(p + at, 1);
        __builtin_prefetch(p + bytes - 1, 1);
    };
    fetch(s.types + first, count);
    fetch(s.marks + first, count);
    fetch(s.hvel + first, count);
    fetch(s.counters + first, count * sizeof(C));
    fetch(s.changed + (first >> 6), (((first + count - 1) >> 6) - (first >> 6) + 1) * sizeof(uint64_t));
}

// How long a thread of the scan that finds no ready group looks again before it sleeps.
constexpr int kGroupSpinMicroseconds = 50;

// A chunk's stream seed from the world's seed, the step and the chunk (splitmix64).
uint32_t ChunkSeed(uint32_t seed, int64_t step, int cx, int cy) {
    uint64_t z = (uint64_t{seed} << 32) ^ static_cast<uint64_t>(step) * 0x9E3779B97F4A7C15ull ^
                 (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 20 | static_cast<uint32_t>(cy)) *
                     0xD1B54A32D192ED03ull;
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<uint32_t>(z >> 32) ^ static_cast<uint32_t>(z);
}

}  // namespace

bool ParticleWorld::UseParallel(std::shared_ptr<WorkerPool> pool, uint32_t seed) {
    if (!setUp_) Setup();
    if (!pool || !runnable_) {
        UseExact();
        return false;
    }
    pool_ = std::move(pool);
    parallelSeed_ = seed;
    reach_ = chunkWidth;
    threadChanged_.assign(static_cast<size_t>(pool_->threads()),
                          std::vector<uint64_t>((particles.size() + 63) / 64, 0));
    PlanGroups();
#ifdef SANDSIM_SCAN_COUNTERS
    scanCounters.assign(static_cast<size_t>(pool_->threads()), {});
#endif
    return true;
}

void ParticleWorld::UseExact() {
    MergeThreadChanges();
    pool_.reset();
    reach_ = INT32_MAX;
    threadChanged_.clear();
}

// The group (gx, gy) covers chunk columns 2gx, 2gx + 1 of chunk rows 2gy,
// 2gy + 1. Of two neighbouring groups (one of the eight around) the lower one
// goes first, and in one row of groups the even one, so the row below a group
// has fallen before it, as in the exact scan; except every `period` rows of
// groups, where the upper row starts over: there bodies falling through the
// seam stall a little (the row under them has not fallen yet), but without
// those seams every group would wait for the whole column of groups under it
// and a tall world would run on one thread at a time. The period follows from
// the world alone (the same world for any number of threads): a sixteenth of
// its groups, so that some sixteen groups can run at once on average, at least
// 2 (four passes over a checkerboard: a seam every other row of groups, a
// third more rule draws where everything falls) and at most the rows of groups.
void ParticleWorld::PlanGroups() {
    const int groupCols = (chunks.width() + 1) / 2, groupRows = (chunks.height() + 1) / 2;
    const size_t count = static_cast<size_t>(groupCols) * static_cast<size_t>(groupRows);
    GroupOrder& o = order_;
    o.origin.resize(count);
    o.before.assign(count, 0);
    o.after.assign(count, {});
    o.waiting.assign(count, 0);
    o.column.resize(count);
    o.strip.resize(count);
    o.columns = groupCols;
    // One ready heap per thread's strip, made here so that no step allocates.
    const int strips = pool_ ? std::max(1, std::min(pool_->threads(), groupCols)) : 0;
    o.strips = std::make_unique<GroupOrder::Strip[]>(static_cast<size_t>(strips));
    o.stripCount = strips;
    for (int k = 0; k < strips; ++k) o.strips[k].heap.reserve(count);
    const int period = std::clamp(static_cast<int>(count / 16), 2, std::max(2, groupRows));
    // Differs for any two neighbours (period >= 2).
    const auto rank = [period](int gx, int gy) { return (gy % period) * 2 + (gx & 1); };
    for (int gy = 0; gy < groupRows; ++gy)
        for (int gx = 0; gx < groupCols; ++gx) {
            const size_t g = static_cast<size_t>(gy) * groupCols + gx;
            o.origin[g] = static_cast<uint32_t>(gx * 2) | static_cast<uint32_t>(gy * 2) << 16;
            o.column[g] = static_cast<uint16_t>(gx);
            o.strip[g] = static_cast<uint8_t>(strips > 0 ? gx * strips / groupCols : 0);
            o.after[g].fill(GroupOrder::kNone);
            int later = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = gx + dx, ny = gy + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= groupCols || ny >= groupRows) continue;
                    if (rank(nx, ny) < rank(gx, gy))
                        ++o.before[g];
                    else
                        o.after[g][static_cast<size_t>(later++)] = static_cast<uint32_t>(ny * groupCols + nx);
                }
        }
}

// Groups run as soon as the neighbours before them are done. Two groups that
// are not neighbours touch no common cell or flag (a group's particles reach
// only the ring of chunks around it), and two neighbours always run in the same
// order, so the world is the same for any number of threads. There are no
// barriers between passes, and a thread that is held up delays only the groups
// that wait for its group. Each thread has a strip of columns of groups and
// takes its lowest ready group (so it goes up its strip row of groups by row of
// groups, over cells its own cache holds), else the lowest ready one of any
// strip. Threads side by side on groups two apart slowed each other down by
// half (measured with two threads at 2000 x 2000).
void ParticleWorld::ParallelScan() {
    GroupOrder& o = order_;
    std::copy(o.before.begin(), o.before.end(), o.waiting.begin());
    for (int k = 0; k < o.stripCount; ++k) o.strips[k].heap.clear();
    for (size_t g = 0; g < o.before.size(); ++g)
        if (o.before[g] == 0) o.strips[o.strip[g]].heap.push_back(static_cast<uint32_t>(g));
    for (int k = 0; k < o.stripCount; ++k) {
        std::vector<uint32_t>& heap = o.strips[k].heap;
        std::make_heap(heap.begin(), heap.end(), std::greater<uint32_t>());
        o.strips[k].top.store(heap.empty() ? GroupOrder::kNone : heap.front(), std::memory_order_relaxed);
    }
    o.unfinished.store(o.before.size(), std::memory_order_relaxed);
    o.finished.store(false, std::memory_order_relaxed);
    const int strips = o.stripCount;
    auto run = [this, strips](int item) { RunGroups(item % strips); };
    pool_->For(pool_->threads(), run);
    // The threads' change flags go into the grid's as the drawing takes them.
    threadChangesPending_ = true;
}

// A ready group: the strip's lowest, else the lowest of the strip whose
// lowest is lowest (kNone if none is ready).
uint32_t ParticleWorld::TakeGroup(int strip) {
    GroupOrder& o = order_;
    int from = strip;
    if (o.strips[strip].top.load(std::memory_order_seq_cst) == GroupOrder::kNone) {
        uint32_t best = GroupOrder::kNone;
        for (int k = 0; k < o.stripCount; ++k) {
            const uint32_t top = o.strips[k].top.load(std::memory_order_seq_cst);
            if (top < best) {
                best = top;
                from = k;
            }
        }
        if (best == GroupOrder::kNone) return GroupOrder::kNone;
    }
    GroupOrder::Strip& s = o.strips[from];
    std::lock_guard<std::mutex> lock(s.lock);
    if (s.heap.empty()) return GroupOrder::kNone;  // taken meanwhile: the caller looks again
    std::pop_heap(s.heap.begin(), s.heap.end(), std::greater<uint32_t>());
    const uint32_t group = s.heap.back();
    s.heap.pop_back();
    s.top.store(s.heap.empty() ? GroupOrder::kNone : s.heap.front(), std::memory_order_seq_cst);
    return group;
}

// Frees the neighbours that waited for `group` and wakes sleeping threads for them.
void ParticleWorld::FinishGroup(uint32_t group) {
    GroupOrder& o = order_;
    int freed = 0;
    for (uint32_t later : o.after[group]) {
        if (later == GroupOrder::kNone) break;
        // The last of its neighbours to finish makes it ready; the release
        // order makes their cells visible to the thread that takes it.
        if (__atomic_sub_fetch(&o.waiting[later], 1, __ATOMIC_ACQ_REL) != 0) continue;
        GroupOrder::Strip& s = o.strips[o.strip[later]];
        std::lock_guard<std::mutex> lock(s.lock);
        s.heap.push_back(later);
        std::push_heap(s.heap.begin(), s.heap.end(), std::greater<uint32_t>());
        s.top.store(s.heap.front(), std::memory_order_seq_cst);
        ++freed;
    }
    const bool last = o.unfinished.fetch_sub(1, std::memory_order_acq_rel) == 1;
    if (last) o.finished.store(true, std::memory_order_seq_cst);
    if ((freed > 0 || last) && o.sleepers.load(std::memory_order_seq_cst) > 0) {
        { std::lock_guard<std::mutex> lock(o.sleep); }
        if (last || freed > 1)
            o.wake.notify_all();
        else
            o.wake.notify_one();
    }
}

// One thread's share of the scan: runs ready groups until every group is done.
// A thread that finds none spins a little (a neighbour's group takes some tens
// of microseconds), then sleeps until a group is freed: more threads than free
// cores would otherwise take turns with the ones that work.
void ParticleWorld::RunGroups(int strip) {
    GroupOrder& o = order_;
    const auto anyReady = [&o] {
        for (int k = 0; k < o.stripCount; ++k)
            if (o.strips[k].top.load(std::memory_order_seq_cst) != GroupOrder::kNone) return true;
        return false;
    };
#ifdef SANDSIM_SCAN_COUNTERS
    ScanCounters& counted = scanCounters[static_cast<size_t>(WorkerPool::ThreadIndex())];
    const auto seconds = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
    const auto scanStart = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    struct Done {  // on every return
        ScanCounters& c;
        std::chrono::steady_clock::time_point start;
        double cpu;
        ~Done() {
            c.scanSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            c.cpuSeconds += ThreadCpuSeconds() - cpu;
        }
    } done{counted, scanStart, cpuStart};
#endif
    for (;;) {
        const uint32_t next = TakeGroup(strip);
        if (next != GroupOrder::kNone) {
#ifdef SANDSIM_SCAN_COUNTERS
            const auto from = std::chrono::steady_clock::now();
            StepGroup(o.origin[next]);
            counted.groupSeconds += seconds(from, std::chrono::steady_clock::now());
            ++counted.groups;
#else
            StepGroup(o.origin[next]);
#endif
            FinishGroup(next);
            continue;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kGroupSpinMicroseconds);
#ifdef SANDSIM_SCAN_COUNTERS
        struct Waited {  // however the wait ends
            ScanCounters& c;
            std::chrono::steady_clock::time_point from = std::chrono::steady_clock::now();
            ~Waited() { c.waitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count(); }
        } waited{counted};
#endif
        for (int spin = 1;; ++spin) {
            if (o.finished.load(std::memory_order_acquire)) return;
            if (anyReady()) break;
            if (spin % 4 == 0 && std::chrono::steady_clock::now() >= until) {
                std::unique_lock<std::mutex> lock(o.sleep);
                o.sleepers.fetch_add(1, std::memory_order_seq_cst);
                o.wake.wait(lock, [&] { return o.finished.load(std::memory_order_seq_cst) || anyReady(); });
                o.sleepers.fetch_sub(1, std::memory_order_relaxed);
                break;
            }
#if defined(__x86_64__) || defined(__i386__)
            // Not too often: every look reads lines the working threads write.
            for (int k = 0; k < 8; ++k) __builtin_ia32_pause();
#endif
        }
    }
}

// The threads' change flags into the grid's, in word ranges on the pool.
void ParticleWorld::MergeThreadChanges() {
    if (!threadChangesPending_) return;
    threadChangesPending_ = false;
    uint64_t* const into = particles.changed();
    const size_t words = (particles.size() + 63) / 64;
    constexpr size_t kSpan = 4096;
    auto merge = [&](int part) {
        const size_t from = static_cast<size_t>(part) * kSpan, to = std::min(words, from + kSpan);
        for (std::vector<uint64_t>& own : threadChanged_) {
            uint64_t* const bits = own.data();
            for (size_t w = from; w < to; ++w)
                if (const uint64_t b = bits[w]) {
                    into[w] |= b;
                    bits[w] = 0;
                }
        }
    };
    pool_->For(static_cast<int>((words + kSpan - 1) / kSpan), merge);
}

// The threads' change flags of cells [first, last) into the grid's, while
// other threads take those of other cells: the first and last word may hold
// cells of theirs too, so there only these cells' bits are moved, atomically.
void ParticleWorld::TakeThreadChanges(size_t first, size_t last) {
    uint64_t* const into = particles.changed();
    const size_t firstWord = first >> 6, lastWord = (last - 1) >> 6;
    for (std::vector<uint64_t>& own : threadChanged_) {
        uint64_t* const bits = own.data();
        for (size_t w = firstWord; w <= lastWord; ++w) {
            if (w != firstWord && w != lastWord) {
                if (const uint64_t b = bits[w]) {
                    into[w] |= b;
                    bits[w] = 0;
                }
                continue;
            }
            uint64_t mask = ~uint64_t{0};
            if (w == firstWord) mask &= ~uint64_t{0} << (first & 63);
            if (w == lastWord && (last & 63) != 0) mask &= (uint64_t{1} << (last & 63)) - 1;
            if (const uint64_t b = __atomic_load_n(&bits[w], __ATOMIC_RELAXED) & mask) {
                __atomic_fetch_or(&into[w], b, __ATOMIC_RELAXED);
                __atomic_fetch_and(&bits[w], ~b, __ATOMIC_RELAXED);
            }
        }
    }
}

// A group's two rows of chunks, bottom first; each row of chunks is scanned
// cell row by cell row across both chunks (left, then right), each chunk with
// its own stream, so the scan runs along memory rather than down one chunk.
// A chunk is scanned from the cell row where it is (or becomes) awake. Worlds
// without corroding, passing or reacting movers take the lean scan copy, as the
// exact scan does (the other copy's code is four times larger).
void ParticleWorld::StepGroup(uint32_t group) {
    if (particles.countersWide()) {
        if (anyExtras_)
            StepGroupOf<true, ParticleCounters>(group);
        else
            StepGroupOf<false, ParticleCounters>(group);
    } else if (anyExtras_) {
        StepGroupOf<true, CompactCounters>(group);
    } else {
        StepGroupOf<false, CompactCounters>(group);
    }
}

template <bool Extras, class C>
void ParticleWorld::StepGroupOf(uint32_t group) {
    const int cx0 = static_cast<int>(group & 0xffffu), cy0 = static_cast<int>(group >> 16);
    const int cols = chunks.width(), rows = chunks.height();
    chunkChanged_ = threadChanged_[static_cast<size_t>(WorkerPool::ThreadIndex())].data();
    const SimpleStep<C> simple(*this);
    // The group's rows are short runs far apart in each plane, which the
    // processor does not fetch ahead by itself: the scan asks for them a few
    // rows before it gets there.
    const int x0 = cx0 * chunkWidth, x1 = std::min(simWidth, (cx0 + 2) * chunkWidth);
    for (int y = cy0 * chunkHeight, k = 0; k < kPrefetchRows && y < simHeight; ++y, ++k) PrefetchRow(simple, y, x0, x1);
    for (int cy = cy0; cy < cy0 + 2 && cy < rows; ++cy) {
        const int count = cx0 + 1 < cols ? 2 : 1;
        RandomSource sources[2] = {RandomSource(ChunkSeed(parallelSeed_, stepCount_, cx0, cy)),
                                   RandomSource(ChunkSeed(parallelSeed_, stepCount_, cx0 + 1, cy))};
        const int y1 = std::min(simHeight, (cy + 1) * chunkHeight);
        // A chunk stays awake for the rest of the scan once it is: its flags
        // are read again only while it sleeps (other threads set flags of other
        // chunks in the same cache line, which makes every read a miss).
        bool awake[2] = {false, false};
        for (int y = cy * chunkHeight; y < y1; ++y) {
            if (y + kPrefetchRows < simHeight) PrefetchRow(simple, y + kPrefetchRows, x0, x1);
            for (int k = 0; k < count; ++k) {
                if (!awake[k] && !(awake[k] = Awake(chunks[static_cast<size_t>(cy) * cols + cx0 + k]))) continue;
                chunkSource_ = &sources[k];
                ScanChunkRow<Extras, C>(cx0 + k, y, sources[k], simple);
            }
        }
    }
    chunkSource_ = nullptr;
    chunkChanged_ = nullptr;
}

// One cell row of an awake chunk, as the exact scan treats the cells of an awake chunk.
template <bool Extras, class C>
void ParticleWorld::ScanChunkRow(int cx, int y, RandomSource& source, const SimpleStep<C>& shared) {
    const SimpleStep<C> simple = shared;  // a local: byte stores cannot alias it
    const int width = simWidth;
    const int x0 = cx * chunkWidth, x1 = std::min(width, x0 + chunkWidth);
    uint8_t* const types = particles.types();
    uint8_t* const marks = particles.marks();
    const C* const counters = particles.countersAs<C>();
    const bool checkWait = waiters_ || particles.mayWait();
    RandomStream rng(source);
    {
        const size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(width);
        uint8_t* const rowTypes = types + rowStart;
        uint8_t* const rowMarks = marks + rowStart;
        for (int x = x0; x < x1;) {
            const int end = std::min(x1, x + 32);
            // At the end of a row 32 cells would reach into the next row, which
            // another group may be changing: those few cells one by one.
            uint32_t bits = x + 32 <= width ? Busy(rowTypes + x, rowMarks + x, end - x)
                                            : BusyTail(rowTypes + x, rowMarks + x, end - x);
            const int xs = x;
            x = end;
            while (bits != 0) {
                const int px = xs + __builtin_ctz(bits);
                bits &= bits - 1;
                if (rowMarks[px]) {
                    rowMarks[px] = 0;
                    continue;
                }
                if (rowTypes[px] == 0) continue;
                const size_t i = rowStart + static_cast<size_t>(px);
                if (checkWait && counters[i].framesWaited > 0) {
                    --particles.countersAs<C>()[i].framesWaited;
                    MarkAround(px, y);
                    continue;
                }
                const uint8_t type = rowTypes[px];
                if (hot_[type] & kSimple)
                    simple.template Run<Extras>(*this, simple_[type], i, px, y, rng);
                else
                    rng.Outside([&] { ProcessParticle<C>(i, px, y); });
            }
        }
    }
}

// ---------------------------------------------------------------- drawing

namespace {

// Rgba8::From (clamp, scale, round) four channels at a time.
[[gnu::always_inline]] inline Rgba8 ToPixel(const Rgba& c) {
#if defined(__SSE2__)
    __m128 v = _mm_set_ps(c.a, c.b, c.g, c.r);
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    v = _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
    __m128i i = _mm_cvttps_epi32(v);
    i = _mm_packs_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    const uint32_t packed = static_cast<uint32_t>(_mm_cvtsi128_si32(i));
    return Rgba8{static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                 static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 24)};
#else
    return Rgba8::From(c);
#endif
}

inline Rgba ImagePixel(const Image& image, int x, int y) {
    const int w = image.width(), h = image.height();
    if (image.wrapMode == WrapMode::Repeat) {
        x %= w;
        y %= h;
        if (x < 0) x += w;
        if (y < 0) y += h;
    }
    return image.GetPixel(x, y);  // clamps for WrapMode::Clamp
}

}  // namespace

// ColorGradient::Evaluate for the drawing loop, without data-dependent branches
// (the colour key of a cell is random, so a search loop mispredicts). Same steps,
// same floating-point operations, same result: the first key at or after t is
// found by counting the keys before t, and an end key is lerped with itself.
[[gnu::always_inline]] inline Rgba EvaluateGradient(const ColorGradient& g, float t) {
    const std::vector<ColorKey>& keys = g.colorKeys();
    const size_t n = keys.size();
    Rgba c = Rgba::White();
    if (n != 0) {
        size_t i = 0;
        for (size_t k = 0; k < n; ++k) i += keys[k].time < t ? 1 : 0;
        const size_t hi = i - size_t{i == n};
        if (g.mode == GradientMode::Fixed) {
            c = keys[hi].color;
        } else {
            const ColorKey& a = keys[i - size_t{i != 0}];
            const ColorKey& b = keys[hi];
            const float span = b.time - a.time;
            c = Rgba::Lerp(a.color, b.color, span > 0 ? (t - a.time) / span : 1.0f);
        }
    }
    if (g.alphaKeys().empty()) {
        c.a = 1.0f;
        return c;
    }
    return {c.r, c.g, c.b, g.Evaluate(t).a};
}

[[gnu::always_inline]] inline Rgba ParticleWorld::CellColor(size_t i, const ParticleObject* m, int x,
                                                              int y) const {
    // Textured materials show their picture, never fresh or death colours.
    if (m->texture) return ImagePixel(*m->texture, x, y);
    const Rgba base = EvaluateGradient(m->colors, particles.gradientColors()[i]);
    const ParticleCounters p = particles.countersWide()
                                   ? particles.wideCounters()[i]
                                   : Widened(particles.compactCounters()[i]);
    if (p.freshSpread >= 1 && m->spread.strength > 0) {
        const float w = m->spread.freshColorCurve.Evaluate(static_cast<float>(p.freshSpread) /
                                                           static_cast<float>(m->spread.freshForFrames));
        return Rgba::Lerp(base, m->spread.freshSpreadColor, w);
    }
    if (m->life.liveForever) return base;
    // No life to take a fraction of: the particle dies at its next step.
    if (p.totalLifeTime == 0) return m->life.deathColor;
    const float w = m->life.deathColorCurve.Evaluate(static_cast<float>(p.lifeTime) /
                                                     static_cast<float>(p.totalLifeTime));
    return Rgba::Lerp(m->life.deathColor, base, w);
}

bool ParticleWorld::LooksChanged() {
    bool changed = std::memcmp(drawnTable_, byType_, sizeof byType_) != 0;
    if (changed) std::memcpy(drawnTable_, byType_, sizeof byType_);
    // A material's image, or how it wraps, may be swapped while the world runs.
    // Types past the registered ones share entry 0's material (RefreshMaterialTable).
    const int registered = static_cast<int>(std::min(particleObjects.size(), size_t{255}));
    for (int t = 0; t <= registered; ++t) {
        const Image* image = byType_[t]->texture.get();
        const WrapMode wrap = image ? image->wrapMode : WrapMode::Repeat;
        if (drawnLook_[t].texture != image || drawnLook_[t].wrap != wrap) {
            drawnLook_[t] = {image, wrap};
            changed = true;
        }
    }
    return changed;
}

// One changed cell of an awake chunk, every case (the drawing's quick path
// takes most of them). Out of line so the quick loop stays small.
[[gnu::noinline]] void ParticleWorld::DrawCell(const CellPaint& paint, size_t i, int x, int y) {
    const uint8_t type = particles.types()[i];
    Rgba* const colors = paint.colors;
    Rgba8* const pixels = paint.pixels;
    if (type == 0) {
        if (paint.airStatic) {
            if (colors) colors[i] = paint.background;
            if (pixels) pixels[i] = paint.backgroundPixel;
        } else {
            const Rgba color = ImagePixel(*byType_[0]->texture, x, y);
            if (colors) colors[i] = color;
            if (pixels) pixels[i] = ToPixel(color);
        }
        return;
    }
    particles.marks()[i] = 0;
    const ParticleObject* m = byType_[type];
    if (staticColor_[type] && type != 255 && !colors &&
        !(particles.Counter(i, CounterField::FreshSpread) >= 1 && m->spread.strength > 0)) {
        KeptColors& c = kept_;
        const uint8_t key = static_cast<uint8_t>(type + 1);
        if (c.type[0][i] != key) {
            if (c.type[1][i] == key) {
                pixels[i] = c.pixel[1][i];
                return;
            }
            c.type[1][i] = c.type[0][i];
            c.pixel[1][i] = c.pixel[0][i];
            c.type[0][i] = key;
            c.pixel[0][i] = ToPixel(CellColor(i, m, x, y));
        }
        pixels[i] = c.pixel[0][i];
        return;
    }
    const Rgba color = CellColor(i, m, x, y);
    if (colors) colors[i] = color;
    if (pixels) pixels[i] = ToPixel(color);
}

// Without tests that depend on a cell's contents: an emptied cell shows the
// background, a cell of an unchanging-colour material the pixel kept for it
// when there is one (the key of the material's kept pixels, quickKey_, matches
// no entry otherwise), and an occupied cell's mark is cleared. Empty and
// filled cells follow each other at random, so this picks by masks.
uint32_t ParticleWorld::DrawKept16(const CellPaint& paint, size_t base, uint32_t changed) {
    const uint8_t* const types = particles.types() + base;
    uint8_t* const marks = particles.marks() + base;
    const uint8_t* const kept0 = kept_.type[0].data() + base;
    const uint8_t* const kept1 = kept_.type[1].data() + base;
    const Rgba8* const pixel0 = kept_.pixel[0].data() + base;
    const Rgba8* const pixel1 = kept_.pixel[1].data() + base;
    Rgba8* const pixels = paint.pixels + base;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i type = _mm_loadu_si128(reinterpret_cast<const __m128i*>(types));
    __m128i want;
    if (keptIsType_) {
        // type + 1, and 1 (no entry's key) for type 255, whose + 1 wraps to an unused entry's 0.
        const __m128i one = _mm_set1_epi8(1);
        const __m128i last = _mm_cmpeq_epi8(type, _mm_set1_epi8(-1));
        want = _mm_or_si128(_mm_and_si128(last, one), _mm_andnot_si128(last, _mm_add_epi8(type, one)));
    } else {
        // Packed in registers: bytes stored one by one and read as a vector would wait for the stores.
        uint64_t half[2] = {0, 0};
        for (int k = 0; k < 16; ++k) half[k >> 3] |= uint64_t{quickKey_[types[k]]} << (8 * (k & 7));
        want = _mm_set_epi64x(static_cast<long long>(half[1]), static_cast<long long>(half[0]));
    }
    const __m128i air = _mm_cmpeq_epi8(type, zero);
    const __m128i first = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kept0)), want);
    const __m128i second = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kept1)), want);
    const uint32_t usable =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(air, _mm_or_si128(first, second)))) & changed;
    if (usable == 0) return changed;
    // The usable lanes as bytes of 0xff: each byte tests its own bit of the mask.
    const __m128i bit = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    const __m128i lanes = _mm_unpacklo_epi64(_mm_set1_epi8(static_cast<char>(usable & 0xff)),
                                             _mm_set1_epi8(static_cast<char>(usable >> 8)));
    const __m128i on = _mm_cmpeq_epi8(_mm_and_si128(lanes, bit), bit);
    __m128i* const markOut = reinterpret_cast<__m128i*>(marks);
    _mm_storeu_si128(markOut, _mm_andnot_si128(_mm_andnot_si128(air, on), _mm_loadu_si128(markOut)));
    uint32_t background;
    std::memcpy(&background, &paint.backgroundPixel, 4);
    const __m128i back = _mm_set1_epi32(static_cast<int>(background));
    for (int q = 0; q < 4; ++q) {
        // Bytes 4q .. 4q + 3 of each mask, widened to one 32-bit lane per cell.
        const auto widen = [q](__m128i m) {
            const __m128i half = q < 2 ? _mm_unpacklo_epi8(m, m) : _mm_unpackhi_epi8(m, m);
            return (q & 1) == 0 ? _mm_unpacklo_epi16(half, half) : _mm_unpackhi_epi16(half, half);
        };
        const __m128i useFirst = widen(first), useAir = widen(air), write = widen(on);
        const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel0 + 4 * q));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel1 + 4 * q));
        __m128i* const out = reinterpret_cast<__m128i*>(pixels + 4 * q);
        __m128i pixel = _mm_or_si128(_mm_and_si128(useFirst, p0), _mm_andnot_si128(useFirst, p1));
        pixel = _mm_or_si128(_mm_and_si128(useAir, back), _mm_andnot_si128(useAir, pixel));
        _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(write, pixel), _mm_andnot_si128(write, _mm_loadu_si128(out))));
    }
    return changed & ~usable;
#else
    uint32_t left = 0;
    for (int k = 0; k < 16; ++k) {
        if (!((changed >> k) & 1u)) continue;
        const uint8_t key = quickKey_[types[k]];
        const bool isAir = types[k] == 0, first = kept0[k] == key;
        if (!isAir && !first && kept1[k] != key) {
            left |= 1u << k;
            continue;
        }
        if (!isAir) marks[k] = 0;
        pixels[k] = isAir ? paint.backgroundPixel : (first ? pixel0[k] : pixel1[k]);
    }
    return left;
#endif
}

void ParticleWorld::DrawParticles() {
    if (!setUp_) return;
    // Drawn in bands, each band takes the threads' change flags of its own rows.
    const bool bands = pool_ && pool_->threads() > 1 && !chunkDebug;
    if (!bands) MergeThreadChanges();
    const int width = simWidth, height = simHeight, jump = chunkWidth - 1;
    const int chunkCols = chunks.width();
    const ParticleObject* air = byType_[0];
    const Rgba background = backGroundColor;
    const bool debug = chunkDebug;
    const size_t cells = particles.size();
    if (writeParticleColors && particleColors.size() != cells) {
        particleColors.assign(cells, Rgba::Clear());
        drawnValid_ = false;
    }
    Rgba* colors = writeParticleColors ? particleColors.data() : nullptr;
    // Pixels go straight into the image (only those that changed), then one upload.
    const bool direct = texture && static_cast<size_t>(texture->width()) * texture->height() == cells;
    Rgba8* pixels = direct ? texture->mutablePixels().data() : nullptr;
    // Without the image to keep them, the float colours carry the picture.
    if (!direct && !colors) {
        if (particleColors.size() != cells) particleColors.assign(cells, Rgba::Clear());
        colors = particleColors.data();
    }
    uint8_t* const types = particles.types();
    uint8_t* const marks = particles.marks();

    if (debug) {
        // Chunk activity instead of materials: every pixel, every step.
        for (int y = 0; y < height; ++y) {
            const Chunk* chunkRow = &chunks[static_cast<size_t>(chunkRow_[y]) * chunkCols];
            for (int x = 0; x < width; ++x) {
                const size_t i = Cell(x, y);
                const Chunk& chunk = chunkRow[chunkCol_[x]];
                Rgba color;
                if (!(chunk.updatedLastFrame || chunk.updated)) {
                    color = types[i] == 0 ? Rgba::Grey() : Rgba::Black();
                } else if (types[i] == 0) {
                    color = background;
                } else {
                    marks[i] = 0;
                    color = CellColor(i, byType_[types[i]], x, y);
                }
                if (colors) colors[i] = color;
                if (pixels) pixels[i] = ToPixel(color);
            }
        }
        drawnValid_ = false;
    } else {
        // A cell keeps its colour until it changes, unless what colours are made
        // of (materials, air, background) changed, or the picture is not the
        // materials' (after the debug view, or with no image to keep it).
        const bool touched = particles.TakeTouched();
        if (LooksChanged() || !drawnValid_ || !direct || !(background == drawnBackground_) ||
            kept_.size() != cells) {
            particles.MarkAllChanged();
            kept_.Reset(cells);
            drawnBackground_ = background;
            drawnValid_ = true;
        } else if (touched) {
            // Cells edited field by field may have a new colour key: the kept
            // colours are forgotten (the edited cells are flagged already).
            kept_.Reset(cells);
        }
        uint64_t* const changed = particles.changed();
        const Rgba8 backgroundPixel = ToPixel(background);
        const bool airStatic = !air->texture;
        const bool quickCells = pixels && !colors && airStatic;
        const CellPaint paint{colors, pixels, background, backgroundPixel, airStatic};
        // Every cell before a chunk has been visited, so skipping a sleeping chunk
        // (its pixels keep their last colours, and its changed cells wait for it
        // to wake) always starts at its first column.
        // Rows [yBegin, yEnd). `shared`: other threads draw other rows at the same
        // time, and the first and last word of change flags may hold cells of
        // their rows too (those two are cleared atomically, the rest plainly).
        auto drawRows = [&](int yBegin, int yEnd, bool shared) {
        const size_t sharedFirst = shared ? static_cast<size_t>(yBegin) * static_cast<size_t>(width) >> 6 : SIZE_MAX;
        const size_t sharedLast = shared ? (static_cast<size_t>(yEnd) * static_cast<size_t>(width) - 1) >> 6 : SIZE_MAX;
        int lastChunkRow = -1;
        bool rowAwake = false;
        for (int y = yBegin; y < yEnd; ++y) {
            const Chunk* chunkRow = &chunks[static_cast<size_t>(chunkRow_[y]) * chunkCols];
            // A row of chunks that all sleep has nothing to draw in any of its cell rows.
            if (chunkRow_[y] != lastChunkRow) {
                lastChunkRow = chunkRow_[y];
                rowAwake = false;
                for (int c = 0; c < chunkCols && !rowAwake; ++c)
                    rowAwake = chunkRow[c].updatedLastFrame || chunkRow[c].updated;
            }
            if (!rowAwake) continue;
            const size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int x0 = 0; x0 < width; x0 += jump + 1) {
                const Chunk& chunk = chunkRow[chunkCol_[x0]];
                if (!(chunk.updatedLastFrame || chunk.updated)) continue;
                const size_t first = rowStart + static_cast<size_t>(x0);
                const size_t last = rowStart + static_cast<size_t>(std::min(width, x0 + jump + 1));
                // The changed cells of [first, last), a word of flags at a time.
                for (size_t word = first >> 6; word <= (last - 1) >> 6; ++word) {
                    const size_t wordStart = word << 6;
                    const bool atomic = word == sharedFirst || word == sharedLast;
                    uint64_t bits = atomic ? __atomic_load_n(&changed[word], __ATOMIC_RELAXED) : changed[word];
                    if (wordStart < first) bits &= ~uint64_t{0} << (first - wordStart);
                    if (last - wordStart < 64) bits &= (uint64_t{1} << (last - wordStart)) - 1;
                    if (bits == 0) continue;
                    if (atomic)
                        __atomic_fetch_and(&changed[word], ~bits, __ATOMIC_RELAXED);
                    else
                        changed[word] &= ~bits;
                    if (quickCells) {
                        // 16 cells at a time where the 16 lie in this row (the
                        // rows of other items are drawn at the same time); the
                        // cells whose colour is neither the background nor kept
                        // are drawn one by one.
                        for (size_t block = 0; block < 64 && bits != 0; block += 16) {
                            uint32_t part = static_cast<uint32_t>(bits >> block) & 0xffffu;
                            if (part == 0) continue;
                            const size_t base = wordStart + block;
                            if (base >= rowStart && base + 16 <= rowStart + static_cast<size_t>(width))
                                part = DrawKept16(paint, base, part);
                            while (part != 0) {
                                const size_t i = base + static_cast<size_t>(__builtin_ctz(part));
                                part &= part - 1;
                                DrawCell(paint, i, static_cast<int>(i - rowStart), y);
                            }
                            bits &= ~(uint64_t{0xffff} << block);
                        }
                    } else {
                        do {
                            const size_t i = wordStart + static_cast<size_t>(__builtin_ctzll(bits));
                            bits &= bits - 1;
                            DrawCell(paint, i, static_cast<int>(i - rowStart), y);
                        } while (bits != 0);
                    }
                }
            }
        }
        };
        if (bands) {
            // Parallel mode: a row of chunks per item (every cell is drawn from its own state alone).
            const bool merge = threadChangesPending_;
            auto band = [&](int row) {
                const int y0 = row * chunkHeight, y1 = std::min(height, (row + 1) * chunkHeight);
                if (merge) TakeThreadChanges(static_cast<size_t>(y0) * static_cast<size_t>(width),
                                             static_cast<size_t>(y1) * static_cast<size_t>(width));
                drawRows(y0, y1, true);
            };
            pool_->For(chunks.height(), band);
            threadChangesPending_ = false;
        } else {
            drawRows(0, height, false);
        }
    }
    if (!direct && texture) texture->SetPixels(particleColors.data(), particleColors.size());
    if (texture) texture->Apply();
}

}  // namespace sandsmash
