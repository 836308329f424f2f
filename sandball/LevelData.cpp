/*
 * Turns level and obstacle-set JSON into plain definition structs, or into a single error line
 * that names the source, the field and the problem. ParseJson handles syntax; after that one
 * Reader fetches the fields, checks type and range, and remembers the first failure, which makes
 * later reads return fallbacks and ends the loops. The Read functions serve both kinds of document
 * and take their limits from the caller. Checks that span several fields come last, and the
 * caller's output is replaced only when nothing has failed.
 */
#include "sandball/LevelData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/FileRead.h"
#include "engine/core/Limits.h"

namespace sandsmash {

using nlohmann::json;

// A region's width is in cells and scale is the size of one cell, so 40 cells at 0.15 are about 6
// units wide. The widest region decides; with no regions the result is 0.
float LevelDef::PlayWidth() const {
    float w = 0;
    for (const RegionDef& r : regions) w = std::max(w, r.width * r.scale);
    return w;
}

// A region's position is its centre, so half the scaled height is added: 40 cells at 0.15 centred
// on y 0 reach up to about 3. The huge negative start lets the first region win, and the return
// line keeps it from leaking out when there are no regions.
float LevelDef::Top() const {
    float top = -1e9f;
    for (const RegionDef& r : regions) top = std::max(top, r.position.y + r.height * r.scale / 2);
    return regions.empty() ? 0 : top;
}

// The mirror of Top: the same region centred on y -6 ends at about -9. Parse measures the cup
// against this value, so that level needs its cup at about -9.5 or lower.
float LevelDef::Bottom() const {
    float bottom = 1e9f;
    for (const RegionDef& r : regions) bottom = std::min(bottom, r.position.y - r.height * r.scale / 2);
    return regions.empty() ? 0 : bottom;
}

namespace {

// Reads fields and remembers the first problem as "<source>: <field>: <problem>".
class Reader {
public:
    explicit Reader(std::string source) : source_(std::move(source)) {}
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Later problems are dropped, because they may only follow from the fallback that the first
    // one left behind.
    void Fail(const std::string& field, const std::string& problem) {
        if (error_.empty()) error_ = source_ + ": " + field + ": " + problem;
    }

    // The typed readers that look up a key go through here, so the early null after a failure is
    // what turns their later calls into plain fallbacks. The pointer refers into obj and is valid
    // only while that document lives. A key holding JSON null counts as present and then fails the
    // type check of the caller.
    const json* Member(const json& obj, const std::string& path, const char* key, bool required) {
        if (!ok()) return nullptr;
        auto it = obj.find(key);
        if (it == obj.end()) {
            if (required) Fail(Join(path, key), "is missing");
            return nullptr;
        }
        return &*it;
    }

    // The fallback is returned both for an absent optional field and after a failure; only ok()
    // tells the two apart.
    float Number(const json& obj, const std::string& path, const char* key, float fallback, float lo, float hi,
                 bool required = false) {
        const json* v = Member(obj, path, key, required);
        if (!v) return fallback;
        if (!v->is_number()) {
            Fail(Join(path, key), "must be a number");
            return fallback;
        }
        // The range is tested on the double, before narrowing, so a value such as 1e300 is
        // reported instead of being converted to a float that can't hold it.
        const double d = v->get<double>();
        if (!std::isfinite(d) || d < lo || d > hi) {
            Fail(Join(path, key), "must be from " + Short(lo) + " to " + Short(hi));
            return fallback;
        }
        return static_cast<float>(d);
    }

