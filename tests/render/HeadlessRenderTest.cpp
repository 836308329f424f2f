// Renders a small scene through our own window layer with the offscreen driver
// and checks colours at known places. When no GL context can be made the test
// fails and says why: a machine without one cannot vouch for the picture.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/render/Camera.h"
#include "engine/render/Gl.h"
#include "engine/render/Png.h"
#include "engine/render/Primitives.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Window.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiRender.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

// Opens a headless window with a renderer and hooks them to the engine, so that running frames
// draws the scene and ReadPixels returns the picture.
class HeadlessRender : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        WindowDef def;
        def.headless = true;
        std::string error;
        window = Window::Open(def, &error);
        // A fatal failure here makes gtest skip the test body but still run TearDown, which copes
        // with a null window and renderer.
        ASSERT_TRUE(window) << "no OpenGL context through the offscreen driver: " << error;
        renderer = std::make_unique<Renderer>(window->gles());
        ASSERT_TRUE(renderer->ok());
        // The callback reaches the renderer through this, so it must not outlive the fixture's
        // members.
        engine->render = [this] { ui::RenderFrame(*renderer, batch); };
    }
    void TearDown() override {
        // The order matters: the callback goes first because it dereferences the renderer, and the
        // renderer goes before the window whose GL context it draws with.
        engine->render = nullptr;
        renderer.reset();
        window.reset();
        EngineTest::TearDown();
    }
    // Each colour channel may differ by up to tol; alpha is not compared.
    static bool Near(Rgba8 a, Rgba8 b, int tol = 10) {
        return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
    }
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
    UiBatch batch;
};

::testing::AssertionResult PixelIs(const Image& img, int x, int y, Rgba8 want, int tol = 10) {
    // Rows count from the bottom of the picture, as world y does: higher y is further up.
    Rgba8 got = img.GetPixel32(x, y);
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    // The casts make the channels print as numbers instead of characters.
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(got.r) << ","
                                         << int(got.g) << "," << int(got.b) << ", wanted " << int(want.r) << ","
                                         << int(want.g) << "," << int(want.b);
}

// Multisampling on the software rasteriser costs more than the rest of the
// frame; a headless window asks for none and says so.
TEST_F(HeadlessRender, HeadlessWindowsDrawWithoutMultisampling) {
    EXPECT_EQ(window->samples(), 0);
    bool said = false;
    // The window was opened in SetUp, so its line is already in the log and has to be searched
    // for.
    for (const auto& line : log->Lines()) said |= line.text.find(", 0 samples (headless)") != std::string::npos;
    EXPECT_TRUE(said);
    for (const char* name : {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Mesa Offscreen swrast",
                             "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)"})
        EXPECT_TRUE(Window::IsSoftwareRenderer(name)) << name;
    // These names share words with the software ones above, such as LLVM and Mesa, so neither word
    // alone can decide the answer.
    for (const char* name : {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", "NVIDIA GeForce RTX 3060/PCIe/SSE2",
                             "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"})
        EXPECT_FALSE(Window::IsSoftwareRenderer(name)) << name;
}

