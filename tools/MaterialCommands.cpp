// "material" commands: make a material asset from a preset, set one field with
// the editor's ranges and rule, and print the editor's help texts.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sandsim/MaterialAssets.h"
#include "sandsim/MaterialEditor.h"
#include "sandsim/ParticleObjectDefaults.h"
#include "tools/ToolCommand.h"

namespace sandsmash::tool {
namespace {

namespace fs = std::filesystem;

// Printed on wrong arguments by the commands below and also handed to the tool's command table at
// the end, so a change here shows in both places.
constexpr const char* kUsage =
    "usage:\n"
    "  sandsmash-tool material new PRESET [OUT.json] [--force]\n"
    "      Makes a material asset from a preset: Sand, Water, Solid, Gas, Snow, Acid, Smoke,\n"
    "      Corruption, Fire, Air, or Empty (\"Particles/Empty Particle\"). The file name is the\n"
    "      asset name; OUT defaults to \"New Particle.json\". An existing file is kept unless\n"
    "      --force is given.\n"
    "  sandsmash-tool material set FILE FIELD VALUE\n"
    "      Sets one field (a path such as spread.strength or moveChecks[0].movementChance) to a\n"
    "      JSON value or a bare word (a material name). Chances are kept in 0 to 1, resistances\n"
    "      in -1 to 1, strengths in 0 to 2; a spreading material is fresh for at least 1 step.\n"
    "  sandsmash-tool material help [FIELD]\n"
    "      Prints the help text of one field, or of all fields.";

// Returns 2 when the arguments or the preset name are wrong, 1 when the output file is the
// obstacle, and 0 once the asset is saved. All checks come before the save, so a mistyped preset
// leaves an existing file untouched even with --force.
int New(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    bool force = false;
    // --force is accepted in any position; what remains is read in order as preset and output
    // path.
    for (const std::string& a : args) {
        if (a == "--force") force = true;
        else positional.push_back(a);
    }
    if (positional.empty() || positional.size() > 2) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    const std::string out = positional.size() == 2 ? positional[1] : "New Particle.json";
    std::error_code ec;
    // The error_code overload does not throw. If the lookup itself fails it returns false, and the
    // command goes on, leaving SaveMaterial to report a path it cannot write.
    if (!force && fs::exists(out, ec)) {
        std::fprintf(stderr, "error: %s exists already (use --force to replace it)\n", out.c_str());
        return 1;
    }
    auto material = ParticleObjectDefaults::Create(positional[0]);
    // A null result means the name matches no preset, so the message lists the valid ones, joined
    // with commas.
    if (!material) {
        std::string names;
        for (const std::string& n : ParticleObjectDefaults::PresetNames())
            names += (names.empty() ? "" : ", ") + n;
        std::fprintf(stderr, "error: unknown preset \"%s\" (one of %s)\n", positional[0].c_str(),
                     names.c_str());
        return 2;
    }
    // Has to precede the save, as the material should be written under the name of its new file
    // and not that of the preset.
    material->name = AssetNameOf(out);
    std::string error;
    if (!SaveMaterial(*material, out, &error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    std::printf("Created material \"%s\" in %s\n", material->name.c_str(), out.c_str());
    return 0;
}

// Hands file, field and value as plain text to EditMaterialFile and turns its result into output
// and an exit code: 2 for a wrong argument count, 1 for a failed edit.
int Set(const std::vector<std::string>& args) {
    if (args.size() != 3) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    MaterialEdit edit = EditMaterialFile(args[0], args[1], args[2]);
    // Notes are printed before the result is checked, so they appear for a failed edit too. They
    // go to stdout and the error to stderr.
    for (const std::string& note : edit.notes) std::printf("%s\n", note.c_str());
    if (!edit.ok) {
        std::fprintf(stderr, "error: %s\n", edit.error.c_str());
        return 1;
    }
    std::printf("Set %s of %s\n", args[1].c_str(), args[0].c_str());
    return 0;
}

// Without an argument it prints each text under its field name, with one it prints only the
// matches. An unknown field returns 1, more than one argument 2.
int Help(const std::vector<std::string>& args) {
    if (args.size() > 1) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    if (args.empty()) {
        bool first = true;
        for (const MaterialHelp& h : MaterialHelpTexts()) {
            // The blank line goes before each entry but the first, so the output neither starts
            // nor ends with one.
            std::printf("%s%s\n%s\n", first ? "" : "\n", h.field, h.text);
            first = false;
        }
        return 0;
    }
    // One name can match several entries, which is why the result is a list.
    std::vector<MaterialHelp> found = FindMaterialHelp(args[0]);
    if (found.empty()) {
        std::fprintf(stderr, "error: no help text for field \"%s\"\n", args[0].c_str());
        return 1;
    }
    // A single match needs no heading, since the user has just typed the field.
    if (found.size() == 1) {
        std::printf("%s\n", found[0].text);
        return 0;
    }
    // A name shared by several records: each with its path.
    for (size_t i = 0; i < found.size(); ++i)
        std::printf("%s%s\n%s\n", i ? "\n" : "", found[i].field, found[i].text);
    return 0;
}

// Picks the subcommand by the first word and passes on the rest, so the argument counts checked in
// New, Set and Help leave out the subcommand itself.
int Run(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    // begin() + 1 is valid only because an empty list has returned above.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "new") return New(rest);
    if (args[0] == "set") return Set(rest);
    if (args[0] == "help") return Help(rest);
    std::fprintf(stderr, "error: unknown material command \"%s\"\n%s\n", args[0].c_str(), kUsage);
    return 2;
}

}  // namespace

// Registers the command under the name "material" with its summary, usage text and entry point.
// Run has internal linkage, so this has to stay in the same source file.
SANDSMASH_TOOL_COMMAND({"material", "make, edit and explain falling-sand material assets", kUsage, &Run});

}  // namespace sandsmash::tool