    // A number written with a fraction part is refused even when it is whole: 40 passes, 40.0 does
    // not. The limits are compared as long long, so 3000000000 is caught here before the cast to
    // int.
    int Whole(const json& obj, const std::string& path, const char* key, int fallback, int lo, int hi,
              bool required = false) {
        const json* v = Member(obj, path, key, required);
        if (!v) return fallback;
        if (!v->is_number_integer() || v->get<long long>() < lo || v->get<long long>() > hi) {
            Fail(Join(path, key), "must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
            return fallback;
        }
        return static_cast<int>(v->get<long long>());
    }

    // Only JSON true and false are accepted; 0, 1 and quoted words are errors.
    bool Flag(const json& obj, const std::string& path, const char* key, bool fallback) {
        const json* v = Member(obj, path, key, false);
        if (!v) return fallback;
        if (!v->is_boolean()) {
            Fail(Join(path, key), "must be true or false");
            return fallback;
        }
        return v->get<bool>();
    }

    // An empty string passes. A caller that needs a non-empty one has to test for it, as
    // ParsePrebuilds does for set names.
    std::string Text(const json& obj, const std::string& path, const char* key, const std::string& fallback,
                     bool required = false) {
        const json* v = Member(obj, path, key, required);
        if (!v) return fallback;
        if (!v->is_string()) {
            Fail(Join(path, key), "must be text");
            return fallback;
        }
        return v->get<std::string>();
    }

    // [x, y] within the level's reach.
    Vec2 Point(const json& obj, const std::string& path, const char* key, Vec2 fallback, bool required,
               float reach = 500) {
        const json* v = Member(obj, path, key, required);
        if (!v) return fallback;
        return PointValue(*v, Join(path, key), fallback, reach);
    }

    // Takes the value itself and not a key, so that points inside an array, such as those of a
    // solution stroke, can use the same checks as named fields.
    Vec2 PointValue(const json& v, const std::string& field, Vec2 fallback, float reach = 500) {
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) {
            Fail(field, "must be two numbers [x, y]");
            return fallback;
        }
        const double x = v[0].get<double>(), y = v[1].get<double>();
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > reach || std::fabs(y) > reach) {
            Fail(field, "lies beyond " + Short(reach) + " units");
            return fallback;
        }
        return {static_cast<float>(x), static_cast<float>(y)};
    }

    Rgba Color(const json& v, const std::string& field) {
        if (!v.is_string()) {
            Fail(field, "must be a colour \"#RRGGBB\"");
            return {};
        }
        const std::string s = v.get<std::string>();
        unsigned rgb = 0;
        int used = 0;
        // The %n count shows how far the scan got, since sscanf alone would be content with a
        // shorter number: "#12G456" stops after two digits, used is 2, and the text is refused.
        if (s.size() != 7 || s[0] != '#' || std::sscanf(s.c_str() + 1, "%6x%n", &rgb, &used) != 1 || used != 6) {
            Fail(field, "must be a colour \"#RRGGBB\", not \"" + s + "\"");
            return {};
        }
        return Rgba::Hex(rgb);
    }

    // An empty list is a failure, so a required list that was read without error holds at least
    // one colour. After a failure the result may be partial and must not be used.
    std::vector<Rgba> Colors(const json& obj, const std::string& path, const char* key, bool required) {
        std::vector<Rgba> out;
        const json* v = Member(obj, path, key, required);
        if (!v) return out;
        if (!v->is_array() || v->empty()) {
            Fail(Join(path, key), "must be a list of one or more colours");
            return out;
        }
        if (!Fits(v->size(), limits::kMaxArrayLength, Join(path, key), "colours")) return out;
        for (size_t i = 0; i < v->size() && ok(); ++i)
            out.push_back(Color((*v)[i], Join(path, key) + "[" + std::to_string(i) + "]"));
        return out;
    }

    // Null means either an absent optional list or a failure, so callers can simply skip the
    // section and leave the error to the final ok() test. An empty list is returned as it is.
    const json* List(const json& obj, const std::string& path, const char* key, bool required) {
        const json* v = Member(obj, path, key, required);
        if (v && !v->is_array()) {
            Fail(Join(path, key), "must be a list");
            return nullptr;
        }
        return v;
    }

    // A count within its limit, or one error naming the field and the limit.
    bool Fits(size_t count, size_t limit, const std::string& field, const char* what) {
        // A count equal to the limit passes. The result is ok() and not just this comparison, so
        // an earlier failure also gives false and callers can use the call as their stop test.
        if (ok() && count > limit)
            Fail(field, "holds " + std::to_string(count) + " " + what + "; at most " + std::to_string(limit) +
                            " are allowed");
        return ok();
    }

    bool Object(const json& v, const std::string& field) {
        if (!v.is_object()) Fail(field, "must be an object");
        return ok();
    }

