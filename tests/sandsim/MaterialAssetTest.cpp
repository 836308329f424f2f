/*
 * Checks how materials travel between JSON files and ParticleObject instances, and how single
 * fields are edited. The loading tests write files into a temporary folder, load it as a
 * MaterialLibrary and compare the materials kept and the exact error lines logged. The rule behind
 * them is that a bad file costs one error and its own material, plus any material linking to it,
 * while the rest still load. The editing tests change a JSON document or file through one field
 * path and check the value stored, the notes and the refusals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "sandsim/MaterialAssets.h"
#include "sandsim/MaterialEditor.h"
#include "sandsim/ParticleObjectDefaults.h"
#include "engine/core/Limits.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

using nlohmann::json;

// Gives tests short ways to put material files into the temporary folder.
class Materials : public EngineTest {
protected:
    void Write(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before a loader opens the file.
        std::ofstream(temp->File(name)) << text;
    }
    void WriteMaterial(const std::string& name, const json& doc) { Write(name + ".json", doc.dump(2)); }
    // The round trip through text yields a plain json document that tests can change before
    // writing it. Plain json sorts its keys, so the field order of the writer is lost here.
    json Preset(const std::string& preset) {
        auto m = ParticleObjectDefaults::Create(preset);
        return json::parse(MaterialToJson(*m).dump());
    }
};

TEST_F(Materials, TheShippedMaterialsLoad) {
    auto library = MaterialLibrary::LoadDefault();
    EXPECT_TRUE(library->errors.empty());
    ASSERT_EQ(library->materials().size(), 13u);
    for (const char* name :
         {"Sand", "Water", "Solid", "Gas", "Snow", "Acid", "Smoke", "Corruption", "Fire", "Tree", "Steam", "Roots", "Air"})
        EXPECT_NE(library->Find(name), nullptr) << name;
    // Type 0 is the empty cell, which is why air is kept out of the list of registered materials
    // below.
    EXPECT_EQ(library->Find("Air")->type, 0);
    // Registered without the air material, in type order.
    auto list = library->ListWithout("Air");
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list.front()->name, "Sand");
    EXPECT_EQ(list[8]->name, "Fire");
    EXPECT_EQ(list.back()->name, "Roots");
    // Compares pointers: the link must lead to the library's own Smoke object, not to an equal
    // copy.
    EXPECT_EQ(library->Find("Fire")->life.createOnDeath, library->Find("Smoke"));
    EXPECT_FLOAT_EQ(library->Find("Acid")->corrosion.strength, 0.5f);
}

TEST_F(Materials, PresetSurvivesTheRoundTripThroughJson) {
    for (const std::string& preset : ParticleObjectDefaults::PresetNames()) {
        auto m = ParticleObjectDefaults::Create(preset);
        const std::string text = MaterialToJson(*m).dump();
        ParticleObject back;
        MaterialError error;
        ASSERT_TRUE(MaterialFromJson(json::parse(text), "x.json", ".", nullptr, back, error)) << error.Line();
        // Comparing the written text covers every field that MaterialToJson writes in one check.
        EXPECT_EQ(MaterialToJson(back).dump(), text) << preset;
    }
}

// An empty object is a valid material: the name comes from the file name and everything else from
// the defaults.
TEST_F(Materials, MissingFieldsTakeTheValuesOfANewMaterial) {
    WriteMaterial("Bare", json::object());
    auto library = MaterialLibrary::LoadDirectory(temp->path().string());
    ASSERT_EQ(library->materials().size(), 1u);
    const ParticleObject& m = *library->materials()[0];
    EXPECT_EQ(m.name, "Bare");
    EXPECT_EQ(m.type, 1);
    EXPECT_EQ(m.dispersionSpeedMin, 1);
    EXPECT_TRUE(m.life.liveForever);
    EXPECT_EQ(m.life.minLifeTime, 300);
    EXPECT_EQ(m.spread.spreadChecks, 4);
    EXPECT_EQ(m.spread.freshSpreadColor, Rgba(0, 1, 1, 1));
    // The curve has a usable default too, giving 0.75 halfway.
    EXPECT_FLOAT_EQ(m.life.deathColorCurve.Evaluate(0.5f), 0.75f);
}

// The text of one faulty file and the single error it should cause.
struct BadCase {
    const char* name;
    std::string text;  // the material "Bad"
    std::string line;  // the one error expected (file prefix added)
};

class BadMaterial : public Materials, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadMaterial, GivesOneErrorLineAndIsLeftOut) {
    const BadCase& c = GetParam();
    // A sound material beside the bad one shows that loading goes on. It is also the valid link
    // target in the MissingCollisionTarget case, so that only "Lava" is at fault there.
    WriteMaterial("Good", Preset("Sand"));
    Write("Bad.json", c.text);
    auto library = MaterialLibrary::LoadDirectory(temp->path().string());
    ASSERT_EQ(library->materials().size(), 1u);
    EXPECT_EQ(library->materials()[0]->name, "Good");
    auto errors = log->Texts(LogLevel::Error);
    // An ASSERT, because the next line reads errors[0]. A second message for the same file would
    // fail here too.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], temp->File("Bad.json") + ": " + c.line);
}

// Each line names the field by its full path, with list positions counted from 0, or (file) when
// the fault lies in the whole file. The oversized file holds only spaces, which isn't valid JSON
// either, so its message shows that the size is checked before parsing: 1048576 + 1 = 1048577
// bytes. The malformed text is 11 characters long, so its end is met at column 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadMaterial,
    ::testing::Values(
        BadCase{"Malformed", "{\"type\": 3,", "(file): malformed JSON: parse error at line 1, column 12: syntax error while parsing object key - unexpected end of input; expected string literal"},
        BadCase{"NotAnObject", "[1, 2]", "(file): expected an object, got an array"},
        BadCase{"PastTheSizeCap", std::string(limits::kMaxDataFileBytes + 1, ' '),
                "(file): is 1048577 bytes; at most 1048576 are allowed"},
        BadCase{"UnknownField", R"({"type": 2, "wobble": 1})", "wobble: unknown field"},
        BadCase{"UnknownNestedField", R"({"spread": {"strenght": 1}})", "spread.strenght: unknown field"},
        BadCase{"WrongType", R"({"waitFrames": "three"})", "waitFrames: expected an integer, got a string"},
        BadCase{"WrongTypeInAnArray", R"({"moveChecks": [{"movementChance": 1}, {"continueIfFailed": 1}]})",
                "moveChecks[1].continueIfFailed: expected a boolean, got an integer"},
        BadCase{"UnknownDirection", R"({"moveChecks": [{"moveDirection": "Sideways"}]})",
                "moveChecks[0].moveDirection: unknown value \"Sideways\" (one of Down, RandomDownDiagonal, DownRight, DownLeft, TowardsHorisontalVelocity, RandomHorisontal, Right, Left, Up, RandomUpDiagonal, UpRight, UpLeft, PlusRandom, XRandom, EightRandom)"},
        BadCase{"TypeOutOfRange", R"({"type": 256})", "type: value 256 is outside 0 to 255"},
        BadCase{"BadColour", R"({"life": {"deathColor": [1, 0]}})", "life.deathColor: expected a colour [r, g, b, a], got an array"},
        BadCase{"MissingLinkTarget", R"({"life": {"createOnDeath": "Smok"}})", "life.createOnDeath: no material named \"Smok\""},
        BadCase{"MissingCollisionTarget", R"({"collision": [{"touchingParticle": "Good", "becomeParticle": "Lava"}]})",
                "collision[0].becomeParticle: no material named \"Lava\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Materials, MissingImageIsReportedOnTheTextureField) {
    WriteMaterial("Bad", json{{"texture", "nowhere.png"}});
    auto library = MaterialLibrary::LoadDirectory(temp->path().string());
    EXPECT_TRUE(library->materials().empty());
    auto errors = log->Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this tests the beginning
    // of the message and leaves the reason after it open.
    EXPECT_EQ(errors[0].rfind(temp->File("Bad.json") + ": texture: cannot read image", 0), 0u) << errors[0];
}

TEST_F(Materials, MaterialLinkingToALeftOutOneIsLeftOutToo) {
    // A boolean where an integer belongs makes Ash invalid. Ember is correct in itself and fails
    // only through its link.
    WriteMaterial("Ash", json{{"waitFrames", true}});
    WriteMaterial("Ember", json{{"life", {{"createOnDeath", "Ash"}}}});
    WriteMaterial("Sand", Preset("Sand"));
    auto library = MaterialLibrary::LoadDirectory(temp->path().string());
    ASSERT_EQ(library->materials().size(), 1u);
    EXPECT_EQ(library->materials()[0]->name, "Sand");
    auto errors = log->Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);
    // The wording differs from "no material named", so a reader can tell a link to a rejected
    // material from a misspelt name.
    EXPECT_EQ(errors[1], temp->File("Ember.json") + ": life.createOnDeath: links to \"Ash\", which was left out");
}

TEST_F(Materials, LinksResolveToTheSharedMaterialObjects) {
    WriteMaterial("Steam", Preset("Gas"));
    json water = Preset("Water");
    // Water names Lava and Lava names Water, so neither could be finished first: links can only be
    // resolved once all the materials exist.
    water["collision"] = json::array({{{"touchingParticle", "Lava"}, {"becomeParticle", "Steam"}, {"chance", 0.25}}});
    WriteMaterial("Water", water);
    json lava = Preset("Solid");
    lava["collision"] = json::array({{{"touchingParticle", "Water"}, {"becomeParticle", nullptr}, {"chance", 1}}});
    WriteMaterial("Lava", lava);
    auto library = MaterialLibrary::LoadDirectory(temp->path().string());
    ASSERT_EQ(library->materials().size(), 3u);
    ParticleObject* w = library->Find("Water");
    ASSERT_EQ(w->collision.size(), 1u);
    EXPECT_EQ(w->collision[0].touchingParticle, library->Find("Lava"));
    EXPECT_EQ(w->collision[0].becomeParticle, library->Find("Steam"));
    EXPECT_EQ(library->Find("Lava")->collision[0].touchingParticle, w);
    // A null in the file is a valid link to nothing and isn't reported as a missing material.
    EXPECT_EQ(library->Find("Lava")->collision[0].becomeParticle, nullptr);
}

TEST_F(Materials, AssetFolderCanBeChangedAtRunTime) {
    SetAssetDirectory(temp->path().string());
    EXPECT_EQ(MaterialDirectory(), (temp->path() / "materials").string());
    // The setting outlasts a single call, so the test ends on the folder compiled in as
    // SANDSMASH_ASSET_DIR, where later tests in the process start.
    SetAssetDirectory("");
    EXPECT_EQ(AssetDirectory(), std::string(SANDSMASH_ASSET_DIR));
}

// ---------------------------------------------------------------- editing

class Editing : public Materials {
protected:
    // Applies one edit to doc in place. The last argument answers whether a material name exists;
    // here only "Smoke" does.
    MaterialEdit Edit(const std::string& field, const json& value) {
        return EditMaterial(doc, field, value, "M.json", temp->path().string(),
                            [](const std::string& name) { return name == "Smoke"; });
    }
    // GoogleTest builds a new fixture for each test, so every test starts from an unedited preset.
    json doc = Preset("Empty");
};

TEST_F(Editing, SpreadStrengthAboveZeroRaisesFreshFramesToOne) {
    // Zero fresh frames together with a strength above zero is the combination that the edit has
    // to correct. It raises the value to 1 and reports this in a note.
    doc["spread"]["freshForFrames"] = 0;
    MaterialEdit edit = Edit("spread.strength", 0.5);
    ASSERT_TRUE(edit.ok) << edit.error;
    EXPECT_EQ(doc["spread"]["freshForFrames"], 1);
    EXPECT_EQ(edit.notes.size(), 1u);
}

TEST_F(Editing, EditWithStrengthZeroLeavesFreshFramesAtZero) {
    doc["spread"]["freshForFrames"] = 0;
    // The correction depends on the strength, not on which spread field is edited: with strength 0
    // the zero stays.
    MaterialEdit edit = Edit("spread.chance", 0.4);
    ASSERT_TRUE(edit.ok) << edit.error;
    EXPECT_EQ(doc["spread"]["freshForFrames"], 0);
}

TEST_F(Editing, ValuesAreKeptInsideTheEditingRanges) {
    struct Case {
        const char* field;
        double value, expected;
    };
    // Values outside a range move to its nearest end: 1.5 becomes 1, -3 becomes -1, 5 becomes 2.
    // The last two cases are in range and must pass unchanged.
    for (Case c : {Case{"spread.chance", 1.5, 1}, Case{"corrosion.resistance", -3, -1}, Case{"passThorugh.strength", 5, 2},
                   Case{"life.chance", -0.5, 0}, Case{"moveChecks[0].movementChance", 2, 1}, Case{"corrosion.strength", 0.7, 0.7},
                   Case{"waitFrames", 400, 400}}) {
        // The entry has to exist before it can be edited, because an index past the list is
        // refused rather than added.
        if (std::string(c.field).rfind("moveChecks", 0) == 0) doc["moveChecks"] = json::array({json::object()});
        MaterialEdit edit = Edit(c.field, c.value);
        ASSERT_TRUE(edit.ok) << c.field << ": " << edit.error;
        std::string path = std::string(c.field);
        // Turns the field path into a JSON pointer: moveChecks[0].movementChance becomes
        // /moveChecks/0/movementChance once the closing bracket is erased and a slash put in
        // front.
        for (char& ch : path)
            if (ch == '.' || ch == '[') ch = '/';
        path.erase(std::remove(path.begin(), path.end(), ']'), path.end());
        // The tolerance leaves room for 0.7 being rounded to a float on the way.
        EXPECT_NEAR(doc[json::json_pointer("/" + path)].get<double>(), c.expected, 1e-6) << c.field;
        // A note appears only when the value was changed to fit.
        EXPECT_EQ(edit.notes.size(), c.value == c.expected ? 0u : 1u) << c.field;
    }
}

TEST_F(Editing, LinksMustNameAnExistingMaterial) {
    EXPECT_TRUE(Edit("life.createOnDeath", "Smoke").ok);
    EXPECT_EQ(doc["life"]["createOnDeath"], "Smoke");
    MaterialEdit bad = Edit("life.createOnDeath", "Smok");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error, "M.json: life.createOnDeath: no material named \"Smok\"");
    // A refused edit must leave the document as it was, here with the link set by the first edit.
    EXPECT_EQ(doc["life"]["createOnDeath"], "Smoke");  // unchanged
}

TEST_F(Editing, WrongTypesAndUnknownFieldsAreRefused) {
    EXPECT_FALSE(Edit("spread.spreadOnce", 3).ok);
    EXPECT_FALSE(Edit("spread.wobble", 3).ok);
    // The value itself would be acceptable, so it is the index that causes the refusal.
    EXPECT_FALSE(Edit("moveChecks[4].movementChance", 1).ok);
}

TEST_F(Editing, FileEditKeepsFieldOrderAndTakesBareWordsAsNames) {
    auto smoke = ParticleObjectDefaults::CreateSmokeParticle();
    // Puts the material that the link will name into the same folder as the edited file.
    ASSERT_TRUE(SaveMaterial(*smoke, temp->File("Smoke.json")));
    auto fire = ParticleObjectDefaults::CreateFireParticle();
    ASSERT_TRUE(SaveMaterial(*fire, temp->File("Fire.json")));
    // Smoke is passed as a bare word, without the quotes that a JSON string would need.
    MaterialEdit edit = EditMaterialFile(temp->File("Fire.json"), "life.createOnDeath", "Smoke");
    ASSERT_TRUE(edit.ok) << edit.error;
    std::ifstream in(temp->File("Fire.json"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A brace, a line break and two spaces of indentation take positions 0 to 3, so a match at 4
    // means that type is the first field. Sorted keys would put it much later.
    EXPECT_EQ(text.find("\"type\""), 4u);
    EXPECT_NE(text.find("\"createOnDeath\": \"Smoke\""), std::string::npos);
    EXPECT_LT(text.find("\"life\""), text.find("\"moveChecks\""));
}

TEST_F(Materials, HelpTextsAreFoundByPathOrByName) {
    auto one = FindMaterialHelp("spreadChecks");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_STREQ(one[0].text, "The particle will check this many times in a random direction if it can spread around.");
    // The index is ignored in the lookup, so no material with four move checks is needed.
    auto indexed = FindMaterialHelp("moveChecks[3].continueIfFailed");
    ASSERT_EQ(indexed.size(), 1u);
    EXPECT_STREQ(indexed[0].text,
                 "If the Movement Chance fails should this particle check if it can still move in another way?\n"
                 "Useful for making snow or gas.");
    // A bare name matches each field that ends in it, here in three different groups, whereas a
    // full path picks one.
    auto shared = FindMaterialHelp("resistance");
    ASSERT_EQ(shared.size(), 3u);
    EXPECT_STREQ(FindMaterialHelp("corrosion.strength")[0].text,
                 "The strength of the acid.\nIf the strength is less than the resistance of the other particle, it will not be coroded.");
    // An existing field without a help text gives an empty result, just like an unknown name.
    EXPECT_TRUE(FindMaterialHelp("passThorugh.strength").empty());
    EXPECT_TRUE(FindMaterialHelp("wobble").empty());
}

TEST_F(Materials, ThreePresetsWriteTheirDesignerNotes) {
    // Drops earlier messages, so that the count below covers only what creating the presets
    // writes.
    log->Clear();
    // The created materials are discarded; only their log messages matter here.
    for (const std::string& preset : ParticleObjectDefaults::PresetNames()) ParticleObjectDefaults::Create(preset);
    auto notes = log->Texts(LogLevel::Info);
    // The notes come in the order of PresetNames, and the count must hold before they are read by
    // index.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], "Modify the corrosion and spread resistance for materials similar to wood, concrete, ceramic etc.");
    EXPECT_EQ(notes[1], "Set the 'spread.spreadOnce' value to false for a cool oscilating reaction.\n"
                        "You can also make the particle not spread to air.");
    EXPECT_EQ(notes[2], "This is a empty air particle object. Place in the Air Particle Object variable of the Particle Manager.");
    EXPECT_EQ(ParticleObjectDefaults::CreateEmptyParticle()->name, "New Particle");
}

}  // namespace
}  // namespace sandsmash::testing
