// The dissolve effect: its noise, its timing and material copies, and what the
// dissolve shader draws (holes, a glowing rim) through the headless renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/fx/DissolveEffect.h"
#include "engine/fx/DissolveNoise.h"
#include "engine/render/Camera.h"
#include "engine/render/Png.h"
#include "engine/render/Primitives.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/Window.h"
#include "engine/ui/UiRender.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

using fx::DissolveEffect;

// The second argument is the seed: equal seeds must match texel for texel, and a different one
// must change the picture.
TEST(DissolveNoise, EvenlySpreadTileableAndRepeatable) {
    auto a = fx::MakeDissolveNoise(64, 7);
    auto b = fx::MakeDissolveNoise(64, 7);
    auto c = fx::MakeDissolveNoise(64, 8);
    ASSERT_EQ(a->width(), 64);
    EXPECT_EQ(a->pixels(), b->pixels());
    EXPECT_NE(a->pixels(), c->pixels());
    EXPECT_EQ(fx::MakeDissolveNoise(100, 1)->width(), 128);  // rounded up to a power of two

    // Equalised: every quarter of the value range holds a quarter of the texels.
    int quarters[4] = {0, 0, 0, 0};
    // Red 0 to 255 divided by 64 gives bucket 0 to 3, so 130 counts in bucket 2.
    for (Rgba8 p : a->pixels()) ++quarters[std::min(3, p.r / 64)];
    // Of 4096 texels each bucket should hold 1024, give or take 102, about a tenth.
    for (int q : quarters) EXPECT_NEAR(q, 64 * 64 / 4, 64 * 64 / 40);

    // Tileable and smooth: neighbours across the wrap differ as little as inside.
    auto step = [&](int x0, int y0, int x1, int y1) {
        return std::abs(int(a->GetPixel32(x0, y0).r) - int(a->GetPixel32(x1, y1).r));
    };
    double inside = 0, across = 0;
    for (int y = 0; y < 64; ++y) {
        inside += step(31, y, 32, y);
        across += step(63, y, 0, y);
    }
    // The floor of 4 keeps very smooth noise from making the limit too strict: with an inside mean
    // of 2, the step across the wrap may still reach 12.
    EXPECT_LT(across / 64, 3 * std::max(inside / 64, 4.0));
    // Unrelated, evenly spread byte values would differ by about 85 on average, so a mean below 40
    // shows that neighbours are correlated.
    EXPECT_LT(inside / 64, 40);  // noise, not static
}

class DissolveEffectTest : public EngineTest {
protected:
    // The material is taken as given, not copied, so two parts can be handed the same one to test
    // that a burn stays on its own object.
    GameObject* Part(const char* name, std::shared_ptr<Material> material) {
        GameObject* go = GameObject::Create(name);
        go->AddComponent<MeshFilter>()->mesh = Primitives::Cube(1);
        go->AddComponent<MeshRenderer>()->material = std::move(material);
        return go;
    }
};

TEST_F(DissolveEffectTest, BurnsOverItsDurationThenDeactivatesTheObject) {
    auto shared = Material::Create(Rgba::Hex(0x808080));
    GameObject* a = Part("A", shared);
    GameObject* b = Part("B", shared);
    auto* fa = a->AddComponent<DissolveEffect>();
    b->AddComponent<DissolveEffect>();
    fa->duration = 1.0f;
    Frames(10);
    EXPECT_EQ(fa->amount, 0);
    EXPECT_EQ(a->GetComponent<MeshRenderer>()->material, shared);  // untouched until triggered

    fa->Trigger();
    Frames(30);  // half a second
    EXPECT_TRUE(fa->burning());
    EXPECT_NEAR(fa->amount, 0.5f, 0.02f);
    // Fetched again after the trigger, because the effect swaps in a copy on the renderer instead
    // of changing the shared material.
    auto own = a->GetComponent<MeshRenderer>()->material;
    ASSERT_NE(own, shared);
    // The effect's own amount runs linearly and is near 0.5 here, while the value given to the
    // material is eased and already ahead of it.
    EXPECT_GT(own->dissolveAmount, 0.5f);  // eased: quick start
    EXPECT_LT(own->dissolveAmount, 1.0f);
    EXPECT_TRUE(own->dissolveNoise);
    EXPECT_EQ(shared->dissolveAmount, 0);  // the other part does not burn
    EXPECT_EQ(b->GetComponent<MeshRenderer>()->material, shared);

    // With the 30 frames before, this makes 61, one past the 60 that fill the one-second duration.
    Frames(31);
    EXPECT_TRUE(fa->done());
    EXPECT_FALSE(a->activeSelf());
    EXPECT_TRUE(b->activeSelf());

    // Triggering a finished effect again does nothing.
    a->SetActive(true);
    // The object is active again at this point, so inactivity cannot be what prevents a second
    // burn.
    fa->Trigger();
    Frames(5);
    EXPECT_TRUE(fa->done());
    EXPECT_FLOAT_EQ(fa->amount, 1.0f);
}

TEST_F(DissolveEffectTest, KeepsTheObjectWhenAskedAndBurnsChildMeshesToo) {
    GameObject* root = Part("Root", Material::Create(Rgba::White()));
    GameObject* child = GameObject::Create("Child", root);
    child->AddComponent<MeshFilter>()->mesh = Primitives::Cube(1);
    child->AddComponent<MeshRenderer>()->material = Material::Create(Rgba::White());
    auto* fx = root->AddComponent<DissolveEffect>();
    fx->deactivateWhenDone = false;
    fx->duration = 0.25f;
    // Starts the burn through the flag instead of Trigger(), so this path is covered as well.
    fx->dissolve = true;
    Frames(3);
    // The child has no effect of its own; its amount can rise only if the root's effect reaches
    // down the hierarchy.
    EXPECT_GT(child->GetComponent<MeshRenderer>()->material->dissolveAmount, 0);
    Frames(20);
    EXPECT_TRUE(fx->done());
    EXPECT_TRUE(root->activeSelf());
    EXPECT_FLOAT_EQ(root->GetComponent<MeshRenderer>()->material->dissolveAmount, 1.0f);
}

