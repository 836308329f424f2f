/*
 * Turns the planet list in a JSON file into PlanetLook values. ShippedPlanets loads the file once
 * through LoadPlanetLooks, which reads the text and hands it to ParsePlanetLooks; that runs a
 * fresh Reader over each accepted entry. Trouble with the file as a whole gives a list of one
 * built-in planet, while a bad entry is replaced on its own, so its neighbours keep their places.
 * The Reader methods return false at the first problem and leave its text behind for the log.
 */
#include "planetsmash/PlanetLook.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/FileRead.h"
#include "engine/core/Limits.h"
#include "engine/core/Log.h"

namespace sandsmash {

namespace {

using nlohmann::json;

// The first problem met while reading one planet: which field and why.
struct Reader {
    std::string problem;

    // Keeps the first message only, and returns false so that a caller can write "return
    // Fail(...)" and stop there.
    bool Fail(const std::string& field, const std::string& why) {
        if (problem.empty()) problem = field + ": " + why;
        return false;
    }

    // Accepts "#RRGGBB" or "#RRGGBBAA", with hex digits in either case. `out` is untouched on
    // failure.
    bool Color(const json& j, const std::string& field, Rgba& out) {
        if (!j.is_string()) return Fail(field, "expected a colour like \"#RRGGBB\"");
        const std::string s = j.get<std::string>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return Fail(field, "expected a colour like \"#RRGGBB\"");
        unsigned value = 0;
        for (size_t i = 1; i < s.size(); ++i) {
            const char c = s[i];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return Fail(field, "expected a colour like \"#RRGGBB\"");
            value = value * 16 + unsigned(d);
        }
        // Eight digits just fill the 32 bits, with alpha in the lowest byte: "#FF800080" gives
        // colour 0xFF8000 and alpha 128/255, about 0.5.
        out = s.size() == 7 ? Rgba::Hex(value) : Rgba::Hex(value >> 8, float(value & 0xff) / 255.0f);
        return true;
    }

    // Both bounds are allowed. The type is checked first because get<double>() throws on text, and
    // nothing here catches.
    bool Number(const json& j, const std::string& field, float lo, float hi, float& out) {
        if (!j.is_number()) return Fail(field, "expected a number");
        const double v = j.get<double>();
        // Written as a negated range so that a NaN would be refused too.
        if (!(v >= lo && v <= hi)) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "must lie between %g and %g", double(lo), double(hi));
            return Fail(field, buf);
        }
        out = static_cast<float>(v);
        return true;
    }

    // Collects the keys in a local list and assigns `out` at the end, so a bad pair leaves the
    // earlier gradient whole. The size limit is tested before any key is stored.
    bool Gradient(const json& j, const std::string& field, ColorGradient& out) {
        if (!j.is_array() || j.empty()) return Fail(field, "expected a list of [colour, position] pairs");
        if (j.size() > limits::kMaxArrayLength)
            return Fail(field, "holds " + std::to_string(j.size()) + " pairs; at most " +
                                   std::to_string(limits::kMaxArrayLength) + " are allowed");
        std::vector<ColorKey> keys;
        for (size_t i = 0; i < j.size(); ++i) {
            // The index goes into the field path, so a bad second pair is reported as, say,
            // "planets[2].surface[1]: expected [colour, position]".
            const std::string f = field + "[" + std::to_string(i) + "]";
            if (!j[i].is_array() || j[i].size() != 2) return Fail(f, "expected [colour, position]");
            ColorKey k;
            if (!Color(j[i][0], f, k.color) || !Number(j[i][1], f, 0, 1, k.time)) return false;
            keys.push_back(k);
        }
        out = ColorGradient(keys);
        return true;
    }

    // A missing key counts as success and leaves the target's default in place. A key that is
    // present but null still goes to `read`, which refuses it as the wrong type.
    template <class F>
    bool Optional(const json& obj, const char* key, F read) {
        auto it = obj.find(key);
        return it == obj.end() || read(*it);
    }

