// Falling-sand materials as data. A ParticleObject decides how the cells of one
// material look, move, pass through and corrode others, spread, react on
// contact, age and die; the simulation (ParticleLogic) only reads these records.
// Materials are shared by plain pointer between the registry, the simulation,
// the brush and the contour builder; a MaterialLibrary (or a test) owns them.
// At run time only `type` changes, when the registry renumbers its list.
//
// Also here: the cell record `Particle` and the chunk activity record `Chunk`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Color.h"

namespace sandsmash {

class Image;
class ParticleObject;

struct ParticleLife {
    bool liveForever = true;
    int32_t minLifeTime = 300;
    int32_t maxLifeTime = 400;
    Rgba deathColor = Rgba::Black();
    // Remaining-life fraction (1 at birth, 0 at death) -> weight of the normal colour.
    ValueCurve deathColorCurve = ValueCurve::EaseOut();
    ParticleObject* createOnDeath = nullptr;
    float chance = 0.5f;
};

struct ParticleMoveChecks {
    enum class MoveDirection : int32_t {
        Down = 0,
        RandomDownDiagonal = 1,
        DownRight = 2,
        DownLeft = 3,
        TowardsHorisontalVelocity = 4,
        RandomHorisontal = 5,
        Right = 6,
        Left = 7,
        Up = 8,
        RandomUpDiagonal = 9,
        UpRight = 10,
        UpLeft = 11,
        PlusRandom = 12,
        XRandom = 13,
        EightRandom = 14,
    };

    MoveDirection moveDirection = MoveDirection::Down;
    float movementChance = 1;
    bool continueIfFailed = false;

    ParticleMoveChecks() = default;
    ParticleMoveChecks(MoveDirection direction, float chance)
        : moveDirection(direction), movementChance(chance) {}
    ParticleMoveChecks(MoveDirection direction, float chance, bool continueFailed)
        : moveDirection(direction), movementChance(chance), continueIfFailed(continueFailed) {}
};
using MoveDirection = ParticleMoveChecks::MoveDirection;

// Pass-through and corrosion share one shape: the probability of one attempt is
// (mover's strength - target's resistance) x mover's chance.
struct ParticlePassThrough {
    float resistance = 0;
    float strength = 0;  // 0 or less: never passes through anything
    float chance = 0;
};

struct ParticleCorrosion {
    float resistance = 0;
    float strength = 0;  // 0 or less: never corrodes
    float chance = 0;
};

struct ParticleSpread {
    enum class SpreadDirection : int32_t { PlusRandom = 0, XRandom = 1, EightRandom = 2 };

    float resistance = 0;
    float strength = 0;  // 0 or less: no spreading, no freshness, no fresh colour
    float chance = 0;
    SpreadDirection spreadDirection = SpreadDirection::EightRandom;
    uint8_t spreadChecks = 4;
    bool spreadOnce = true;
    int32_t freshForFrames = 0;
    Rgba freshSpreadColor{0, 1, 1, 1};
    // Remaining-freshness fraction -> weight of the fresh colour.
    ValueCurve freshColorCurve = ValueCurve::Linear();
    bool canSpreadToAir = false;
};
using SpreadDirection = ParticleSpread::SpreadDirection;

struct ParticleCollision {
    ParticleObject* touchingParticle = nullptr;  // none: empty cells
    ParticleObject* becomeParticle = nullptr;    // none (or type 0): the cell empties
    float chance = 0.5f;
};

class ParticleObject {
public:
    // The asset name (the file name of a material asset); used in messages and links.
    std::string name;

    uint8_t type = 1;
    ColorGradient colors;
    std::shared_ptr<Image> texture;  // when set, cells show this image instead of the gradient
    std::string textureAsset;        // the image file the texture came from, for saving
    int32_t waitFrames = 0;
    int32_t dispersionSpeedMin = 1;
    int32_t dispersionSpeedMax = 1;
    ParticleLife life;
    std::vector<ParticleMoveChecks> moveChecks;
    ParticlePassThrough passThorugh;
    ParticleCorrosion corrosion;
    ParticleSpread spread;
    std::vector<ParticleCollision> collision;

    // The edit-time rule: a spreading material is fresh for at least one step,
    // because the fresh-colour fraction divides by freshForFrames.
    void OnValidate();
};

// One grid cell: a plain value record. `gradientColor` belongs to the cell, not
// to the particle, so moving material takes on the colour key of the cell it enters.
// The small fields come first so the record packs into 24 bytes.
struct Particle {
    uint8_t type = 0;  // 0 = empty
    bool hasBeenUpdated = false;
    int8_t fluidHVel = 0;  // sign of the last sideways move into this cell
    float gradientColor = 0;
    int32_t framesWaited = 0;
    int32_t freshSpread = 0;
    int32_t lifeTime = 0;
    int32_t totalLifeTime = 0;
};

struct Chunk {
    bool updated = false;
    bool updatedLastFrame = true;  // so every chunk is processed in the first step
};

}  // namespace sandsmash
