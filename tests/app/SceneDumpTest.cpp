/*
 * Builds small scenes in the test engine, dumps them as JSON and checks the values, once in the
 * returned document and once in a file read back from disk. Objects are found by their
 * slash-joined path, then their components by type name. Both lookups hand out pointers into the
 * dump, so it has to stay alive and unchanged while they are in use.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/SceneDump.h"
#include "engine/render/Screen.h"
#include "engine/ui/UiBuilder.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

class SceneDumpTest : public EngineTest {};

// Gives the first object whose path matches, or null when none does, which is why the tests assert
// the result before reading through it.
const nlohmann::json* FindObject(const nlohmann::json& dump, const std::string& path) {
    for (const auto& o : dump["objects"])
        if (o["path"] == path) return &o;
    return nullptr;
}

const nlohmann::json* FindComponent(const nlohmann::json& object, const std::string& type) {
    for (const auto& c : object["components"])
        if (c["type"] == type) return &c;
    return nullptr;
}

TEST_F(SceneDumpTest, ListsObjectsWithTheirValues) {
    Screen::SetSize(540, 960);
    engine->AddScene("Menu", [](SceneBuild&) {
        GameObject* canvas = ui::CreateCanvas("Canvas");
        ui::CreateText(canvas, "Score", "12 pts");
        ui::CreateBar(canvas, "Bar", ui::Theme::success, 0.25f);
        ui::CreateSlider(canvas, "Music", 0, 1, 0.5f);
        GameObject* hidden = GameObject::Create("Hidden");
        hidden->tag = "Logo";
        hidden->transform.localPosition = {1.5f, -2, 0.25f};
        hidden->SetActive(false);
    });
    engine->LoadScene(0);
    // Three frames of 1/60 s make 0.05 s, so the frame number and the time expected below both
    // follow from this count.
    Frames(3);
    nlohmann::json dump = DumpScene(*engine);
    EXPECT_EQ(dump["scene"]["name"], "Menu");
    EXPECT_EQ(dump["scene"]["buildIndex"], 0);
    EXPECT_EQ(dump["frame"], 3);
    EXPECT_NEAR(dump["time"].get<double>(), 0.05, 1e-4);

    const auto* score = FindObject(dump, "Canvas/Score");
    ASSERT_TRUE(score);
    EXPECT_EQ((*score)["layer"], 5);
    EXPECT_EQ((*FindComponent(*score, "Text"))["text"], "12 pts");
    const auto* fill = FindObject(dump, "Canvas/Bar/Fill");
    ASSERT_TRUE(fill);
    EXPECT_FLOAT_EQ((*FindComponent(*fill, "Image"))["fillAmount"].get<float>(), 0.25f);
    const auto* music = FindObject(dump, "Canvas/Music");
    ASSERT_TRUE(music);
    EXPECT_FLOAT_EQ((*FindComponent(*music, "Slider"))["value"].get<float>(), 0.5f);
    EXPECT_EQ((*FindComponent(*music, "Slider"))["enabled"], true);

    // Switched-off objects are listed as well, with active set to false.
    const auto* hidden = FindObject(dump, "Hidden");
    ASSERT_TRUE(hidden);
    EXPECT_EQ((*hidden)["tag"], "Logo");
    EXPECT_EQ((*hidden)["active"], false);
    // 1.5, -2 and 0.25 are exact in binary, so they still compare equal after going from float to
    // JSON's double; 0.1 would not.
    EXPECT_EQ((*hidden)["position"], nlohmann::json::array({1.5, -2.0, 0.25}));
}

TEST_F(SceneDumpTest, WritesAFile) {
    GameObject::Create("Thing");
    std::string path = temp->File("sub/dump.json");
    ASSERT_TRUE(WriteSceneDump(*engine, path));
    std::ifstream f(path);
    nlohmann::json back = nlohmann::json::parse(f);
    EXPECT_EQ(back["objects"][0]["path"], "Thing");
}

}  // namespace
}  // namespace sandsmash::testing