    // Overwrites `p` field by field, so the caller must fill in the defaults beforehand. After a
    // false return `p` may be half changed and should be dropped.
    bool Planet(const json& j, const std::string& at, PlanetLook& p) {
        if (!j.is_object()) return Fail(at, "expected an object");
        auto f = [&](const char* key) { return at + "." + key; };
        if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
            return Fail(f("name"), "expected a non-empty text");
        p.name = j["name"].get<std::string>();
        // The name is drawn on the selection screen.
        if (p.name.size() > limits::kMaxShownNameBytes)
            return Fail(f("name"), "longer than " + std::to_string(limits::kMaxShownNameBytes) + " bytes");
        // Number writes floats, so these values are read into locals and converted later. Their
        // defaults replace those of the incoming planet: an entry without "seed" gets 1, not the
        // built-in 7.
        float seed = 1, octaves = 5, bands = 0;
        // The && chain stops at the first failure, so later fields are not read.
        bool ok = Optional(j, "seed", [&](const json& v) { return Number(v, f("seed"), 0, 1e9f, seed); }) &&
                  Optional(j, "relief", [&](const json& v) { return Number(v, f("relief"), 0, 0.3f, p.relief); }) &&
                  Optional(j, "sea", [&](const json& v) { return Number(v, f("sea"), -1, 1, p.sea); }) &&
                  Optional(j, "caps", [&](const json& v) { return Number(v, f("caps"), 0, 2, p.caps); }) &&
                  Optional(j, "bands", [&](const json& v) { return Number(v, f("bands"), 0, 40, bands); }) &&
                  Optional(j, "turbulence", [&](const json& v) { return Number(v, f("turbulence"), 0, 1, p.turbulence); }) &&
                  Optional(j, "specular", [&](const json& v) { return Number(v, f("specular"), 0, 2, p.specular); }) &&
                  Optional(j, "surface", [&](const json& v) { return Gradient(v, f("surface"), p.surface); }) &&
                  Optional(j, "interior", [&](const json& v) { return Gradient(v, f("interior"), p.interior); }) &&
                  Optional(j, "core", [&](const json& v) { return Color(v, f("core"), p.core); }) &&
                  Optional(j, "burn", [&](const json& v) { return Color(v, f("burn"), p.burn); }) &&
                  Optional(j, "halo", [&](const json& v) { return Color(v, f("halo"), p.halo); });
        if (!ok) return false;
        p.seed = static_cast<uint32_t>(seed);
        p.bands = bands;
        if (auto it = j.find("noise"); it != j.end()) {
            if (!it->is_object()) return Fail(f("noise"), "expected an object");
            if (!Optional(*it, "frequency", [&](const json& v) { return Number(v, f("noise.frequency"), 0.1f, 10, p.noiseFrequency); }) ||
                !Optional(*it, "octaves", [&](const json& v) { return Number(v, f("noise.octaves"), 1, 8, octaves); }))
                return false;
            // The fraction is cut off, so 3.7 octaves become 3. Without a "noise" object this is
            // skipped and `p` keeps its own octave count.
            p.noiseOctaves = static_cast<int>(octaves);
        }
        // Here null is allowed and means the same as leaving "ring" out.
        if (auto it = j.find("ring"); it != j.end() && !it->is_null()) {
            if (!it->is_object()) return Fail(f("ring"), "expected an object or null");
            PlanetRing& r = p.ring;
            r.enabled = true;
            // Set before the optional fields are read, so that "colors" can replace it.
            r.colors = ColorGradient({{Rgba::Hex(0xD7C29A), 0}, {Rgba::Hex(0x8C7A5B), 1}});
            if (!Optional(*it, "inner", [&](const json& v) { return Number(v, f("ring.inner"), 1.05f, 4, r.inner); }) ||
                !Optional(*it, "outer", [&](const json& v) { return Number(v, f("ring.outer"), 1.1f, 5, r.outer); }) ||
                !Optional(*it, "tilt", [&](const json& v) { return Number(v, f("ring.tilt"), -89, 89, r.tilt); }) ||
                !Optional(*it, "colors", [&](const json& v) { return Gradient(v, f("ring.colors"), r.colors); }))
                return false;
            // The ranges overlap, so each value can pass alone and the pair still be wrong: inner
            // 3 with outer 2.5 is refused. If only one is given, it is compared with the other's
            // default.
            if (r.outer <= r.inner) return Fail(f("ring.outer"), "must be larger than ring.inner");
        }
        return true;
    }
};

}  // namespace

