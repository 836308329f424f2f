// What a planet looks like, as described in assets/planetsmash/planets.json:
// its name, the noise that shapes its relief, the colours of its surface (by
// height, or by latitude for a banded gas giant), of its inside (from the
// crust down to the core), the core's glow, the colour its parts burn with,
// the halo around it and an optional ring.
//
//   {"planets": [{"name": "TERRA", "seed": 11, "relief": 0.08, "sea": 0.5,
//                 "noise": {"frequency": 1.6, "octaves": 5},
//                 "surface": [["#1E4FA8", 0], ["#4FA845", 0.55], ["#FFFFFF", 1]],
//                 "interior": [["#6D4C41", 0], ["#FF6F00", 1]],
//                 "core": "#FFB300", "burn": "#FF7A1F", "halo": "#7FC8FF",
//                 "caps": 0.85, "bands": 0, "turbulence": 0,
//                 "ring": {"inner": 1.35, "outer": 2.1, "tilt": 24,
//                          "colors": [["#D7C29A", 0], ["#8C7A5B", 1]]}}]}
//
// Colours are "#RRGGBB" (or "#RRGGBBAA"); a gradient is a list of [colour,
// position in 0..1] pairs. Every field but "name" may be left out. A planet
// entry with a bad field gives one error line naming the file and the field
// and is replaced by the built-in planet; an unreadable file gives one error
// line and the built-in planet alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Color.h"

namespace sandsmash {

struct PlanetRing {
    bool enabled = false;
    float inner = 1.4f, outer = 2.2f;  // radii, in planet radii
    float tilt = 20;                   // degrees, about the view's x axis
    ColorGradient colors;
};

struct PlanetLook {
    std::string name = "KOSMAR";
    uint32_t seed = 1;
    float relief = 0.08f;          // height of the tallest mountain, in planet radii
    float sea = -1;                // surface height (0..1) below which the surface is flat sea; < 0: none
    float noiseFrequency = 1.6f;   // features per planet radius
    int noiseOctaves = 5;
    ColorGradient surface;         // by height (0 lowest, 1 highest)
    ColorGradient interior;        // from the crust (0) down to the core (1)
    Rgba core = Rgba::Hex(0xFFB300);
    Rgba burn = Rgba::Hex(0xFF7A1F);  // the dissolve rim
    Rgba halo = Rgba::Hex(0x7FC8FF, 0.5f);
    float caps = 2;                // latitude (0 equator .. 1 pole) where polar ice starts; > 1: none
    float bands = 0;               // > 0: surface coloured by latitude, this many bands
    float turbulence = 0;          // how much the bands swirl
    float specular = 0.25f;
    PlanetRing ring;
};

// The planet used when a description cannot be read.
PlanetLook BuiltInPlanet();

// Parses a planets file's text; `source` names it in error lines. Always gives
// at least one planet.
std::vector<PlanetLook> ParsePlanetLooks(const std::string& text, const std::string& source);
// Reads a planets file; an unreadable file gives one error line and the built-in planet.
std::vector<PlanetLook> LoadPlanetLooks(const std::string& path);
// assets/planetsmash/planets.json, read once and kept.
const std::vector<PlanetLook>& ShippedPlanets();
std::string PlanetSmashAssetDirectory();

}  // namespace sandsmash
