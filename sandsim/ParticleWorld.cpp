// Set-up, the timing and the material table of ParticleWorld. The step,
// movement, reactions and drawing are in ParticleStep.cpp.
#include "sandsim/ParticleWorld.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/Log.h"
#include "sandsim/WorkerPool.h"

namespace sandsmash {

namespace {

// Stands in for the registry's air material when no registry (or no air
// material) is set, so empty-cell look-ups never read through a null pointer.
ParticleObject& FallbackAir() {
    static ParticleObject air = [] {
        ParticleObject m;
        m.name = "Air";
        m.type = 0;
        m.dispersionSpeedMin = 0;
        m.dispersionSpeedMax = 0;
        m.life.minLifeTime = 0;
        m.life.maxLifeTime = 0;
        m.spread.spreadChecks = 0;
        return m;
    }();
    return air;
}

}  // namespace

bool ParticleWorld::Setup() {
    if (setUp_) return runnable_;
    setUp_ = true;

    // Sizes below 1 cannot be simulated; keep the arrays valid and stop the component.
    bool badSize = false;
    if (simWidth < 1 || simHeight < 1 || chunkWidth < 1 || chunkHeight < 1) {
        Log::Error("The simulation width (= %d), height (= %d), chunk width (= %d) and chunk height "
                   "(= %d) of %s must all be at least 1. The script will be disabled.",
                   simWidth, simHeight, chunkWidth, chunkHeight, worldName.c_str());
        simWidth = std::max(1, simWidth);
        simHeight = std::max(1, simHeight);
        chunkWidth = std::max(1, chunkWidth);
        chunkHeight = std::max(1, chunkHeight);
        badSize = true;
    }

    // 1. The cells, each with its own fixed colour key.
    particles = ParticleGrid(simWidth, simHeight);
    float* keys = particles.gradientColors();
    for (size_t i = 0; i < particles.size(); ++i) keys[i] = Rng().Value();

    // 2. The scan jumps whole chunks, so the grid must be a multiple of the chunk size.
    if (!badSize && (simWidth % chunkWidth != 0 || simHeight % chunkHeight != 0)) {
        Log::Error("The simulation width (= %d) or height (= %d) of %s isn't divisible by the chunk "
                   "width (= %d) or height (= %d). The script will be disabled.",
                   simWidth, simHeight, worldName.c_str(), chunkWidth, chunkHeight);
        badSize = true;
    }
    runnable_ = !badSize;

    // 3. Chunk flags. A disabled grid can still be painted, so the flag grid also
    // covers a last partial chunk (and at least one); for a valid grid the two agree.
    simChunkWidth = simWidth / chunkWidth;
    simChunkHeight = simHeight / chunkHeight;
    const int storedCols = std::max(1, (simWidth + chunkWidth - 1) / chunkWidth);
    const int storedRows = std::max(1, (simHeight + chunkHeight - 1) / chunkHeight);
    chunks = Grid<Chunk>(storedCols, storedRows, Chunk{});
    chunkCol_.resize(simWidth);
    colEdge_.resize(simWidth);
    for (int x = 0; x < simWidth; ++x) {
        chunkCol_[x] = x / chunkWidth;
        colEdge_[x] = (x % chunkWidth == 0 ? 1 : 0) | (x % chunkWidth == chunkWidth - 1 ? 2 : 0);
    }
    chunkRow_.resize(simHeight);
    rowEdge_.resize(simHeight);
    for (int y = 0; y < simHeight; ++y) {
        chunkRow_[y] = y / chunkHeight;
        rowEdge_[y] = (y % chunkHeight == 0 ? 1 : 0) | (y % chunkHeight == chunkHeight - 1 ? 2 : 0);
    }
    chunkRowBase_.resize(simHeight);
    for (int y = 0; y < simHeight; ++y) chunkRowBase_[y] = static_cast<uint32_t>(chunkRow_[y] * storedCols);
    cross_.resize(chunks.size());
    crossStamp_.assign(chunks.size(), 0);
    for (int cy = 0; cy < storedRows; ++cy)
        for (int cx = 0; cx < storedCols; ++cx) {
            auto at = [&](int col, int row) { return static_cast<uint32_t>(row * storedCols + col); };
            cross_[at(cx, cy)] = {{at(cx, cy), at(std::min(cx + 1, storedCols - 1), cy),
                                   at(std::max(cx - 1, 0), cy), at(cx, std::min(cy + 1, storedRows - 1)),
                                   at(cx, std::max(cy - 1, 0))}};
        }

    // 4. The materials, sorted and numbered by the registry that supplied them.
    for (ParticleObject* m : particleObjects)
        if (m && m->texture && !m->texture->readable)
            Log::Warning("Make sure to set the Read/Write Enabled property of %s texture!",
                         m->texture->name.c_str());
    RefreshMaterialTable();

    // 5. The image that shows the grid, one pixel per cell.
    texture = std::make_shared<Image>(simWidth, simHeight);
    texture->name = worldName;
    texture->filterMode = textureFilter;
    if (writeParticleColors) particleColors.assign(particles.size(), Rgba::Clear());
    kept_.Reset(particles.size());

    return runnable_;
}

bool ParticleWorld::Reset(int width, int height) {
    simWidth = width;
    simHeight = height;
    setUp_ = false;
    drawnValid_ = false;
    particleColors.clear();
    ParticleWorld::Setup();
    if (pool_) {
        std::shared_ptr<WorkerPool> pool = pool_;
        UseParallel(std::move(pool), parallelSeed_);
    }
    return runnable_;
}

bool ParticleWorld::ResizeKeepingCells(int width, int height) {
    const int oldW = particles.width(), oldH = particles.height();
    // Through the cells' public view, so the copy does not depend on how the grid stores them.
    std::vector<Particle> old;
    old.reserve(particles.size());
    for (const Particle& p : std::as_const(particles)) old.push_back(p);
    const bool ok = Reset(width, height);
    const int W = particles.width(), H = particles.height();  // Reset raises sizes below 1
    const int d = W - oldW, ox = d >= 0 ? d / 2 : -((1 - d) / 2);  // floor(d / 2)
    for (int y = 0; y < std::min(H, oldH); ++y)
        for (int x = std::max(0, ox); x < std::min(W, oldW + ox); ++x)
            particles(x, y) = old[static_cast<size_t>(y) * oldW + (x - ox)];
    // Every chunk wakes up and the whole image is drawn now; the drawing clears
    // the update marks of the cells it draws, which are part of the state kept.
    std::vector<bool> marks(particles.size());
    for (size_t i = 0; i < marks.size(); ++i) marks[i] = std::as_const(particles)[i].hasBeenUpdated;
    for (Chunk& c : chunks) c = Chunk{true, true};
    ForgetDrawnColours();
    DrawParticles();
    for (size_t i = 0; i < marks.size(); ++i)
        if (std::as_const(particles)[i].hasBeenUpdated != marks[i]) particles[i].hasBeenUpdated = marks[i];
    for (Chunk& c : chunks) c = Chunk{true, true};
    return ok;
}

int ParticleWorld::OccupiedTop() const {
    for (int y = particles.height() - 1; y >= 0; --y)
        for (int x = 0; x < particles.width(); ++x)
            if (particles(x, y).type != 0) return y + 1;
    return 0;
}

Vec2i ParticleWorld::OccupiedColumns() const {
    int first = particles.width(), last = -1;
    for (int y = 0; y < particles.height(); ++y)
        for (int x = 0; x < particles.width(); ++x)
            if (particles(x, y).type != 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

void ParticleWorld::RefreshMaterialTable() {
    ParticleObject* air = airParticleObject ? airParticleObject : &FallbackAir();
    // Unregistered numbers read as air rather than as a null material.
    std::fill(std::begin(byType_), std::end(byType_), air);
    const size_t n = std::min(particleObjects.size(), size_t{255});
    for (size_t i = 0; i < n; ++i)
        if (particleObjects[i]) byType_[i + 1] = particleObjects[i];
    // Types past the registered ones are air: their entries are copies of entry 0.
    const auto fill = [&](int t) {
        const ParticleObject* m = byType_[t];
        // What creation and the moves write into the counters from the settings.
        const auto fits = [](int32_t v) { return ParticleGrid::FitsCompact(v); };
        tableFits_ = tableFits_ && fits(m->waitFrames) && fits(m->spread.freshForFrames) &&
                     fits(m->life.minLifeTime) && fits(m->life.maxLifeTime);
        tableFreshLow_ = std::min(tableFreshLow_, m->spread.freshForFrames);
        tableSpreads_ = tableSpreads_ || m->spread.strength > 0;
        staticColor_[t] = !m->texture && m->life.liveForever;
        if (m->waitFrames > 0) waiters_ = true;
        drawKind_[t] = !staticColor_[t] || t == 255 ? kDrawEach
                       : m->spread.strength > 0     ? kDrawKeptUnlessFresh
                                                    : kDrawKept;
        hot_[t] = static_cast<uint8_t>((m->collision.empty() ? 0 : kCollides) |
                                       (m->life.liveForever ? 0 : kMortal) |
                                       (m->spread.strength > 0 ? kSpreads : 0));
        // A move writes the material's own type and takes its settings by that
        // type, so the inline step also needs the table to agree with it.
        bool simple = m->life.liveForever && !(m->spread.strength > 0) &&
                      m->moveChecks.size() <= static_cast<size_t>(kSimpleRules) && byType_[m->type] == m;
        for (const ParticleMoveChecks& rule : m->moveChecks) {
            const auto d = static_cast<int32_t>(rule.moveDirection);
            simple = simple && d >= 0 && d <= static_cast<int32_t>(MoveDirection::UpLeft);
        }
        if (!simple) return;
        hot_[t] |= kSimple;
        SimpleMaterial& f = simple_[t];
        const auto end = [](int32_t hi) { return hi < INT32_MAX ? hi + 1 : hi; };  // both ends included
        f.type = m->type;
        f.ruleCount = static_cast<uint8_t>(m->moveChecks.size());
        f.waitFrames = m->waitFrames;
        f.freshForFrames = m->spread.freshForFrames;
        f.lifeLo = m->life.minLifeTime;
        f.lifeEnd = end(m->life.maxLifeTime);
        f.disperseLo = m->dispersionSpeedMin;
        f.disperseEnd = end(m->dispersionSpeedMax);
        for (size_t r = 0; r < m->moveChecks.size(); ++r) {
            const ParticleMoveChecks& rule = m->moveChecks[r];
            SimpleRule& to = f.rules[r];
            // The count is a search; the table is made every step, the chances rarely change.
            if (std::memcmp(&to.chance, &rule.movementChance, sizeof(float)) != 0 || to.below == 0)
                to.below = RandomSource::ValuesBelow(rule.movementChance);
            to.chance = rule.movementChance;
            to.direction = static_cast<uint8_t>(rule.moveDirection);
            to.continueIfFailed = rule.continueIfFailed;
        }
        f.walledSideways = f.disperseLo >= 1 && f.disperseEnd > f.disperseLo;
        f.corrodes = m->corrosion.strength > 0;
        f.passes = m->passThorugh.strength > 0;
        f.collides = !m->collision.empty();
        std::fill(std::begin(f.touching), std::end(f.touching), uint64_t{0});
        for (const ParticleCollision& c : m->collision) {
            const uint8_t touching = c.touchingParticle ? c.touchingParticle->type : 0;
            f.touching[touching >> 6] |= uint64_t{1} << (touching & 63);
        }
        f.touchesAir = (f.touching[0] & 1) != 0;
        f.extras = f.corrodes || f.passes || f.collides;
        anyExtras_ = anyExtras_ || f.extras;
        f.program = ProgramOf(f);
    };
    anyExtras_ = false;
    tableFits_ = true;
    tableFreshLow_ = 0;
    tableSpreads_ = false;
    fill(0);
    for (size_t t = 1; t <= n; ++t) fill(static_cast<int>(t));
    std::fill(std::begin(staticColor_) + n + 1, std::end(staticColor_), staticColor_[0]);
    std::fill(std::begin(drawKind_) + n + 1, std::end(drawKind_), drawKind_[0]);
    drawKind_[255] = kDrawEach;  // its key would wrap to 0, the mark of an unused entry
    // Unregistered types (read as air) draw the slow way.
    std::fill(std::begin(quickKey_), std::end(quickKey_), uint8_t{1});
    for (size_t t = 1; t <= n && t < 255; ++t)
        if (drawKind_[t] == kDrawKept) quickKey_[t] = static_cast<uint8_t>(t + 1);
    keptIsType_ = std::find(std::begin(drawKind_) + 1, std::begin(drawKind_) + 255, kDrawKeptUnlessFresh) ==
                  std::begin(drawKind_) + 255;
    // Unregistered types (read as air) take the general path.
    std::fill(std::begin(hot_) + n + 1, std::end(hot_), static_cast<uint8_t>(hot_[0] & ~kSimple));
}

int ParticleWorld::Advance(float frame, float min, float max) {
    if (min <= 0.001f || !runnable_) return 0;
    // A step that paid nothing would never end the loop below.
    if (max <= 0.001f) {
        if (!warnedStepTime_)
            Log::Warning("The maxParticleStepTime (= %g) must be above 0.001; %s uses "
                         "minParticleStepTime for every step.",
                         max, worldName.c_str());
        warnedStepTime_ = true;
        max = min;
    }
    int steps = 0;
    minStepTime += frame;
    while (minStepTime >= min) {
        minStepTime -= frame > max ? max : min;
        ParticlePhysicsStep();
        ++steps;
    }
    return steps;
}

}  // namespace sandsmash
