// Material files: any bytes are refused with a reason or read into a material,
// and a material read is written back as a file that reads again the same.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>

#include "engine/render/Image.h"
#include "fuzz/FuzzSupport.h"
#include "sandsim/MaterialAssets.h"
#include "sandsim/PngFile.h"

using namespace sandsmash;

namespace {

// Links resolve to the shipped materials' names; a picture to use as a texture.
struct Fixture {
    std::map<std::string, std::unique_ptr<ParticleObject>> linked;
    std::string folder;
    Fixture() {
        fuzz::QuietLog();
        for (const char* name : {"Sand", "Water", "Solid", "Gas", "Snow", "Acid", "Smoke", "Corruption", "Fire", "Air"}) {
            linked[name] = std::make_unique<ParticleObject>();
            linked[name]->name = name;
        }
        folder = fuzz::Scratch().string();
        WritePng(Image(4, 4), folder + "/grain.png");
    }
    ParticleObject* Find(const std::string& name) {
        auto it = linked.find(name);
        return it == linked.end() ? nullptr : it->second.get();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    nlohmann::json doc;
    std::string problem;
    if (!ParseJsonText(fuzz::Text(data, size), doc, problem)) return 0;
    MaterialResolver resolve = [](const std::string& name) { return fixture.Find(name); };
    ParticleObject material;
    material.name = "Fuzzed";
    MaterialError error;
    if (!MaterialFromJson(doc, "fuzz.json", fixture.folder, resolve, material, error)) return 0;

    // What the editor writes must load again, to the same document.
    const std::string written = MaterialToJson(material).dump();
    nlohmann::json again;
    ParticleObject reread;
    reread.name = "Fuzzed";
    if (!ParseJsonText(written, again, problem) ||
        !MaterialFromJson(again, "fuzz.json", fixture.folder, resolve, reread, error))
        std::abort();
    if (MaterialToJson(reread).dump() != written) std::abort();
    return 0;
}
