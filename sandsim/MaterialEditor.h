// The material editor's rules, shared by the `material` commands of
// sandsmash-tool and by tests: the help text of each field, the editing ranges
// the editor's sliders offer, and setting one field with those ranges and the
// edit-time rule (a spreading material is fresh for at least one step).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace sandsmash {

struct MaterialHelp {
    const char* field;  // dotted path without indexes, e.g. "spread.strength"
    const char* text;   // verbatim; \n is a line break
};

// Every help text, in the editor's order.
const std::vector<MaterialHelp>& MaterialHelpTexts();
// The entries for a path ("spread.chance", "moveChecks[0].movementChance") or a
// field name shared by several records ("resistance"); empty when unknown.
std::vector<MaterialHelp> FindMaterialHelp(const std::string& field);

// The slider range of a field, by its name: every chance and movementChance 0 to
// 1, every resistance -1 to 1, every strength 0 to 2.
std::optional<std::pair<float, float>> EditingRange(const std::string& fieldName);

struct MaterialEdit {
    bool ok = false;
    std::string error;               // why the edit was refused (the file is unchanged)
    std::vector<std::string> notes;  // values clamped into range, rule applied
    std::string text;                // the edited material as the file is written
};

// Sets FIELD (a dotted path with [i] indexes) of a material document to `value`,
// clamping ranged fields and applying the edit-time rule; the result is
// validated as a whole. `linkExists` says whether a linked asset name exists.
MaterialEdit EditMaterial(nlohmann::json& doc, const std::string& field, nlohmann::json value,
                          const std::string& file, const std::string& baseDir,
                          const std::function<bool(const std::string&)>& linkExists);

// The same on a material file; links must name files of the same folder. VALUE
// is JSON, or else taken as a string (so material names need no quotes).
MaterialEdit EditMaterialFile(const std::string& path, const std::string& field,
                              const std::string& valueText);

}  // namespace sandsmash
