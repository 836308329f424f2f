/*
 * Changes one field of a material's JSON and gives back the full normalised text, and also
 * supplies the help texts and slider ranges an editor needs. A file edit reads and parses the
 * file, then passes the document to EditMaterial, which splits the dotted path into steps, walks
 * them on a copy, clamps the new value, stores it and validates the whole material by loading it.
 * The caller's document and the file are replaced only after that load succeeds. Failures come
 * back as an error text in the returned MaterialEdit, while adjustments that were made on the way
 * are collected as notes.
 */
#include "sandsim/MaterialEditor.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/core/FileRead.h"
#include "engine/core/Limits.h"
#include "sandsim/MaterialAssets.h"
#include "sandsim/ParticleObject.h"

namespace sandsmash {

namespace fs = std::filesystem;
using nlohmann::json;

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. Keys are compared character by character with field paths that have had their indexes
// removed, so they must match the JSON spelling exactly, including passThorugh.
const std::vector<MaterialHelp>& MaterialHelpTexts() {
    static const std::vector<MaterialHelp> texts = {
        {"type", "The type of the particle will be used in scripts.\nEach particle must have a unique type (just like an id)."},
        {"colors", "The colors of the particle. The gradient is used to change the proportion of colors"},
        {"texture", "Instead of using a noise value to determine the color, the particle will use this texture instead.\nLeave empty to use the color gradient from above."},
        {"waitFrames", "How many frames should a particle wait before moving."},
        {"dispersionSpeedMin", "The minimum distance the liquid will spread.\nA lower value than the max or simply 1 should be here."},
        {"dispersionSpeedMax", "The maximum distance the liquid will spread.\nHigher values will not form lumps."},
        {"moveChecks", "The particle will check in the order of the elements in this array if it can move."},
        {"passThorugh", "The pass through settings.\nUseful for making particles like sand pass through water."},
        {"corrosion", "The corrosion settings of the particle.\nUse this to make acid."},
        {"spread", "After the particle moves, it will try to spread around."},
        {"collision", "The collision settings of this particle."},
        {"moveChecks.moveDirection", "Choose the particle movement direction."},
        {"moveChecks.movementChance", "How likely is the particle to move this frame.\nChoose 1 if the particle should always move."},
        {"moveChecks.continueIfFailed", "If the Movement Chance fails should this particle check if it can still move in another way?\nUseful for making snow or gas."},
        {"corrosion.resistance", "The resistance to corrosion of a particle."},
        {"corrosion.strength", "The strength of the acid.\nIf the strength is less than the resistance of the other particle, it will not be coroded."},
        {"corrosion.chance", "The chance to corode."},
        {"spread.resistance", "The resistance to spread of a particle."},
        {"spread.strength", "The strength of the spread.\nIf the strength is less than the resistance of the other particle, it will not spread to it."},
        {"spread.chance", "The chance to spread."},
        {"spread.spreadDirection", "The direction that the particle will try to spread to."},
        {"spread.spreadChecks", "The particle will check this many times in a random direction if it can spread around."},
        {"spread.freshForFrames", "For how many frames this particle will be considered fresh."},
        {"spread.freshSpreadColor", "The color this particle will have when it first spreads."},
        {"spread.freshColorCurve", "The particle color will interpolate between the normal (at t 0) and the fresh color (at t 1) using the value of the curve as the time component.\n Set all keys to value 0 to not use the fresh color."},
        {"spread.canSpreadToAir", "Can this particle spread to air?"},
        {"life.liveForever", "Will this particle live forever?"},
        {"life.minLifeTime", "For how many frames should this particle be alive if the particle doesn't live forever."},
        {"life.maxLifeTime", "For how many frames should this particle be alive if the particle doesn't live forever."},
        {"life.deathColor", "The color of the particle will start changing to this the closer it gets to death."},
        {"life.createOnDeath", "What particle should be created in place of the one that dies.\nLeave empty to not create anything."},
        {"life.chance", "The chance to create a particle on death"},
        {"passThorugh.resistance", "The resistance to pass through of a particle."},
        {"passThorugh.chance", "The chance to pass thorugh."},
        {"collision.touchingParticle", "The particle that this particle touches.\nLeave empty for air."},
        {"collision.becomeParticle", "What particle should replace this one.\nLeave empty for air."},
        {"collision.chance", "The chance to create a particle on collision"},
    };
    return texts;
}

namespace {

// "moveChecks[2].movementChance" -> "moveChecks.movementChance"
std::string WithoutIndexes(const std::string& path) {
    // Characters are copied only while depth is 0, which drops the brackets together with the
    // digits between them.
    std::string out;
    int depth = 0;
    for (char c : path) {
        if (c == '[') ++depth;
        else if (c == ']') --depth;
        else if (depth == 0) out += c;
    }
    return out;
}

std::string LeafOf(const std::string& path) {
    auto dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

}  // namespace

// A full path gives at most one entry. A bare name that is no top-level field gives each entry
// whose last part matches, in table order: "resistance" returns the corrosion, spread and
// passThorugh texts. An unknown field gives an empty list.
std::vector<MaterialHelp> FindMaterialHelp(const std::string& field) {
    const std::string path = WithoutIndexes(field);
    std::vector<MaterialHelp> found;
    for (const MaterialHelp& h : MaterialHelpTexts())
        if (path == h.field) return {h};
    // Only names without a dot reach the leaf search, so a mistyped path such as "life.strength"
    // finds nothing instead of showing the help of another record.
    if (path.find('.') == std::string::npos)
        for (const MaterialHelp& h : MaterialHelpTexts())
            if (LeafOf(h.field) == path) found.push_back(h);
    return found;
}

// Takes the last part of a path, not the whole path, so one range serves that name in whichever
// record it appears. An empty result means the number is not clamped.
std::optional<std::pair<float, float>> EditingRange(const std::string& fieldName) {
    if (fieldName == "chance" || fieldName == "movementChance") return std::pair{0.0f, 1.0f};
    if (fieldName == "resistance") return std::pair{-1.0f, 1.0f};
    if (fieldName == "strength") return std::pair{0.0f, 2.0f};
    return std::nullopt;
}

namespace {

// One part of a parsed path. ParsePath refuses empty names, so an empty key can only mean that
// index is the part in use.
struct Step {
    std::string key;  // object key, or empty for an index
    size_t index = 0;
};

// Splits a path into steps from left to right: "moveChecks[1].moveDirection" becomes the key
// moveChecks, the index 1 and the key moveDirection. On failure steps may already hold the parts
// read so far, so callers must not use it.
bool ParsePath(const std::string& field, std::vector<Step>& steps, std::string& error) {
    size_t i = 0;
    while (i < field.size()) {
        if (field[i] == '[') {
            size_t close = field.find(']', i);
            // Refuses a bracket that is never closed, and "[]", where the closing bracket directly
            // follows the opening one.
            if (close == std::string::npos || close == i + 1) {
                error = "bad index in field " + field;
                return false;
            }
            const std::string digits = field.substr(i + 1, close - i - 1);
            // Checking for digits first keeps signs, spaces and letters away from stoul, which
            // would throw on text with no number and accept a leading minus.
            if (digits.find_first_not_of("0123456789") != std::string::npos) {
                error = "bad index in field " + field;
                return false;
            }
            steps.push_back({"", std::stoul(digits)});
            i = close + 1;
            if (i < field.size() && field[i] == '.') ++i;
        } else {
            // A name ends at a dot or an opening bracket. The dot is skipped below, but the
            // bracket is left in place so that the next pass reads it as an index.
            size_t end = field.find_first_of(".[", i);
            if (end == std::string::npos) end = field.size();
            // Nothing stands before the delimiter, as at the second dot of "life..chance".
            if (end == i) {
                error = "empty name in field " + field;
                return false;
            }
            steps.push_back({field.substr(i, end - i), 0});
            i = end;
            if (i < field.size() && field[i] == '.') ++i;
        }
    }
    if (steps.empty()) {
        error = "no field given";
        return false;
    }
    return true;
}

// Clamps every ranged number in `value` (whose own name is `name`) into its slider range.
void ClampRanges(json& value, const std::string& name, const std::string& path,
                 std::vector<std::string>& notes) {
    if (value.is_number()) {
        if (auto range = EditingRange(name)) {
            const double v = value.get<double>();
            const double clamped = std::min<double>(std::max<double>(v, range->first), range->second);
            // A value already in range is left untouched, so an integer 1 stays an integer and no
            // note is written.
            if (clamped != v) {
                // snprintf cuts the text to fit the buffer, so a very long path shortens the note
                // and does not overrun it.
                char text[160];
                std::snprintf(text, sizeof text, "%s: %g is outside the editing range %g to %g; set to %g",
                              path.c_str(), v, range->first, range->second, clamped);
                notes.push_back(text);
                value = clamped;
            }
        }
    } else if (value.is_object()) {
        // Each member is judged by its own key. Setting collision[0] to an object with chance 1.5
        // stores 1 and adds a note for collision[0].chance.
        for (auto& [key, v] : value.items()) ClampRanges(v, key, path + "." + key, notes);
    } else if (value.is_array()) {
        // Elements keep the array's name, since an index has no range of its own.
        for (size_t i = 0; i < value.size(); ++i)
            ClampRanges(value[i], name, path + "[" + std::to_string(i) + "]", notes);
    }
}

}  // namespace

// On success doc, edit.text and edit.ok are all set. On any error return doc is unchanged, but
// notes from clamping may already be present.
MaterialEdit EditMaterial(json& doc, const std::string& field, json value, const std::string& file,
                          const std::string& baseDir,
                          const std::function<bool(const std::string&)>& linkExists) {
    MaterialEdit edit;
    std::vector<Step> steps;
    if (!ParsePath(field, steps, edit.error)) return edit;
    if (!doc.is_object()) {
        edit.error = file + ": (file): expected an object";
        return edit;
    }

    // Walk to the parent of the field, making records that are not written yet.
    json work = doc;
    // Points at the container reached so far inside work. It is taken again after each insertion,
    // because adding to an array can move its elements.
    json* node = &work;
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        const Step& s = steps[i];
        if (!s.key.empty()) {
            if (!node->is_object()) {
                edit.error = field + ": " + s.key + " is not inside a record";
                return edit;
            }
            // The next step decides what a missing record becomes. For collision[0].chance in a
            // document without collision, an array is made here, and the index step then appends
            // an object to hold chance.
            if (!node->contains(s.key)) (*node)[s.key] = steps[i + 1].key.empty() ? json::array() : json::object();
            node = &(*node)[s.key];
        } else {
            // An index equal to the size is allowed and appends one element. With two elements,
            // [2] adds a third and [3] is an error, so no gaps can arise.
            if (!node->is_array() || s.index > node->size()) {
                edit.error = field + ": index " + std::to_string(s.index) + " is out of range";
                return edit;
            }
            if (s.index == node->size()) node->push_back(json::object());
            node = &(*node)[s.index];
        }
    }
    const Step& last = steps.back();
    std::string leafName = last.key;
    if (leafName.empty()) {
        // An element of an array is named by the array (collision[0] has no ranged name).
        leafName = steps.size() >= 2 ? steps[steps.size() - 2].key : "";
    }
    // Only the new value is clamped; numbers already in the document keep their values even when
    // they lie outside an editing range.
    ClampRanges(value, leafName, field, edit.notes);
    if (!last.key.empty()) {
        if (!node->is_object()) {
            edit.error = field + ": " + last.key + " is not inside a record";
            return edit;
        }
        (*node)[last.key] = value;
    } else {
        // The same rule as in the walk: one past the end appends, anything further is refused.
        if (!node->is_array() || last.index > node->size()) {
            edit.error = field + ": index " + std::to_string(last.index) + " is out of range";
            return edit;
        }
        if (last.index == node->size()) node->push_back(value);
        else (*node)[last.index] = value;
    }

