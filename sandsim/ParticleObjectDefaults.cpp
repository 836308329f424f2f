/*
 * Builds ready-made materials from fixed numbers. Create lowers the case of a preset name and
 * picks the matching factory; apart from the empty one, each factory hands a row of scalars, its
 * colour keys and its ordered movement rules to Make, which fills a new object that the caller
 * then owns. The numbers work against each other across presets, because corrosion and spreading
 * subtract the target's resistance from the attacker's strength, so changing one row can alter how
 * other materials react to it.
 */
#include "sandsim/ParticleObjectDefaults.h"

#include <algorithm>
#include <cctype>

#include "engine/core/Log.h"

namespace sandsmash::ParticleObjectDefaults {

namespace {

using D = MoveDirection;

constexpr Rgba kBlack{0, 0, 0, 1};
constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kCyan{0, 1, 1, 1};
constexpr Rgba kClear{0, 0, 0, 0};

// Filled by position in the factories below, so a field inserted or moved here shifts the numbers
// after it in each row. Corrosion and spread both run resistance, strength, chance.
struct Scalars {
    int waitFrames, dispersionMin, dispersionMax;
    bool liveForever;
    int minLife, maxLife;
    Rgba deathColor;
    float lifeChance;
    float corrosionResistance, corrosionStrength, corrosionChance;
    float spreadResistance, spreadStrength, spreadChance;
    SpreadDirection spreadDirection;
    uint8_t spreadChecks;
    bool spreadOnce;
    int freshForFrames;
    Rgba freshColor;
    bool canSpreadToAir;
};

std::unique_ptr<ParticleObject> Make(const char* name, const Scalars& s, std::vector<ColorKey> keys,
                                     GradientMode mode, std::vector<ParticleMoveChecks> rules) {
    auto m = std::make_unique<ParticleObject>();
    m->name = name;
    m->type = 1;  // renumbered by the registry
    m->colors = ColorGradient(std::move(keys), {}, mode);
    m->waitFrames = s.waitFrames;
    m->dispersionSpeedMin = s.dispersionMin;
    m->dispersionSpeedMax = s.dispersionMax;
    m->life.liveForever = s.liveForever;
    m->life.minLifeTime = s.minLife;
    m->life.maxLifeTime = s.maxLife;
    m->life.deathColor = s.deathColor;
    m->life.deathColorCurve = ValueCurve::EaseOut();
    // With no successor set, a dying particle just empties its cell; life.chance counts only once
    // createOnDeath is assigned.
    m->life.createOnDeath = nullptr;
    m->life.chance = s.lifeChance;
    m->moveChecks = std::move(rules);
    m->passThorugh = {};
    m->corrosion = {s.corrosionResistance, s.corrosionStrength, s.corrosionChance};
    m->spread.resistance = s.spreadResistance;
    m->spread.strength = s.spreadStrength;
    m->spread.chance = s.spreadChance;
    m->spread.spreadDirection = s.spreadDirection;
    m->spread.spreadChecks = s.spreadChecks;
    m->spread.spreadOnce = s.spreadOnce;
    m->spread.freshForFrames = s.freshForFrames;
    m->spread.freshSpreadColor = s.freshColor;
    m->spread.freshColorCurve = ValueCurve::Linear();
    m->spread.canSpreadToAir = s.canSpreadToAir;
    return m;
}

constexpr SpreadDirection kEight = SpreadDirection::EightRandom;

// Gas and smoke rise with the same rules.
std::vector<ParticleMoveChecks> RisingRules() {
    // The first three rules carry true, so a failed draw falls through to the next. UpLeft does
    // not: a failed draw there (62.5%) ends the walk, and the sideways rules are reached only when
    // it passes but the move is blocked.
    return {{D::Up, 0.08f, true},         {D::RandomUpDiagonal, 0.133f, true},
            {D::UpRight, 0.34f, true},    {D::UpLeft, 0.375f},
            {D::TowardsHorisontalVelocity, 1, true}, {D::RandomHorisontal, 1},
            {D::Right, 1},                {D::Left, 0.222f}};
}

}  // namespace

// A rule whose draw passes but whose target is blocked hands over to the next rule; a failed draw
// without the true flag ends the step. With the cell below and the random diagonal both blocked,
// DownRight is therefore tried in 0.94 x 0.84, about 79%, of steps.
std::unique_ptr<ParticleObject> CreateSandParticle() {
    return Make("Sand",
                {0, 1, 1, true, 500, 600, kBlack, 0.5f, 0.2f, 0, 0, 0.6f, 0, 0.5f, kEight, 4, true, 1,
                 kCyan, false},
                {{Rgba(1, 0.87f, 0.137f), 0.333f}, {Rgba(1, 0.803f, 0.16f), 0.666f}},
                GradientMode::Blend,
                {{D::Down, 0.94f}, {D::RandomDownDiagonal, 0.84f}, {D::DownRight, 0.6f},
                 {D::DownLeft, 0.86f}});
}

// Dispersion 1 to 16 lets one sideways move cover up to 16 free cells. After the first, the cell
// at distance d needs a fresh draw of at least d, so the sixteenth has a chance of 1 in 16.
std::unique_ptr<ParticleObject> CreateWaterParticle() {
    return Make("Water",
                {0, 1, 16, true, 500, 600, kBlack, 0.5f, 1, 0, 0, 0.6f, 0, 0.5f, kEight, 4, true, 1,
                 kCyan, false},
                {{Rgba(0.105f, 0.592f, 1), 0}, {Rgba(0.098f, 0.541f, 1), 1}}, GradientMode::Blend,
                {{D::Down, 0.963f},
                 {D::RandomDownDiagonal, 1},
                 {D::DownRight, 0.7f},
                 {D::DownLeft, 0.8f, true},
                 {D::TowardsHorisontalVelocity, 0.739f, true},
                 {D::RandomHorisontal, 1},
                 {D::Right, 1},
                 {D::Left, 0.165f}});
}

// Without movement rules it stays where it is put. Its zero resistances leave it fully open to
// acid and fire.
std::unique_ptr<ParticleObject> CreateSolidParticle() {
    auto m = Make("Solid",
                  {0, 1, 1, true, 500, 600, kBlack, 0.5f, 0, 0, 0, 0, 0, 0.5f, kEight, 4, true, 1,
                   kCyan, false},
                  {{Rgba(0.717f, 0, 0), 0}, {Rgba(0.6f, 0, 0), 0.5f}, {Rgba(0.62f, 0, 0), 1}},
                  GradientMode::Blend, {});
    Log::Info("Modify the corrosion and spread resistance for materials similar to wood, concrete, "
              "ceramic etc.");
    return m;
}

std::unique_ptr<ParticleObject> CreateGasParticle() {
    return Make("Gas",
                {1, 1, 2, true, 500, 600, kBlack, 0.5f, 0, 0, 0, 0, 0, 0.5f, kEight, 4, true, 1, kCyan,
                 false},
                {{Rgba(0.423f, 0.631f, 0.27f), 0.13f}, {Rgba(0.38f, 0.568f, 0.243f), 0.88f}},
                GradientMode::Blend, RisingRules());
}

// In open space 8% of acting steps go straight down, 0.92 x 0.302 (28%) go diagonally and the
// remaining 64% stay put. The Fixed gradient does not blend: a colour key up to 0.5 takes the
// first grey, a higher one the second.
std::unique_ptr<ParticleObject> CreateSnowParticle() {
    return Make("Snow",
                {1, 1, 1, true, 500, 600, kBlack, 0.5f, 0, 0, 0, 0.6f, 0, 0.5f, kEight, 4, true, 1,
                 kCyan, false},
                {{Rgba(0.941f, 0.941f, 0.941f), 0.5f}, {Rgba(0.909f, 0.909f, 0.909f), 1}},
                GradientMode::Fixed,
                {{D::Down, 0.08f, true},
                 {D::RandomDownDiagonal, 0.302f},
                 {D::DownRight, 1},
                 {D::DownLeft, 1}});
}

std::unique_ptr<ParticleObject> CreateAcidParticle() {
    return Make("Acid",
                {0, 1, 10, true, 500, 600, kBlack, 0.5f, 0, 0.5f, 0.75f, 0.6f, 0, 0.5f, kEight, 4,
                 true, 1, kCyan, false},
                {{Rgba(0.372f, 1, 0), 0.333f}, {Rgba(0.066f, 1, 0), 0.666f}}, GradientMode::Blend,
                {{D::Down, 0.963f},
                 {D::RandomDownDiagonal, 1},
                 {D::DownRight, 0.7f},
                 {D::DownLeft, 0.8f},
                 {D::TowardsHorisontalVelocity, 0.739f, true},
                 {D::RandomHorisontal, 1},
                 {D::Right, 1},
                 {D::Left, 0.165f}});
}

// After each move it waits one step, and waiting steps do not use up life, so a particle that
// keeps moving lasts nearly twice its drawn 100 to 200.
std::unique_ptr<ParticleObject> CreateSmokeParticle() {
    auto m = Make("Smoke",
                  {1, 1, 1, false, 100, 200, kWhite, 0.5f, 0, 0, 0, 0.6f, 0, 0.5f, kEight, 4, true, 1,
                   kCyan, false},
                  {{Rgba(0.509f, 0.509f, 0.509f), 0.33f}, {Rgba(0.564f, 0.564f, 0.564f), 0.66f}},
                  GradientMode::Blend, RisingRules());
    // White when new, its grey at mid-life, white again as it dies.
    m->life.deathColorCurve = ValueCurve({{0, 0, 0, 2}, {0.5f, 1, 0, 0}, {1, 0, 2, 0}});
    return m;
}

// Spreads with chance (1 - resistance) x 0.083: 0.083 into solid or gas, about 0.033 into sand,
// none into fire. With spreadOnce, the first pick that is not its own kind ends the up to four
// picks, whether or not its draw succeeds.
std::unique_ptr<ParticleObject> CreateCorruptionParticle() {
    auto m = Make("Corruption",
                  {0, 1, 1, true, 100, 200, kWhite, 0.5f, 0, 0, 0, 0, 1, 0.083f, kEight, 4, true, 100,
                   Rgba(1, 0, 0.92f, 1), true},
                  {{Rgba(0.192f, 0.745f, 0.886f), 0.5f}, {Rgba(0.149f, 0.717f, 0.909f), 1}},
                  GradientMode::Fixed, {});
    Log::Info("Set the 'spread.spreadOnce' value to false for a cool oscilating reaction.\nYou can "
              "also make the particle not spread to air.");
    return m;
}

// Spread strength 0.59 lies just below the 0.6 resistance of sand, water, snow, acid and smoke, so
// they never catch fire, while solid and gas (0) do with chance 0.59. Raising it above 0.6 would
// make all of them burn.
std::unique_ptr<ParticleObject> CreateFireParticle() {
    return Make("Fire",
                {0, 1, 1, false, 25, 50, Rgba(1, 0.967f, 0.55f, 1), 0.088f, 1, 0, 0, 1, 0.59f, 1,
                 SpreadDirection::XRandom, 4, true, 10, Rgba(1, 0.05f, 0.05f, 1), false},
                {{Rgba(1, 0.87f, 0.211f), 0.4f}, {Rgba(1, 0.585f, 0.211f), 0.5f},
                 {Rgba(1, 0.721f, 0.211f), 0.6f}},
                GradientMode::Blend, {{D::Up, 0.18f, true}, {D::EightRandom, 0.611f}});
}

// freshForFrames may stay 0 here because a spread strength of 0 never reaches the division by it.
std::unique_ptr<ParticleObject> CreateAirParticle() {
    auto m = Make("Air",
                  {0, 0, 0, true, 0, 0, kClear, 0, 0, 0, 0, 0, 0, 0, kEight, 0, true, 0, kClear,
                   false},
                  {{Rgba(0, 0, 0), 0}}, GradientMode::Blend, {});
    Log::Info("This is a empty air particle object. Place in the Air Particle Object variable of the "
              "Particle Manager.");
    return m;
}

// Skips Make and keeps the class's own initial values, so it has no movement rules and lives
// forever.
std::unique_ptr<ParticleObject> CreateEmptyParticle() {
    auto m = std::make_unique<ParticleObject>();
    m->name = "New Particle";
    return m;
}

// Built on the first call and kept, so the reference stays valid. Each name needs a lower-case
// branch in Create.
const std::vector<std::string>& PresetNames() {
    static const std::vector<std::string> names = {"Sand",  "Water", "Solid",      "Gas",  "Snow",
                                                   "Acid",  "Smoke", "Corruption", "Fire", "Air",
                                                   "Empty"};
    return names;
}

std::unique_ptr<ParticleObject> Create(const std::string& preset) {
    std::string key = preset;
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (key == "sand") return CreateSandParticle();
    if (key == "water") return CreateWaterParticle();
    if (key == "solid") return CreateSolidParticle();
    if (key == "gas") return CreateGasParticle();
    if (key == "snow") return CreateSnowParticle();
    if (key == "acid") return CreateAcidParticle();
    if (key == "smoke") return CreateSmokeParticle();
    if (key == "corruption") return CreateCorruptionParticle();
    if (key == "fire") return CreateFireParticle();
    if (key == "air") return CreateAirParticle();
    if (key == "empty") return CreateEmptyParticle();
    return nullptr;
}

}  // namespace sandsmash::ParticleObjectDefaults
