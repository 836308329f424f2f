// Material assets: one JSON file per material under assets/materials/, the file
// name (without .json) being the asset name. Links between materials
// (life.createOnDeath, collision[].touchingParticle / becomeParticle) are asset
// names. Gradients and curves are key lists; colours are [r, g, b, a].
//
// Loading validates everything: a malformed file, an unknown field, a value of
// the wrong type or a link to a missing material gives one error line naming
// the file, the field and the problem, and that material is left out (as is any
// material linking to a left-out one). Nothing throws out of these functions.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sandsim/ParticleObject.h"

namespace sandsmash {

// The assets folder: the run-time override if set, else the environment variable
// SANDSMASH_ASSET_DIR, else the folder compiled in (the repository's assets/).
std::string AssetDirectory();
void SetAssetDirectory(const std::string& dir);  // empty restores the default
std::string MaterialDirectory();                 // AssetDirectory() + "/materials"

struct MaterialError {
    std::string file;
    std::string field;  // dotted path, e.g. "spread.strength" or "moveChecks[1].moveDirection"
    std::string problem;
    std::string Line() const { return file + ": " + field + ": " + problem; }
};

// Finds a linked material by asset name; null when there is none.
using MaterialResolver = std::function<ParticleObject*(const std::string& name)>;

// Fills `out` (which starts from the values of a new material) from a material's
// JSON. `baseDir` is where texture paths are read from. False with `error` set
// on the first problem. `out.name` is left as it is.
bool MaterialFromJson(const nlohmann::json& json, const std::string& file, const std::string& baseDir,
                      const MaterialResolver& resolve, ParticleObject& out, MaterialError& error);
// Fields in declaration order, numbers as the shortest text that reads back the same.
nlohmann::ordered_json MaterialToJson(const ParticleObject& material);

// Parses JSON text without throwing; false with a one-line reason.
bool ParseJsonText(const std::string& text, nlohmann::json& out, std::string& problem);

// Writes the material as formatted JSON. False (and a reason) on failure.
bool SaveMaterial(const ParticleObject& material, const std::string& path, std::string* error = nullptr);
// Replaces the file's content as a whole (temporary file, sync, rename).
bool WriteFileReplacing(const std::string& path, const std::string& text, std::string* error = nullptr);

// The asset name of a material file: its file name without the .json extension.
std::string AssetNameOf(const std::string& path);

// Owns a set of materials; the registry and the simulation hold plain pointers into it.
class MaterialLibrary {
public:
    // Loads every *.json file of `dir` in file-name order. Problems are logged
    // (one error line each) and kept in `errors`.
    static std::shared_ptr<MaterialLibrary> LoadDirectory(const std::string& dir);
    // The shipped materials from MaterialDirectory().
    static std::shared_ptr<MaterialLibrary> LoadDefault() { return LoadDirectory(MaterialDirectory()); }

    ParticleObject* Add(std::unique_ptr<ParticleObject> material);
    ParticleObject* Find(const std::string& name) const;  // exact name, then case-insensitive
    const std::vector<std::unique_ptr<ParticleObject>>& materials() const { return materials_; }
    // Every material except `airName`, ordered by type then name: a registry's list.
    std::vector<ParticleObject*> ListWithout(const std::string& airName) const;

    std::vector<MaterialError> errors;

private:
    std::vector<std::unique_ptr<ParticleObject>> materials_;
};

}  // namespace sandsmash
