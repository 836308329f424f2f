// "sim": a headless preview of the falling-sand simulation. Builds a world from
// the material assets, paints it from a fill recipe or a small JSON world
// description, runs N steps and writes the picture as PNG plus the number of
// cells of each material.
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Limits.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "sandbox/WorldFile.h"
#include "sandsim/MaterialAssets.h"
#include "sandsim/PngFile.h"
#include "sandsim/SandWorld.h"
#include "tools/ToolCommand.h"

namespace sandsmash::tool {
namespace {

using nlohmann::json;

// Turns command line options into a painted grid of cells, steps it and saves the result. Run
// reads the options into Options, then gathers Paint entries from ParseRecipe or ParseWorld, which
// both turn names into type numbers through LookUp. Apply lays the entries on the world in list
// order, drawing from the world's own random source, so the seed and the order of entries both
// shape the result. Names must be looked up for painting only after Setup, because the type
// numbers are settled there. Failures travel back as a false result plus an error text, which Run
// prints before returning a non-zero exit code.
constexpr const char* kUsage =
    "usage: sandsmash-tool sim [options]\n"
    "  --assets DIR       material folder (default: the shipped assets/materials)\n"
    "  --air NAME         the air material (default Air)\n"
    "  --size WxH         grid size in cells (default 300x300)\n"
    "  --chunk WxH        chunk size (default 25x25)\n"
    "  --seed N           random seed (default 1)\n"
    "  --steps N          steps to run (default 300)\n"
    "  --fill RECIPE      e.g. \"60% random, half sand half water\" (the default) or\n"
    "                     \"50% random, sand:2 water:1 acid:1\"\n"
    "  --world FILE.json  a world description instead of --size, --chunk and --fill:\n"
    "                     {\"width\": 200, \"height\": 150, \"chunkWidth\": 25, \"chunkHeight\": 25,\n"
    "                      \"seed\": 3, \"steps\": 400, \"paint\": [\n"
    "                        {\"material\": \"Solid\", \"rect\": [0, 0, 200, 8]},\n"
    "                        {\"materials\": {\"Sand\": 1, \"Water\": 1}, \"probability\": 0.6,\n"
    "                         \"rect\": [20, 40, 80, 80]},\n"
    "                        {\"material\": \"Fire\", \"circle\": [150, 60, 10]},\n"
    "                        {\"material\": null, \"rect\": [0, 100, 10, 10]}]}\n"
    "                     (later entries paint over earlier ones; null erases)\n"
    "  --out FILE.png     picture to write (default sim.png)\n"
    "  --load FILE.world  continue a saved sandbox world (its size, chunks and cells)\n"
    "  --grid-out FILE.json  also write the final grid: {\"width\", \"height\", \"cells\"},\n"
    "                     cells holding one material name per cell (\"\" for empty),\n"
    "                     rows from the bottom\n"
    "  --scale K          pixels per cell in the picture (default 2)\n"
    "  --debug            draw chunk activity instead of materials";

// One layer of paint: which cells it covers, how likely each of them is to be hit, and the mix a
// hit cell draws from. The weights are relative and need not add up to 1, since Apply divides the
// draw by their sum.
struct Paint {
    std::vector<std::pair<uint8_t, float>> weights;  // type 0 erases
    float probability = 1;
    // Rect uses x, y, w and h, Circle uses x, y and r, and All ignores them and covers the whole
    // grid.
    enum class Shape { All, Rect, Circle } shape = Shape::All;
    int x = 0, y = 0, w = 0, h = 0, r = 0;
};

struct Options {
    std::string assets;
    std::string air = "Air";
    int width = 300, height = 300, chunkWidth = 25, chunkHeight = 25;
    // Seed and steps stay unset until someone gives them, so ParseWorld can tell a command line
    // value from a default and leave it alone. Run fills in 1 and 300 at the point of use.
    std::optional<uint32_t> seed;
    std::optional<int> steps;
    std::string fill = "60% random, half sand half water";
    std::string world;
    std::string out = "sim.png";
    std::string gridOut;
    std::string load;
    int scale = 2;
    bool debug = false;
};

// Reads "300x200" into two positive numbers. The fourth conversion is there to catch trailing
// text: a good size yields exactly 3 conversions, "300x200px" yields 4 and "300" only 1. On
// failure w and h keep their old values.
bool ParseSize(const std::string& text, int& w, int& h) {
    int a = 0, b = 0;
    char x = 0, extra = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &a, &x, &b, &extra) != 3 || (x != 'x' && x != 'X') ||
        a < 1 || b < 1)
        return false;
    w = a;
    h = b;
    return true;
}

