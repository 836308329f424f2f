/*
 * Turns the JSON description of a city area into a CityAreaPlan, with plans written in code as the
 * fallback. LoadCityArea builds the path, reads the file under a size limit and hands the text to
 * ParseCityArea; if either step fails it logs the reason and returns BuiltInCityArea for the same
 * number. Parsing runs as a chain of Reader checks that stops at the first fault and reports it
 * with the path of its field. The plan is filled in a local and handed over only when complete.
 * The directory override is shared by the whole process and is looked up at each load, so it must
 * be set before the load it should affect.
 */
#include "citysmash/CityArea.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/FileRead.h"
#include "engine/core/Limits.h"
#include "engine/core/Log.h"

#ifndef SANDSMASH_ASSET_DIR
// Used when the build defines no directory; being relative, it is resolved against the working
// directory.
#define SANDSMASH_ASSET_DIR "assets"
#endif

namespace sandsmash {

namespace {

using nlohmann::json;

// A local static is built on first use, so code running during static initialization can call this
// too. The reference lets the setter write through it.
std::string& DirectoryOverride() {
    static std::string dir;
    return dir;
}

// Reading with the path of the field for error lines; the first fault wins.
struct Reader {
    // Empty means no fault so far; Fail uses that as its flag.
    std::string error;

    // The result is false in every case, so a check can report and leave in one return statement.
    // A later call cannot replace the message already held.
    bool Fail(const std::string& field, const std::string& what) {
        if (error.empty()) error = field + ": " + what;
        return false;
    }

    // Both bounds are inclusive, and out keeps its old value on failure. The range is tested on
    // the double, before narrowing, so 1e300 is refused instead of overflowing the float.
    bool Number(const json& j, const std::string& field, float& out, float lo, float hi) {
        if (!j.is_number()) return Fail(field, "expected a number");
        const double v = j.get<double>();
        // NaN compares false against both bounds, so the range test alone would let it through.
        if (!std::isfinite(v) || v < lo || v > hi) {
            std::ostringstream s;
            s << "expected a number from " << lo << " to " << hi;
            return Fail(field, s.str());
        }
        out = static_cast<float>(v);
        return true;
    }

