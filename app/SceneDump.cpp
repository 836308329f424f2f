/*
 * Turns the engine's live objects and their components into one JSON tree, and can write that tree
 * to a file. Single float values, and floats directly inside an array, are rounded on the way;
 * other values pass through as they are. The writer opens its file first and builds the tree only
 * once that has worked.
 */
#include "app/SceneDump.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace sandsmash {

namespace {

// Rounded so that dumps read well and compare across runs and machines.
double Round(float v) {
    // Keeps four decimals: 0.123456 becomes 0.1235. A tiny negative such as -0.00001 rounds to -0,
    // which equals 0 and so leaves as plain 0.0.
    double r = std::round(static_cast<double>(v) * 1e4) / 1e4;
    return r == 0 ? 0.0 : r;  // no "-0"
}

}  // namespace

nlohmann::json DumpScene(const Engine& engine) {
    nlohmann::json out;
    const Scene& active = engine.activeScene();
    out["scene"] = {{"name", active.name}, {"buildIndex", active.buildIndex}};
    out["frame"] = engine.frameCount();
    out["time"] = std::round(engine.time() * 1e4) / 1e4;
    nlohmann::json objects = nlohmann::json::array();
    engine.ForEachObject([&](GameObject& go) {
        nlohmann::json o;
        o["path"] = go.Path();
        o["scene"] = go.scene() ? go.scene()->name : "";
        o["tag"] = go.tag;
        o["layer"] = go.layer;
        o["active"] = go.activeSelf();
        o["activeInHierarchy"] = go.activeInHierarchy();
        Vec3 p = go.transform.position();
        o["position"] = {Round(p.x), Round(p.y), Round(p.z)};
        nlohmann::json comps = nlohmann::json::array();
        for (const auto& c : go.components()) {
            nlohmann::json cj;
            cj["type"] = std::string(c->TypeName());
            cj["enabled"] = c->enabled();
            nlohmann::json fields = nlohmann::json::object();
            c->DumpFields(fields);
            // The fields were gathered in an object of their own so that floats can be rounded
            // while merging. A field called "type" or "enabled" would replace the entry set above.
            for (auto& [k, v] : fields.items()) {
                if (v.is_number_float()) {
                    cj[k] = Round(v.get<float>());
                } else if (v.is_array()) {
                    nlohmann::json arr = nlohmann::json::array();
                    // Only one level deep: floats in nested arrays keep their full digits.
                    for (auto& e : v) arr.push_back(e.is_number_float() ? nlohmann::json(Round(e.get<float>())) : e);
                    cj[k] = arr;
                } else {
                    cj[k] = v;
                }
            }
            comps.push_back(std::move(cj));
        }
        o["components"] = std::move(comps);
        objects.push_back(std::move(o));
    });
    out["objects"] = std::move(objects);
    return out;
}

bool WriteSceneDump(const Engine& engine, const std::string& path) {
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent to create. A failure here lands in ec and shows up when the
    // open below fails.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) {
        Log::Error("Cannot write the scene dump %s", path.c_str());
        return false;
    }
    f << DumpScene(engine).dump(2) << "\n";
    return static_cast<bool>(f);
}

}  // namespace sandsmash