TEST_F(HeadlessRender, SpriteMeshAndUiTextLandWhereExpected) {
    // The pixel positions below hold for this size alone, so a different one stops the test here.
    ASSERT_EQ(Screen::width(), 540);
    ASSERT_EQ(Screen::height(), 960);
    // Orthographic camera: 10 world units tall, so 96 pixels per unit.
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->tag = "MainCamera";
    camGo->transform.localPosition = {0, 0, -10};
    auto* cam = camGo->AddComponent<Camera>();
    cam->backgroundColor = Rgba::Hex(0x202040);

    auto red = std::make_shared<Image>(64, 64);
    red->Fill(Rgba::Hex(0xFF0000));
    red->filterMode = FilterMode::Point;
    GameObject* spriteGo = GameObject::Create("Sprite");
    spriteGo->transform.localPosition = {-1.5f, 0, 0};
    // At 32 texels per unit the sprite is 2 units or 192 pixels wide. Its centre is at 270 - 1.5 *
    // 96 = 126, so it spans x 30 to 222 and the probe at 236 falls just outside.
    spriteGo->AddComponent<SpriteRenderer>()->sprite = Sprite::Create(red, {0, 0, 64, 64}, {0.5f, 0.5f}, 32);

    GameObject* cubeGo = GameObject::Create("Cube");
    cubeGo->transform.localPosition = {1.5f, 0, 0};
    cubeGo->AddComponent<MeshFilter>()->mesh = Primitives::Cube(2);
    // Unlit keeps the colour exact, so the pixel at 270 + 1.5 * 96 = 414 can be compared with pure
    // green.
    cubeGo->AddComponent<MeshRenderer>()->material = Material::Create(Rgba::Hex(0x00FF00), Material::Shading::Unlit);

    GameObject* ballGo = GameObject::Create("Ball");
    ballGo->transform.localPosition = {0, -3, 0};
    ballGo->AddComponent<MeshFilter>()->mesh = Primitives::Sphere(1);
    ballGo->AddComponent<MeshRenderer>()->material = Material::Create(Rgba::Hex(0x3060FF));

    GameObject* canvas = ui::CreateCanvas("Canvas");
    ui::Image* band = ui::CreateImage(canvas, "Band", Rgba::Black());
    // The canvas has two units to a screen pixel here: 400 units are 200 pixels, rows 760 to 959,
    // which the label check below scans.
    band->rect().Place({0.5f, 1}, {0, 0}, {1080, 400});  // top 200 screen pixels
    ui::Text* label = ui::CreateText(band->gameObject(), "Label", "HI", 300, Rgba::White());
    label->fontStyle = FontStyle::Bold;
    label->rect().Stretch();
    ui::Image* bar = ui::CreateImage(canvas, "Bar", Rgba::Hex(0xFFFF00));
    bar->rect().Place({0.5f, 0}, {0, 40}, {1080, 80});  // screen y 20..60
    bar->type = ui::Image::Type::Filled;
    // The bar fills from the left, so its edge is at x = 270 and the probes at 135 and 405 sit in
    // the middle of either half.
    bar->fillAmount = 0.5f;

    Frames(2);
    auto shot = renderer->ReadPixels();
    ASSERT_EQ(shot->width(), 540);

    EXPECT_TRUE(PixelIs(*shot, 126, 480, {255, 0, 0}));     // sprite centre
    EXPECT_TRUE(PixelIs(*shot, 126 + 110, 480, {32, 32, 64}));  // just right of the sprite
    EXPECT_TRUE(PixelIs(*shot, 414, 480, {0, 255, 0}));     // unlit cube
    EXPECT_TRUE(PixelIs(*shot, 20, 300, {32, 32, 64}));     // background
    EXPECT_TRUE(PixelIs(*shot, 135, 40, {255, 255, 0}));    // filled half of the bar
    EXPECT_TRUE(PixelIs(*shot, 405, 40, {32, 32, 64}));     // unfilled half

    // Shading changes the exact colour of the ball, so the checks compare channels instead of a
    // fixed value. Its centre is 3 units below the middle, at row 192.
    Rgba8 ball = shot->GetPixel32(270, 480 - 3 * 96);
    EXPECT_GT(ball.b, ball.r + 60) << "the lit ball keeps its blue";
    EXPECT_GT(ball.b, 120) << "the lit side facing the camera is not dark";

    // The label: white glyph pixels on the black band, none elsewhere in it.
    int white = 0, other = 0;
    for (int y = 760; y < 960; y += 2)
        for (int x = 0; x < 540; x += 2) {
            Rgba8 p = shot->GetPixel32(x, y);
            // Smoothed glyph edges are grey, so anything with all channels up to 200 passes as
            // band or edge. A pure red pixel would count as other: it is far from white, and its
            // 255 is over 200.
            if (Near(p, {255, 255, 255}, 20)) ++white;
            else if (!Near(p, {0, 0, 0}, 200)) ++other;
        }
    EXPECT_GT(white, 300);
    EXPECT_EQ(other, 0);

    // The screenshot survives a trip through a PNG file.
    std::string path = temp->File("shot.png");
    // Setting the variable keeps a copy of the picture to look at; whether that write works does
    // not affect the test.
    if (const char* keep = std::getenv("SANDSMASH_KEEP_SHOT")) Png::Write(keep, *shot);
    ASSERT_TRUE(Png::Write(path, *shot));
    auto back = Png::Read(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetPixel32(126, 480), shot->GetPixel32(126, 480));
    // Row 40 also tells a flipped picture from a right one, since its mirror row, 919, lies in the
    // black band.
    EXPECT_EQ(back->GetPixel32(135, 40), shot->GetPixel32(135, 40));
}