    // The JSON type decides: 3 is accepted but 3.0 is stored as a floating-point value and
    // refused.
    bool Whole(const json& j, const std::string& field, int& out, int lo, int hi) {
        if (!j.is_number_integer()) return Fail(field, "expected a whole number");
        // An unsigned value above the long long range turns negative here, which the callers'
        // lower bound of 1 then refuses.
        const long long v = j.get<long long>();
        if (v < lo || v > hi)
            return Fail(field, "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
        out = static_cast<int>(v);
        return true;
    }

    bool Color(const json& j, const std::string& field, Rgba& out) {
        if (!j.is_string()) return Fail(field, "expected a colour like \"#A0B0C0\"");
        const std::string s = j.get<std::string>();
        if (s.size() != 7 || s[0] != '#') return Fail(field, "expected a colour like \"#A0B0C0\"");
        char* end = nullptr;
        const unsigned long v = std::strtoul(s.c_str() + 1, &end, 16);
        // All six characters after the # must be consumed: in "#12G456" the conversion stops at G,
        // two digits in, and the text is refused.
        if (end != s.c_str() + 7) return Fail(field, "expected a colour like \"#A0B0C0\"");
        out = Rgba::Hex(static_cast<uint32_t>(v));
        return true;
    }

    // If the second number fails, out.x has already been written; callers must drop the target on
    // false, as ParseCityArea does with its whole plan.
    bool Pair(const json& j, const std::string& field, Vec2& out, float lo, float hi) {
        if (!j.is_array() || j.size() != 2) return Fail(field, "expected two numbers");
        return Number(j[0], field + "[0]", out.x, lo, hi) && Number(j[1], field + "[1]", out.y, lo, hi);
    }

    bool Triple(const json& j, const std::string& field, Vec3& out, float lo, float hi) {
        if (!j.is_array() || j.size() != 3) return Fail(field, "expected three numbers");
        return Number(j[0], field + "[0]", out.x, lo, hi) && Number(j[1], field + "[1]", out.y, lo, hi) &&
               Number(j[2], field + "[2]", out.z, lo, hi);
    }

    // A list's length, checked before any entry is read.
    bool Fits(const json& list, const std::string& field, size_t limit) {
        // The limit itself is allowed; only a longer list fails.
        if (list.size() <= limit) return true;
        return Fail(field, "holds " + std::to_string(list.size()) + " entries; at most " + std::to_string(limit) +
                               " are allowed");
    }

    // Optional members: absent keeps the default.
    template <class F>
    bool Optional(const json& obj, const char* key, F&& read) {
        // Only a missing key counts as absent. An explicit null reaches the read function and
        // fails its type check.
        auto it = obj.find(key);
        return it == obj.end() || read(*it);
    }
};

// Appends as it goes, so a fault at entry 3 leaves the first three points in out. A bad z there is
// reported as, for example, trees[3][1].
bool Points(Reader& r, const json& v, const std::string& field, std::vector<Vec2>& out, size_t limit) {
    if (!v.is_array()) return r.Fail(field, "expected a list of [x, z]");
    if (!r.Fits(v, field, limit)) return false;
    for (size_t i = 0; i < v.size(); ++i) {
        Vec2 t;
        if (!r.Pair(v[i], field + "[" + std::to_string(i) + "]", t, -1000, 1000)) return false;
        out.push_back(t);
    }
    return true;
}

// Matches against ToString, so the names accepted in files and the names printed cannot drift
// apart. The match is case-sensitive, and a new kind must also join this list to be readable.
bool KindFrom(const std::string& s, BuildingKind& out) {
    for (BuildingKind k : {BuildingKind::Tower, BuildingKind::Block, BuildingKind::Warehouse, BuildingKind::House,
                           BuildingKind::Church, BuildingKind::Crane})
        if (s == ToString(k)) {
            out = k;
            return true;
        }
    return false;
}

// Only kind and at are required; other members keep the BuildingPlan defaults when absent. The
// path in at prefixes each message, giving for example buildings[2].footprint[0].
bool ReadBuilding(Reader& r, const json& j, const std::string& at, BuildingPlan& b) {
    if (!j.is_object()) return r.Fail(at, "expected an object");
    auto kind = j.find("kind");
    if (kind == j.end()) return r.Fail(at + ".kind", "missing");
    // The type is tested first because get would throw on a value that is not a string.
    if (!kind->is_string() || !KindFrom(kind->get<std::string>(), b.kind))
        return r.Fail(at + ".kind", "expected tower, block, warehouse, house, church or crane");
    auto pos = j.find("at");
    if (pos == j.end()) return r.Fail(at + ".at", "missing");
    return r.Pair(*pos, at + ".at", b.at, -500, 500) &&
           r.Optional(j, "rotation", [&](const json& v) { return r.Number(v, at + ".rotation", b.rotation, -360, 360); }) &&
           r.Optional(j, "footprint", [&](const json& v) { return r.Pair(v, at + ".footprint", b.footprint, 0.5f, 80); }) &&
           r.Optional(j, "storeys", [&](const json& v) { return r.Whole(v, at + ".storeys", b.storeys, 1, 60); }) &&
           r.Optional(j, "storeyHeight", [&](const json& v) { return r.Number(v, at + ".storeyHeight", b.storeyHeight, 0.3f, 10); }) &&
           r.Optional(j, "windowColumns", [&](const json& v) { return r.Whole(v, at + ".windowColumns", b.windowColumns, 1, 40); }) &&
           r.Optional(j, "tiers", [&](const json& v) { return r.Whole(v, at + ".tiers", b.tiers, 1, 4); }) &&
           r.Optional(j, "roofHeight", [&](const json& v) { return r.Number(v, at + ".roofHeight", b.roofHeight, 0, 40); }) &&
           r.Optional(j, "color", [&](const json& v) { return r.Color(v, at + ".color", b.color); }) &&
           r.Optional(j, "roof", [&](const json& v) { return r.Color(v, at + ".roof", b.roof); }) &&
           r.Optional(j, "breakForce", [&](const json& v) { return r.Number(v, at + ".breakForce", b.breakForce, 0, 1e6f); }) &&
           r.Optional(j, "coolDown", [&](const json& v) { return r.Number(v, at + ".coolDown", b.coolDown, 0, 60); });
}

}  // namespace

// These words are also the spellings KindFrom accepts, so changing one makes area files that use
// the old word fail to parse.
const char* ToString(BuildingKind kind) {
    switch (kind) {
        case BuildingKind::Tower: return "tower";
        case BuildingKind::Block: return "block";
        case BuildingKind::Warehouse: return "warehouse";
        case BuildingKind::House: return "house";
        case BuildingKind::Church: return "church";
        case BuildingKind::Crane: return "crane";
    }
    // Reached only by a value outside the listed kinds, such as one cast from an integer.
    return "block";
}

// On success out is replaced and error is left alone; on failure error is set and out is left
// alone.
bool ParseCityArea(const std::string& text, CityAreaPlan& out, std::string& error) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        error = "(file): not valid JSON";
        return false;
    }
    if (!j.is_object()) {
        error = "(file): expected an object";
        return false;
    }
    Reader r;
    CityAreaPlan a;
    bool ok =
        r.Optional(j, "name", [&](const json& v) {
            if (!v.is_string()) return r.Fail("name", "expected text");
            // The limit counts bytes, not characters: an accented letter in UTF-8 takes two or
            // more. The reference avoids copying the text before its length is known.
            if (v.get_ref<const std::string&>().size() > limits::kMaxShownNameBytes)
                return r.Fail("name", "longer than " + std::to_string(limits::kMaxShownNameBytes) + " bytes");
            a.name = v.get<std::string>();
            return true;
        }) &&
        r.Optional(j, "skyTop", [&](const json& v) { return r.Color(v, "skyTop", a.skyTop); }) &&
        r.Optional(j, "skyBottom", [&](const json& v) { return r.Color(v, "skyBottom", a.skyBottom); }) &&
        r.Optional(j, "ground", [&](const json& v) { return r.Color(v, "ground", a.ground); }) &&
        r.Optional(j, "street", [&](const json& v) { return r.Color(v, "street", a.street); }) &&
        r.Optional(j, "groundSize", [&](const json& v) { return r.Pair(v, "groundSize", a.groundSize, 10, 1000); }) &&
        r.Optional(j, "cameraPosition", [&](const json& v) { return r.Triple(v, "cameraPosition", a.cameraPosition, -500, 500); }) &&
        r.Optional(j, "cameraTarget", [&](const json& v) { return r.Triple(v, "cameraTarget", a.cameraTarget, -500, 500); }) &&
        r.Optional(j, "water", [&](const json& v) {
            // Both keys must be confirmed before the indexing below, since operator[] on a const
            // object requires the key to exist.
            if (!v.is_object() || !v.contains("min") || !v.contains("max"))
                return r.Fail("water", "expected {\"min\": [x, z], \"max\": [x, z]}");
            a.hasWater = true;
            return r.Pair(v["min"], "water.min", a.waterMin, -1000, 1000) &&
                   r.Pair(v["max"], "water.max", a.waterMax, -1000, 1000);
        }) &&
        r.Optional(j, "streets", [&](const json& v) {
            if (!v.is_array()) return r.Fail("streets", "expected a list");
            if (!r.Fits(v, "streets", limits::kMaxCityStreets)) return false;
            for (size_t i = 0; i < v.size(); ++i) {
                const std::string at = "streets[" + std::to_string(i) + "]";
                const json& s = v[i];
                // Made anew for each entry, so a street without a width gets the default and not
                // the width of the street before it.
                StreetPlan st;
                if (!s.is_object() || !s.contains("from") || !s.contains("to"))
                    return r.Fail(at, "expected {\"from\": [x, z], \"to\": [x, z]}");
                if (!r.Pair(s["from"], at + ".from", st.from, -1000, 1000) ||
                    !r.Pair(s["to"], at + ".to", st.to, -1000, 1000) ||
                    !r.Optional(s, "width", [&](const json& w) { return r.Number(w, at + ".width", st.width, 0.5f, 40); }))
                    return false;
                a.streets.push_back(st);
            }
            return true;
        }) &&
        r.Optional(j, "trees", [&](const json& v) { return Points(r, v, "trees", a.trees, limits::kMaxCityTrees); }) &&
        r.Optional(j, "boats", [&](const json& v) { return Points(r, v, "boats", a.boats, limits::kMaxCityBoats); });
    if (ok) {
        // Unlike the members above, the list of buildings is required and may not be empty.
        auto list = j.find("buildings");
        if (list == j.end()) ok = r.Fail("buildings", "missing");
        else if (!list->is_array() || list->empty()) ok = r.Fail("buildings", "expected a list of at least one building");
        else if (!r.Fits(*list, "buildings", limits::kMaxCityBuildings)) ok = false;
        else
            for (size_t i = 0; ok && i < list->size(); ++i) {
                BuildingPlan b;
                ok = ReadBuilding(r, (*list)[i], "buildings[" + std::to_string(i) + "]", b);
                if (ok) a.buildings.push_back(b);
            }
    }
    if (!ok) {
        error = r.error;
        return false;
    }
    out = std::move(a);
    return true;
}

