// ParticleWorld is one falling-sand world as a plain object: the grid of
// Particle cells, the coarser grid of Chunk activity flags, the material table
// (the registered materials and the air material), its random stream, the
// image that shows the grid and the step. ParticlePhysicsStep scans the cells
// bottom-up and left to right, applying contact reactions, death, the
// material's movement rules, ageing and spreading to each particle of an
// active chunk, then recolours the cells of active chunks that changed into
// `texture` (one image per step); Advance turns frame time into steps.
//
// It needs no engine: tools, benchmarks, tests and fuzz targets make one, set
// its sizes and materials and call Setup. In the game the sandbox's
// ParticleLogic component is the world plus the engine's hooks (registry,
// sprite, frame timing). Other code (the brush, the contour builder) reads the
// public fields and changes cells only through CreateParticle and
// DeleteParticle. Nothing here allocates after Setup (or UseParallel); in the
// exact mode (the default) the step is single-threaded and in a fixed scan
// order, the parallel mode is described at UseParallel.
//
// Material settings are read-only at run time: the drawing keeps the colour of
// a cell that has not changed since it was drawn (every change of a cell flags
// it; so does mutable access through `particles`), so an edited gradient or
// image shows only where cells change. A new material table, air material or
// background colour redraws everything. The look-up table by type is rebuilt
// from `particleObjects` and `airParticleObject` at the start of every step.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "common/Color.h"
#include "common/Vec.h"
#include "engine/core/Random.h"
#include "engine/render/Image.h"
#include "sandsim/Grid.h"
#include "sandsim/ParticleGrid.h"
#include "sandsim/ParticleObject.h"

namespace sandsmash {

class MaterialLibrary;
class WorkerPool;
template <class C>
struct SimpleStep;

class ParticleWorld {
public:
    ParticleWorld() = default;
    virtual ~ParticleWorld() = default;
    // Not copied: its random source may be its own member.
    ParticleWorld(const ParticleWorld&) = delete;
    ParticleWorld& operator=(const ParticleWorld&) = delete;

    // ---- settings (set before Setup) ----
    int32_t simWidth = 10;
    int32_t simHeight = 10;
    int32_t chunkWidth = 25;
    int32_t chunkHeight = 25;
    bool chunkDebug = false;
    Rgba backGroundColor = Rgba::White();
    FilterMode textureFilter = FilterMode::Point;

    // ---- state made by Setup ----
    int32_t simChunkWidth = 0;
    int32_t simChunkHeight = 0;
    ParticleGrid particles;  // particles(x, y), stored by field (see ParticleGrid.h)
    // chunks(column, row). For a grid that is not a multiple of the chunk size
    // (disabled, but still paintable) it also covers the last partial chunk.
    Grid<Chunk> chunks;
    // The registered materials, sorted and numbered 1..n (material of type t at
    // index t - 1), and the material of empty cells and of cells outside the
    // grid (none: a built-in empty air).
    std::vector<ParticleObject*> particleObjects;
    ParticleObject* airParticleObject = nullptr;
    std::string worldName = "ParticleWorld";  // names the world in log lines
    // Keeps the materials alive where the world is their only holder (may be empty).
    std::shared_ptr<MaterialLibrary> library;
    std::shared_ptr<Image> texture;
    // The colours as floats, index y * simWidth + x, rows from the bottom: kept
    // (and written by the drawing) only while `writeParticleColors` is set, for
    // tests and tools; the image alone is what the game shows. Turned on after
    // set-up, it follows the image from the next drawing of each chunk.
    std::vector<Rgba> particleColors;
    bool writeParticleColors = false;
    float minStepTime = 0;             // frame time not yet used up by steps

