// The hot part of ParticleLogic: movement primitives and tests, contact
// reactions, spreading, the step's scan and the drawing. Kept in one file so the
// compiler sees every call of the scan. Nothing here allocates or calls virtuals.
#include <algorithm>

#include "engine/core/Random.h"
#include "sandsim/ParticleLogic.h"

namespace sandsmash {

namespace {

// An integer from lo to hi, both included.
inline int RangeInclusive(int lo, int hi) { return Random::Range(lo, hi < INT32_MAX ? hi + 1 : hi); }

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Spread picks, indexed by the drawn number k.
constexpr Vec2i kSpreadDirections[8] = {{0, 1},  {0, -1}, {1, 0},  {-1, 0},
                                        {1, 1},  {1, -1}, {-1, 1}, {-1, -1}};

}  // namespace

// ---------------------------------------------------------------- chunk marking

void ParticleLogic::UpdateSurroundingChunks(int x, int y) {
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

void ParticleLogic::ChunkUpdateStep() {
    for (Chunk& c : chunks) {
        c.updatedLastFrame = c.updated;
        c.updated = false;
    }
}

// ---------------------------------------------------------------- movement primitives

void ParticleLogic::MoveParticle(Vec2i pos, uint8_t type, Vec2i dir) {
    const int nx = Clamp(pos.x + dir.x, 0, simWidth - 1);
    const int ny = Clamp(pos.y + dir.y, 0, simHeight - 1);
    // Callers always pass a neighbour inside the grid; a move onto itself would
    // delete the particle, so it is refused.
    if (nx == pos.x && ny == pos.y) return;
    const ParticleObject* m = ParticleObjectFromType(type);
    CreateParticle(type, nx, ny);
    Particle& from = particles(pos.x, pos.y);
    Particle& to = particles(nx, ny);
    // The mover keeps its remaining freshness and life, each one step shorter.
    if (m->spread.strength > 0) to.freshSpread = from.freshSpread - 1;
    if (!m->life.liveForever) to.lifeTime = from.lifeTime - 1;
    DeleteParticle(pos.x, pos.y);
    to.hasBeenUpdated = true;
}

void ParticleLogic::MoveLiquidParticle(Vec2i pos, uint8_t type, int velocity) {
    const int nx = Clamp(pos.x + velocity, 0, simWidth - 1);
    if (nx == pos.x) return;
    const ParticleObject* m = ParticleObjectFromType(type);
    CreateParticle(type, nx, pos.y);
    Particle& from = particles(pos.x, pos.y);
    Particle& to = particles(nx, pos.y);
    if (m->spread.strength > 0) to.freshSpread = from.freshSpread - 1;
    if (!m->life.liveForever) to.lifeTime = from.lifeTime - 1;
    DeleteParticle(pos.x, pos.y);
    to.hasBeenUpdated = true;
    to.fluidHVel = static_cast<int8_t>(velocity > 0 ? 1 : (velocity < 0 ? -1 : 0));
    from.fluidHVel = 0;
}

bool ParticleLogic::DisperseParticle(Vec2i pos, ParticleObject* m, int dir) {
    const int lo = m->dispersionSpeedMin, hi = m->dispersionSpeedMax;
    int r = RangeInclusive(lo, hi);
    // A bound below one asks for a move of zero cells: report success, stay put.
    if (r < 1) return true;
    // Every further free cell needs a fresh draw at least as large as its distance.
    int i = 1;
    for (;;) {
        const int nx = pos.x + i * dir;
        if (CheckForAnyParticle(nx, pos.y)) {
            if (i == 1) return false;
            break;
        }
        r = RangeInclusive(lo, hi);
        ++i;
        if (i > r) break;
    }
    MoveLiquidParticle(pos, m->type, (i - 1) * dir);
    return true;
}

bool ParticleLogic::CorrodeParticle(Vec2i pos, ParticleObject* m, Vec2i dir, bool liquid) {
    if (!(m->corrosion.strength > 0)) return false;
    const ParticleObject* t = ParticleObjectFromIndex(pos.x + dir.x, pos.y + dir.y);
    if (t->type == m->type) return false;
    const float p = (m->corrosion.strength - t->corrosion.resistance) * m->corrosion.chance;
    if (!(Random::Value() < p)) {
        UpdateSurroundingChunks(pos.x, pos.y);
        return false;
    }
    if (liquid)
        MoveLiquidParticle(pos, m->type, dir.x);
    else
        MoveParticle(pos, m->type, dir);
    return true;
}

bool ParticleLogic::CanPassThroughParticle(Vec2i pos, ParticleObject* m, Vec2i dir, bool liquid) {
    if (!(m->passThorugh.strength > 0)) return false;
    const ParticleObject* t = ParticleObjectFromIndex(pos.x + dir.x, pos.y + dir.y);
    if (t->type == m->type) return false;
    const float p = (m->passThorugh.strength - t->passThorugh.resistance) * m->passThorugh.chance;
    if (!(Random::Value() < p)) {
        UpdateSurroundingChunksNoCheck(pos.x, pos.y);
        particles(pos.x, pos.y).hasBeenUpdated = true;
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

namespace {

struct Shapes {
    // Edge test done by the caller. Corrosion, pass-through, then a plain move.
    static bool Vertical(ParticleLogic& g, Vec2i pos, ParticleObject* m, Vec2i dir) {
        if (g.CorrodeParticle(pos, m, dir, false)) return true;
        if (g.CanPassThroughParticle(pos, m, dir, false)) return true;
        if (g.CheckForAnyParticle(pos.x + dir.x, pos.y + dir.y)) return false;
        g.MoveParticle(pos, m->type, dir);
        return true;
    }
    // Diagonal moves never corrode.
    static bool Diagonal(ParticleLogic& g, Vec2i pos, ParticleObject* m, Vec2i dir) {
        if (g.CanPassThroughParticle(pos, m, dir, false)) return true;
        if (g.CheckForAnyParticle(pos.x + dir.x, pos.y + dir.y)) return false;
        g.MoveParticle(pos, m->type, dir);
        return true;
    }
    static bool Sideways(ParticleLogic& g, Vec2i pos, ParticleObject* m, int dx) {
        if (g.CorrodeParticle(pos, m, {dx, 0}, true)) return true;
        if (g.CanPassThroughParticle(pos, m, {dx, 0}, true)) return true;
        return g.DisperseParticle(pos, m, dx);
    }
};

}  // namespace

bool ParticleLogic::CheckParticleDown(Vec2i pos, ParticleObject* m) {
    if (pos.y == 0) return false;
    return Shapes::Vertical(*this, pos, m, {0, -1});
}

bool ParticleLogic::CheckParticleUp(Vec2i pos, ParticleObject* m) {
    if (pos.y == simHeight - 1) return false;
    return Shapes::Vertical(*this, pos, m, {0, 1});
}

bool ParticleLogic::CheckParticleRandomDownDiagonal(Vec2i pos, ParticleObject* m) {
    if (pos.y == 0) return false;
    const int dx = Random::Value() > 0.499f ? 1 : -1;
    if ((dx > 0 && pos.x == simWidth - 1) || (dx < 0 && pos.x == 0)) return false;
    return Shapes::Diagonal(*this, pos, m, {dx, -1});
}

bool ParticleLogic::CheckParticleDownRight(Vec2i pos, ParticleObject* m) {
    if (pos.y == 0 || pos.x == simWidth - 1) return false;
    return Shapes::Diagonal(*this, pos, m, {1, -1});
}

bool ParticleLogic::CheckParticleDownLeft(Vec2i pos, ParticleObject* m) {
    if (pos.x == 0 || pos.y == 0) return false;
    return Shapes::Diagonal(*this, pos, m, {-1, -1});
}

bool ParticleLogic::CheckParticleRandomUpDiagonal(Vec2i pos, ParticleObject* m) {
    // All three edges refuse before the draw (unlike the downward diagonal).
    if (pos.y == simHeight - 1 || pos.x == 0 || pos.x == simWidth - 1) return false;
    const int dx = Random::Value() > 0.499f ? 1 : -1;
    return Shapes::Diagonal(*this, pos, m, {dx, 1});
}

bool ParticleLogic::CheckParticleUpRight(Vec2i pos, ParticleObject* m) {
    if (pos.y == simHeight - 1 || pos.x == simWidth - 1) return false;
    return Shapes::Diagonal(*this, pos, m, {1, 1});
}

bool ParticleLogic::CheckParticleUpLeft(Vec2i pos, ParticleObject* m) {
    if (pos.x == 0 || pos.y == simHeight - 1) return false;
    return Shapes::Diagonal(*this, pos, m, {-1, 1});
}

bool ParticleLogic::CheckParticleTowardsVelocity(Vec2i pos, ParticleObject* m) {
    const int v = particles(pos.x, pos.y).fluidHVel;
    if (v == 0 || (v < 0 && pos.x == 0) || (v > 0 && pos.x == simWidth - 1)) return false;
    return Shapes::Sideways(*this, pos, m, v);
}

bool ParticleLogic::CheckParticleRandomVelocity(Vec2i pos, ParticleObject* m) {
    const int dx = Random::Value() > 0.499f ? 1 : -1;
    if ((dx < 0 && pos.x == 0) || (dx > 0 && pos.x == simWidth - 1)) return false;
    return Shapes::Sideways(*this, pos, m, dx);
}

bool ParticleLogic::CheckParticleRight(Vec2i pos, ParticleObject* m) {
    if (pos.x == simWidth - 1) return false;
    return Shapes::Sideways(*this, pos, m, 1);
}

bool ParticleLogic::CheckParticleLeft(Vec2i pos, ParticleObject* m) {
    if (pos.x == 0) return false;
    return Shapes::Sideways(*this, pos, m, -1);
}

bool ParticleLogic::CheckParticlePlusRandom(Vec2i pos, ParticleObject* m) {
    const int x = pos.x, y = pos.y;
    if (CheckForAnyParticle(x, y + 1) && CheckForAnyParticle(x + 1, y) &&
        CheckForAnyParticle(x, y - 1) && CheckForAnyParticle(x - 1, y))
        return false;
    // One draw; a blocked pick is not retried.
    switch (Random::Range(0, 4)) {
        case 0:
            if (Inside(x, y + 1) && CanPassThroughParticle(pos, m, {0, 1}, false)) return true;
            return CheckParticleUp(pos, m);
        case 1:
            if (Inside(x + 1, y) && CanPassThroughParticle(pos, m, {1, 0}, true)) return true;
            return CheckParticleRight(pos, m);
        case 2:
            if (Inside(x, y - 1) && CanPassThroughParticle(pos, m, {0, -1}, false)) return true;
            return CheckParticleDown(pos, m);
        default:
            if (Inside(x - 1, y) && CanPassThroughParticle(pos, m, {-1, 0}, true)) return true;
            return CheckParticleLeft(pos, m);
    }
}

bool ParticleLogic::CheckParticleXRandom(Vec2i pos, ParticleObject* m) {
    const int x = pos.x, y = pos.y;
    if (CheckForAnyParticle(x + 1, y + 1) && CheckForAnyParticle(x + 1, y - 1) &&
        CheckForAnyParticle(x - 1, y - 1) && CheckForAnyParticle(x - 1, y + 1))
        return false;
    switch (Random::Range(0, 4)) {
        case 0:
            if (Inside(x + 1, y + 1) && CanPassThroughParticle(pos, m, {1, 1}, false)) return true;
            return CheckParticleUpRight(pos, m);
        case 1:
            if (Inside(x + 1, y - 1) && CanPassThroughParticle(pos, m, {1, -1}, false)) return true;
            return CheckParticleDownRight(pos, m);
        case 2:
            if (Inside(x - 1, y - 1) && CanPassThroughParticle(pos, m, {-1, -1}, false)) return true;
            return CheckParticleDownLeft(pos, m);
        default:
            if (Inside(x - 1, y + 1) && CanPassThroughParticle(pos, m, {-1, 1}, false)) return true;
            return CheckParticleUpLeft(pos, m);
    }
}

bool ParticleLogic::CheckParticleEightRandom(Vec2i pos, ParticleObject* m) {
    const int x = pos.x, y = pos.y;
    if (CheckForAnyParticle(x, y + 1) && CheckForAnyParticle(x + 1, y) &&
        CheckForAnyParticle(x, y - 1) && CheckForAnyParticle(x - 1, y) &&
        CheckForAnyParticle(x + 1, y + 1) && CheckForAnyParticle(x + 1, y - 1) &&
        CheckForAnyParticle(x - 1, y - 1) && CheckForAnyParticle(x - 1, y + 1))
        return false;
    switch (Random::Range(0, 8)) {
        case 0:
            if (Inside(x, y + 1) && CanPassThroughParticle(pos, m, {0, 1}, false)) return true;
            return CheckParticleUp(pos, m);
        case 1:
            if (Inside(x + 1, y) && CanPassThroughParticle(pos, m, {1, 0}, true)) return true;
            return CheckParticleRight(pos, m);
        case 2:
            if (Inside(x, y - 1) && CanPassThroughParticle(pos, m, {0, -1}, false)) return true;
            return CheckParticleDown(pos, m);
        case 3:
            if (Inside(x - 1, y) && CanPassThroughParticle(pos, m, {-1, 0}, true)) return true;
            return CheckParticleLeft(pos, m);
        case 4:
            if (Inside(x + 1, y + 1) && CanPassThroughParticle(pos, m, {1, 1}, false)) return true;
            return CheckParticleUpRight(pos, m);
        case 5:
            if (Inside(x + 1, y - 1) && CanPassThroughParticle(pos, m, {1, -1}, false)) return true;
            return CheckParticleDownRight(pos, m);
        case 6:
            if (Inside(x - 1, y - 1) && CanPassThroughParticle(pos, m, {-1, -1}, false)) return true;
            return CheckParticleDownLeft(pos, m);
        default:
            if (Inside(x - 1, y + 1) && CanPassThroughParticle(pos, m, {-1, 1}, false)) return true;
            return CheckParticleUpLeft(pos, m);
    }
}

bool ParticleLogic::CheckParticleMove(MoveDirection direction, Vec2i pos, ParticleObject* m) {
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

void ParticleLogic::CollideWithParticles(Vec2i pos, ParticleObject* m) {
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
            if (particles(nx, ny).type != touching) return;
            if (!(Random::Value() < c.chance)) return;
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

void ParticleLogic::SpreadParticle(Vec2i pos, ParticleObject* m) {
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
        const Vec2i d = kSpreadDirections[Random::Range(kMin, kMax)];
        // At the edge the clamped pick can be the particle's own cell or another neighbour.
        const int nx = Clamp(x + d.x, 0, simWidth - 1);
        const int ny = Clamp(y + d.y, 0, simHeight - 1);
        Particle& target = particles(nx, ny);
        if (target.type == type) continue;  // the pick is used up
        if (!s.canSpreadToAir && target.type == 0) continue;
        const float p = (s.strength - byType_[target.type]->spread.resistance) * s.chance;
        if (Random::Value() < p) {
            CreateParticle(type, nx, ny);
            // The new particle must not act in this step even if the scan has yet to reach it.
            target.hasBeenUpdated = true;
        }
        if (s.spreadOnce) break;
    }
}

// ---------------------------------------------------------------- the step

void ParticleLogic::ParticlePhysicsStep() {
    if (!setUp_) Setup();
    RefreshMaterialTable();
    const int width = simWidth, height = simHeight, jump = chunkWidth - 1;
    const int chunkCols = chunks.width();
    for (int y = 0; y < height; ++y) {
        Particle* row = &particles(0, y);
        const Chunk* chunkRow = &chunks[static_cast<size_t>(chunkRow_[y]) * chunkCols];
        for (int x = 0; x < width; ++x) {
            Particle& p = row[x];
            if (p.hasBeenUpdated) {
                p.hasBeenUpdated = false;
                continue;
            }
            if (p.type == 0) continue;
            const Chunk& chunk = chunkRow[chunkCol_[x]];
            if (!(chunk.updatedLastFrame || chunk.updated)) {
                // Not aligned to the chunk: when x is not the chunk's first column,
                // the first columns of the next chunk are passed over in this row.
                x += jump;
                continue;
            }
            if (p.framesWaited > 0) {
                --p.framesWaited;
                UpdateSurroundingChunksNoCheck(x, y);
                continue;
            }

            const Vec2i pos{x, y};
            ParticleObject* m = byType_[p.type];
            if (!m->collision.empty()) {
                CollideWithParticles(pos, m);
                // A reaction may have turned the cell into another material (which
                // acts at once below) or emptied it (air).
                m = byType_[p.type];
            }

            if (!m->life.liveForever && p.lifeTime <= 0) {
                const ParticleObject* next = m->life.createOnDeath;
                if (next && Random::Value() < m->life.chance)
                    CreateParticle(next->type, x, y);
                else
                    DeleteParticle(x, y);
                continue;
            }

            for (const ParticleMoveChecks& rule : m->moveChecks) {
                if (Random::Value() < rule.movementChance) {
                    if (CheckParticleMove(rule.moveDirection, pos, m)) break;
                } else if (!rule.continueIfFailed) {
                    UpdateSurroundingChunks(x, y);
                    break;
                }
            }

            // A particle that moved paid its step of life and freshness in the move
            // and left an empty cell behind; after a swap this ages the other particle.
            if (p.lifeTime >= 1 && !m->life.liveForever) {
                --p.lifeTime;
                UpdateSurroundingChunksNoCheck(x, y);
            }

            if (m->spread.strength > 0) {
                if (p.freshSpread >= 1) {
                    UpdateSurroundingChunksNoCheck(x, y);
                    --p.freshSpread;
                }
                // From the cell where the step began, even when the particle moved away.
                SpreadParticle(pos, m);
            }
        }
    }
    DrawParticles();
    ChunkUpdateStep();
    ++stepCount_;
}

// ---------------------------------------------------------------- drawing

namespace {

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

Rgba ParticleLogic::CellColor(const Particle& p, const ParticleObject* m, int x, int y) const {
    // Textured materials show their picture, never fresh or death colours.
    if (m->texture) return ImagePixel(*m->texture, x, y);
    const Rgba base = m->colors.Evaluate(p.gradientColor);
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

void ParticleLogic::DrawParticles() {
    if (!setUp_) return;
    const int width = simWidth, height = simHeight, jump = chunkWidth - 1;
    const int chunkCols = chunks.width();
    const ParticleObject* air = byType_[0];
    const Rgba background = backGroundColor;
    Rgba* colors = particleColors.data();
    for (int y = 0; y < height; ++y) {
        Particle* row = &particles(0, y);
        const Chunk* chunkRow = &chunks[static_cast<size_t>(chunkRow_[y]) * chunkCols];
        Rgba* out = colors + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const Chunk& chunk = chunkRow[chunkCol_[x]];
            const bool active = chunk.updatedLastFrame || chunk.updated;
            Particle& p = row[x];
            if (chunkDebug) {
                if (!active) {
                    out[x] = p.type == 0 ? Rgba::Grey() : Rgba::Black();
                    continue;
                }
                if (p.type == 0) {
                    out[x] = background;
                    continue;
                }
            } else {
                // Sleeping chunks keep their last colours; the jump starts at the
                // chunk's first column because every cell before it was visited.
                if (!active) {
                    x += jump;
                    continue;
                }
                if (p.type == 0) {
                    out[x] = air->texture ? ImagePixel(*air->texture, x, y) : background;
                    continue;
                }
            }
            p.hasBeenUpdated = false;
            out[x] = CellColor(p, byType_[p.type], x, y);
        }
    }
    texture->SetPixels(particleColors.data(), particleColors.size());
    texture->Apply();
}

}  // namespace sandsmash
