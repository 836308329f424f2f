// Every scene of the build list at the phone and window sizes we ship for: no
// two buttons a player can press overlap, and every button is on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Scenes.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/render/Font.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

struct Size {
    int w, h;
};

// The walk starts at the parent of b, so an object does not count as its own ancestor; b must not
// be null.
bool IsAncestor(const GameObject* a, const GameObject* b) {
    for (const GameObject* p = b->parent(); p; p = p->parent())
        if (p == a) return true;
    return false;
}

// Area shared by two rectangles, 0 when they only touch. Spans 0 to 100 and 90 to 190 share 10,
// which times a shared height of 50 gives 500. Both sides are tested because two negative values
// would multiply to a positive area.
float Overlap(const RectF& a, const RectF& b) {
    const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

class ScreenLayout : public EngineTest, public ::testing::WithParamInterface<Size> {
protected:
    void TearDown() override {
        EngineTest::TearDown();
        Fonts::Shutdown();  // the screens' texts opened the fonts
    }
};

TEST_P(ScreenLayout, ButtonsNeverOverlapAndStayOnScreen) {
    const Size size = GetParam();
    Screen::SetSize(size.w, size.h);
    Input::Reset();
    RegisterScenes(*engine);
    for (int index = 0; index < engine->SceneCount(); ++index) {
        const std::string scene = engine->SceneNameAt(index);
        ASSERT_TRUE(engine->LoadScene(index)) << scene;
        Frames(90);  // opening animations settle
        // The object pointers are good only while this scene is loaded, so the list is made anew
        // for each scene.
        struct Hit {
            const GameObject* go;
            RectF rect;
        };
        std::vector<Hit> buttons;
        engine->ForEachObject([&](GameObject& go) {
            if (!go.activeInHierarchy()) return;
            const auto* button = go.GetComponent<ui::Button>();
            const auto* rect = go.GetComponent<ui::RectTransform>();
            if (!button || !rect || !button->enabled() || !rect->canvas()) return;
            // Only what a player can press: the topmost element at its centre is
            // the button (an open panel or ad over it takes the presses).
            ui::PointerEventData at;
            // Only the centre is probed: a button covered just along an edge still counts, one
            // covered at its centre is skipped.
            at.position = rect->ScreenCenter();
            std::vector<ui::RaycastResult> hits;
            ui::EventSystem::current().RaycastAll(at, hits);
            if (hits.empty() || !hits[0].gameObject) return;
            // The hit may be a child of the button, such as a label on it, and that still counts
            // as the button.
            if (hits[0].gameObject != &go && !IsAncestor(&go, hits[0].gameObject)) return;
            buttons.push_back({&go, rect->ScreenRect()});
        });
        for (size_t i = 0; i < buttons.size(); ++i) {
            const RectF& r = buttons[i].rect;
            // One pixel of slack on each side: at 540 wide a right edge may reach 541.
            EXPECT_TRUE(r.x >= -1 && r.y >= -1 && r.x + r.width <= size.w + 1 && r.y + r.height <= size.h + 1)
                << scene << ": " << buttons[i].go->name << " leaves the " << size.w << "x" << size.h << " screen";
            for (size_t j = i + 1; j < buttons.size(); ++j) {
                const GameObject *a = buttons[i].go, *b = buttons[j].go;
                // A button nested in another lies over it by design, so such pairs are left out.
                if (IsAncestor(a, b) || IsAncestor(b, a)) continue;
                // A shared area of up to 1 square pixel passes, so a strip 0.01 wide along a 100
                // high edge is put down to rounding.
                EXPECT_LE(Overlap(r, buttons[j].rect), 1.0f)
                    << scene << " at " << size.w << "x" << size.h << ": " << a->name << " overlaps " << b->name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenLayout,
                         ::testing::Values(Size{540, 960}, Size{480, 800}, Size{1080, 2340}, Size{1280, 720}),
                         [](const auto& info) {
                             // googletest allows only letters, digits and underscores in these
                             // names, so the sizes are joined as in 540x960.
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

}  // namespace
}  // namespace sandsmash::testing