    // Builds the grid, chunks, material table and image. Runs once; later calls
    // do nothing. False (with one error line) when the sizes cannot be stepped:
    // the grid still exists and can be painted, but Advance runs no steps. The
    // step runs it first when nobody has (virtual: the component adds its part).
    virtual bool Setup();
    bool isSetUp() const { return setUp_; }
    bool runnable() const { return runnable_; }
    // Replaces the cells with an empty grid of width x height (new colour keys,
    // every chunk awake, everything redrawn); materials, chunk size, settings,
    // the mode and the step count stay. False as Setup.
    bool Reset(int width, int height);
    // The same world on a grid of width x height (a screen turned to another
    // shape): every cell keeps its whole state, rows resting on the floor
    // (row y stays row y) and columns centred (rounding down: an odd
    // difference puts the extra column on the right). Cells past the new edges are dropped, so
    // callers grow the size to hold what they want kept (OccupiedTop). New
    // cells are empty with colour keys of their own; every chunk is awake and
    // the image is redrawn at once. Settings, the mode and the step count
    // stay. False as Setup.
    bool ResizeKeepingCells(int width, int height);
    // One past the highest occupied row (0 for an empty world), and the
    // occupied columns' span [first, last] (first > last when empty).
    int OccupiedTop() const;
    Vec2i OccupiedColumns() const;

    // The random stream every draw of this world comes from (colour keys at
    // set-up, creation, the step). By default the world's own `random`; with
    // UseEngineRandom the engine's shared source, as the game's component does,
    // so a scene's draws keep one sequence.
    RandomSource random;
    void UseEngineRandom() { source_ = &Random::Source(); }
    RandomSource& Rng() {
        if (RandomSource* chunk = chunkSource_) return *chunk;  // a chunk's stream in parallel mode
        return *source_;
    }

    // Parallel mode (off by default; the exact mode is the order and random
    // sequence described above). The step runs the chunks on `pool` in a
    // checkerboard of 2x2-chunk groups: a group's particles reach only its own
    // chunks and the ring around them, so two groups that are not neighbours
    // share nothing and may run at once, and of two neighbours the lower one
    // (in one row of groups, the even one) runs first, but for a seam every few
    // rows of groups (PlanGroups) where the upper one does. Within a group the
    // bottom row of chunks goes first; a row of chunks is scanned cell row by
    // cell row across its chunks (left, then right), each chunk drawing from
    // its own stream, seeded from `seed`, the step number and the chunk's
    // position; so the world is the same for any number of threads. The
    // drawing runs on the pool too. The rules are the same rules; only the
    // order, the random streams and two limits differ: a sideways slide stops
    // after chunkWidth cells, and a sleeping chunk is passed whole. False (and
    // exact mode kept) when the world cannot be stepped.
    bool UseParallel(std::shared_ptr<WorkerPool> pool, uint32_t seed);
    void UseExact();
    bool parallel() const { return pool_ != nullptr; }
#ifdef SANDSIM_SCAN_COUNTERS
    // Where the parallel scan's threads spend their time, per pool thread,
    // summed over steps (the benchmarks' build only): running groups (wall),
    // waiting for a ready group, and the thread's processor time in the scan
    // (less than its wall time when other programs took its core).
    struct alignas(64) ScanCounters {
        double groupSeconds = 0, waitSeconds = 0, scanSeconds = 0, cpuSeconds = 0;
        long long groups = 0;
    };
    std::vector<ScanCounters> scanCounters;
#endif

    // The timing: adds `frameSeconds` to the accumulator `minStepTime` and runs
    // a step for every `minStep` it holds, paying `maxStep` per step after a
    // frame longer than that. Nothing happens when minStep <= 0.001 or the
    // world is not runnable. Returns the steps run.
    int Advance(float frameSeconds, float minStep, float maxStep);

    // ---- cell operations (grid coordinates; outside cells are ignored or read as walls) ----
    bool CheckForParticle(uint8_t type, int x, int y) const;
    bool CheckForAnyParticle(int x, int y) const;
    ParticleObject* ParticleObjectFromIndex(int x, int y) const;
    ParticleObject* ParticleObjectFromType(uint8_t type) const;  // unregistered numbers: air
    void CreateParticle(uint8_t type, int x, int y);
    void CreateParticle(uint8_t type, int x, int y, bool wait);
    void DeleteParticle(int x, int y);
    void SetParticleUpdateStatus(int x, int y, bool status);
    Vec2i ChunkAtPosition(int x, int y) const;
    bool WasChunkUpdated(int x, int y) const;
    void UpdateSurroundingChunks(int x, int y);
    void UpdateSurroundingChunksNoCheck(int x, int y);
    void ChunkUpdateStep();