TEST_F(HeadlessRender, HemisphereAmbientShadesBySkyAndGroundAndRimIsTunable) {
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->tag = "MainCamera";
    camGo->transform.localPosition = {0, 0, -10};
    auto* cam = camGo->AddComponent<Camera>();
    cam->backgroundColor = Rgba::Black();
    // No direct light: only the ambient terms show.
    GameObject* lightGo = GameObject::Create("Light");
    auto* light = lightGo->AddComponent<Light>();
    light->intensity = 0;
    // Blue from above and red from below keep the two ambient terms in separate channels, and the
    // white material passes both through.
    light->ambient = Rgba::Hex(0x0000FF);
    light->groundAmbient = Rgba::Hex(0xFF0000);
    light->rim = 0;
    GameObject* ballGo = GameObject::Create("Ball");
    ballGo->AddComponent<MeshFilter>()->mesh = Primitives::Sphere(4, 48, 24);
    auto mat = Material::Create(Rgba::White());
    // Highlights would add to all channels and blur the split between sky and ground, so they are
    // off, as the rim is at first.
    mat->specular = 0;
    ballGo->AddComponent<MeshRenderer>()->material = mat;
    Frames(2);
    auto shot = renderer->ReadPixels();
    // 96 pixels per unit: 3.6 units up and down from the centre are near the poles.
    Rgba8 top = shot->GetPixel32(270, 480 + 345), bottom = shot->GetPixel32(270, 480 - 345);
    Rgba8 middle = shot->GetPixel32(270, 480);
    EXPECT_GT(top.b, 200);
    EXPECT_LT(top.r, 60);
    EXPECT_GT(bottom.r, 200);
    EXPECT_LT(bottom.b, 60);
    EXPECT_NEAR(middle.r, middle.b, 12) << "a face looking sideways takes half of each";
    // Without a ground colour the ambient is flat again.
    light->groundAmbient = Rgba::Clear();
    light->rim = 0.5f;
    Frames(1);
    auto flat = renderer->ReadPixels();
    // The ambient is pure blue now, so any red must come from the rim. It has to stay weak here
    // and show at 378 of 384 pixels, where the surface is almost edge-on to the camera.
    EXPECT_LT(flat->GetPixel32(270, 480 - 345).r, 60);
    EXPECT_GT(flat->GetPixel32(270, 480 + 378).r, 60) << "the rim brightens the silhouette";
}

