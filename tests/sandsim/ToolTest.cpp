// The material and sim commands of sandsmash-tool, run as a program.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "engine/render/Image.h"
#include "sandsim/MaterialAssets.h"
#include "sandsim/ParticleObjectDefaults.h"
#include "sandsim/PngFile.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

struct Output {
    // The tool's exit code, or -1 if the pipe could not be opened or the program did not end by a
    // normal exit.
    int code;
    std::string text;  // standard output and error
};

class Tool : public EngineTest {
protected:
    // Runs the tool through the shell inside the test's temporary directory, so relative file
    // names in the arguments end up there. The arguments go in unquoted: a value with spaces needs
    // its own quotes, as the --fill text in the simulation test has.
    Output Run(const std::string& args) {
        // With && the tool is not started if the directory change fails. The redirection joins
        // both streams, so error messages can be checked in `text` as well.
        const std::string command = "cd '" + temp->path().string() + "' && '" SANDSMASH_TOOL "' " + args + " 2>&1";
        Output out{-1, ""};
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return out;
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.text.append(buffer.data(), n);
        const int status = pclose(pipe);
        // pclose returns a wait status, not an exit code, so it must be unpacked before it can be
        // compared with 0, 1 or 2.
        out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return out;
    }
};

TEST_F(Tool, NewMaterialWritesThePresetAndItsNoteVerbatim) {
    Output out = Run("material new Corruption Goo.json");
    ASSERT_EQ(out.code, 0) << out.text;
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // output begins with the note, whatever follows it.
    EXPECT_EQ(out.text.rfind("Set the 'spread.spreadOnce' value to false for a cool oscilating reaction.\n"
                             "You can also make the particle not spread to air.\n",
                             0),
              0u)
        << out.text;
    auto library = MaterialLibrary::LoadDirectory(temp->path().string());
    ASSERT_EQ(library->materials().size(), 1u);
    EXPECT_EQ(library->materials()[0]->name, "Goo");
    // The written asset is named after its file. Giving a fresh preset the same name makes the two
    // JSON dumps comparable as a whole, so a field lost in saving or loading shows up.
    auto preset = ParticleObjectDefaults::CreateCorruptionParticle();
    preset->name = "Goo";
    EXPECT_EQ(MaterialToJson(*library->materials()[0]).dump(), MaterialToJson(*preset).dump());
    // An existing asset is kept unless asked.
    EXPECT_EQ(Run("material new Sand Goo.json").code, 1);
    EXPECT_EQ(Run("material new Sand Goo.json --force").code, 0);
}

TEST_F(Tool, EveryCommandAnswersHelpWithItsUsage) {
    for (const char* command : {"sim", "material", "analytics"})
        for (const char* flag : {"--help", "-h"}) {
            Output out = Run(std::string(command) + " " + flag);
            EXPECT_EQ(out.code, 0) << command << " " << flag << ": " << out.text;
            EXPECT_EQ(out.text.rfind("usage:", 0), 0u) << out.text;
            EXPECT_NE(out.text.find("sandsmash-tool " + std::string(command)), std::string::npos) << out.text;
        }
}

// The request breaks both limits: 100000 cells a side, and ten thousand million in all. The total
// is a limit of its own, because 8192x8192 would pass the side check yet has 67108864 cells, four
// times the number allowed.
TEST_F(Tool, SimGridBeyondTheImageLimitsIsRefusedBeforeAllocating) {
    Output out = Run("sim --size 100000x100000 --steps 1");
    EXPECT_EQ(out.code, 2) << out.text;
    EXPECT_NE(out.text.find("error: a grid of 100000x100000 cells is larger than allowed (8192 cells a side, "
                            "16777216 in all)"),
              std::string::npos)
        << out.text;
}

// Without a file argument the file takes the material's own name, space included. An unknown
// preset is a usage error with code 2, unlike the code 1 for a file that already exists.
TEST_F(Tool, EmptyMaterialIsNamedNewParticle) {
    Output out = Run("material new Empty");
    ASSERT_EQ(out.code, 0) << out.text;
    EXPECT_TRUE(std::filesystem::exists(temp->path() / "New Particle.json"));
    EXPECT_EQ(Run("material new Lava X.json").code, 2);
}