    // ---- movement primitives and tests (true: the particle moved, swapped or corroded) ----
    void MoveParticle(Vec2i particlePos, uint8_t type, Vec2i dir);
    void MoveLiquidParticle(Vec2i particlePos, uint8_t type, int velocity);
    bool DisperseParticle(Vec2i particlePos, ParticleObject* particleObject, int dir);
    bool CorrodeParticle(Vec2i particlePos, ParticleObject* particleObject, Vec2i dir, bool liquid);
    bool CanPassThroughParticle(Vec2i particlePos, ParticleObject* particleObject, Vec2i dir,
                                bool liquid);
    bool CheckParticleDown(Vec2i particlePos, ParticleObject* particleObject);
    bool CheckParticleRandomDownDiagonal(Vec2i particlePos, ParticleObject* particleObject);
    bool CheckParticleDownRight(Vec2i particlePos, ParticleObject* particleObject);
    bool CheckParticleDownLeft(Vec2i particlePos, ParticleObject* particleObject);
    bool CheckParticleTowardsVelocity(Vec2i particlePos, ParticleObject* particleObject);
    bool CheckParticleRandomVelocity(Vec2i particlePos, ParticleObject* particleObject);
    bool CheckParticleRight(Vec2i particlePos, ParticleObject* particleObject);
    bool CheckParticleLeft(Vec2i particlePos, ParticleObject* particleObject);
    bool CheckParticleUp(Vec2i particlePos, ParticleObject* particleObject);
    bool CheckParticleRandomUpDiagonal(Vec2i particlePos, ParticleObject* particleObject);
    bool CheckParticleUpRight(Vec2i particlePos, ParticleObject* particleObject);
    bool CheckParticleUpLeft(Vec2i particlePos, ParticleObject* particleObject);
    bool CheckParticlePlusRandom(Vec2i particlePos, ParticleObject* particleObject);
    bool CheckParticleXRandom(Vec2i particlePos, ParticleObject* particleObject);
    bool CheckParticleEightRandom(Vec2i particlePos, ParticleObject* particleObject);
    // The test for one MoveDirection value.
    bool CheckParticleMove(MoveDirection direction, Vec2i particlePos, ParticleObject* particleObject);

    // ---- reactions ----
    void CollideWithParticles(Vec2i particlePos, ParticleObject* particleObject);
    void SpreadParticle(Vec2i particlePos, ParticleObject* particleObject);

    // ---- step and drawing ----
    void ParticlePhysicsStep();
    void DrawParticles();

