/*
 * Holds one fixed table of games and derives the rest from it: lookups by scene, the house ads'
 * texts and packed colours, and the choice of illustration. The tables are built on first use and
 * live until the program ends, so references and pointers into them stay valid. Illustrations are
 * assembled from rounded boxes and generated shapes, laid out around the parent's centre and
 * scaled by one factor.
 */
#include "shell/GameCatalogue.h"

#include <algorithm>

#include "engine/render/Shapes.h"
#include "engine/ui/UiBuilder.h"

namespace sandsmash {

namespace {

// Packs a colour as 0xRRGGBB and drops alpha. Adding 0.5 rounds to nearest instead of cutting off:
// {1, 0.5, 0} becomes 0xFF8000, since 0.5 * 255 + 0.5 is 128. The clamp keeps an out-of-range
// channel from spilling into its neighbour's bits.
uint32_t Hex(Rgba c) {
    auto b = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return (b(c.r) << 16) | (b(c.g) << 8) | b(c.b);
}

// A sprite image placed at an offset from the parent's centre, size in UI units.
ui::Image* Piece(GameObject* parent, const char* name, std::shared_ptr<sandsmash::Image> picture, Vec2 offset,
                 Vec2 size, Rgba tint = Rgba::White(), float rotation = 0) {
    ui::Image* img = ui::CreateImage(parent, name, tint);
    img->sprite = Shapes::SpriteOf(std::move(picture));
    img->raycastTarget = false;
    img->rect().Place({0.5f, 0.5f}, offset, size);
    if (rotation != 0) img->transform().localRotation = Quat::Euler(0, 0, rotation);
    return img;
}

// A plain rounded rectangle, placed like Piece but without a picture. A radius of half the side
// makes a disc, which is how balls, planet and craters are drawn: 22 by 22 with radius 11.
ui::Image* Box(GameObject* parent, const char* name, Rgba color, Vec2 offset, Vec2 size, float radius) {
    ui::Image* img = ui::CreateImage(parent, name, color, radius);
    img->raycastTarget = false;
    img->rect().Place({0.5f, 0.5f}, offset, size);
    return img;
}

}  // namespace

const std::vector<GameInfo>& Games() {
    // Each entry is keyed by the scene that opens the game, which need not be the one it is played
    // in: Sand Ball is found under Loader, Planet Smash under its character selection.
    static const std::vector<GameInfo> games = {
        {SceneName::FallingSand, "SANDBOX", "Paint sand, water, fire and acid", Rgba::Hex(0xF4A259),
         Rgba::Hex(0xE0773A)},
        {SceneName::Loader, "SAND BALL", "Dig a path, drop the balls", Rgba::Hex(0xFFC542), Rgba::Hex(0xEE9B12)},
        {SceneName::CharacterSelectionKosmarSmash, "PLANET SMASH", "Beam a planet to pieces",
         Rgba::Hex(0x4F7CFF), Rgba::Hex(0x3846C9)},
        {SceneName::StackBall, "STACK BALL", "Smash down the spinning tower", Rgba::Hex(0xFF5C8A),
         Rgba::Hex(0xD63C6B)},
        {SceneName::CitySmash, "CITY SMASH", "Hurl rocks at a whole city", Rgba::Hex(0x2EC4B6), Rgba::Hex(0x17988D)},
    };
    return games;
}

const GameInfo* FindGame(SceneName scene) {
    for (const auto& g : Games())
        if (g.scene == scene) return &g;
    // Scenes that open no game, such as MainMenu, end here; callers must check for null.
    return nullptr;
}

const std::vector<const char*>& CityAreaNames() {
    // The position in this list is what gets stored as the chosen area, so reordering the names
    // changes what a stored number means.
    static const std::vector<const char*> names = {"DOWNTOWN", "HARBOR", "OLD TOWN"};
    return names;
}

std::vector<ads::HouseAdCreative> HouseAdCreatives() {
    std::vector<ads::HouseAdCreative> out;
    for (const auto& g : Games()) out.push_back({g.title, g.tagline, ToString(g.scene), Hex(g.color), Hex(g.colorDeep)});
    return out;
}

void AddGameArt(GameObject* parent, SceneName game, float size) {
    // With size 200, s is 2 and the 92 by 46 dune becomes 184 by 92. Offsets, sizes and radii
    // below all carry the factor s; a bare number would stay fixed while the rest scales.
    const float s = size / 100.0f;  // the drawings below are laid out on a 100-unit square
    const Rgba white = Rgba::White();
    const Rgba ink = Rgba::Hex(0x2D2A4A);
    switch (game) {
        case SceneName::FallingSand: {
            // A dune with grains pouring onto it.
            auto dune = Shapes::Polygon(256, 128, {{0, 0}, {1, 0}, {0.82f, 0.55f}, {0.55f, 0.95f}, {0.3f, 0.6f}});
            // Polygon points run from 0 to 1 across the picture, and the size given here stretches
            // them. Centred at -22 and 46 high, the dune reaches from -45 to 1, just under the
            // lowest grain, whose centre is at 8.
            Piece(parent, "Dune", dune, {0, -22 * s}, {92 * s, 46 * s}, Rgba::Hex(0xFFE2B0));
            const Vec2 grains[] = {{-2, 38}, {6, 28}, {-6, 18}, {3, 8}, {14, 42}, {-14, 30}};
            for (Vec2 g : grains) Box(parent, "Grain", white, {g.x * s, g.y * s}, {7 * s, 7 * s}, 2 * s);
            break;
        }
        case SceneName::Loader: {
            // Balls rolling into a cup.
            auto cup = Shapes::Polygon(128, 128, {{0.12f, 1}, {0.88f, 1}, {0.72f, 0}, {0.28f, 0}});
            // The cup's rim lies at -24 + 20 = -4 and the lowest ball's underside at 6 - 9 = -3,
            // so that ball hovers right over the opening.
            Piece(parent, "Cup", cup, {0, -24 * s}, {56 * s, 40 * s}, white);
            Box(parent, "Ball", Rgba::Hex(0xFF5C70), {-14 * s, 22 * s}, {22 * s, 22 * s}, 11 * s);
            Box(parent, "Ball", Rgba::Hex(0x4F7CFF), {12 * s, 30 * s}, {20 * s, 20 * s}, 10 * s);
            Box(parent, "Ball", Rgba::Hex(0x2ECC8F), {2 * s, 6 * s}, {18 * s, 18 * s}, 9 * s);
            break;
        }
        case SceneName::CharacterSelectionKosmarSmash: {
            // A ringed planet cracking.
            Box(parent, "Planet", Rgba::Hex(0xFFB45C), {0, 0}, {62 * s, 62 * s}, 31 * s);
            Box(parent, "Crater", Rgba::Hex(0xF08A3C), {-12 * s, 10 * s}, {16 * s, 16 * s}, 8 * s);
            Box(parent, "Crater", Rgba::Hex(0xF08A3C), {14 * s, -12 * s}, {11 * s, 11 * s}, 5.5f * s);
            // The 108 by 36 rectangle squeezes the ring into a flat ellipse that passes beyond the
            // 62-unit planet on both sides; -18 degrees tilts it.
            Piece(parent, "Ring", Shapes::Ring(256, 40.0f), {0, 0}, {108 * s, 36 * s}, white, -18);
            auto spark = Shapes::Star(128, 4, 0.3f);
            Piece(parent, "Spark", spark, {32 * s, 30 * s}, {24 * s, 24 * s}, white);
            break;
        }
        case SceneName::StackBall: {
            // A tower of rings and the ball on top.
            const float widths[] = {84, 72, 60, 48};
            // Centres climb by 15 from -30 to 15 while each ring is 12 high, leaving gaps of 3.
            // The top ring ends at 21, and the ball's underside is at 36 - 11 = 25.
            for (int i = 0; i < 4; ++i)
                Box(parent, "Ring", i % 2 ? white : ink.WithAlpha(0.85f), {0, (-30 + i * 15.0f) * s},
                    {widths[i] * s, 12 * s}, 6 * s);
            Box(parent, "Ball", Rgba::Hex(0xFFC542), {0, 36 * s}, {22 * s, 22 * s}, 11 * s);
            break;
        }
        case SceneName::CitySmash: {
            // A skyline and a flying rock.
            const float xs[] = {-34, -18, 0, 18, 34}, hs[] = {40, 62, 50, 72, 36}, ws[] = {16, 16, 18, 16, 16};
            // Adding half the height to -40 stands every building on the same ground line: the
            // 72-high one is centred at -4 and spans -40 to 32. Some neighbours touch, so
            // alternating tints keep them apart.
            for (int i = 0; i < 5; ++i)
                Box(parent, "Building", i % 2 ? white : Rgba::Hex(0xE9FBF8), {xs[i] * s, (-40 + hs[i] * 0.5f) * s},
                    {ws[i] * s, hs[i] * s}, 3 * s);
            Box(parent, "Rock", ink, {28 * s, 38 * s}, {16 * s, 16 * s}, 6 * s);
            break;
        }
        // Other scenes have no illustration; the parent is left as it was.
        default: break;
    }
}

}  // namespace sandsmash