    // An empty path stands for the top level of the document, which keeps a leading dot out of the
    // field name.
    static std::string Join(const std::string& path, const char* key) { return path.empty() ? key : path + "." + key; }
    // At("regions[2]", "stamps", 0) gives "regions[2].stamps[0]".
    static std::string At(const std::string& path, const char* key, size_t i) {
        return Join(path, key) + "[" + std::to_string(i) + "]";
    }

private:
    // %g prints 500 as "500" and 0.05 as "0.05", where std::to_string would pad both to six
    // decimals.
    static std::string Short(float v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", v);
        return buf;
    }
    std::string source_;
    std::string error_;
};

// `used` counts the stamps read so far (a level's are spread over its regions).
void ReadStamps(Reader& r, const json& obj, const std::string& path, std::vector<StampDef>& out, size_t& used,
                size_t limit) {
    const json* list = r.List(obj, path, "stamps", false);
    if (!list) return;
    // The total is raised before anything is copied. With 30 stamps in the first region and 20 in
    // the second, the second call tests 50 against the limit.
    used += list->size();
    if (!r.Fits(used, limit, Reader::Join(path, "stamps"), "stamps in all")) return;
    for (size_t i = 0; i < list->size() && r.ok(); ++i) {
        const std::string f = Reader::At(path, "stamps", i);
        const json& s = (*list)[i];
        if (!r.Object(s, f)) return;
        StampDef d;
        // A stamp without a type is a circle, but its radius is still required; the fallback of 1
        // is used only once reading has failed.
        const std::string type = r.Text(s, f, "type", "circle");
        if (type == "circle") {
            d.type = CutterType::Circle;
            d.radius = r.Number(s, f, "radius", 1, 0, 50, true);
        } else if (type == "rectangle") {
            d.type = CutterType::Rectangle;
            d.size = r.Point(s, f, "size", {1, 1}, true, 100);
            // Point also reads positions, where zero and negative values are valid, so a size
            // needs this extra test.
            if (r.ok() && (d.size.x <= 0 || d.size.y <= 0)) r.Fail(Reader::Join(f, "size"), "must be positive");
            d.angle = r.Number(s, f, "angle", 0, -360, 360);
        } else {
            r.Fail(Reader::Join(f, "type"), "must be \"circle\" or \"rectangle\", not \"" + type + "\"");
        }
        d.position = r.Point(s, f, "at", {}, true);
        out.push_back(d);
    }
}

// Pass null for sets when the document defines no colour sets; the names are then stored
// unchecked. New balls are appended to out, and its whole size counts toward the limit.
void ReadBalls(Reader& r, const json& obj, const std::string& path, const std::map<std::string, std::vector<Rgba>>* sets,
               std::vector<BallDef>& out, bool required, size_t limit) {
    const json* list = r.List(obj, path, "balls", required);
    if (!list) return;
    // This bounds the number of entries only. One grid entry can expand to as many as 40 x 40 =
    // 1600 balls, so the balls are counted separately below.
    if (!r.Fits(list->size(), limit, Reader::Join(path, "balls"), "entries")) return;
    for (size_t i = 0; i < list->size() && r.ok(); ++i) {
        const std::string f = Reader::At(path, "balls", i);
        const json& b = (*list)[i];
        if (!r.Object(b, f)) return;
        // Holds what a whole entry shares; each ball of a grid starts as a copy and gets its own
        // position.
        BallDef proto;
        proto.preactive = r.Flag(b, f, "preactive", false);
        proto.colors = r.Text(b, f, "colors", "default");
        if (r.ok() && sets && !sets->count(proto.colors))
            r.Fail(Reader::Join(f, "colors"), "names no colour set (\"" + proto.colors + "\")");
        if (b.contains("grid")) {
            // A block of balls: cols x rows from its bottom-left ball, rows staggered.
            const Vec2 origin = r.Point(b, f, "grid", {}, true);
            const int cols = r.Whole(b, f, "cols", 1, 1, 40, true);
            const int rows = r.Whole(b, f, "rows", 1, 1, 40, true);
            const float spacing = r.Number(b, f, "spacing", 0.2f, 0.05f, 5);
            // Counted before the block is laid out.
            if (!r.Fits(out.size() + size_t(cols) * size_t(rows), limit, Reader::Join(path, "balls"), "balls")) return;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < cols; ++x) {
                    BallDef d = proto;
                    // Odd rows shift right by half a spacing. With a spacing of 0.2, the first
                    // ball of row 1 sits 0.1 right of and 0.174 above the origin, about 0.2 from
                    // its nearest neighbours in row 0, so the balls are evenly packed.
                    d.position = origin + Vec2{(x + (y % 2) * 0.5f) * spacing, y * spacing * 0.87f};
                    out.push_back(d);
                }
        } else {
            proto.position = r.Point(b, f, "at", {}, true);
            out.push_back(proto);
        }
    }
    // Single balls are added without a test of their own, so singles that follow a large grid
    // could pass the limit unnoticed without this last count. The result can be ignored because
    // the reader keeps the failure.
    r.Fits(out.size(), limit, Reader::Join(path, "balls"), "balls");
}

