/*
 * Turns material files (JSON) into linked ParticleObject values and back, and decides which folder
 * they come from. MaterialLibrary::LoadDirectory drives reading: it parses every file and creates
 * an empty material for each, then runs a Reader over each document, so a link may name a material
 * from a file that sorts later. Materials that fail, and those that link to them, are left out
 * with an entry in the library's errors instead of stopping the load. MaterialToJson is the mirror
 * of Reader: a field must be known to both, under the same spelling, or a saved file will not load
 * again. Saving goes through a temporary file that is renamed over the old one.
 */
#include "sandsim/MaterialAssets.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/core/FileRead.h"
#include "engine/core/Limits.h"
#include "engine/core/Log.h"
#include "engine/render/Image.h"
#include "sandsim/PngFile.h"

#ifndef SANDSMASH_ASSET_DIR
// Used when the build does not define the macro. It is a relative path, so it is then looked up
// from the working directory. The environment variable of the same name is separate and is read at
// run time.
#define SANDSMASH_ASSET_DIR "assets"
#endif

namespace sandsmash {

namespace fs = std::filesystem;
using nlohmann::json;

// ---------------------------------------------------------------- asset folder

namespace {
// A function-local static is built on first use, so the override can be set or read even while
// other static objects are still being constructed. SetAssetDirectory writes it and AssetDirectory
// reads it.
std::string& AssetOverride() {
    static std::string dir;
    return dir;
}
}  // namespace

// The first non-empty source wins: the override, then the environment variable, then the built-in
// default. Nothing is cached, so a later SetAssetDirectory takes effect on the next call, and
// setting an empty string brings back the other two sources.
std::string AssetDirectory() {
    if (!AssetOverride().empty()) return AssetOverride();
    if (const char* env = std::getenv("SANDSMASH_ASSET_DIR"); env && *env) return env;
    return SANDSMASH_ASSET_DIR;
}

void SetAssetDirectory(const std::string& dir) { AssetOverride() = dir; }

std::string MaterialDirectory() { return (fs::path(AssetDirectory()) / "materials").string(); }

// Drops the folder and the last extension only: "materials/Sand.json" gives "Sand", and "a.b.json"
// gives "a.b". LoadDirectory uses this as the material's name, which is what links in other files
// must spell.
std::string AssetNameOf(const std::string& path) { return fs::path(path).stem().string(); }

// ---------------------------------------------------------------- names of enumerations

namespace {

// The position in the table is the enum's value: Reader::Enum turns a name into its index and
// MaterialToJson indexes with the value. Entries must therefore stay in the order of
// MoveDirection. The spellings are part of the file format, so correcting one would make existing
// files fail to load.
constexpr const char* kMoveDirectionNames[] = {
    "Down",  "RandomDownDiagonal", "DownRight", "DownLeft",  "TowardsHorisontalVelocity",
    "RandomHorisontal", "Right", "Left",      "Up",        "RandomUpDiagonal",
    "UpRight", "UpLeft",         "PlusRandom", "XRandom",  "EightRandom"};
// These names also end the table above, but there they stand for 12 to 14 and here for 0 to 2, so
// the two tables cannot replace each other.
constexpr const char* kSpreadDirectionNames[] = {"PlusRandom", "XRandom", "EightRandom"};

// The integer tests come before is_number, which is true for integers as well. That way 3 is
// reported as "an integer" and 3.5 as "a number".
const char* JsonTypeName(const json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "a boolean";
    if (v.is_number_integer() || v.is_number_unsigned()) return "an integer";
    if (v.is_number()) return "a number";
    if (v.is_string()) return "a string";
    if (v.is_array()) return "an array";
    return "an object";
}

// A wrong value as shown in a message: a name in quotes (as it stands, so text
// that is not UTF-8 cannot stop the dump), anything else by its kind only.
std::string Shown(const json& v) {
    return v.is_string() ? "\"" + v.get<std::string>() + "\"" : JsonTypeName(v);
}

// ---------------------------------------------------------------- reading

// Reads one material, stopping at the first problem (kept in `error`).
class Reader {
public:
    // Keeps references, not copies, so all four arguments must outlive the Reader.
    // MaterialFromJson meets this by building one on the stack for a single call.
    Reader(const std::string& file, const std::string& baseDir, const MaterialResolver& resolve,
           MaterialError& error)
        : file_(file), baseDir_(baseDir), resolve_(resolve), error_(error) {}

