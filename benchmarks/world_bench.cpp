// Saving and loading a sandbox world of the phone's size (200 x 300 cells), as
// the gallery does: encode (and the whole-or-nothing file write), decode, and
// the full load (read, decode, replace the grid, redraw the whole picture).
// The load must stay within 5 ms. Opening the gallery with eight slots of the
// largest world must stay within 50 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "sandbox/SandboxGallery.h"
#include "sandbox/WorldFile.h"
#include "sandsim/MaterialAssets.h"
#include "sandsim/SandWorld.h"

namespace sandsmash {
namespace {

struct Fixture {
    std::shared_ptr<MaterialLibrary> library = MaterialLibrary::LoadDefault();
    std::unique_ptr<ParticleWorld> world;
    ParticleWorld* logic = nullptr;
    std::string path = (std::filesystem::temp_directory_path() / "sandsmash-bench.world").string();

    Fixture() {
        SandWorldDef def;
        def.simWidth = 200;
        def.simHeight = 300;
        def.materials = library->ListWithout("Air");
        def.air = library->Find("Air");
        def.library = library;
        world = MakeParticleWorld(def, 5);
        logic = world.get();
        // A busy world: the lower half full of sand, water, wall and trees, smoke above.
        const char* mix[] = {"Sand", "Water", "Sand", "Solid", "Tree", "Water"};
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                logic->CreateParticle(library->Find(mix[(x / 7 + y / 5) % 6])->type, x, y);
        for (int y = 150; y < 200; ++y)
            for (int x = 0; x < 200; x += 3) logic->CreateParticle(library->Find("Smoke")->type, x, y);
        for (int i = 0; i < 20; ++i) logic->ParticlePhysicsStep();
        std::string error;
        SaveWorldFile(path, *logic, 0, error);
    }
    ~Fixture() { std::remove(path.c_str()); }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_SaveWorld(benchmark::State& state) {
    Fixture& f = Shared();
    std::string error;
    for (auto _ : state) benchmark::DoNotOptimize(SaveWorldFile(f.path, *f.logic, 0, error));
}
BENCHMARK(BM_SaveWorld)->Unit(benchmark::kMillisecond);

void BM_EncodeWorld(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(EncodeWorld(CaptureWorld(*f.logic, 0)));
}
BENCHMARK(BM_EncodeWorld)->Unit(benchmark::kMillisecond);

void BM_DecodeWorld(benchmark::State& state) {
    Fixture& f = Shared();
    const std::string bytes = EncodeWorld(CaptureWorld(*f.logic, 0));
    state.counters["fileBytes"] = static_cast<double>(bytes.size());
    WorldSnapshot w;
    std::string error;
    for (auto _ : state) benchmark::DoNotOptimize(DecodeWorld(bytes, w, error));
}
BENCHMARK(BM_DecodeWorld)->Unit(benchmark::kMillisecond);

// What the gallery's load does: read the file, check and decode it, replace
// the grid and redraw everything. Target: under 5 ms.
void BM_LoadWorld200x300(benchmark::State& state) {
    Fixture& f = Shared();
    std::string error;
    for (auto _ : state) benchmark::DoNotOptimize(LoadWorldFile(f.path, *f.logic, error));
}
BENCHMARK(BM_LoadWorld200x300)->Unit(benchmark::kMillisecond);

// Eight slots holding about the largest world the format allows, busy everywhere.
struct Gallery {
    std::shared_ptr<MaterialLibrary> library = MaterialLibrary::LoadDefault();
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "sandsmash-bench-gallery";
    std::vector<std::string> slots;

    Gallery() {
        SandWorldDef def;
        // The most cells the format allows in whole chunks of 25: 2025 x 1025.
        def.simWidth = 2025;
        def.simHeight = 1025;
        def.materials = library->ListWithout("Air");
        def.air = library->Find("Air");
        def.library = library;
        auto world = MakeParticleWorld(def, 5);
        const char* mix[] = {"Sand", "Water", "Sand", "Solid", "Tree", "Water", "Smoke"};
        for (int y = 0; y < def.simHeight; ++y)
            for (int x = 0; x < def.simWidth; ++x)
                if ((x * 7 + y * 3) % 5) world->CreateParticle(library->Find(mix[(x / 7 + y / 5) % 7])->type, x, y);
        for (int i = 0; i < 3; ++i) world->ParticlePhysicsStep();
        std::filesystem::create_directories(folder);
        std::string error;
        for (int i = 1; i <= 8; ++i) {
            slots.push_back((folder / ("slot" + std::to_string(i) + ".world")).string());
            SaveWorldFile(slots.back(), *world, 1700000000 + i, error);
        }
    }
    ~Gallery() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Gallery& SharedGallery() {
    static Gallery g;
    return g;
}

// What opening the gallery reads and makes for its eight slots: each file's
// front (header and thumbnail) and the thumbnail's picture. Target: under 50 ms.
void BM_OpenGalleryEightLargestWorlds(benchmark::State& state) {
    Gallery& g = SharedGallery();
    std::error_code ec;
    state.counters["fileBytes"] = static_cast<double>(std::filesystem::file_size(g.slots[0], ec));
    for (auto _ : state) {
        for (const std::string& slot : g.slots) {
            WorldPreview preview;
            std::string error;
            if (!ReadWorldPreview(slot, preview, error)) state.SkipWithError(error.c_str());
            benchmark::DoNotOptimize(SandboxGallery::PreviewPicture(preview));
        }
    }
}
BENCHMARK(BM_OpenGalleryEightLargestWorlds)->Unit(benchmark::kMillisecond);

// For comparison: reading and decoding the eight files whole, as opening the
// gallery did before the thumbnail moved to the front.
void BM_ReadEightLargestWorldsWhole(benchmark::State& state) {
    Gallery& g = SharedGallery();
    for (auto _ : state) {
        for (const std::string& slot : g.slots) {
            WorldSnapshot world;
            std::string error;
            benchmark::DoNotOptimize(ReadWorldFile(slot, world, error));
        }
    }
}
BENCHMARK(BM_ReadEightLargestWorldsWhole)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace sandsmash

BENCHMARK_MAIN();
