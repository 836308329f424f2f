// "world" commands: what a saved sandbox world holds, and its picture.
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/Font.h"
#include "sandbox/SandboxGallery.h"
#include "sandbox/WorldFile.h"
#include "sandsim/MaterialAssets.h"
#include "sandsim/PngFile.h"
#include "sandsim/SandWorld.h"
#include "tools/ToolCommand.h"

namespace sandsmash::tool {
namespace {

// Reads a saved world and either lists its contents as text or renders it to a PNG. Run picks the
// subcommand and passes on the remaining arguments. Info works on the snapshot alone, while Png
// rebuilds a simulation from it with the shipped materials and has that drawn. Misuse returns 2,
// and a failure to read, draw or write returns 1.
constexpr const char* kUsage =
    "usage:\n"
    "  sandsmash-tool world info FILE\n"
    "      Prints a saved world's size, when it was saved and its cells per material.\n"
    "  sandsmash-tool world png FILE OUT.png [--scale K]\n"
    "      Renders the world with the shipped materials (K pixels per cell, default 3)\n"
    "      under a title strip, as the sandbox's SHARE does.";

int Info(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    WorldSnapshot w;
    std::string error;
    if (!ReadWorldFile(args[0], w, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    char date[64] = "unknown";
    const std::time_t t = static_cast<std::time_t>(w.savedAt);
    std::tm utc{};
    // Without a positive time, or if the conversion fails, date keeps its initial "unknown".
    if (w.savedAt > 0 && gmtime_r(&t, &utc)) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &utc);
    std::printf("world %dx%d, chunks %dx%d, saved %s, format version %d\n", w.width, w.height, w.chunkWidth,
                w.chunkHeight, date, kWorldFileVersion);
    // Slot 0 counts empty cells and material i uses slot i + 1. With the materials Sand and Water
    // there are three slots, and a cell value of 2 counts as Water. Cell values must not exceed
    // the number of materials.
    std::vector<int> counts(w.materials.size() + 1, 0);
    for (const WorldSnapshot::Cell& c : w.cells) ++counts[c.material];
    for (size_t i = 0; i < w.materials.size(); ++i) std::printf("%s: %d\n", w.materials[i].c_str(), counts[i + 1]);
    std::printf("empty: %d\n", counts[0]);
    return 0;
}

int Png(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    int scale = 3;
    for (size_t i = 0; i < args.size(); ++i) {
        // A trailing --scale without a value falls through to the positional arguments, usually
        // tripping the count check below.
        if (args[i] == "--scale" && i + 1 < args.size()) {
            // atoi returns 0 for text that is not a number, which the range check then rejects.
            scale = std::atoi(args[++i].c_str());
            if (scale < 1 || scale > 16) {
                std::fprintf(stderr, "error: --scale wants 1 to 16\n");
                return 2;
            }
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    WorldSnapshot w;
    std::string error;
    if (!ReadWorldFile(positional[0], w, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    Engine engine;
    auto library = MaterialLibrary::LoadDefault();
    SandWorldDef def;
    def.simWidth = w.width;
    def.simHeight = w.height;
    def.chunkWidth = w.chunkWidth;
    def.chunkHeight = w.chunkHeight;
    def.materials = library->ListWithout("Air");
    def.air = library->Find("Air");
    def.library = library;
    def.backGroundColor = Rgba::Hex(0x18152F);  // the sandbox's night
    // Unlike the sim command, this leaves setUp at its default and fills in the cells without
    // calling Setup itself.
    ParticleLogic& logic = *CreateSandWorld(def).logic;
    const WorldApplied applied = ApplyWorld(w, logic);
    for (const std::string& name : applied.unknownMaterials)
        std::fprintf(stderr, "warning: no material \"%s\" here; its cells are empty\n", name.c_str());
    auto picture = SandboxGallery::WorldPicture(logic, scale);
    Fonts::Shutdown();  // the title strip opened the fonts
    // The scale already went into WorldPicture, so the file is written at 1 to avoid enlarging it
    // twice. A missing picture skips WritePng and leaves error empty, hence the fallback text
    // below.
    if (!picture || !WritePng(*picture, positional[1], 1, &error)) {
        std::fprintf(stderr, "error: %s\n", error.empty() ? "cannot draw the world" : error.c_str());
        return 1;
    }
    std::printf("wrote %s\n", positional[1].c_str());
    return 0;
}

int Run(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    // Drops the subcommand name; the check above ensures there is one to drop.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "info") return Info(rest);
    if (args[0] == "png") return Png(rest);
    std::fprintf(stderr, "error: unknown world command \"%s\"\n%s\n", args[0].c_str(), kUsage);
    return 2;
}

}  // namespace

SANDSMASH_TOOL_COMMAND({"world", "describe or render a saved sandbox world", kUsage, &Run});

}  // namespace sandsmash::tool