// The override wins, then the environment variable, then the built-in path. An environment
// variable set to nothing counts as unset. The citysmash folder is appended to the last two only,
// so an override must name the folder that holds the area files itself.
std::string CityAreaDirectory() {
    if (!DirectoryOverride().empty()) return DirectoryOverride();
    if (const char* env = std::getenv("SANDSMASH_ASSET_DIR"); env && *env) return std::string(env) + "/citysmash";
    return std::string(SANDSMASH_ASSET_DIR) + "/citysmash";
}

// Passing an empty string brings back the environment and built-in lookup.
void SetCityAreaDirectory(const std::string& dir) { DirectoryOverride() = dir; }

// The caller gets a plan whatever happens to the file; a failure shows only in the log. Area 2 is
// read from area2.json in the area directory.
CityAreaPlan LoadCityArea(int area) {
    const std::string path = CityAreaDirectory() + "/area" + std::to_string(area) + ".json";
    std::string text, error;
    if (!ReadDataFile(path, limits::kMaxDataFileBytes, text, error)) {
        Log::Error("CitySmash: %s: %s; using the built-in area %d", path.c_str(), error.c_str(), area);
        return BuiltInCityArea(area);
    }
    CityAreaPlan plan;
    if (!ParseCityArea(text, plan, error)) {
        Log::Error("CitySmash: %s: %s; using the built-in area %d", path.c_str(), error.c_str(), area);
        return BuiltInCityArea(area);
    }
    return plan;
}