    // Fields absent from the document keep whatever `m` already holds, so defaults come from the
    // object passed in. Object runs first, so an unknown field is refused before anything is
    // written. After that, values are stored as they are read: when a later field fails, `m` is
    // left partly filled and must be discarded.
    bool Material(const json& j, ParticleObject& m) {
        if (!Object(j, "(file)", {"type", "colors", "texture", "waitFrames", "dispersionSpeedMin",
                                  "dispersionSpeedMax", "life", "moveChecks", "passThorugh",
                                  "corrosion", "spread", "collision"}))
            return false;
        for (auto& [key, v] : j.items()) {
            const std::string& k = key;
            bool ok = true;
            if (k == "type") {
                int32_t t = 0;
                ok = Int(v, k, t, 0, 255);
                // Int has already held the value to 0..255, so the narrowing loses nothing. When
                // Int fails, `t` is still 0 and that is stored, but the whole material is refused
                // just below.
                m.type = static_cast<uint8_t>(t);
            } else if (k == "colors") {
                ok = Gradient(v, k, m.colors);
            } else if (k == "texture") {
                ok = Texture(v, k, m);
            } else if (k == "waitFrames") {
                ok = Int(v, k, m.waitFrames);
            } else if (k == "dispersionSpeedMin") {
                ok = Int(v, k, m.dispersionSpeedMin);
            } else if (k == "dispersionSpeedMax") {
                ok = Int(v, k, m.dispersionSpeedMax);
            } else if (k == "life") {
                ok = Life(v, k, m.life);
            } else if (k == "moveChecks") {
                ok = MoveChecks(v, k, m.moveChecks);
            } else if (k == "passThorugh") {
                ok = Triple(v, k, m.passThorugh.resistance, m.passThorugh.strength, m.passThorugh.chance);
            } else if (k == "corrosion") {
                ok = Triple(v, k, m.corrosion.resistance, m.corrosion.strength, m.corrosion.chance);
            } else if (k == "spread") {
                ok = Spread(v, k, m.spread);
            } else if (k == "collision") {
                ok = Collisions(v, k, m.collision);
            }
            if (!ok) return false;
        }
        return true;
    }

private:
    // Returns false so that a check can record its problem and leave in one statement. Callers
    // pass the false straight up, so the error stays the first one found.
    bool Fail(const std::string& field, const std::string& problem) {
        error_ = {file_, field, problem};
        return false;
    }
    bool WrongType(const json& v, const std::string& field, const char* expected) {
        return Fail(field, std::string("expected ") + expected + ", got " + JsonTypeName(v));
    }

    // Checks every key before any value is used. The if-chains in the callers rely on this: they
    // have no final else, so a key allowed here but not handled there would be accepted and
    // silently ignored.
    bool Object(const json& v, const std::string& path, std::initializer_list<const char*> allowed) {
        if (!v.is_object()) return WrongType(v, path, "an object");
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string& key = it.key();
            bool known = std::any_of(allowed.begin(), allowed.end(),
                                     [&](const char* a) { return key == a; });
            if (!known) return Fail(Join(path, key), "unknown field");
        }
        return true;
    }
    // An array of at most limits::kMaxArrayLength entries: each entry costs work
    // on every step for every particle of the material.
    bool Array(const json& v, const std::string& path, const char* expected = "an array") {
        if (!v.is_array()) return WrongType(v, path, expected);
        if (v.size() > limits::kMaxArrayLength)
            return Fail(path, std::to_string(v.size()) + " entries, more than the " +
                                  std::to_string(limits::kMaxArrayLength) + " allowed");
        return true;
    }
    // "(file)" stands for the top level and is dropped, so messages read "life" and "life.chance"
    // and not "(file).life".
    static std::string Join(const std::string& path, const std::string& key) {
        return path == "(file)" ? key : path + "." + key;
    }
    static std::string Index(const std::string& path, size_t i) {
        return path + "[" + std::to_string(i) + "]";
    }