// Serves both as the fallback planet and as the starting values for each parsed entry.
PlanetLook BuiltInPlanet() {
    PlanetLook p;
    p.name = "KOSMAR";
    p.seed = 7;
    p.relief = 0.08f;
    p.surface = ColorGradient({{Rgba::Hex(0x5D4037), 0},
                               {Rgba::Hex(0x8D6E63), 0.4f},
                               {Rgba::Hex(0xBCAAA4), 0.75f},
                               {Rgba::Hex(0xEFEBE9), 1}});
    p.interior = ColorGradient({{Rgba::Hex(0x4E342E), 0}, {Rgba::Hex(0x3E2723), 0.45f}, {Rgba::Hex(0xFF6F00), 1}});
    return p;
}

std::vector<PlanetLook> ParsePlanetLooks(const std::string& text, const std::string& source) {
    std::vector<PlanetLook> out;
    // The false turns exceptions off; broken text comes back as a discarded value instead.
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        Log::Error("%s: not valid JSON; using the built-in planet", source.c_str());
        return {BuiltInPlanet()};
    }
    if (!root.is_object() || !root.contains("planets") || !root["planets"].is_array() || root["planets"].empty()) {
        Log::Error("%s: planets: expected a non-empty list; using the built-in planet", source.c_str());
        return {BuiltInPlanet()};
    }
    const json& list = root["planets"];
    FileErrors errors(source);
    size_t count = list.size();
    if (count > limits::kMaxPlanets) {
        errors.Error(FormatString("%s: planets: holds %zu entries; at most %zu are allowed; the rest are left out",
                                  source.c_str(), count, limits::kMaxPlanets));
        // The surplus is dropped from the end and the first kMaxPlanets entries are still read.
        count = limits::kMaxPlanets;
    }
    for (size_t i = 0; i < count; ++i) {
        Reader r;
        PlanetLook p = BuiltInPlanet();
        if (r.Planet(list[i], "planets[" + std::to_string(i) + "]", p)) {
            out.push_back(std::move(p));
        } else {
            errors.Error(source + ": " + r.problem + "; using the built-in planet there");
            // Built anew, because `p` may hold part of the bad entry. Pushing something keeps
            // output index i equal to list index i.
            out.push_back(BuiltInPlanet());
        }
    }
    return out;
}

std::vector<PlanetLook> LoadPlanetLooks(const std::string& path) {
    std::string text, error;
    if (!ReadDataFile(path, limits::kMaxDataFileBytes, text, error)) {
        Log::Error("%s: %s; using the built-in planet", path.c_str(), error.c_str());
        return {BuiltInPlanet()};
    }
    return ParsePlanetLooks(text, path);
}

std::string PlanetSmashAssetDirectory() {
#ifdef SANDSMASH_ASSET_DIR
    return std::string(SANDSMASH_ASSET_DIR) + "/planetsmash";
#else
    return "assets/planetsmash";
#endif
}

const std::vector<PlanetLook>& ShippedPlanets() {
    // Loaded on the first call and kept until the program ends, so the returned reference stays
    // valid, but later edits to the file are not seen.
    static const std::vector<PlanetLook> planets = LoadPlanetLooks(PlanetSmashAssetDirectory() + "/planets.json");
    return planets;
}

}  // namespace sandsmash