// Adds an offscreen 200 x 200 window and a renderer to the engine fixture, so that stepping frames
// also draws them and the tests can count pixels.
class DissolveRender : public EngineTest {
protected:
    // Called from SetUp, not from a constructor, so a derived fixture's override takes effect.
    virtual bool PreferGles() const { return false; }
    void SetUp() override {
        EngineTest::SetUp();
        WindowDef def;
        def.headless = true;
        def.width = 200;
        def.height = 200;
        def.preferGles = PreferGles();
        std::string error;
        window = Window::Open(def, &error);
        ASSERT_TRUE(window) << "no OpenGL context through the offscreen driver: " << error;
        window->UpdateScreenSize();
        // Uses the kind of context the window really got, which may differ from the one preferred.
        renderer = std::make_unique<Renderer>(window->gles());
        ASSERT_TRUE(renderer->ok());
        engine->render = [this] { ui::RenderFrame(*renderer, batch); };
    }
    void TearDown() override {
        // The callback dereferences the renderer, so it is removed first. The renderer then goes
        // before the window, whose GL context it draws with.
        engine->render = nullptr;
        renderer.reset();
        window.reset();
        EngineTest::TearDown();
    }
    void CheckHalfBurntQuad(const char* shotName);
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
    UiBatch batch;
};

// A quad filling the view, half burnt: holes, what is left, and a glowing rim.
void DissolveRender::CheckHalfBurntQuad(const char* shotName) {
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->tag = "MainCamera";
    camGo->transform.localPosition = {0, 0, -10};
    auto* cam = camGo->AddComponent<Camera>();
    cam->orthographicSize = 1;
    // Black is what shows through a hole, and neither the surface colour nor the edge colour comes
    // close to it.
    cam->backgroundColor = Rgba::Black();
    GameObject* quad = GameObject::Create("Quad");
    quad->AddComponent<MeshFilter>()->mesh = Primitives::Quad(4, 4);  // fills the view
    // Unlit keeps the surface near its set colour of red 48, green 80, blue 192, so fixed pixel
    // thresholds can recognise it.
    quad->AddComponent<MeshRenderer>()->material = Material::Create(Rgba::Hex(0x3050C0), Material::Shading::Unlit);
    auto* fx = quad->AddComponent<DissolveEffect>();
    fx->edgeColor = Rgba::Hex(0xFF6000);
    fx->noiseScale = 0.5f;
    fx->duration = 2.0f;

    Frames(2);
    auto whole = renderer->ReadPixels();
    int blueWhole = 0;
    for (Rgba8 p : whole->pixels()) blueWhole += p.b > 150 && p.r < 80;
    // Every pixel must be covered before the burn; otherwise a gap at the border would later count
    // as a hole.
    EXPECT_EQ(blueWhole, 200 * 200);

    fx->Trigger();
    // 18 frames of a 2 second burn are only 15 percent of its time; the quick start of the easing
    // brings the dissolve to about half.
    Frames(18);  // about 0.3 s: eased to about a half
    auto shot = renderer->ReadPixels();
    // Saves the picture for viewing only when the environment variable names a directory; the
    // checks below do not depend on it.
    if (const char* dir = std::getenv("SANDSMASH_SHOT_DIR")) Png::Write(std::string(dir) + "/" + shotName, *shot);
    int blue = 0, hole = 0, hot = 0;
    for (Rgba8 p : shot->pixels()) {
        // The tests form one chain, so a pixel counts at most once, and blends that fit none of
        // the three are left out. The edge colour of red 255, green 96, blue 0 lands in the hot
        // group.
        if (p.r < 20 && p.g < 20 && p.b < 20) ++hole;
        else if (p.r > 200 && p.g > 60 && p.b < 160) ++hot;
        else if (p.b > 60 && p.r < 100) ++blue;
    }
    const int total = 200 * 200;
    // Of 40000 pixels, holes and remaining surface each need more than 6666, while the thin rim
    // needs only more than 400.
    EXPECT_GT(hole, total / 6) << "the burn cuts holes";
    EXPECT_GT(blue, total / 6) << "part of the surface is still there";
    EXPECT_GT(hot, total / 100) << "a glowing rim runs along the cut";
}

TEST_F(DissolveRender, HalfBurntQuadShowsHolesAndAGlowingRim) {
    // Makes sure this run covers the desktop GL shader, since the ES variant has its own test.
    ASSERT_FALSE(window->gles());
    CheckHalfBurntQuad("dissolve.png");
}

// The same shader source under the OpenGL ES 3.0 header, where the driver offers ES.
class DissolveRenderEs : public DissolveRender {
protected:
    bool PreferGles() const override { return true; }
};

TEST_F(DissolveRenderEs, TheEsShaderBurnsTheSame) {
    // ES is only a preference, so the window may open with desktop GL; the test is then skipped
    // instead of repeating the desktop check under the ES name.
    if (!window->gles()) GTEST_SKIP() << "no OpenGL ES 3.0 context here";
    CheckHalfBurntQuad("dissolve-es.png");
}

}  // namespace
}  // namespace sandsmash::testing
