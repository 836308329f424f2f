// Material files that must be refused without harm, edits that must not write a
// file the loader then refuses, and the shipped assets against their presets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "sandsim/MaterialAssets.h"
#include "engine/render/Image.h"
#include "sandsim/MaterialEditor.h"
#include "sandsim/PngFile.h"
#include "sandsim/ParticleObjectDefaults.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/PngBomb.h"

namespace sandsmash::testing {
namespace {

using nlohmann::json;

// Gives `depth` copies of `open` followed by `depth` copies of `close`, so Nested("[", "]", 2) is
// "[[]]". With an object opener such as {"a": the innermost object has no value, so that text is
// malformed anyway; the case using it expects the depth to be reported, not the missing value.
std::string Nested(const std::string& open, const std::string& close, int depth) {
    std::string text;
    // 500000 levels of "[" and "]" make a million characters, so the space is taken once instead
    // of growing step by step.
    text.reserve((open.size() + close.size()) * depth);
    for (int i = 0; i < depth; ++i) text += open;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

// A JSON array of `count` copies of `entry`.
std::string Many(const std::string& entry, int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) text += (i ? "," : "") + entry;
    return text + "]";
}

// Helpers for tests that work on files in the fixture's temp folder. Names are relative to that
// folder; a name with a subfolder needs the folder created first.
class Validation : public EngineTest {
protected:
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the loader or editor opens it.
    void Write(const std::string& name, const std::string& text) { std::ofstream(temp->File(name)) << text; }
    // A file that cannot be opened reads as an empty string, not as a failure.
    std::string Read(const std::string& name) {
        std::ifstream in(temp->File(name));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // `name` comes without ".json". The ASSERT leaves only this helper when saving fails; the
    // calling test runs on.
    void WritePreset(const std::string& preset, const std::string& name) {
        auto m = ParticleObjectDefaults::Create(preset);
        ASSERT_TRUE(SaveMaterial(*m, temp->File(name + ".json")));
    }
};

// One refused file: `name` becomes part of the test's name, so it must be unique and hold only
// letters, digits or underscores.
struct BadFile {
    const char* name;
    std::string text;  // the material "Bad"
    std::string line;  // the one error expected (file prefix added)
};

class BadFileIsLeftOut : public Validation, public ::testing::WithParamInterface<BadFile> {};

// A good file lies beside the bad one, so the test also shows that one refused file does not take
// the rest of the folder with it.
TEST_P(BadFileIsLeftOut, WithOneShortErrorLine) {
    const BadFile& c = GetParam();
    WritePreset("Sand", "Good");
    Write("Bad.json", c.text);
    auto library = MaterialLibrary::LoadDirectory(temp->path().string());
    // Stops the test unless exactly one material was loaded, since the next line reads entry 0.
    ASSERT_EQ(library->materials().size(), 1u);
    // WritePreset never sets the material's name, so "Good" here shows that the library goes by
    // the file's name, not by the preset's.
    EXPECT_EQ(library->materials()[0]->name, "Good");
    auto errors = log->Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    // Compares the whole line, so a message that carried along part of a huge value would fail.
    EXPECT_EQ(errors[0], temp->File("Bad.json") + ": " + c.line);
}

// The depth limit counts the enclosing objects too: in DeeplyNested the brackets start at level 3,
// so the 63rd is level 65, the first one refused. Cases with 257 entries sit just past the limit
// of 256. -1e39 is a valid double but beyond a float's range of about 3.4e38. "a/../../secret.png"
// does not begin with "..", yet it ends up one folder above the materials, so looking at the start
// of the path is not enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadFileIsLeftOut,
    ::testing::Values(
        // Deep enough to exhaust the stack of anything that walks it recursively.
        BadFile{"DeeplyNested", R"({"texture": {"file": "x.png", "wrap": )" + Nested("[", "]", 500000) + "}}",
                "(file): malformed JSON: nested deeper than 64 levels"},
        BadFile{"DeeplyNestedObjects", R"({"spread": )" + Nested(R"({"a": )", "}", 100) + "}",
                "(file): malformed JSON: nested deeper than 64 levels"},
        // A wrong value is named by its kind, not copied into the message.
        BadFile{"WrapIsAnArray", R"({"texture": {"file": "x.png", "wrap": [1, 2, 3]}})",
                "texture.wrap: expected \"Repeat\" or \"Clamp\", got an array"},
        BadFile{"WrapIsAnUnknownName", R"({"texture": {"file": "x.png", "wrap": "Mirror"}})",
                "texture.wrap: expected \"Repeat\" or \"Clamp\", got \"Mirror\""},
        BadFile{"FloatOutOfRange", R"({"life": {"chance": 1e300}})",
                "life.chance: value 1e+300 is outside the range of a 32-bit float"},
        BadFile{"NegativeFloatOutOfRange", R"({"colors": {"colorKeys": [{"time": -1e39}]}})",
                "colors.colorKeys[0].time: value -1e+39 is outside the range of a 32-bit float"},
        // Every entry costs work on every step, so arrays are bounded.
        BadFile{"TooManyMoveChecks", R"({"moveChecks": )" + Many(R"({"moveDirection": "Down"})", 20000) + "}",
                "moveChecks: 20000 entries, more than the 256 allowed"},
        BadFile{"TooManyCollisions", R"({"collision": )" + Many("{}", 257) + "}",
                "collision: 257 entries, more than the 256 allowed"},
        BadFile{"TooManyColourKeys", R"({"colors": {"colorKeys": )" + Many("{}", 300) + "}}",
                "colors.colorKeys: 300 entries, more than the 256 allowed"},
        BadFile{"TooManyAlphaKeys", R"({"colors": {"alphaKeys": )" + Many("{}", 257) + "}}",
                "colors.alphaKeys: 257 entries, more than the 256 allowed"},
        BadFile{"TooManyCurveKeys", R"({"life": {"deathColorCurve": )" + Many("{}", 1000) + "}}",
                "life.deathColorCurve: 1000 entries, more than the 256 allowed"},
        // Textures are files of the materials folder; nothing outside is read or shown.
        BadFile{"AbsoluteTexture", R"({"texture": "/etc/passwd"})",
                "texture: the texture must name a file inside the materials folder"},
        BadFile{"ParentTexture", R"({"texture": "../secret.png"})",
                "texture: the texture must name a file inside the materials folder"},
        BadFile{"HiddenParentTexture", R"({"texture": {"file": "a/../../secret.png"}})",
                "texture: the texture must name a file inside the materials folder"},
        BadFile{"EmptyTexture", R"({"texture": ""})",
                "texture: the texture must name a file inside the materials folder"}),
    [](const auto& info) { return std::string(info.param.name); });

// The other side of the 257-entry cases: the limit is inclusive, so exactly 256 must load without
// an error.
TEST_F(Validation, ArraysUpToTheLimitAreAccepted) {
    Write("Full.json", R"({"moveChecks": )" + Many(R"({"moveDirection": "Down"})", 256) + "}");
    auto library = MaterialLibrary::LoadDirectory(temp->path().string());
    ASSERT_EQ(library->materials().size(), 1u);
    EXPECT_EQ(library->materials()[0]->moveChecks.size(), 256u);
    EXPECT_TRUE(log->Texts(LogLevel::Error).empty());
}

// 32768 x 32767 is 1073709056 pixels, about 4 GB at four bytes each, and breaks both the limit per
// side and the limit in all. The material is left out altogether, not loaded without its texture:
// only "Good" remains.
TEST_F(Validation, TextureClaimingAHugeSizeIsRefusedBeforeItIsRead) {
    WritePreset("Sand", "Good");
    WritePngClaiming(temp->File("bomb.png"), 32768, 32767);
    Write("Bad.json", R"({"texture": "bomb.png"})");
    auto library = MaterialLibrary::LoadDirectory(temp->path().string());
    ASSERT_EQ(library->materials().size(), 1u);
    auto errors = log->Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], temp->File("Bad.json") + ": texture: image " + (temp->path() / "bomb.png").string() +
                             " is 32768x32767, larger than allowed (8192 pixels a side, 16777216 pixels in all)");
}