// Small opaque meshes in a row with one material are drawn with one call, their
// vertices moved to world space on the CPU: the picture must be the one that
// separate draws give (positions, normals under rotation and uneven scale,
// parents, vertex colours, texture scale and offset, lit and unlit).
TEST_F(HeadlessRender, MeshesSharingAMaterialDrawInOneCallAndLookTheSame) {
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->tag = "MainCamera";
    camGo->transform.localPosition = {0, 0, -10};
    auto* cam = camGo->AddComponent<Camera>();
    cam->orthographic = false;
    cam->fieldOfView = 50;
    cam->backgroundColor = Rgba::Hex(0x101020);
    GameObject* sun = GameObject::Create("Sun");
    sun->transform.localRotation = Quat::Euler(30, -40, 0);
    sun->AddComponent<Light>()->groundAmbient = Rgba::Hex(0x402010);

    auto checker = std::make_shared<Image>(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) checker->SetPixel(x, y, (x + y) % 2 ? Rgba::Hex(0xFFD080) : Rgba::Hex(0x6080FF));
    checker->filterMode = FilterMode::Point;
    // Apply follows the SetPixel calls, so the finished pattern is what gets drawn.
    checker->Apply();
    auto lit = Material::Create(Rgba::Hex(0xE0E0E0));
    lit->mainTexture = checker;
    lit->mainTextureScale = {2, 3};
    lit->mainTextureOffset = {0.25f, 0.5f};
    lit->specular = 0.6f;
    auto unlit = Material::Create(Rgba::Hex(0x80FF80), Material::Shading::Unlit);

    GameObject* root = GameObject::Create("Root");
    root->transform.localPosition = {0, 0.5f, 0};
    root->transform.localRotation = Quat::Euler(-20, 35, 10);
    // Turned children under an unevenly scaled parent get sheared world matrices. Normals moved
    // with the plain matrix would then tilt the wrong way and the lighting would differ between
    // the two paths.
    root->transform.localScale = {1.2f, 0.9f, 1.1f};
    std::vector<MeshRenderer*> renderers;
    auto tinted = Primitives::Sphere(0.7f, 16, 8);
    // One colour per vertex; i % 7 over 6 runs from 0 to 1, so the tint varies across the ball.
    std::vector<Rgba> colors(tinted->vertices().size());
    for (size_t i = 0; i < colors.size(); ++i) colors[i] = Rgba::Lerp(Rgba::Hex(0xFF4040), Rgba::White(), float(i % 7) / 6);
    tinted->SetColors(colors);
    for (int i = 0; i < 6; ++i) {
        GameObject* go = GameObject::Create("Piece" + std::to_string(i), root);
        go->transform.localPosition = {-2.5f + i * 1.0f, (i % 2) * 0.8f - 0.4f, i * 0.3f};
        go->transform.localRotation = Quat::Euler(i * 17.0f, i * 29.0f, i * 11.0f);
        // The scale grows uneven along the row, from (1, 1, 1) to (1, 2.5, 0.5) for the last
        // piece, and stays positive.
        go->transform.localScale = {1, 1 + 0.3f * i, 1 - 0.1f * i};
        // Cubes and tinted balls alternate, so a single batch has to join meshes with and without
        // colours set here.
        go->AddComponent<MeshFilter>()->mesh = i % 2 ? Primitives::Cube(0.9f) : tinted;
        auto* mr = go->AddComponent<MeshRenderer>();
        mr->material = lit;
        renderers.push_back(mr);
    }
    for (int i = 0; i < 3; ++i) {
        GameObject* go = GameObject::Create("Flat" + std::to_string(i));
        go->transform.localPosition = {-1.5f + i * 1.5f, -2.6f, 0};
        go->AddComponent<MeshFilter>()->mesh = Primitives::Cube(1);
        auto* mr = go->AddComponent<MeshRenderer>();
        // The second material starts a new run after the six lit pieces, which makes two batches
        // in all.
        mr->material = unlit;
        renderers.push_back(mr);
    }

    Frames(2);
    // The count covers the latest frame alone: two frames have run, yet the expected value is 2.
    // It must be read before the next frame.
    const int batchedCalls = renderer->drawCalls();
    auto batched = renderer->ReadPixels();
    // Without buffer mapping (as in WebGL 2) the batch is copied in: the same calls and picture.
    const auto map = gl::MapBufferRange;
    const auto unmap = gl::UnmapBuffer;
    gl::MapBufferRange = nullptr;
    gl::UnmapBuffer = nullptr;
    Frames(1);
    // The pointers belong to gl and not to this fixture, so they are put back straight after the
    // frame, before any check could leave the test.
    gl::MapBufferRange = map;
    gl::UnmapBuffer = unmap;
    const int copiedCalls = renderer->drawCalls();
    auto copied = renderer->ReadPixels();
    // The same values in a copy per renderer: nothing is shared, each draws alone.
    for (MeshRenderer* mr : renderers) mr->material = mr->material->Clone();
    Frames(1);
    const int separateCalls = renderer->drawCalls();
    auto separate = renderer->ReadPixels();
    EXPECT_EQ(separateCalls, 9);
    EXPECT_EQ(batchedCalls, 2) << "one call per run of renderers sharing a material";
    EXPECT_EQ(copiedCalls, 2);

    int differing = 0, differingCopied = 0, covered = 0;
    for (int y = 0; y < batched->height(); ++y)
        for (int x = 0; x < batched->width(); ++x) {
            const Rgba8 a = batched->GetPixel32(x, y), b = separate->GetPixel32(x, y);
            // Pixels unlike the background 0x101020, which is (16, 16, 32), count as covered by a
            // piece.
            if (!Near(a, {16, 16, 32}, 2)) ++covered;
            if (!Near(a, b, 3)) ++differing;
            if (!Near(a, copied->GetPixel32(x, y), 0)) ++differingCopied;
        }
    // Without this an empty picture would pass, as nothing would differ.
    EXPECT_GT(covered, 20000) << "the pieces are on screen";
    // Positions computed on the CPU and on the GPU may round differently at edges, so one covered
    // pixel in a thousand may differ: 20 at 20000. Mapped and copied batches hold the same
    // vertices and must match exactly.
    EXPECT_LE(differing, covered / 1000) << "batched and separate draws give the same picture";
    EXPECT_EQ(differingCopied, 0) << "mapped and copied batches give the same picture";
}