// Accepts a whole decimal number within lo to hi, both included. The end pointer must have reached
// the terminator, so "12a" fails, and the empty text needs its own test because it ends there too.
// A number too large for long long is clamped by strtoll to the type's limit, which the callers'
// narrower ranges then reject.
bool ParseInt(const std::string& text, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || v < lo || v > hi) return false;
    out = v;
    return true;
}

std::string Lower(std::string s) {
    // tolower is undefined for negative values other than EOF, so a char with the high bit set has
    // to pass through unsigned char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Finds a material by name; "empty", "air" and "none" erase (type 0).
bool LookUp(const MaterialLibrary& library, const std::string& airName, const std::string& name,
            uint8_t& type) {
    // The erasing names are compared in lower case and come before the library, so the air
    // material gives type 0 and not a number of its own. The air name is the one chosen with
    // --air: with "--air Steam", "steam" erases, while "air" is looked up like any other name. On
    // failure type is left untouched.
    const std::string key = Lower(name);
    if (key == "empty" || key == "none" || key == Lower(airName)) {
        type = 0;
        return true;
    }
    const ParticleObject* m = library.Find(name);
    if (!m) return false;
    type = m->type;
    return true;
}

// "60% random, half sand half water": the first percentage is the fill
// probability; a later percentage, a fraction word or NAME:W weighs the next name.
bool ParseRecipe(const std::string& recipe, const MaterialLibrary& library, const std::string& airName,
                 Paint& paint, std::string& error) {
    // Worked through for "60% random, half sand half water": 60% sets the probability to 0.6,
    // "random" is skipped, "half" sets the pending weight to 0.5, "sand" takes it and resets it to
    // 1, and "half water" does the same again.
    std::string text = recipe;
    for (char& c : text)
        if (c == ',' || c == ';') c = ' ';
    std::istringstream in(text);
    std::string word;
    bool haveProbability = false;
    float nextWeight = 1;
    while (in >> word) {
        const std::string w = Lower(word);
        if (w == "random" || w == "and" || w == "of" || w == "with") continue;
        if (w == "half") { nextWeight = 0.5f; continue; }
        if (w == "third") { nextWeight = 1 / 3.0f; continue; }
        if (w == "quarter") { nextWeight = 0.25f; continue; }
        if (w.back() == '%') {
            const float value = std::strtof(w.c_str(), nullptr) / 100;
            // Only the first percentage is the probability, even when it stands right before a
            // name: "30% sand 70% water" fills 30% of the cells, with sand at weight 1 and water
            // at 0.7.
            if (!haveProbability) {
                paint.probability = value;
                haveProbability = true;
            } else {
                nextWeight = value;
            }
            continue;
        }
        std::string name = word;
        float weight = nextWeight;
        // A weight attached to the name replaces a pending one from "half" or a percentage.
        // "sand:2 water:1 acid:1" gives weights 2, 1 and 1, so half of the painted cells become
        // sand and a quarter each water and acid.
        if (auto sep = word.find_first_of(":="); sep != std::string::npos) {
            name = word.substr(0, sep);
            weight = std::strtof(word.c_str() + sep + 1, nullptr);
        }
        uint8_t type = 0;
        if (!LookUp(library, airName, name, type)) {
            error = "the fill recipe names \"" + name + "\", which is not a loaded material";
            return false;
        }
        paint.weights.push_back({type, weight});
        // A fraction word or percentage counts for one name only; the next name starts from weight
        // 1 again.
        nextWeight = 1;
    }
    if (paint.weights.empty()) {
        error = "the fill recipe \"" + recipe + "\" names no material";
        return false;
    }
    return true;
}

// Reads an array of exactly n numbers. Fractions are accepted and rounded to the nearest cell,
// halves away from zero, so 10.5 becomes 11. A failure midway can leave out partly written, so
// callers must not use it then.
bool ReadInts(const json& v, size_t n, int* out) {
    if (!v.is_array() || v.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (!v[i].is_number()) return false;
        out[i] = static_cast<int>(std::lround(v[i].get<double>()));
    }
    return true;
}

// Fills options and appends to paints, stopping at the first problem with a message that names the
// path and field. Run calls it twice: before the world exists for the size, seed and steps, and
// again after Setup for paints with the final type numbers. It does not clear paints itself.
bool ParseWorld(const std::string& path, const MaterialLibrary& library, Options& options,
                std::vector<Paint>& paints, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the file";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    json doc;
    std::string problem;
    if (!ParseJsonText(text.str(), doc, problem)) {
        error = path + ": " + problem;
        return false;
    }
    if (!doc.is_object()) {
        error = path + ": expected an object";
        return false;
    }
    auto integer = [&](const char* key, int& out, int lo) {
        // A missing key is no error and leaves the option as it was, so --size or the default
        // still holds for it. A key that is present replaces the option.
        if (!doc.contains(key)) return true;
        if (!doc[key].is_number_integer() || doc[key].get<int>() < lo) {
            error = path + ": " + key + ": expected an integer of at least " + std::to_string(lo);
            return false;
        }
        out = doc[key].get<int>();
        return true;
    };
    // -1 marks a key the file does not give; the lower bound of 0 below keeps a file from
    // supplying it.
    int seed = -1, steps = -1;
    // Unknown keys are refused so that a misspelt "widht" is reported and not silently replaced by
    // the default width.
    for (auto& [key, _] : doc.items())
        if (key != "width" && key != "height" && key != "chunkWidth" && key != "chunkHeight" &&
            key != "seed" && key != "steps" && key != "paint") {
            error = path + ": " + key + ": unknown field";
            return false;
        }
    if (!integer("width", options.width, 1) || !integer("height", options.height, 1) ||
        !integer("chunkWidth", options.chunkWidth, 1) || !integer("chunkHeight", options.chunkHeight, 1) ||
        !integer("seed", seed, 0) || !integer("steps", steps, 0))
        return false;
    // The command line wins over the file, wherever --seed stands among the options. On the second
    // call the seed from the first is already set and stays.
    if (seed >= 0 && !options.seed) options.seed = static_cast<uint32_t>(seed);
    if (steps >= 0 && !options.steps) options.steps = steps;
    // A file without "paint" is valid and describes an empty grid.
    if (!doc.contains("paint")) return true;
    if (!doc["paint"].is_array()) {
        error = path + ": paint: expected an array";
        return false;
    }
    for (size_t i = 0; i < doc["paint"].size(); ++i) {
        const json& e = doc["paint"][i];
        const std::string where = path + ": paint[" + std::to_string(i) + "]";
        if (!e.is_object()) {
            error = where + ": expected an object";
            return false;
        }
        Paint p;
        for (auto& [key, v] : e.items()) {
            if (key == "material") {
                uint8_t type = 0;
                // null leaves type at 0, which makes the entry erase. The string test has to come
                // before get, which throws on a value of another type.
                if (!v.is_null() && (!v.is_string() || !LookUp(library, options.air, v.get<std::string>(), type))) {
                    error = where + ".material: no loaded material " + v.dump();
                    return false;
                }
                p.weights.push_back({type, 1});
            } else if (key == "materials") {
                if (!v.is_object()) {
                    error = where + ".materials: expected {\"Name\": weight, ...}";
                    return false;
                }
                for (auto& [name, weight] : v.items()) {
                    uint8_t type = 0;
                    if (!LookUp(library, options.air, name, type) || !weight.is_number()) {
                        error = where + ".materials." + name + ": not a loaded material with a weight";
                        return false;
                    }
                    // Weights from "materials" join any from "material" in the same entry, where
                    // "material" counts as weight 1.
                    p.weights.push_back({type, weight.get<float>()});
                }
            } else if (key == "probability") {
                if (!v.is_number()) {
                    error = where + ".probability: expected a number";
                    return false;
                }
                p.probability = v.get<float>();
            } else if (key == "rect") {
                int r[4];
                if (!ReadInts(v, 4, r)) {
                    error = where + ".rect: expected [x, y, width, height]";
                    return false;
                }
                // The library walks an object's keys in sorted order, so in an entry with both
                // shapes "rect" comes after "circle" and decides. With neither, the entry covers
                // the whole grid.
                p.shape = Paint::Shape::Rect;
                p.x = r[0], p.y = r[1], p.w = r[2], p.h = r[3];
            } else if (key == "circle") {
                int c[3];
                if (!ReadInts(v, 3, c)) {
                    error = where + ".circle: expected [x, y, radius]";
                    return false;
                }
                p.shape = Paint::Shape::Circle;
                p.x = c[0], p.y = c[1], p.r = c[2];
            } else {
                error = where + "." + key + ": unknown field";
                return false;
            }
        }
        if (p.weights.empty()) {
            error = where + ": give \"material\" or \"materials\"";
            return false;
        }
        paints.push_back(p);
    }
    return true;
}

// Paints one entry over whatever the grid holds. Rows run from y = 0 upwards and the random draws
// follow that order, so changing the loops or the number of draws per cell changes the picture a
// given seed produces.
void Apply(ParticleWorld& logic, const Paint& p) {
    float total = 0;
    // Weights of zero or less add nothing here and are skipped in the pick below, so both places
    // must agree. If no positive weight is left, nothing is painted.
    for (auto& [type, weight] : p.weights) total += weight > 0 ? weight : 0;
    if (total <= 0) return;
    for (int y = 0; y < logic.simHeight; ++y)
        for (int x = 0; x < logic.simWidth; ++x) {
            // The far edges are excluded: [0, 0, 200, 8] covers x 0 to 199 and y 0 to 7. Cells
            // outside the shape are skipped before any random draw.
            if (p.shape == Paint::Shape::Rect && (x < p.x || y < p.y || x >= p.x + p.w || y >= p.y + p.h))
                continue;
            // Squared distances avoid a root, and the rim is included: radius 10 reaches 10 cells
            // to each side of the centre cell, and radius 0 paints just that cell.
            if (p.shape == Paint::Shape::Circle &&
                (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y) > p.r * p.r)
                continue;
            if (!(logic.Rng().Value() < p.probability)) continue;
            // Each material owns a stretch of 0 to total as long as its weight. With weights 2, 1
            // and 1 a draw of 0.6 gives pick 2.4; that is past the first 2, leaving 0.4, which
            // falls in the second material's stretch.
            float pick = logic.Rng().Value() * total;
            // The last entry stands in when rounding in the subtractions leaves pick beyond every
            // stretch.
            uint8_t type = p.weights.back().first;
            for (auto& [t, weight] : p.weights) {
                if (weight <= 0) continue;
                if (pick < weight) {
                    type = t;
                    break;
                }
                pick -= weight;
            }
            if (type == 0)
                logic.DeleteParticle(x, y);
            else
                logic.CreateParticle(type, x, y);
        }
}

// Returns 0 on success, 2 for a bad option or an oversized grid, and 1 when loading, set-up,
// parsing or writing fails.
int Run(const std::vector<std::string>& args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option and moves i past it, so the loop does not read it as
        // an option. It fails when the option is the last argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        long long n = 0;
        bool ok = true;
        if (a == "--assets") ok = value(o.assets);
        else if (a == "--air") ok = value(o.air);
        else if (a == "--size") ok = value(v) && ParseSize(v, o.width, o.height);
        else if (a == "--chunk") ok = value(v) && ParseSize(v, o.chunkWidth, o.chunkHeight);
        else if (a == "--seed") {
            ok = value(v) && ParseInt(v, 0, UINT32_MAX, n);
            o.seed = static_cast<uint32_t>(n);
        } else if (a == "--steps") {
            ok = value(v) && ParseInt(v, 0, 100000000, n);
            o.steps = static_cast<int>(n);
        }
        else if (a == "--fill") ok = value(o.fill);
        else if (a == "--world") ok = value(o.world);
        else if (a == "--out") ok = value(o.out);
        else if (a == "--grid-out") ok = value(o.gridOut);
        else if (a == "--load") ok = value(o.load);
        else if (a == "--scale") {
            ok = value(v) && ParseInt(v, 1, 64, n);
            o.scale = static_cast<int>(n);
        } else if (a == "--debug") o.debug = true;
        else ok = false;
        if (!ok) {
            std::fprintf(stderr, "error: bad option \"%s\"\n%s\n", a.c_str(), kUsage);
            return 2;
        }
    }

    auto library = MaterialLibrary::LoadDirectory(o.assets.empty() ? MaterialDirectory() : o.assets);
    std::vector<Paint> paints;
    std::string error;
    // Types are only known once the materials are numbered (as the registry does,
    // when the world is made); the world is parsed after that, so names are looked
    // up with the final numbers.
    SandWorldDef def;
    // The air material is kept out of the numbered list and handed over separately, since type 0
    // already stands for an empty cell.
    def.materials = library->ListWithout(o.air);
    def.air = library->Find(o.air);
    def.library = library;
    // Set-up is held back so that chunkDebug can be set on the finished object first; Setup is
    // then called by hand below.
    def.setUp = false;
    if (def.materials.empty()) {
        std::fprintf(stderr, "error: no materials loaded\n");
        return 1;
    }
    if (!def.air) Log::Warning("No air material named \"%s\"; empty cells use a built-in one.", o.air.c_str());

    // A world file may change the size, so read it first (names resolve by name only).
    if (!o.world.empty() && !ParseWorld(o.world, *library, o, paints, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    WorldSnapshot saved;
    if (!o.load.empty()) {
        if (!ReadWorldFile(o.load, saved, error)) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 1;
        }
        // A saved world's cells only fit its own grid, so its size and chunks replace those from
        // --size, --chunk or a world file.
        o.width = saved.width, o.height = saved.height;
        o.chunkWidth = saved.chunkWidth, o.chunkHeight = saved.chunkHeight;
    }
    // The grid is drawn into one image, so it is bounded like any image.
    if (!limits::ImageSizeAllowed(o.width, o.height)) {
        std::fprintf(stderr, "error: a grid of %dx%d cells is larger than allowed (%d cells a side, %lld in all)\n",
                     o.width, o.height, limits::kMaxImageSide, static_cast<long long>(limits::kMaxImagePixels));
        return 2;
    }
    // The sizes are copied only here, after the world file and the saved world have had their
    // chance to change them.
    def.simWidth = o.width;
    def.simHeight = o.height;
    def.chunkWidth = o.chunkWidth;
    def.chunkHeight = o.chunkHeight;
    const uint32_t seed = o.seed.value_or(1);
    // A world of its own (no engine), its draws from the given random seed.
    std::unique_ptr<ParticleWorld> world = MakeParticleWorld(def, seed);
    ParticleWorld& logic = *world;
    logic.chunkDebug = o.debug;
    if (!logic.Setup()) return 1;  // the set-up has logged why

    if (!o.load.empty()) {
        // With --load the fill recipe is not used at all, not even the default one.
        for (const std::string& name : ApplyWorld(saved, logic).unknownMaterials)
            std::fprintf(stderr, "warning: no material \"%s\" here; its cells are empty\n", name.c_str());
    } else if (o.world.empty()) {
        Paint p;
        if (!ParseRecipe(o.fill, *library, o.air, p, error)) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 1;
        }
        paints.push_back(p);
    } else {
        // Re-read now that the registry has numbered the materials.
        paints.clear();
        if (!ParseWorld(o.world, *library, o, paints, error)) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 1;
        }
    }
    // List order matters: a later entry paints over or erases what an earlier one put down.
    for (const Paint& p : paints) Apply(logic, p);

    const int steps = o.steps.value_or(300);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) logic.ParticlePhysicsStep();
    // With no steps the loop never runs, so the painted grid is drawn here by itself before
    // WritePng reads the texture.
    if (steps == 0) logic.DrawParticles();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("world %dx%d, chunks %dx%d, seed %u, %d steps in %.3f s\n", logic.simWidth,
                logic.simHeight, logic.chunkWidth, logic.chunkHeight, seed, steps, seconds);
    // Counted after the last step and indexed by material type, with index 0 holding the empty
    // cells.
    const auto counts = CountParticles(logic);
    for (const ParticleObject* m : logic.particleObjects)
        std::printf("%s: %d\n", m->name.c_str(), counts[m->type]);
    std::printf("empty: %d\n", counts[0]);
    if (!WritePng(*logic.texture, o.out, o.scale, &error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s\n", o.out.c_str());
    if (!o.gridOut.empty()) {
        // The cells form one flat list, so the cell at x, y is entry y * width + x: in a grid 200
        // wide, x 5 and y 2 is entry 405.
        json grid = {{"width", logic.simWidth}, {"height", logic.simHeight}};
        json& cells = grid["cells"] = json::array();
        for (int y = 0; y < logic.simHeight; ++y)
            for (int x = 0; x < logic.simWidth; ++x) {
                const uint8_t t = logic.particles(x, y).type;
                // Type 0 has to be tested first, as an empty cell is written as "" without asking
                // for a material.
                cells.push_back(t ? logic.ParticleObjectFromType(t)->name : std::string());
            }
        if (!WriteFileReplacing(o.gridOut, grid.dump(), &error)) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 1;
        }
        std::printf("wrote %s\n", o.gridOut.c_str());
    }
    return 0;
}

}  // namespace

SANDSMASH_TOOL_COMMAND({"sim", "run the falling-sand simulation headless and write a PNG", kUsage, &Run});

}  // namespace sandsmash::tool