// The counterpart of the refused ".." paths: a relative path that goes down into a subfolder stays
// inside the materials folder and is allowed.
TEST_F(Validation, TextureInASubfolderIsRead) {
    std::filesystem::create_directories(temp->path() / "pictures");
    // Width and height differ, so a reader that swapped them would give 2 below instead of 4.
    Image image(4, 2);
    ASSERT_TRUE(WritePng(image, temp->File("pictures/grain.png")));
    Write("Grainy.json", R"({"texture": "pictures/grain.png"})");
    auto library = MaterialLibrary::LoadDirectory(temp->path().string());
    ASSERT_EQ(library->materials().size(), 1u);
    ASSERT_NE(library->materials()[0]->texture, nullptr);
    EXPECT_EQ(library->materials()[0]->texture->width(), 4);
}

// Pins the limit from both sides, 64 accepted and 65 refused. In the last text an escaped quote is
// followed by one more bracket: a scan that took that quote for the end of the string would go
// wrong there.
TEST_F(Validation, NestingAsDeepAsAMaterialNeedsIsAccepted) {
    json doc;
    std::string problem;
    ASSERT_TRUE(ParseJsonText(Nested("[", "]", 64), doc, problem)) << problem;
    EXPECT_FALSE(ParseJsonText(Nested("[", "]", 65), doc, problem));
    EXPECT_EQ(problem, "malformed JSON: nested deeper than 64 levels");
    // Brackets inside strings do not count.
    EXPECT_TRUE(ParseJsonText("{\"a\": \"" + std::string(100, '[') + "\\\"[\"}", doc, problem)) << problem;
}