    // Validate the whole material; links become stand-ins that only carry their name.
    std::vector<std::unique_ptr<ParticleObject>> stubs;
    // The material keeps plain pointers to these objects, so stubs must outlive its last use in
    // MaterialToJson. Holding them by unique_ptr keeps their addresses fixed while the vector
    // grows. Returning null for an unknown name lets the load report the broken link.
    MaterialResolver resolve = [&](const std::string& name) -> ParticleObject* {
        if (!linkExists(name)) return nullptr;
        stubs.push_back(std::make_unique<ParticleObject>());
        stubs.back()->name = name;
        return stubs.back().get();
    };
    ParticleObject material;
    MaterialError error;
    if (!MaterialFromJson(work, file, baseDir, resolve, material, error)) {
        edit.error = error.Line();
        return edit;
    }
    const int before = material.spread.freshForFrames;
    // Runs before the material is turned back into JSON, so whatever it adjusts ends up in the
    // saved text. The earlier value is kept above so that the change can be reported.
    material.OnValidate();
    if (material.spread.freshForFrames != before)
        edit.notes.push_back("spread.freshForFrames raised from " + std::to_string(before) +
                             " to 1 because spread.strength is above 0");
    const nlohmann::ordered_json ordered = MaterialToJson(material);
    // A bare word need not be UTF-8 text; the dump must not throw on it.
    edit.text = ordered.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    // Parsing the finished text again makes doc hold exactly what would be saved, including fields
    // the loader filled in and replaced characters, so later edits start from that state.
    doc = json::parse(edit.text);
    edit.ok = true;
    return edit;
}

// Edits a file in place. The file is written only after the edited material has loaded
// successfully, so a refused edit leaves it as it was.
MaterialEdit EditMaterialFile(const std::string& path, const std::string& field,
                              const std::string& valueText) {
    MaterialEdit edit;
    std::string text, problem;
    if (!ReadDataFile(path, limits::kMaxDataFileBytes, text, problem)) {
        edit.error = path + ": (file): " + (problem == "cannot be read" ? "cannot read the file" : problem);
        return edit;
    }
    json doc;
    if (!ParseJsonText(text, doc, problem)) {
        edit.error = path + ": (file): " + problem;
        return edit;
    }
    json value;
    // 0.5, true and [1, 0, 0, 1] are taken as JSON, while Sand fails to parse and becomes the
    // string "Sand". A string that looks like JSON, such as true, needs its own quotes.
    if (!ParseJsonText(valueText, value, problem)) value = valueText;  // a bare word is a string

    const fs::path dir = fs::path(path).parent_path();
    // A link is an asset name, so a file of this folder: no paths (the loader
    // would not find "../Other" or "sub/Other").
    auto linkExists = [&](const std::string& name) {
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
        // The error_code overload reports a failed lookup as false instead of throwing, so such a
        // link counts as missing.
        std::error_code ec;
        return fs::is_regular_file(dir / (name + ".json"), ec);
    };
    edit = EditMaterial(doc, field, std::move(value), path, dir.string(), linkExists);
    if (!edit.ok) return edit;
    if (!WriteFileReplacing(path, edit.text)) {
        // A failed write turns the result into an error, although edit.text still holds the new
        // content.
        edit.ok = false;
        edit.error = path + ": (file): cannot write the file";
    }
    return edit;
}

}  // namespace sandsmash