    bool Float(const json& v, const std::string& path, float& out) {
        if (!v.is_number()) return WrongType(v, path, "a number");
        // Read as a double first, so that a number such as 1e39 is still finite here and can be
        // refused with its value. Converted straight to float, it would already be out of range.
        double d = v.get<double>();
        if (!std::isfinite(d)) return Fail(path, "not a finite number");
        // Beyond this the float is infinite, and would be written back as null.
        if (std::fabs(d) > FLT_MAX) {
            // The longest %g text, such as -1.79769e+308, has 13 characters. With the 45 of the
            // fixed wording and the closing zero that makes 59, which fits.
            char text[64];
            std::snprintf(text, sizeof text, "value %g is outside the range of a 32-bit float", d);
            return Fail(path, text);
        }
        out = static_cast<float>(d);
        return true;
    }
    bool Int(const json& v, const std::string& path, int32_t& out, int64_t lo = INT32_MIN,
             int64_t hi = INT32_MAX) {
        int64_t i = 0;
        // Unsigned is tested first because is_number_integer is true for it too. Clamping to
        // INT64_MAX before the cast keeps huge values positive: 18446744073709551615 would
        // otherwise turn into -1 and could pass the range check below.
        if (v.is_number_unsigned()) {
            i = static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), uint64_t{INT64_MAX}));
        } else if (v.is_number_integer()) {
            i = v.get<int64_t>();
        } else if (v.is_number_float() && std::isfinite(v.get<double>()) &&
                   v.get<double>() == std::floor(v.get<double>()) && std::fabs(v.get<double>()) < 1e15) {
            i = static_cast<int64_t>(v.get<double>());  // 400.0 is an integer too
        } else {
            return WrongType(v, path, "an integer");
        }
        // The check is done in 64 bits, before narrowing, and `out` is left untouched when it
        // fails. The defaults of `lo` and `hi` are the int32_t limits, so the cast below always
        // fits.
        if (i < lo || i > hi)
            return Fail(path, "value " + std::to_string(i) + " is outside " + std::to_string(lo) +
                                  " to " + std::to_string(hi));
        out = static_cast<int32_t>(i);
        return true;
    }
    bool Bool(const json& v, const std::string& path, bool& out) {
        if (!v.is_boolean()) return WrongType(v, path, "a boolean");
        out = v.get<bool>();
        return true;
    }
    bool Color(const json& v, const std::string& path, Rgba& out) {
        if (!v.is_array() || (v.size() != 3 && v.size() != 4))
            return WrongType(v, path, "a colour [r, g, b, a]");
        // Alpha starts at 1, so a colour of three numbers is opaque. The components are not
        // limited to 0..1; anything Float accepts is kept.
        float c[4] = {0, 0, 0, 1};
        for (size_t i = 0; i < v.size(); ++i)
            if (!Float(v[i], Index(path, i), c[i])) return false;
        out = Rgba(c[0], c[1], c[2], c[3]);
        return true;
    }
    // N is taken from the table, so the numeric range follows its length: the spread table accepts
    // 0 to 2 and refuses 3. Names must match exactly, including case. A number written as 2.0 is
    // refused, because only JSON integers are accepted in place of a name.
    template <size_t N>
    bool Enum(const json& v, const std::string& path, const char* const (&names)[N], int32_t& out) {
        if (v.is_string()) {
            for (size_t i = 0; i < N; ++i)
                if (v.get<std::string>() == names[i]) {
                    out = static_cast<int32_t>(i);
                    return true;
                }
            std::string list;
            for (size_t i = 0; i < N; ++i) list += (i ? ", " : "") + std::string(names[i]);
            return Fail(path, "unknown value \"" + v.get<std::string>() + "\" (one of " + list + ")");
        }
        if (v.is_number_integer() || v.is_number_unsigned()) return Int(v, path, out, 0, static_cast<int64_t>(N) - 1);
        return WrongType(v, path, "a name");
    }
    // Null is a valid link and means no material, while a name that does not resolve is an error.
    // With an empty resolver every named link fails. The pointer stored is not owned, so the
    // target must live at least as long as the material that links to it.
    bool Link(const json& v, const std::string& path, ParticleObject*& out) {
        if (v.is_null()) {
            out = nullptr;
            return true;
        }
        if (!v.is_string()) return WrongType(v, path, "a material name or null");
        const std::string target = v.get<std::string>();
        ParticleObject* found = resolve_ ? resolve_(target) : nullptr;
        if (!found) return Fail(path, "no material named \"" + target + "\"");
        out = found;
        return true;
    }

    // Keys are collected in local lists and `out` is assigned only at the end, so a bad key leaves
    // the old gradient whole. A missing mode means Blend, and a key without a time or colour keeps
    // the default of its key type. Keys are passed on in file order.
    bool Gradient(const json& v, const std::string& path, ColorGradient& out) {
        if (!Object(v, path, {"mode", "colorKeys", "alphaKeys"})) return false;
        GradientMode mode = GradientMode::Blend;
        std::vector<ColorKey> colors;
        std::vector<AlphaKey> alphas;
        if (v.contains("mode")) {
            const json& m = v["mode"];
            // Comparing a json value with a string literal is simply false for other types, so no
            // type check is needed first. The two last branches then tell a wrong name from a
            // wrong type.
            if (m == "Blend") mode = GradientMode::Blend;
            else if (m == "Fixed") mode = GradientMode::Fixed;
            else if (m.is_string()) return Fail(Join(path, "mode"), "unknown value " + Shown(m) + " (Blend or Fixed)");
            else return WrongType(m, Join(path, "mode"), "\"Blend\" or \"Fixed\"");
        }
        if (v.contains("colorKeys")) {
            const json& keys = v["colorKeys"];
            const std::string kp = Join(path, "colorKeys");
            if (!Array(keys, kp)) return false;
            for (size_t i = 0; i < keys.size(); ++i) {
                ColorKey k;
                if (!Object(keys[i], Index(kp, i), {"color", "time"})) return false;
                if (keys[i].contains("color") && !Color(keys[i]["color"], Index(kp, i) + ".color", k.color))
                    return false;
                if (keys[i].contains("time") && !Float(keys[i]["time"], Index(kp, i) + ".time", k.time))
                    return false;
                colors.push_back(k);
            }
        }
        if (v.contains("alphaKeys")) {
            const json& keys = v["alphaKeys"];
            const std::string kp = Join(path, "alphaKeys");
            if (!Array(keys, kp)) return false;
            for (size_t i = 0; i < keys.size(); ++i) {
                AlphaKey k;
                if (!Object(keys[i], Index(kp, i), {"alpha", "time"})) return false;
                if (keys[i].contains("alpha") && !Float(keys[i]["alpha"], Index(kp, i) + ".alpha", k.alpha))
                    return false;
                if (keys[i].contains("time") && !Float(keys[i]["time"], Index(kp, i) + ".time", k.time))
                    return false;
                alphas.push_back(k);
            }
        }
        out = ColorGradient(std::move(colors), std::move(alphas), mode);
        return true;
    }

    // Like Gradient, fills `out` only once every key has been read. An empty array is accepted and
    // hands ValueCurve an empty key list.
    bool Curve(const json& v, const std::string& path, ValueCurve& out) {
        if (!Array(v, path, "an array of curve keys")) return false;
        std::vector<CurveKey> keys;
        for (size_t i = 0; i < v.size(); ++i) {
            const std::string kp = Index(path, i);
            CurveKey k;
            if (!Object(v[i], kp, {"time", "value", "inSlope", "outSlope"})) return false;
            const json& o = v[i];
            if (o.contains("time") && !Float(o["time"], kp + ".time", k.time)) return false;
            if (o.contains("value") && !Float(o["value"], kp + ".value", k.value)) return false;
            if (o.contains("inSlope") && !Float(o["inSlope"], kp + ".inSlope", k.inSlope)) return false;
            if (o.contains("outSlope") && !Float(o["outSlope"], kp + ".outSlope", k.outSlope)) return false;
            keys.push_back(k);
        }
        out = ValueCurve(std::move(keys));
        return true;
    }

    // Takes null, a plain file name, or an object with options. A plain name means the same as an
    // object with readable true and wrap "Repeat"; MaterialToJson relies on this when it chooses
    // the short form.
    bool Texture(const json& v, const std::string& path, ParticleObject& m) {
        if (v.is_null()) {
            m.texture = nullptr;
            m.textureAsset.clear();
            return true;
        }
        std::string file;
        bool readable = true;
        WrapMode wrap = WrapMode::Repeat;
        if (v.is_string()) {
            file = v.get<std::string>();
        } else if (v.is_object()) {
            if (!Object(v, path, {"file", "readable", "wrap"})) return false;
            if (!v.contains("file")) return Fail(Join(path, "file"), "missing");
            if (!v["file"].is_string()) return WrongType(v["file"], Join(path, "file"), "a file name");
            file = v["file"].get<std::string>();
            if (v.contains("readable") && !Bool(v["readable"], Join(path, "readable"), readable))
                return false;
            if (v.contains("wrap")) {
                const json& w = v["wrap"];
                if (w == "Repeat") wrap = WrapMode::Repeat;
                else if (w == "Clamp") wrap = WrapMode::Clamp;
                else return Fail(Join(path, "wrap"), "expected \"Repeat\" or \"Clamp\", got " + Shown(w));
            }
        } else {
            return WrongType(v, path, "an image file name, an object or null");
        }
        // A texture is a file of the materials folder: no absolute path, no "..".
        const fs::path relative(file);
        // The path is compared part by part, so "sub/rock.png" and "a..b.png" pass while
        // "sub/../rock.png" does not. An empty name is refused here too; joined to the folder, it
        // would name the folder itself.
        bool inside = !file.empty() && relative.is_relative() && !relative.has_root_name();
        for (const fs::path& part : relative)
            if (part == "..") inside = false;
        if (!inside) return Fail(path, "the texture must name a file inside the materials folder");
        std::string problem;
        // The image is loaded while the material is read, so a missing or broken picture refuses
        // the whole material. The texture and its name are set together, after the load has
        // succeeded, and the name is kept as written in the file because MaterialToJson saves it
        // again.
        auto image = LoadPng((fs::path(baseDir_) / file).string(), &problem);
        if (!image) return Fail(path, problem);
        image->readable = readable;
        image->wrapMode = wrap;
        m.texture = std::move(image);
        m.textureAsset = file;
        return true;
    }

    bool Life(const json& v, const std::string& path, ParticleLife& life) {
        if (!Object(v, path, {"liveForever", "minLifeTime", "maxLifeTime", "deathColor",
                              "deathColorCurve", "createOnDeath", "chance"}))
            return false;
        for (auto& [key, f] : v.items()) {
            const std::string p = Join(path, key);
            bool ok = true;
            if (key == "liveForever") ok = Bool(f, p, life.liveForever);
            else if (key == "minLifeTime") ok = Int(f, p, life.minLifeTime);
            else if (key == "maxLifeTime") ok = Int(f, p, life.maxLifeTime);
            else if (key == "deathColor") ok = Color(f, p, life.deathColor);
            else if (key == "deathColorCurve") ok = Curve(f, p, life.deathColorCurve);
            else if (key == "createOnDeath") ok = Link(f, p, life.createOnDeath);
            else if (key == "chance") ok = Float(f, p, life.chance);
            if (!ok) return false;
        }
        return true;
    }

    bool MoveChecks(const json& v, const std::string& path, std::vector<ParticleMoveChecks>& out) {
        if (!Array(v, path)) return false;
        // The file's list replaces the one in the object instead of adding to it. Without the key
        // in the file MoveChecks is not called and the old list stays. An empty array therefore
        // means no rules at all, which differs from leaving the field out.
        out.clear();
        for (size_t i = 0; i < v.size(); ++i) {
            const std::string rp = Index(path, i);
            if (!Object(v[i], rp, {"moveDirection", "movementChance", "continueIfFailed"})) return false;
            ParticleMoveChecks rule;
            for (auto& [key, f] : v[i].items()) {
                const std::string p = rp + "." + key;
                bool ok = true;
                if (key == "moveDirection") {
                    int32_t d = 0;
                    ok = Enum(f, p, kMoveDirectionNames, d);
                    rule.moveDirection = static_cast<MoveDirection>(d);
                } else if (key == "movementChance") {
                    ok = Float(f, p, rule.movementChance);
                } else if (key == "continueIfFailed") {
                    ok = Bool(f, p, rule.continueIfFailed);
                }
                if (!ok) return false;
            }
            // Rules keep the order of the file, and parts an entry leaves out keep the defaults of
            // a fresh ParticleMoveChecks.
            out.push_back(rule);
        }
        return true;
    }

    // Shared by passThorugh and corrosion. The three outputs have the same type, so a call with
    // two of them swapped would still compile: the order is resistance, strength, chance.
    bool Triple(const json& v, const std::string& path, float& resistance, float& strength, float& chance) {
        if (!Object(v, path, {"resistance", "strength", "chance"})) return false;
        if (v.contains("resistance") && !Float(v["resistance"], Join(path, "resistance"), resistance))
            return false;
        if (v.contains("strength") && !Float(v["strength"], Join(path, "strength"), strength)) return false;
        if (v.contains("chance") && !Float(v["chance"], Join(path, "chance"), chance)) return false;
        return true;
    }

    bool Spread(const json& v, const std::string& path, ParticleSpread& s) {
        if (!Object(v, path, {"resistance", "strength", "chance", "spreadDirection", "spreadChecks",
                              "spreadOnce", "freshForFrames", "freshSpreadColor", "freshColorCurve",
                              "canSpreadToAir"}))
            return false;
        for (auto& [key, f] : v.items()) {
            const std::string p = Join(path, key);
            bool ok = true;
            if (key == "resistance") ok = Float(f, p, s.resistance);
            else if (key == "strength") ok = Float(f, p, s.strength);
            else if (key == "chance") ok = Float(f, p, s.chance);
            else if (key == "spreadDirection") {
                int32_t d = 0;
                ok = Enum(f, p, kSpreadDirectionNames, d);
                s.spreadDirection = static_cast<SpreadDirection>(d);
            } else if (key == "spreadChecks") {
                int32_t n = 0;
                // Bounded to 0..255 because the field is 8 bits wide; 256 would otherwise be
                // stored as 0.
                ok = Int(f, p, n, 0, 255);
                s.spreadChecks = static_cast<uint8_t>(n);
            } else if (key == "spreadOnce") ok = Bool(f, p, s.spreadOnce);
            else if (key == "freshForFrames") ok = Int(f, p, s.freshForFrames);
            else if (key == "freshSpreadColor") ok = Color(f, p, s.freshSpreadColor);
            else if (key == "freshColorCurve") ok = Curve(f, p, s.freshColorCurve);
            else if (key == "canSpreadToAir") ok = Bool(f, p, s.canSpreadToAir);
            if (!ok) return false;
        }
        return true;
    }

    bool Collisions(const json& v, const std::string& path, std::vector<ParticleCollision>& out) {
        if (!Array(v, path)) return false;
        out.clear();
        for (size_t i = 0; i < v.size(); ++i) {
            const std::string cp = Index(path, i);
            if (!Object(v[i], cp, {"touchingParticle", "becomeParticle", "chance"})) return false;
            ParticleCollision c;
            for (auto& [key, f] : v[i].items()) {
                const std::string p = cp + "." + key;
                bool ok = true;
                // Both ends go through Link, so the resolver sees them. LoadDirectory depends on
                // that to know which materials this one needs.
                if (key == "touchingParticle") ok = Link(f, p, c.touchingParticle);
                else if (key == "becomeParticle") ok = Link(f, p, c.becomeParticle);
                else if (key == "chance") ok = Float(f, p, c.chance);
                if (!ok) return false;
            }
            out.push_back(c);
        }
        return true;
    }

    const std::string& file_;
    const std::string& baseDir_;
    const MaterialResolver& resolve_;
    MaterialError& error_;
};