// ---------------------------------------------------------------- editing

struct BadEdit {
    const char* name;
    // Path of the field in the material: dots between names and an index in brackets, as in
    // moveChecks[0].moveDirection.
    const char* field;
    std::string value;    // as typed on the command line
    std::string problem;  // the error after "M.json: "
};

class BadEditKeepsTheFile : public Validation, public ::testing::WithParamInterface<BadEdit> {};

// The file is a sound preset before the edit, so the error can only come from the typed value.
TEST_P(BadEditKeepsTheFile, AndSaysWhy) {
    const BadEdit& c = GetParam();
    WritePreset("Sand", "M");
    const std::string before = Read("M.json");
    MaterialEdit edit = EditMaterialFile(temp->File("M.json"), c.field, c.value);
    EXPECT_FALSE(edit.ok);
    EXPECT_EQ(edit.error, temp->File("M.json") + ": " + c.problem);
    // Compares the text, not the parsed values, so even rewriting the same material in another
    // layout would fail.
    EXPECT_EQ(Read("M.json"), before);
}

// The byte 0xff occurs nowhere in valid UTF-8. In DeepValue the million brackets exceed the depth
// limit, so the value is not accepted as JSON and falls back to a bare word; that is why the error
// speaks of a string and not of an array.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadEditKeepsTheFile,
    ::testing::Values(
        // Not valid UTF-8: taken as a bare word, it must not stop the program.
        BadEdit{"InvalidTextAsMode", "colors.mode", "\xff", "colors.mode: unknown value \"\xff\" (Blend or Fixed)"},
        BadEdit{"InvalidTextAsDirection", "moveChecks[0].moveDirection", "\xff\xfe",
                "moveChecks[0].moveDirection: unknown value \"\xff\xfe\" (one of Down, RandomDownDiagonal, "
                "DownRight, DownLeft, TowardsHorisontalVelocity, RandomHorisontal, Right, Left, Up, "
                "RandomUpDiagonal, UpRight, UpLeft, PlusRandom, XRandom, EightRandom)"},
        // A float the file cannot hold back would be written as null.
        BadEdit{"ColourOutOfRange", "life.deathColor", "[1e300, 0, 0, 1]",
                "life.deathColor[0]: value 1e+300 is outside the range of a 32-bit float"},
        BadEdit{"DeepValue", "waitFrames", Nested("[", "]", 1000000),
                "waitFrames: expected an integer, got a string"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each refused name leads to a file that does exist when read as a path from sub/, so the refusal
// is for being a path and not for a missing file.
TEST_F(Validation, LinksNameMaterialsOfTheSameFolderNotPaths) {
    std::filesystem::create_directories(temp->path() / "sub");
    WritePreset("Smoke", "Other");
    WritePreset("Fire", "sub/M");
    WritePreset("Smoke", "sub/Smoke");
    for (const char* name : {"../Other", "../sub/Smoke", "./Smoke"}) {
        MaterialEdit edit = EditMaterialFile(temp->File("sub/M.json"), "life.createOnDeath", name);
        EXPECT_FALSE(edit.ok) << name;
        EXPECT_EQ(edit.error, temp->File("sub/M.json") + ": life.createOnDeath: no material named \"" + name + "\"");
    }
    EXPECT_TRUE(EditMaterialFile(temp->File("sub/M.json"), "life.createOnDeath", "Smoke").ok);
    // What the editor accepts, the loader loads.
    auto library = MaterialLibrary::LoadDirectory((temp->path() / "sub").string());
    EXPECT_TRUE(library->errors.empty());
    // M and Smoke; Other lies in the parent folder and is not picked up.
    EXPECT_EQ(library->materials().size(), 2u);
}

// Here the file on disk is too deep, while the edit itself is valid and touches another field. The
// whole file is parsed first, so the editor gives the same "(file)" message as the loader.
TEST_F(Validation, DeeplyNestedFileIsRefusedByTheEditor) {
    Write("M.json", R"({"spread": )" + Nested("[", "]", 500000) + "}");
    MaterialEdit edit = EditMaterialFile(temp->File("M.json"), "waitFrames", "2");
    EXPECT_FALSE(edit.ok);
    EXPECT_EQ(edit.error, temp->File("M.json") + ": (file): malformed JSON: nested deeper than 64 levels");
}

// ---------------------------------------------------------------- shipped assets

// The shipped files are `material new PRESET` output with the `material set`
// edits of assets/materials/edits.txt (make.sh runs the same lines with the
// tool): replaying them here must give the shipped files exactly.
TEST_F(Validation, ShippedMaterialsAreTheirPresetsWithTheListedEdits) {
    std::ifstream list(MaterialDirectory() + "/edits.txt");
    ASSERT_TRUE(list);
    std::vector<std::string> names;
    std::string line;
    int number = 0;
    while (std::getline(list, line)) {
        // Counted before blank and comment lines are skipped, so messages give the real line in
        // edits.txt.
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        // A line is either "new PRESET NAME" or "set NAME FIELD VALUE", so `a` is a preset in the
        // first form and a material in the second.
        std::string verb, a, b, rest;
        words >> verb >> a >> b;
        // Takes the remainder of the line whole, so a value with blanks, such as a colour list, is
        // not cut at the first one. After "new" it is simply empty.
        std::getline(words >> std::ws, rest);
        if (verb == "new") {
            auto m = ParticleObjectDefaults::Create(a);
            ASSERT_TRUE(m) << "edits.txt:" << number << ": no preset " << a;
            m->name = b;
            // Later "set" lines edit this saved file in turn, so a material's "new" line has to
            // come before them.
            ASSERT_TRUE(SaveMaterial(*m, temp->File(b + ".json")));
            names.push_back(b);
        } else {
            ASSERT_EQ(verb, "set") << "edits.txt:" << number;
            MaterialEdit edit = EditMaterialFile(temp->File(a + ".json"), b, rest);
            ASSERT_TRUE(edit.ok) << "edits.txt:" << number << ": " << edit.error;
            // The message is built only when the expectation fails, that is when there is at least
            // one note, so notes[0] exists.
            EXPECT_TRUE(edit.notes.empty()) << "edits.txt:" << number << ": " << edit.notes[0];
        }
    }
    ASSERT_FALSE(names.empty());
    size_t shipped = 0;
    for (auto& entry : std::filesystem::directory_iterator(MaterialDirectory()))
        shipped += entry.path().extension() == ".json";
    // Catches a shipped file that no "new" line makes; the loop below catches a listed one that
    // was not shipped.
    EXPECT_EQ(shipped, names.size()) << "every shipped file comes from edits.txt";
    for (const std::string& name : names) {
        const json made = json::parse(Read(name + ".json"));
        std::ifstream in(MaterialDirectory() + "/" + name + ".json");
        ASSERT_TRUE(in) << name;
        std::stringstream text;
        text << in.rdbuf();
        // Compares parsed JSON, so layout and the order of keys in an object do not matter, but
        // every value does.
        EXPECT_EQ(json::parse(text.str()), made) << name << ": run assets/materials/make.sh";
    }
}

// Snow and corruption show one hard-edged shade on each half of the colour keys.
TEST_F(Validation, FixedGradientPresetsShowOneShadePerHalf) {
    struct Case {
        const char* preset;
        Rgba lower, upper;
    };
    // The times stop just short of 0.5 on both sides and leave out the switch itself. The colours
    // must match exactly: a blending gradient would drift from 0.941 towards 0.909 for Snow and
    // fail at 0.2 already.
    for (const Case& c : {Case{"Snow", {0.941f, 0.941f, 0.941f, 1}, {0.909f, 0.909f, 0.909f, 1}},
                          Case{"Corruption", {0.192f, 0.745f, 0.886f, 1}, {0.149f, 0.717f, 0.909f, 1}}}) {
        auto m = ParticleObjectDefaults::Create(c.preset);
        for (float t : {0.0f, 0.2f, 0.49f})
            EXPECT_EQ(m->colors.Evaluate(t), c.lower) << c.preset << " at " << t;
        for (float t : {0.51f, 0.8f, 1.0f})
            EXPECT_EQ(m->colors.Evaluate(t), c.upper) << c.preset << " at " << t;
    }
}

}  // namespace
}  // namespace sandsmash::testing

namespace sandsmash::testing {
namespace {

// Saves two presets under one name. The second text must differ from the first, or a save that did
// nothing would go unnoticed.
TEST_F(Validation, SavingReplacesTheFileWholeAndLeavesNoTemporaryBehind) {
    WritePreset("Sand", "Grain");
    const std::string before = Read("Grain.json");
    WritePreset("Water", "Grain");
    EXPECT_NE(Read("Grain.json"), before);
    int files = 0;
    // Adds 1 for a regular file and 0 for anything else, so a leftover from saving would raise the
    // count above 2.
    for (auto& entry : std::filesystem::directory_iterator(temp->path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 2);  // Grain.json and the preference store, nothing else
    // A place that cannot be written reports it and creates nothing.
    std::string error;
    // The parent folder does not exist, and the write must fail instead of creating it.
    EXPECT_FALSE(WriteFileReplacing(temp->File("no-such-dir/Grain.json"), "{}", &error));
    EXPECT_NE(error.find("no-such-dir"), std::string::npos);
}

}  // namespace
}  // namespace sandsmash::testing