    // Number of steps run so far (for tools and tests).
    int64_t stepCount() const { return stepCount_; }
    // The next drawing recomputes every cell it visits (after the grid was
    // replaced as a whole, e.g. a saved world loaded).
    void ForgetDrawnColours() { drawnValid_ = false; }

protected:
    bool setUp_ = false;
    bool runnable_ = false;

private:
    bool Inside(int x, int y) const {
        return static_cast<unsigned>(x) < static_cast<unsigned>(simWidth) &&
               static_cast<unsigned>(y) < static_cast<unsigned>(simHeight);
    }
    Chunk& ChunkOf(int x, int y) { return chunks[static_cast<size_t>(chunkRow_[y]) * chunks.width() + chunkCol_[x]]; }
    const Chunk& ChunkOf(int x, int y) const {
        return chunks[static_cast<size_t>(chunkRow_[y]) * chunks.width() + chunkCol_[x]];
    }
    size_t Cell(int x, int y) const { return static_cast<size_t>(y) * static_cast<size_t>(simWidth) + x; }
    uint8_t TypeAt(int x, int y) const { return particles.types()[Cell(x, y)]; }
    // The cell operations without the outside test, for cells known to be inside.
    void MarkAround(int x, int y);  // UpdateSurroundingChunksNoCheck
    void Spawn(size_t i, int x, int y, uint8_t type, bool wait);  // CreateParticle of cell i = (x, y)
    void Vacate(size_t i, int x, int y);                          // DeleteParticle
    // MoveParticle between two different cells known to be inside.
    void MoveInside(int x, int y, int nx, int ny, uint8_t type, int32_t life);
    // The plain move of a test whose target (inside, not the mover's cell) is empty.
    bool MoveIfEmpty(Vec2i pos, const ParticleObject* m, Vec2i dir, RandomStream& rng);
    friend struct ParticleShapes;
    template <class C>
    friend struct SimpleStep;
    // Counter values a write outside the scan is about to store (fresh: a
    // freshSpread): widens the grid's counters when one does not fit in 16
    // bits. In the scan every value fits already (PrepareCounters).
    void Admit(int32_t fresh, int32_t a, int32_t b, int32_t c) {
        if (particles.countersWide() || scanStamp_ != 0) return;
        if (!ParticleGrid::FitsCompact(fresh) || !ParticleGrid::FitsCompact(a) || !ParticleGrid::FitsCompact(b) ||
            !ParticleGrid::FitsCompact(c))
            particles.WidenCounters();
        particles.LowerFreshFloor(fresh);
    }
    // Before the scan: the counter width for this step (see PrepareCounters in ParticleStep.cpp).
    void PrepareCounters();
    // Whether every counter value the table's materials can write at creation
    // or in a move fits in 16 bits, the lowest freshness they write, and whether
    // any of them spreads (RefreshMaterialTable).
    bool tableFits_ = true;
    int32_t tableFreshLow_ = 0;
    bool tableSpreads_ = false;
    // Flags are only written when not set yet: in parallel mode the threads
    // mark neighbouring chunks, whose flags share cache lines. Two threads may
    // mark one chunk of the rings around their groups (both set it, and only
    // the drawing reads it): relaxed atomic accesses, plain moves on x86.
    static void MarkChunkFlag(Chunk& c) {
        if (!__atomic_load_n(&c.updated, __ATOMIC_RELAXED)) __atomic_store_n(&c.updated, true, __ATOMIC_RELAXED);
    }
    void MarkChunk(int cx, int cy) { MarkChunkFlag(chunks[static_cast<size_t>(cy) * chunks.width() + cx]); }
    template <class C>
    void ProcessParticle(size_t i, int x, int y);
    // Rebuilds byType_ from particleObjects and airParticleObject.
    // Picks one of kNeighbourMoves[first, first + count) at random (nothing when all are occupied).
    bool RandomNeighbourMove(Vec2i pos, ParticleObject* m, int first, int count);
    void RefreshMaterialTable();
    Rgba CellColor(size_t i, const ParticleObject* m, int x, int y) const;