// The position is required, while a sink without a radius gets 0.6.
void ReadSinks(Reader& r, const json& obj, const std::string& path, std::vector<SinkDef>& out, size_t limit) {
    const json* list = r.List(obj, path, "sinks", false);
    if (!list || !r.Fits(list->size(), limit, Reader::Join(path, "sinks"), "sinks")) return;
    for (size_t i = 0; i < list->size() && r.ok(); ++i) {
        const std::string f = Reader::At(path, "sinks", i);
        const json& s = (*list)[i];
        if (!r.Object(s, f)) return;
        SinkDef d;
        d.position = r.Point(s, f, "at", {}, true);
        d.radius = r.Number(s, f, "radius", 0.6f, 0.1f, 5);
        out.push_back(d);
    }
}

// Only the position is required: by default an obstacle is a box of 1 by 0.3 with no angle and no
// rotation.
void ReadObstacles(Reader& r, const json& obj, const std::string& path, std::vector<ObstacleDef>& out, size_t limit) {
    const json* list = r.List(obj, path, "obstacles", false);
    if (!list || !r.Fits(list->size(), limit, Reader::Join(path, "obstacles"), "obstacles")) return;
    for (size_t i = 0; i < list->size() && r.ok(); ++i) {
        const std::string f = Reader::At(path, "obstacles", i);
        const json& o = (*list)[i];
        if (!r.Object(o, f)) return;
        ObstacleDef d;
        const std::string shape = r.Text(o, f, "shape", "box");
        if (shape == "box") d.shape = ObstacleDef::Shape::Box;
        else if (shape == "cross") d.shape = ObstacleDef::Shape::Cross;
        else r.Fail(Reader::Join(f, "shape"), "must be \"box\" or \"cross\", not \"" + shape + "\"");
        d.position = r.Point(o, f, "at", {}, true);
        d.size = r.Point(o, f, "size", {1, 0.3f}, false, 50);
        // Point limits only how far from zero each side may be, so thin, zero and negative sides
        // are refused here.
        if (r.ok() && (d.size.x < 0.05f || d.size.y < 0.05f))
            r.Fail(Reader::Join(f, "size"), "must be at least 0.05 on each side");
        d.angle = r.Number(o, f, "angle", 0, -360, 360);
        d.rotate = r.Number(o, f, "rotate", 0, -720, 720);
        out.push_back(d);
    }
}

bool ParseJson(const std::string& text, const std::string& source, json& out, std::string& error) {
    try {
        out = json::parse(text);
    } catch (const json::exception& e) {
        // Also out_of_range (a number such as 1e999), which would otherwise end the program.
        // "[json.exception.parse_error.101] parse error at line 3, column 5: ..." -> the part after the tag.
        std::string what = e.what();
        auto at = what.find("] ");
        error = source + ": (file): not valid JSON: " + (at == std::string::npos ? what : what.substr(at + 2));
        return false;
    }
    // A bare number or an array is valid JSON too, but the readers look fields up by name and need
    // an object at the root.
    if (!out.is_object()) {
        error = source + ": (file): must hold one JSON object";
        return false;
    }
    return true;
}

}  // namespace