// One edit sets off two corrections. The strength 3 is cut to 2, the top of its range, and with
// spreading now active freshForFrames cannot stay at 0 and becomes 1. Both are reported and the
// command still succeeds, and reloading the file shows that the corrected values were saved.
TEST_F(Tool, SetAppliesTheRangeAndTheEditRule) {
    ASSERT_EQ(Run("material new Empty M.json").code, 0);
    Output out = Run("material set M.json spread.strength 3");
    ASSERT_EQ(out.code, 0) << out.text;
    EXPECT_NE(out.text.find("spread.strength: 3 is outside the editing range 0 to 2; set to 2"), std::string::npos);
    EXPECT_NE(out.text.find("spread.freshForFrames raised from 0 to 1"), std::string::npos);
    auto library = MaterialLibrary::LoadDirectory(temp->path().string());
    ASSERT_EQ(library->materials().size(), 1u);
    EXPECT_FLOAT_EQ(library->materials()[0]->spread.strength, 2);
    EXPECT_EQ(library->materials()[0]->spread.freshForFrames, 1);
    // A reference to a missing material cannot be corrected that way, so it fails with code 1 and
    // names the field.
    Output bad = Run("material set M.json life.createOnDeath Nothing");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.text.find("life.createOnDeath: no material named \"Nothing\""), std::string::npos) << bad.text;
}

TEST_F(Tool, HelpPrintsTheTextVerbatim) {
    Output out = Run("material help freshColorCurve");
    ASSERT_EQ(out.code, 0);
    EXPECT_EQ(out.text,
              "The particle color will interpolate between the normal (at t 0) and the fresh color (at t 1) using "
              "the value of the curve as the time component.\n Set all keys to value 0 to not use the fresh color.\n");
    EXPECT_EQ(Run("material help nothing").code, 1);
}

TEST_F(Tool, SimWritesThePictureAndTheCellCounts) {
    Output out = Run("sim --size 50x40 --chunk 10x10 --seed 3 --steps 30 --fill '60% random, half sand half water' "
                     "--out world.png --scale 2");
    ASSERT_EQ(out.code, 0) << out.text;
    EXPECT_NE(out.text.find("Sand: "), std::string::npos);
    EXPECT_NE(out.text.find("empty: "), std::string::npos);
    int total = 0;
    std::istringstream lines(out.text);
    for (std::string line; std::getline(lines, line);) {
        // Count lines have the form "name: number", and stoi stops at the first character after
        // the digits. Lines starting with "world" describe the run and must not enter the sum.
        auto colon = line.find(": ");
        if (colon != std::string::npos && line.rfind("world", 0) != 0) total += std::stoi(line.substr(colon + 2));
    }
    // Each cell is counted once, under a material or as empty, so the sum is the grid size of 2000
    // whatever the seed did.
    EXPECT_EQ(total, 50 * 40);
    auto image = LoadPng((temp->path() / "world.png").string());
    ASSERT_TRUE(image);
    // Scale 2 draws a cell as 2x2 pixels: 50x40 cells become 100x80.
    EXPECT_EQ(image->width(), 100);
    EXPECT_EQ(image->height(), 80);
}

TEST_F(Tool, SimReadsAWorldDescription) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the tool reads it.
    std::ofstream(temp->File("world.json")) << R"({"width": 40, "height": 40, "chunkWidth": 20, "chunkHeight": 20,
        "steps": 5, "paint": [{"material": "Solid", "rect": [0, 0, 40, 4]},
                              {"material": "Sand", "circle": [20, 30, 5]}]})";
    Output out = Run("sim --world world.json --out w.png");
    ASSERT_EQ(out.code, 0) << out.text;
    // The rectangle is x, y, width and height: 40 * 4 = 160 solid cells, a number that the falling
    // sand must not change.
    EXPECT_NE(out.text.find("Solid: 160\n"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("world 40x40, chunks 20x20"), std::string::npos) << out.text;
    std::ofstream(temp->File("bad.json")) << R"({"paint": [{"material": "Lava"}]})";
    EXPECT_EQ(Run("sim --world bad.json").code, 1);
}

}  // namespace
}  // namespace sandsmash::testing