// ---------------------------------------------------------------- writing

using ojson = nlohmann::ordered_json;

// The shortest decimal that reads back as the same float (0.87, not 0.8700000047683716).
ojson F(float v) {
    char text[32];
    // to_chars without a format or precision gives the shortest text that reads back to the same
    // float. It writes no closing zero, which is why the next line adds one before strtod reads
    // the text.
    auto result = std::to_chars(text, text + sizeof text, v);
    *result.ptr = 0;
    // The double nearest to the short text is what gets stored, and dump prints a double in its
    // own short form, so 0.87 comes out as 0.87 again.
    return std::strtod(text, nullptr);
}

ojson ColorJson(Rgba c) { return ojson::array({F(c.r), F(c.g), F(c.b), F(c.a)}); }

ojson CurveJson(const ValueCurve& curve) {
    ojson keys = ojson::array();
    // A braced list whose elements are all pairs starting with a string becomes a JSON object.
    // Each push here therefore adds one object with four named fields, in this order.
    for (const CurveKey& k : curve.keys())
        keys.push_back({{"time", F(k.time)}, {"value", F(k.value)}, {"inSlope", F(k.inSlope)},
                        {"outSlope", F(k.outSlope)}});
    return keys;
}

// Links are stored by name, since pointers mean nothing in a file. Renaming a material's file
// breaks the links in other files until they are changed too.
ojson LinkJson(const ParticleObject* m) { return m ? ojson(m->name) : ojson(nullptr); }