namespace LevelData {

// The asset root is a macro fixed when the program is built.
std::string Directory() { return std::string(SANDSMASH_ASSET_DIR) + "/sandball/levels"; }

// File numbers run one behind build indices, like the level label: build index 2 opens
// level01.json and 12 opens level11.json.
std::string FileFor(int buildIndex) {
    char name[32];
    std::snprintf(name, sizeof name, "level%02d.json", buildIndex - 1);
    return Directory() + "/" + name;
}

// The order of the sections matters: colour sets come before the balls that name them, and regions
// before the checks on the cup and the ball positions. There is no return between sections,
// because after a failure the remaining reads do nothing.
bool Parse(const std::string& text, const std::string& source, LevelDef& out, std::string& error) {
    json doc;
    if (!ParseJson(text, source, doc, error)) return false;
    Reader r(source);
    LevelDef def;
    def.source = source;
    def.name = r.Text(doc, "", "name", "");
    def.cameraY = r.Number(doc, "", "cameraY", 0, -500, 500);
    def.cameraOffset = r.Number(doc, "", "cameraOffset", 1.5f, -20, 20);
    def.cutterRadius = r.Number(doc, "", "cutterRadius", 1, 0.2f, 3);
    def.waitTimer = r.Number(doc, "", "waitTimer", 2, 0, 30);
    def.hint = r.Flag(doc, "", "hint", false);
    // Without the key, the default that LevelDef sets for itself stays.
    if (const json* c = r.Member(doc, "", "inactiveColor", false)) def.inactiveColor = r.Color(*c, "inactiveColor");

    if (const json* sets = r.Member(doc, "", "colorSets", true)) {
        if (!sets->is_object() || sets->empty()) r.Fail("colorSets", "must name one or more colour lists");
        else r.Fits(sets->size(), limits::kMaxLevelColorSets, "colorSets", "colour sets");
        // r.ok() has to be tested first: when colorSets is not an object it has already failed,
        // and calling key() on such an iterator would throw.
        for (auto it = sets->begin(); r.ok() && it != sets->end(); ++it)
            def.colorSets[it.key()] = r.Colors(*sets, "colorSets", it.key().c_str(), true);
    }

    if (const json* regions = r.List(doc, "", "regions", true)) {
        if (regions->empty()) r.Fail("regions", "must hold at least one region");
        r.Fits(regions->size(), limits::kMaxLevelRegions, "regions", "regions");
        // One region holds at most 200 x 200 = 40000 cells, so the limit is there for the sum:
        // three regions of 40 x 40 count as 4800.
        int64_t cells = 0;
        // Lives outside the loop so that the stamp limit covers the level as a whole and not each
        // region.
        size_t stamps = 0;
        for (size_t i = 0; i < regions->size() && r.ok(); ++i) {
            const std::string f = Reader::At("", "regions", i);
            const json& g = (*regions)[i];
            if (!r.Object(g, f)) break;
            RegionDef d;
            d.position = r.Point(g, f, "at", {}, true);
            d.width = r.Whole(g, f, "width", 40, 3, 200, true);
            d.height = r.Whole(g, f, "height", 40, 3, 200, true);
            d.scale = r.Number(g, f, "scale", 0.15f, 0.01f, 2, true);
            // Every region's grid and mesh together, checked before the next one is read.
            cells += int64_t{d.width} * d.height;
            if (!r.Fits(static_cast<size_t>(cells), static_cast<size_t>(limits::kMaxLevelCells), "regions",
                        "cells (width x height) in all"))
                break;
            d.randomObstacle = r.Flag(g, f, "randomObstacle", false);
            ReadStamps(r, g, f, d.stamps, stamps, limits::kMaxLevelStamps);
            def.regions.push_back(d);
        }
    }
    ReadBalls(r, doc, "", &def.colorSets, def.balls, true, limits::kMaxLevelBalls);
    // An empty list passes as a list, so the rule of at least one ball is enforced here.
    if (r.ok() && def.balls.empty()) r.Fail("balls", "must place at least one ball");
    def.cup = r.Point(doc, "", "cup", {}, true);
    ReadSinks(r, doc, "", def.sinks, limits::kMaxLevelSinks);
    ReadObstacles(r, doc, "", def.obstacles, limits::kMaxLevelObstacles);
    if (const json* theme = r.Member(doc, "", "theme", true)) {
        if (r.Object(*theme, "theme")) {
            def.theme.sand = r.Colors(*theme, "theme", "sand", true);
            def.theme.wall = r.Colors(*theme, "theme", "wall", true);
            def.theme.bg = r.Colors(*theme, "theme", "bg", true);
        }
    }
    // The solution is optional: a list of strokes, each a list of at least two points. The point
    // limit applies to all strokes together and is tested before a stroke is copied.
    if (const json* sol = r.List(doc, "", "solution", false)) {
        size_t points = 0;
        for (size_t i = 0; i < sol->size() && r.ok(); ++i) {
            const std::string f = Reader::At("", "solution", i);
            const json& stroke = (*sol)[i];
            if (!stroke.is_array() || stroke.size() < 2) {
                r.Fail(f, "must be a list of two or more points");
                break;
            }
            points += stroke.size();
            if (!r.Fits(points, limits::kMaxLevelSolutionPoints, "solution", "points in all")) break;
            // From here to the end of the loop body this name means the list of the current stroke
            // and hides the running total above.
            std::vector<Vec2> points;
            for (size_t k = 0; k < stroke.size() && r.ok(); ++k) {
                points.push_back(r.PointValue(stroke[k], f + "[" + std::to_string(k) + "]", {}));
            }
            def.solution.push_back(std::move(points));
        }
    }
    // The cup catches what leaves the sand: it must sit below all of it.
    if (r.ok() && def.cup.y > def.Bottom() - 0.5f)
        r.Fail("cup", "must sit at least 0.5 below the lowest region (its bottom is at " +
                          std::to_string(def.Bottom()) + ")");
    if (r.ok()) {
        // The play area is taken as centred on x 0, so a width of 6 allows ball centres from -3 to
        // 3. Only x is tested. This needs regions and balls that were read completely, hence the
        // ok() test around it.
        const float half = def.PlayWidth() / 2;
        for (size_t i = 0; i < def.balls.size() && r.ok(); ++i)
            if (std::fabs(def.balls[i].position.x) > half)
                r.Fail("balls", "ball " + std::to_string(i) + " lies outside the play area");
    }
    if (!r.ok()) {
        error = r.error();
        return false;
    }
    // Reached only after every check, so a caller that reloads a level keeps its old definition
    // when the new text is bad.
    out = std::move(def);
    return true;
}

bool Load(const std::string& path, LevelDef& out, std::string& error) {
    // Errors show just the file name. Without a slash find_last_of returns npos, and adding 1
    // wraps it to 0, so the whole path is used.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::string text, why;
    if (!ReadDataFile(path, limits::kMaxDataFileBytes, text, why)) {
        error = name + ": (file): " + why;
        return false;
    }
    return Parse(text, name, out, error);
}

// Uses the same readers as a level but requires less: a set needs only a name, and an empty list
// of sets is accepted and yields an empty result.
bool ParsePrebuilds(const std::string& text, const std::string& source, std::vector<ObstacleSetDef>& out,
                    std::string& error) {
    json doc;
    if (!ParseJson(text, source, doc, error)) return false;
    Reader r(source);
    std::vector<ObstacleSetDef> sets;
    if (const json* list = r.List(doc, "", "sets", true)) {
        r.Fits(list->size(), limits::kMaxObstacleSets, "sets", "sets");
        for (size_t i = 0; i < list->size() && r.ok(); ++i) {
            const std::string f = Reader::At("", "sets", i);
            const json& s = (*list)[i];
            if (!r.Object(s, f)) break;
            ObstacleSetDef d;
            d.name = r.Text(s, f, "name", "", true);
            if (r.ok() && d.name.empty()) r.Fail(Reader::Join(f, "name"), "must not be empty");
            // Starts again at zero for each set, so here the stamp limit applies per set, unlike
            // the shared count of a level.
            size_t stamps = 0;
            ReadStamps(r, s, f, d.stamps, stamps, limits::kMaxSetStamps);
            // This document has no colour sets of its own, so null is passed and the names go
            // unchecked. Balls are optional here, while a level must have some.
            ReadBalls(r, s, f, nullptr, d.balls, false, limits::kMaxSetBalls);
            ReadSinks(r, s, f, d.sinks, limits::kMaxSetSinks);
            ReadObstacles(r, s, f, d.obstacles, limits::kMaxSetObstacles);
            sets.push_back(std::move(d));
        }
    }
    if (!r.ok()) {
        error = r.error();
        return false;
    }
    // As in Parse, the caller's list is replaced as a whole or left alone, never half filled.
    out = std::move(sets);
    return true;
}

}  // namespace LevelData

}  // namespace sandsmash