// These plans bypass the parser, so its ranges and list limits are not applied to values edited
// here.
CityAreaPlan BuiltInCityArea(int area) {
    CityAreaPlan a;
    // Roof height and tiers are overwritten even when the caller omits them, with 0 and 1.
    // Rotation, storey height, break force and cool-down keep the BuildingPlan defaults.
    auto add = [&](BuildingKind kind, Vec2 at, Vec2 footprint, int storeys, int columns, Rgba color, Rgba roof,
                   float roofHeight = 0, int tiers = 1) {
        BuildingPlan b;
        b.kind = kind;
        b.at = at;
        b.footprint = footprint;
        b.storeys = storeys;
        b.windowColumns = columns;
        b.color = color;
        b.roof = roof;
        b.roofHeight = roofHeight;
        b.tiers = tiers;
        a.buildings.push_back(b);
    };
    // Two streets crossing at the origin; the harbor replaces them, while the other areas keep
    // them.
    a.streets = {{{-60, 0}, {60, 0}, 6}, {{0, -60}, {0, 60}, 6}};
    switch (area) {
        case 1:
            a.name = "Harbor";
            a.hasWater = true;
            a.waterMin = {-60, -60};
            a.waterMax = {60, -6};
            a.streets = {{{-60, -3}, {60, -3}, 5}};
            // Centres at x = -18, -6, 6 and 18: steps of 12 with footprints 10 wide leave gaps of
            // 2.
            for (int i = 0; i < 4; ++i)
                add(BuildingKind::Warehouse, {-18.0f + i * 12, 8}, {10, 8}, 3, 5, Rgba::Hex(0xC8744E),
                    Rgba::Hex(0x5F6B78), 2);
            // At z = -8 the crane stands within the water rectangle, whose near edge is z = -6.
            add(BuildingKind::Crane, {-8, -8}, {2, 2}, 16, 1, Rgba::Hex(0xF2B134), Rgba::Hex(0xF2B134));
            break;
        case 2:
            a.name = "Old Town";
            // Six houses from x = -20 to 20, alternating between two and three storeys.
            for (int i = 0; i < 6; ++i)
                add(BuildingKind::House, {-20.0f + i * 8, 8}, {6, 6}, 2 + i % 2, 3,
                    i % 2 ? Rgba::Hex(0xF3D9A4) : Rgba::Hex(0xE8B4A0), Rgba::Hex(0xB5533C), 3);
            add(BuildingKind::Church, {4, 22}, {8, 16}, 4, 3, Rgba::Hex(0xE9E4D8), Rgba::Hex(0x5D6D7E), 5);
            break;
        // Takes every other number, zero and negatives included, so the fallback has a plan for
        // any area.
        default:
            a.name = "Downtown";
            // Three columns by two rows. The sum i + k sets the height: 0 gives 10 storeys, 1
            // gives 14, 2 gives 18 and 3 wraps to 10. An odd sum gives two tiers and the other
            // wall colour.
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 2; ++k)
                    add(BuildingKind::Tower, {-14.0f + i * 14, 8.0f + k * 14}, {7, 7}, 10 + 4 * ((i + k) % 3), 5,
                        (i + k) % 2 ? Rgba::Hex(0xBFD7EA) : Rgba::Hex(0xE8DCC8), Rgba::Hex(0x6B6F80), 0,
                        1 + (i + k) % 2);
            break;
    }
    return a;
}

}  // namespace sandsmash