// The first field of a material document that links to `name`.
std::string FieldLinking(const json& doc, const std::string& name) {
    // Looks in the raw document because the finished material no longer knows which field a
    // pointer came from. The is_object checks are needed since value() throws on anything else. A
    // missing key yields null, which equals no name.
    if (doc.contains("life") && doc["life"].is_object() && doc["life"].value("createOnDeath", json()) == name)
        return "life.createOnDeath";
    if (doc.contains("collision") && doc["collision"].is_array())
        for (size_t i = 0; i < doc["collision"].size(); ++i)
            for (const char* key : {"touchingParticle", "becomeParticle"})
                if (doc["collision"][i].is_object() && doc["collision"][i].value(key, json()) == name)
                    return "collision[" + std::to_string(i) + "]." + key;
    return "(file)";
}

}  // namespace

namespace {

// Deeper documents are refused before parsing: copying, printing or checking a
// value walks it recursively, and a material needs only a few levels.
constexpr int kMaxJsonDepth = 64;

// One pass over the text without recursion, so the check itself cannot run out of stack. Brackets
// inside strings do not count, and the escape flag keeps a \" from ending the string early. Depth
// 64 passes and the 65th open bracket refuses. Pairing is not checked: a stray closing bracket may
// take the count below zero, but the parser stops at it anyway.
bool TooDeep(const std::string& text) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

// Turns the parser's exceptions into a false result with a message. `out` is assigned only after a
// full parse, so it keeps its old value on failure.
bool ParseJsonText(const std::string& text, json& out, std::string& problem) {
    if (TooDeep(text)) {
        problem = "malformed JSON: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return false;
    }
    try {
        out = json::parse(text);
        return true;
    } catch (const json::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 1, ..." -> "malformed JSON: parse error at ..."
        std::string what = e.what();
        if (auto pos = what.find("] "); pos != std::string::npos) what = what.substr(pos + 2);
        problem = "malformed JSON: " + what;
        return false;
    }
}

// `out` should be a fresh material, because fields missing from `j` keep their old values, and it
// should be thrown away when this returns false. Its name is not touched: the caller sets that
// from the file name. `error` is written only on failure.
bool MaterialFromJson(const json& j, const std::string& file, const std::string& baseDir,
                      const MaterialResolver& resolve, ParticleObject& out, MaterialError& error) {
    Reader reader(file, baseDir, resolve, error);
    return reader.Material(j, out);
}

// Writes every field, including those at their default, in a fixed order that ordered_json
// preserves, so saving an unchanged material gives the same text. The name is left out, as it
// comes from the file name. A new field must also be added to Reader::Material and its list of
// allowed keys, or the saved file is refused as having an unknown field.
nlohmann::ordered_json MaterialToJson(const ParticleObject& m) {
    ojson j = ojson::object();
    j["type"] = m.type;
    ojson colorKeys = ojson::array(), alphaKeys = ojson::array();
    for (const ColorKey& k : m.colors.colorKeys()) colorKeys.push_back({{"color", ColorJson(k.color)}, {"time", F(k.time)}});
    for (const AlphaKey& k : m.colors.alphaKeys()) alphaKeys.push_back({{"alpha", F(k.alpha)}, {"time", F(k.time)}});
    j["colors"] = {{"mode", m.colors.mode == GradientMode::Fixed ? "Fixed" : "Blend"},
                   {"colorKeys", colorKeys},
                   {"alphaKeys", alphaKeys}};
    j["texture"] = m.textureAsset.empty() ? ojson(nullptr) : ojson(m.textureAsset);
    // The short form written just above is replaced by an object only when an option differs from
    // what Reader::Texture assumes for a plain name. Otherwise reading the file back would lose
    // that option.
    if (m.texture && !m.textureAsset.empty() &&
        (!m.texture->readable || m.texture->wrapMode != WrapMode::Repeat))
        j["texture"] = {{"file", m.textureAsset},
                        {"readable", m.texture->readable},
                        {"wrap", m.texture->wrapMode == WrapMode::Clamp ? "Clamp" : "Repeat"}};
    j["waitFrames"] = m.waitFrames;
    j["dispersionSpeedMin"] = m.dispersionSpeedMin;
    j["dispersionSpeedMax"] = m.dispersionSpeedMax;
    j["life"] = {{"liveForever", m.life.liveForever},
                 {"minLifeTime", m.life.minLifeTime},
                 {"maxLifeTime", m.life.maxLifeTime},
                 {"deathColor", ColorJson(m.life.deathColor)},
                 {"deathColorCurve", CurveJson(m.life.deathColorCurve)},
                 {"createOnDeath", LinkJson(m.life.createOnDeath)},
                 {"chance", F(m.life.chance)}};
    ojson rules = ojson::array();
    for (const ParticleMoveChecks& r : m.moveChecks) {
        const int d = static_cast<int>(r.moveDirection);
        // The bounds test keeps a value outside the enum from indexing past the table; such a
        // value is written as a bare number. 15 is the number of names in kMoveDirectionNames and
        // has to change with it.
        rules.push_back({{"moveDirection", d >= 0 && d < 15 ? ojson(kMoveDirectionNames[d]) : ojson(d)},
                         {"movementChance", F(r.movementChance)},
                         {"continueIfFailed", r.continueIfFailed}});
    }
    j["moveChecks"] = rules;
    j["passThorugh"] = {{"resistance", F(m.passThorugh.resistance)},
                        {"strength", F(m.passThorugh.strength)},
                        {"chance", F(m.passThorugh.chance)}};
    j["corrosion"] = {{"resistance", F(m.corrosion.resistance)},
                      {"strength", F(m.corrosion.strength)},
                      {"chance", F(m.corrosion.chance)}};
    // Same guard as for moveDirection, with 3 as the length of kSpreadDirectionNames.
    const int sd = static_cast<int>(m.spread.spreadDirection);
    j["spread"] = {{"resistance", F(m.spread.resistance)},
                   {"strength", F(m.spread.strength)},
                   {"chance", F(m.spread.chance)},
                   {"spreadDirection", sd >= 0 && sd < 3 ? ojson(kSpreadDirectionNames[sd]) : ojson(sd)},
                   {"spreadChecks", m.spread.spreadChecks},
                   {"spreadOnce", m.spread.spreadOnce},
                   {"freshForFrames", m.spread.freshForFrames},
                   {"freshSpreadColor", ColorJson(m.spread.freshSpreadColor)},
                   {"freshColorCurve", CurveJson(m.spread.freshColorCurve)},
                   {"canSpreadToAir", m.spread.canSpreadToAir}};
    ojson collisions = ojson::array();
    for (const ParticleCollision& c : m.collision)
        collisions.push_back({{"touchingParticle", LinkJson(c.touchingParticle)},
                              {"becomeParticle", LinkJson(c.becomeParticle)},
                              {"chance", F(c.chance)}});
    j["collision"] = collisions;
    return j;
}

bool WriteFileReplacing(const std::string& path, const std::string& text, std::string* error) {
    // Write beside the file, sync, then rename over it: a failed or interrupted
    // write leaves the old file whole instead of an empty or half one.
    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    // The temporary file lies in the same folder as the target, so the rename stays within one
    // file system, where it replaces the old file in one step. The process id in its name keeps
    // two processes that save the same file apart.
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        if (error) *error = "cannot open " + temp + " for writing";
        return false;
    }
    // Each following line makes its call first and only then combines it with `ok`, so the stream
    // is closed even after a failed write. The order matters: fflush hands the buffered bytes to
    // the system, fsync sends them to the disk, and fsync needs the descriptor that fclose gives
    // up.
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(::fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    // The rename is tried only if every step before it succeeded. Either kind of failure removes
    // the temporary file and leaves the old one in place.
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool SaveMaterial(const ParticleObject& material, const std::string& path, std::string* error) {
    return WriteFileReplacing(path, MaterialToJson(material).dump(2) + "\n", error);
}

// ---------------------------------------------------------------- library

ParticleObject* MaterialLibrary::Add(std::unique_ptr<ParticleObject> material) {
    // The library owns the material. The returned pointer stays valid as more are added, because a
    // growing vector moves the unique_ptrs and not the objects they hold. The argument must not be
    // null, since Find and ListWithout dereference every entry.
    materials_.push_back(std::move(material));
    return materials_.back().get();
}

// An exact match anywhere in the list beats a match that ignores case, so "sand" finds "Sand" only
// if no "sand" exists. Within each pass the earliest added material wins. Returns null when
// neither pass finds one.
ParticleObject* MaterialLibrary::Find(const std::string& name) const {
    for (auto& m : materials_)
        if (m->name == name) return m.get();
    auto lower = [](std::string s) {
        // The parameter is unsigned char because tolower is undefined for negative values, which
        // plain char can give for bytes above 127.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    const std::string key = lower(name);
    for (auto& m : materials_)
        if (lower(m->name) == key) return m.get();
    return nullptr;
}

std::vector<ParticleObject*> MaterialLibrary::ListWithout(const std::string& airName) const {
    std::vector<ParticleObject*> list;
    for (auto& m : materials_)
        if (m->name != airName) list.push_back(m.get());
    // Ordered by type and then by name, so the list does not depend on the order of adding.
    // `airName` is matched exactly, unlike in Find.
    std::stable_sort(list.begin(), list.end(), [](const ParticleObject* a, const ParticleObject* b) {
        return a->type != b->type ? a->type < b->type : a->name < b->name;
    });
    return list;
}

// Returns a library in every case, possibly an empty one; problems are logged and kept in
// `errors`, so callers must look there to learn whether anything was left out.
std::shared_ptr<MaterialLibrary> MaterialLibrary::LoadDirectory(const std::string& dir) {
    auto library = std::make_shared<MaterialLibrary>();
    std::error_code ec;
    std::vector<fs::path> files;
    // The error-code forms keep the file system from throwing. A failure of the listing itself
    // ends the loop through `ec`, while `entryError` belongs to one entry, which is then just
    // skipped. Subfolders are not entered, and the extension must be exactly ".json".
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (std::error_code entryError; it->is_regular_file(entryError) && it->path().extension() == ".json")
            files.push_back(it->path());
    // A listing that breaks off midway gives an empty library, not one holding whichever files
    // happened to come first.
    if (ec) {
        MaterialError e{dir, "(folder)", "cannot read the material folder: " + ec.message()};
        Log::Error("%s", e.Line().c_str());
        library->errors.push_back(e);
        return library;
    }
    // Directory order is unspecified. Sorting makes load order and errors repeatable, and it
    // decides which files remain when the list is cut below.
    std::sort(files.begin(), files.end());
    // Types are 8 bits and 0 is an empty cell: no more materials can be told apart.
    if (files.size() > limits::kMaxMaterials) {
        MaterialError e{dir, "(folder)", "holds " + std::to_string(files.size()) + " material files; only the first " +
                                             std::to_string(limits::kMaxMaterials) + " are read"};
        Log::Error("%s", e.Line().c_str());
        library->errors.push_back(e);
        files.resize(limits::kMaxMaterials);
    }

    // Pass 1: parse every file and make its (still empty) material, so links can
    // point at materials whose files come later.
    struct Entry {
        std::string file;
        // Kept after pass 2 so that FieldLinking can still name the field behind a broken link.
        json doc;
        // Held by pointer so that the material's address stays the same when `entries` grows or
        // the material moves into the library. The links made in pass 2 depend on this.
        std::unique_ptr<ParticleObject> material;
        // Every material this one links to, noted by the resolver in pass 2 and followed when
        // broken links are weeded out.
        std::vector<ParticleObject*> links;
        bool ok = true;
    };
    std::vector<Entry> entries;
    auto reject = [&](const MaterialError& e) {
        Log::Error("%s", e.Line().c_str());
        library->errors.push_back(e);
    };
    for (const fs::path& path : files) {
        Entry e;
        e.file = path.string();
        std::string text, problem;
        if (!ReadDataFile(e.file, limits::kMaxDataFileBytes, text, problem)) {
            reject({e.file, "(file)", problem == "cannot be read" ? "cannot read the file" : problem});
            // A file dropped in this pass never gets an entry, so links to it fail in pass 2 with
            // "no material named". Files that fail in pass 2 do have an entry, and links to them
            // are caught by the loop after it.
            continue;
        }
        if (!ParseJsonText(text, e.doc, problem)) {
            reject({e.file, "(file)", problem});
            continue;
        }
        e.material = std::make_unique<ParticleObject>();
        // Set before pass 2 because the resolver finds materials by this name.
        e.material->name = AssetNameOf(e.file);
        entries.push_back(std::move(e));
    }

    // Pass 2: fill in the fields; links resolve to any material parsed in pass 1.
    for (Entry& e : entries) {
        // A plain pointer is enough: `entries` does not change size after pass 1, so `self` and
        // the references taken in these loops stay valid.
        Entry* self = &e;
        // Names must match exactly here, case included, unlike in MaterialLibrary::Find. A
        // material may link to itself, and a link may reach one that has failed or will fail
        // later; the loop after this pass deals with those.
        MaterialResolver resolve = [&](const std::string& name) -> ParticleObject* {
            for (Entry& other : entries)
                if (other.material->name == name) {
                    self->links.push_back(other.material.get());
                    return other.material.get();
                }
            return nullptr;
        };
        MaterialError error;
        if (!MaterialFromJson(e.doc, e.file, fs::path(e.file).parent_path().string(), resolve,
                              *e.material, error)) {
            reject(error);
            // The entry stays in the list, marked as bad. Its material must not be freed yet,
            // because others may already point to it.
            e.ok = false;
        }
    }

    // A material that links to a left-out one is left out too (until nothing changes).
    for (bool changed = true; changed;) {
        // Takes as many rounds as the chain of links needs. Say A links to B, B to C, and C is
        // bad: round one passes A, then rejects B; round two rejects A; round three changes
        // nothing and ends the loop. Each further round needs a new rejection, so it always ends,
        // even when materials link in a circle.
        changed = false;
        for (Entry& e : entries) {
            if (!e.ok) continue;
            for (ParticleObject* link : e.links) {
                auto target = std::find_if(entries.begin(), entries.end(), [&](const Entry& o) {
                    return o.material.get() == link;
                });
                if (target != entries.end() && !target->ok) {
                    reject({e.file, FieldLinking(e.doc, link->name),
                            "links to \"" + link->name + "\", which was left out"});
                    e.ok = false;
                    changed = true;
                    // One broken link is enough to leave the material out, so each material is
                    // reported once here.
                    break;
                }
            }
        }
    }

    // Materials move over only after the weeding is done. Every link of a survivor then points to
    // another survivor, and the rejected materials, freed together with `entries`, are no longer
    // referred to by anything in the library.
    for (Entry& e : entries)
        if (e.ok) library->Add(std::move(e.material));
    return library;
}

}  // namespace sandsmash