// cullBackFaces skips the faces turned away: a quad seen from behind vanishes,
// seen from the front it stays, and closed meshes (also mirrored ones, alone or
// batched) look as they do with both sides drawn.
TEST_F(HeadlessRender, CullingSkipsOnlyTheFacesTurnedAway) {
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->tag = "MainCamera";
    camGo->transform.localPosition = {0, 0, -10};
    auto* cam = camGo->AddComponent<Camera>();
    cam->backgroundColor = Rgba::Black();
    auto culled = Material::Create(Rgba::Hex(0xFFFFFF), Material::Shading::Unlit);
    culled->cullBackFaces = true;
    // Places a quad 3 units up, turned about the vertical axis; a turn of 180 shows the camera its
    // back.
    auto quad = [&](const char* name, float x, float turn) {
        GameObject* go = GameObject::Create(name);
        go->transform.localPosition = {x, 3, 0};
        go->transform.localRotation = Quat::Euler(0, turn, 0);
        go->AddComponent<MeshFilter>()->mesh = Primitives::Quad(1.5f, 1.5f);
        go->AddComponent<MeshRenderer>()->material = culled->Clone();  // alone, not batched
    };
    quad("Front", -1.5f, 0);
    quad("Back", 1.5f, 180);
    auto lit = Material::Create(Rgba::Hex(0xD08040));
    lit->cullBackFaces = true;
    std::vector<MeshRenderer*> solids;
    const float xs[] = {-2.5f, -0.8f, 0.9f, 2.6f};
    for (int i = 0; i < 4; ++i) {
        GameObject* go = GameObject::Create("Solid" + std::to_string(i));
        go->transform.localPosition = {xs[i], -1.5f, 0};
        go->transform.localRotation = Quat::Euler(25.0f + i * 20, 30.0f * i, 10);
        // A negative scale on one axis reverses the winding of the triangles, so culling by
        // winding alone would drop the near faces. Pieces 1 and 3 are mirrored, one cube and one
        // ball.
        go->transform.localScale = {i % 2 ? -1.0f : 1.0f, 1, 1};  // two mirrored
        go->AddComponent<MeshFilter>()->mesh = i < 2 ? Primitives::Cube(1.2f) : Primitives::Sphere(0.7f, 16, 8);
        auto* mr = go->AddComponent<MeshRenderer>();
        mr->material = lit;
        solids.push_back(mr);
    }
    Frames(2);
    auto shot = renderer->ReadPixels();
    // The quad's centre, 1.5 units left and 3 up, is at pixel (126, 768).
    EXPECT_TRUE(PixelIs(*shot, 270 - 144, 480 + 288, {255, 255, 255})) << "the quad facing the camera";
    EXPECT_TRUE(PixelIs(*shot, 270 + 144, 480 + 288, {0, 0, 0})) << "the quad turned away";

    // Redraws the solids with culling on or off and returns the picture. Sharing lit lets them
    // batch; a clone for each makes them draw alone.
    auto solidsWith = [&](bool cull, bool batched) {
        for (MeshRenderer* mr : solids) {
            auto m = batched ? lit : lit->Clone();
            m->cullBackFaces = cull;
            mr->material = m;
            if (batched) lit->cullBackFaces = cull;
        }
        Frames(1);
        return renderer->ReadPixels();
    };
    // The reference picture has both sides drawn and no batching, so the loop tests culling on its
    // own first and then together with batching.
    auto both = solidsWith(false, false);
    for (bool batched : {false, true}) {
        auto one = solidsWith(true, batched);
        int differing = 0, covered = 0;
        // The solids are centred on row 336, while the quads begin at 768 - 72 = 696. Stopping at
        // 380 keeps the quads out, as the turned one is meant to vanish.
        for (int y = 0; y < 380; ++y)
            for (int x = 0; x < 540; ++x) {
                if (!Near(both->GetPixel32(x, y), {0, 0, 0}, 2)) ++covered;
                if (!Near(both->GetPixel32(x, y), one->GetPixel32(x, y), 3)) ++differing;
            }
        // Makes sure there are solids to compare; a black picture would otherwise pass.
        EXPECT_GT(covered, 10000);
        EXPECT_LE(differing, covered / 500) << (batched ? "batched" : "alone");
    }
}

}  // namespace
}  // namespace sandsmash::testing