    RandomSource* source_ = &random;
    static inline thread_local RandomSource* chunkSource_ = nullptr;
    std::shared_ptr<WorkerPool> pool_;
    uint32_t parallelSeed_ = 0;
    // Longest sideways slide (cells): unbounded in exact mode.
    int reach_ = INT32_MAX;
    // Change flags of cells of different chunks share words, so in parallel
    // mode each thread of the pool sets its own copy (merged by the drawing).
    std::vector<std::vector<uint64_t>> threadChanged_;
    static inline thread_local uint64_t* chunkChanged_ = nullptr;
    void MarkCell(size_t i) {
        if (uint64_t* own = chunkChanged_)
            own[i >> 6] |= uint64_t{1} << (i & 63);
        else
            particles.MarkChanged(i);
    }
    // After a parallel scan until the drawing took them (MergeThreadChanges or,
    // band by band, TakeThreadChanges).
    bool threadChangesPending_ = false;
    void MergeThreadChanges();
    void TakeThreadChanges(size_t first, size_t last);
    // The 2x2-chunk groups of the parallel mode, numbered row after row, and
    // the order they run in (PlanGroups, ParallelScan).
    struct GroupOrder {
        static constexpr uint32_t kNone = UINT32_MAX;
        std::vector<uint32_t> origin;  // the group's first chunk: column | row << 16
        std::vector<uint8_t> before;   // neighbours it waits for
        std::vector<std::array<uint32_t, 8>> after;  // neighbours that wait for it (kNone pads)
        std::vector<uint16_t> column;  // the group's column of groups
        std::vector<uint8_t> strip;    // the group's strip (one per thread)
        int columns = 1;
        // During the scan: the neighbours each group still waits for (counted
        // down atomically), and the groups free to run, a heap per strip of
        // columns (lowest number on top) under the strip's own lock, so that
        // threads meet only where their strips border. `top` is the heap's
        // lowest group (kNone when empty), read without the lock by threads
        // that look for work.
        std::vector<uint8_t> waiting;
        struct alignas(64) Strip {
            std::mutex lock;
            std::vector<uint32_t> heap;
            std::atomic<uint32_t> top{kNone};
        };
        std::unique_ptr<Strip[]> strips;
        int stripCount = 0;
        alignas(64) std::atomic<size_t> unfinished{0};
        // Set once the last group is done: what waiting threads read.
        alignas(64) std::atomic<bool> finished{false};
        // Threads that found nothing to run sleep here after a short spin.
        alignas(64) std::atomic<int> sleepers{0};
        std::mutex sleep;
        std::condition_variable wake;
    };
    GroupOrder order_;
    void PlanGroups();
    void ExactScan();
    template <bool Extras, class C>
    void ExactScanOf();
    void ParallelScan();
    void RunGroups(int strip);
    uint32_t TakeGroup(int strip);
    void FinishGroup(uint32_t group);
    void StepGroup(uint32_t group);
    template <bool Extras, class C>
    void StepGroupOf(uint32_t group);
    template <bool Extras, class C>
    void ScanChunkRow(int cx, int y, RandomSource& source, const SimpleStep<C>& simple);
    bool warnedStepTime_ = false;
    int64_t stepCount_ = 0;
    // Material by cell type: entry 0 is the air material, entry t the material of type t.
    ParticleObject* byType_[256] = {};
    // Column and row -> chunk index, and the first/last column/row flags of each
    // cell in its chunk, so the hot loop never divides.
    std::vector<int32_t> chunkCol_, chunkRow_;
    std::vector<uint8_t> colEdge_, rowEdge_;
    // For marking a cell's chunk and the four around it (clamped): each chunk's
    // five flag indexes (its own first), and the first chunk index of each cell row.
    struct ChunkCross {
        uint32_t at[5];
    };
    std::vector<ChunkCross> cross_;
    std::vector<uint32_t> chunkRowBase_;
    uint32_t ChunkIndex(int x, int y) const { return chunkRowBase_[y] + static_cast<uint32_t>(chunkCol_[x]); }
    // During the scan, the chunks whose five marks were all set by a move in
    // this step (marks are only cleared after the scan), so later moves there
    // skip them. crossStamp_[c] == scanStamp_ means done; scanStamp_ is 0
    // outside the scan, a value no entry holds then.
    std::vector<uint32_t> crossStamp_;
    uint32_t scanStamp_ = 0;
    uint32_t lastStamp_ = 0;
    void MarkCrossOnce(uint32_t chunk) {
        uint32_t& stamp = crossStamp_[chunk];
        if (__builtin_expect(stamp == scanStamp_, 1)) return;
        MarkCross(chunk);
        stamp = scanStamp_;
    }
    void MarkCross(uint32_t chunk) {
        const uint32_t* k = cross_[chunk].at;
        Chunk* const flags = chunks.data();
        for (int n = 0; n < 5; ++n) MarkChunkFlag(flags[k[n]]);
    }
    // What the scan asks of every particle's material, one byte per type.
    // kSimple: a material whose step is its movement rules and contact
    // reactions (immortal, no spreading, only the twelve directional rules): the
    // scan runs it inline from simple_.
    enum : uint8_t { kCollides = 1, kMortal = 2, kSpreads = 4, kSimple = 16 };
    uint8_t hot_[256] = {};
    // Set for good once a material that waits (waitFrames above 0) was in the
    // table or wrote a cell: until then no cell's framesWaited can be above 0
    // unless the grid was edited field by field (ParticleGrid::mayWait), and the
    // scan skips reading it.
    bool waiters_ = false;
    // Whether an inline material corrodes, passes through or reacts: the scan
    // then runs its copy with those rules inline (else the lean one).
    bool anyExtras_ = false;
    // A simple material's settings as the inline step reads them (entries of
    // types without kSimple are stale). Ranges are [lo, end) as Range takes them.
    static constexpr int kSimpleRules = 12;
    struct SimpleRule {
        float chance;
        uint32_t below;  // the chance draw succeeds when its 24 bits are below this
        uint8_t direction;  // MoveDirection 0..11
        bool continueIfFailed;
    };
    struct SimpleMaterial {
        uint8_t type;  // what a move writes (the material's own type)
        uint8_t ruleCount;
        int32_t waitFrames, freshForFrames;
        int32_t lifeLo, lifeEnd;
        int32_t disperseLo, disperseEnd;
        // A sideways test of a walled-in particle draws one distance and fails
        // (the range starts at 1 or more and is not empty).
        bool walledSideways;
        uint8_t program;  // straight code for a common rule list (0: the loop)
        // Corrosion and pass-through run as the general rules do (out of line);
        // a material with contact reactions takes the general path for a
        // particle that has a neighbour it could react with (`touching`: one bit
        // per type; reactions to empty cells always take it).
        bool corrodes, passes, collides, touchesAir;
        bool extras;  // any of corrodes, passes, collides
        uint64_t touching[4];
        SimpleRule rules[kSimpleRules];
    };
    static uint8_t ProgramOf(const SimpleMaterial& f);
    SimpleMaterial simple_[256] = {};
    // What the colours in the image were drawn with; when any of it differs at
    // the next drawing, every cell is redrawn.
    ParticleObject* drawnTable_[256] = {};
    struct DrawnLook {
        const Image* texture;
        WrapMode wrap;
    };
    DrawnLook drawnLook_[256] = {};
    bool LooksChanged();  // compares with drawnTable_ / drawnLook_ and takes the new ones
    struct CellPaint {  // where and with what the drawing of one step paints
        Rgba* colors;
        Rgba8* pixels;
        Rgba background;
        Rgba8 backgroundPixel;
        bool airStatic;
    };
    void DrawCell(const CellPaint& paint, size_t i, int x, int y);
    // The changed cells of [base, base + 16) (bit k: cell base + k), in one
    // row, whose pixel is the background or kept: drawn; returns the others.
    uint32_t DrawKept16(const CellPaint& paint, size_t base, uint32_t changed);
    // Per cell, the pixels of the last two materials with an unchanging colour
    // (untextured, immortal, not fresh) drawn there, with their types + 1 (0:
    // none), the newer first. A cell that empties and fills again with one of
    // them, as cells of falling and flowing bodies do all the time, costs no colour.
    // Stored as planes (type + 1 and pixel of each of the two entries), so the
    // drawing can read them 16 cells at a time.
    struct KeptColors {
        std::vector<uint8_t> type[2];
        std::vector<Rgba8> pixel[2];
        size_t size() const { return type[0].size(); }
        void Reset(size_t cells) {
            for (int k = 0; k < 2; ++k) {
                type[k].assign(cells, 0);
                pixel[k].assign(cells, Rgba8{});
            }
        }
    };
    KeptColors kept_;
    bool staticColor_[256] = {};
    // How the drawing may use the kept pixels of a material's cells.
    enum : uint8_t { kDrawEach = 0, kDrawKept = 1, kDrawKeptUnlessFresh = 2 };
    uint8_t drawKind_[256] = {};
    // The key of a material's kept pixels for the drawing's quick path: type + 1
    // for kDrawKept, else 1, which no kept entry holds (air is never kept).
    uint8_t quickKey_[256] = {};
    // No type but 255 has kept pixels that it may not show (a fresh tint): a
    // kept entry whose key is a cell's type + 1 then gives the cell's pixel,
    // so the quick path needs no look-up by type.
    bool keptIsType_ = false;
    Rgba drawnBackground_;
    bool drawnValid_ = false;
};


// ---- cell operations: small and hot, so defined here for inlining ----

inline bool ParticleWorld::CheckForParticle(uint8_t type, int x, int y) const {
    if (!Inside(x, y)) return true;
    return TypeAt(x, y) == type;
}

inline bool ParticleWorld::CheckForAnyParticle(int x, int y) const {
    if (!Inside(x, y)) return true;
    return TypeAt(x, y) != 0;
}

inline ParticleObject* ParticleWorld::ParticleObjectFromIndex(int x, int y) const {
    if (!Inside(x, y)) return byType_[0];
    return byType_[TypeAt(x, y)];
}

inline ParticleObject* ParticleWorld::ParticleObjectFromType(uint8_t type) const {
    return byType_[type];
}

// The hot writers read everything first and store last: a store through a byte
// (the cell's type) could alias any value, which would force reloads after it.
inline void ParticleWorld::MarkAround(int x, int y) { MarkCross(ChunkIndex(x, y)); }

// A counter value into a field of either width; 16-bit fields only ever get
// values that fit (Admit, PrepareCounters), and would keep the nearest end
// rather than wrap.
template <class T>
inline T CounterValue(int32_t v) {
    if constexpr (sizeof(T) == 4) {
        return v;
    } else {
        return static_cast<T>(v < INT16_MIN ? INT16_MIN : (v > INT16_MAX ? INT16_MAX : v));
    }
}

inline void ParticleWorld::Spawn(size_t i, int x, int y, uint8_t type, bool wait) {
    const ParticleObject* m = byType_[type];
    const int32_t fresh = m->spread.freshForFrames;
    const int32_t waitFrames = m->waitFrames;
    if (wait && waitFrames > 0 && !waiters_) waiters_ = true;
    const int32_t minLife = m->life.minLifeTime, maxLife = m->life.maxLifeTime;
    const int32_t life = Rng().Range(minLife, maxLife < INT32_MAX ? maxLife + 1 : maxLife);
    MarkAround(x, y);
    Admit(fresh, life, life, wait ? waitFrames : 0);
    const auto write = [&](auto& c) {
        using T = std::remove_reference_t<decltype(c.lifeTime)>;
        c.freshSpread = CounterValue<T>(fresh);
        c.totalLifeTime = CounterValue<T>(life);
        c.lifeTime = CounterValue<T>(life);
        if (wait) c.framesWaited = CounterValue<T>(waitFrames);
    };
    if (particles.countersWide())
        write(particles.wideCounters()[i]);
    else
        write(particles.compactCounters()[i]);
    uint8_t* types = particles.types();
    MarkCell(i);
    types[i] = type;
}

inline void ParticleWorld::Vacate(size_t i, int x, int y) {
    MarkAround(x, y);
    if (particles.countersWide())
        particles.wideCounters()[i] = ParticleCounters{};
    else
        particles.compactCounters()[i] = CompactCounters{};
    uint8_t* types = particles.types();
    MarkCell(i);
    types[i] = 0;
}

inline void ParticleWorld::UpdateSurroundingChunksNoCheck(int x, int y) {
    if (Inside(x, y)) MarkAround(x, y);
}

inline void ParticleWorld::CreateParticle(uint8_t type, int x, int y) {
    if (Inside(x, y)) Spawn(Cell(x, y), x, y, type, true);
}

inline void ParticleWorld::CreateParticle(uint8_t type, int x, int y, bool wait) {
    if (Inside(x, y)) Spawn(Cell(x, y), x, y, type, wait);
}

inline void ParticleWorld::DeleteParticle(int x, int y) {
    if (Inside(x, y)) Vacate(Cell(x, y), x, y);
}

// The drawing clears the marks of the occupied cells it redraws, so a mark flags its cell.
inline void ParticleWorld::SetParticleUpdateStatus(int x, int y, bool status) {
    if (!Inside(x, y)) return;
    const size_t i = Cell(x, y);
    MarkCell(i);
    particles.marks()[i] = status ? 1 : 0;
}

inline Vec2i ParticleWorld::ChunkAtPosition(int x, int y) const {
    return {x / chunkWidth, y / chunkHeight};
}

inline bool ParticleWorld::WasChunkUpdated(int x, int y) const {
    if (!Inside(x, y)) return false;
    const Chunk& c = ChunkOf(x, y);
    return c.updatedLastFrame || c.updated;
}

}  // namespace sandsmash
