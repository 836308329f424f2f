/*
 * Pins down how a camera turns world points into screen and viewport points and back, with numbers
 * that can be worked out by hand. The fixture sets a 540x960 screen and puts a tagged camera 10
 * units behind the origin, looking along +z. The tests then change its projection, pose, tag or
 * rect and compare the results. One test destroys that camera first, so that a camera made by
 * CreateCamera is the one found by tag.
 */
#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

class CameraTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The size fixes the expected numbers below: an orthographic half height of 5 gives a half
        // width of 5 * 540 / 960 = 2.8125.
        Screen::SetSize(540, 960);
        go = GameObject::Create("Main Camera");
        go->tag = "MainCamera";
        go->transform.localPosition = {0, 0, -10};
        cam = go->AddComponent<Camera>();
    }
    GameObject* go = nullptr;
    Camera* cam = nullptr;
};

// Compares z too, so the conversions must also return the right distance in front of the camera.
void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(CameraTest, MainCameraIsFoundByTag) {
    EXPECT_EQ(Camera::main(), cam);
    go->tag = "Untagged";
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(CameraTest, CreateCameraMakesTheViewItsSettingsDescribe) {
    Destroy(go);
    // A frame passes after Destroy, so the fixture's camera is gone before Camera::main() is asked
    // for the new one.
    Frames(1);
    GameObject* rig = GameObject::Create("Rig");
    rig->transform.localPosition = {0, 4, 0};
    Camera* made = CreateCamera({.name = "Lens",
                                 .parent = rig,
                                 .position = {0, 0, -10},
                                 .orthographic = false,
                                 .fieldOfView = 90,
                                 .nearClipPlane = 1,
                                 .farClipPlane = 50,
                                 .background = Rgba::Hex(0x102030),
                                 .depth = 2});
    EXPECT_EQ(made->gameObject()->name, "Lens");
    // No tag was given above, so this also checks that the default tag makes a main camera.
    EXPECT_EQ(Camera::main(), made);
    EXPECT_EQ(made->depth, 2);
    EXPECT_EQ(made->backgroundColor, Rgba::Hex(0x102030));
    // Under its parent, looking down +z with a 90 degree view: a point 10 ahead and
    // 10 up is the top edge of the view.
    ExpectNear(made->WorldToViewportPoint({0, 14, 0}), {0.5f, 1, 10});
    // The parent lifts the camera to (0, 4, -10): a point at height 4 is on its axis, and z = 30
    // is 40 ahead.
    ExpectNear(made->WorldToViewportPoint({0, 4, 30}), {0.5f, 0.5f, 40});

    // An untagged one draws, but is not the main camera.
    Destroy(made->gameObject());
    Frames(1);
    Camera* backdrop = CreateCamera({.name = "Backdrop", .tag = ""});
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_TRUE(backdrop->orthographic);
    EXPECT_EQ(backdrop->orthographicSize, 5);
    ExpectNear(backdrop->transform().position(), {0, 0, -10});
}

TEST_F(CameraTest, OrthographicMapsTheViewToTheScreen) {
    float halfW = 5.0f * 540 / 960;
    ExpectNear(cam->WorldToScreenPoint({0, 0, 0}), {270, 480, 10});
    ExpectNear(cam->WorldToScreenPoint({halfW, 5, 0}), {540, 960, 10});
    // The third value is the distance from the camera, 3 - (-10) = 13; without perspective it
    // leaves x and y alone.
    ExpectNear(cam->WorldToViewportPoint({-halfW, -5, 3}), {0, 0, 13});
    ExpectNear(cam->ScreenToWorldPoint({540, 0, 10}), {halfW, -5, 0});
    // A quarter of the width is halfway from the centre to the left edge, and 0.75 of the height
    // is (0.75 - 0.5) * 10 = 2.5 up.
    ExpectNear(cam->ViewportToWorldPoint({0.25f, 0.75f, 10}), {-halfW / 2, 2.5f, 0});
    Ray r = cam->ScreenPointToRay({270, 960});
    ExpectNear(r.direction, {0, 0, 1});
    EXPECT_NEAR(r.origin.y, 5, 1e-3);
}

TEST_F(CameraTest, PerspectiveRoundTripsAndRaysPassThroughThePoint) {
    cam->orthographic = false;
    cam->fieldOfView = 60;
    go->transform.localPosition = {1, 2, -8};
    go->transform.localRotation = Quat::Euler(15, -20, 0);
    const Vec3 points[] = {{0, 0, 0}, {1.5f, -2, 3}, {-4, 1, 10}};
    for (Vec3 p : points) {
        Vec3 vp = cam->WorldToViewportPoint(p);
        // The z of the viewport point carries the depth, without which the way back could not tell
        // points on one ray apart.
        ExpectNear(cam->ViewportToWorldPoint(vp), p);
        Vec3 sp = cam->WorldToScreenPoint(p);
        ExpectNear(cam->ScreenToWorldPoint(sp), p);
        Ray ray = cam->ScreenPointToRay({sp.x, sp.y});
        Vec3 toP = p - ray.origin;
        // Gives the distance along the ray to the spot nearest p, so the ray passes through p when
        // that spot is p itself.
        float along = Vec3::Dot(toP, ray.direction);
        ExpectNear(ray.GetPoint(along), p, 2e-3f);
    }
}

TEST_F(CameraTest, PerspectiveCentreAndEdgeOfTheView) {
    cam->orthographic = false;
    cam->fieldOfView = 90;  // tan(45) = 1: the view's half height equals the distance
    ExpectNear(cam->WorldToViewportPoint({0, 0, 0}), {0.5f, 0.5f, 10});
    ExpectNear(cam->WorldToViewportPoint({0, 10, 0}), {0.5f, 1, 10});
    float halfW = 10.0f * 540 / 960;
    ExpectNear(cam->WorldToViewportPoint({halfW, 0, 0}), {1, 0.5f, 10});
}

TEST_F(CameraTest, ViewportRectShiftsScreenPoints) {
    cam->rect = {0.5f, 0, 0.5f, 1};  // right half of the screen
    // The rect starts at half of 540, so viewport x = 0 lands on 270; going back, 405 is the
    // middle of 270 to 540.
    Vec3 s = cam->ViewportToScreenPoint({0, 0, 1});
    EXPECT_NEAR(s.x, 270, 1e-3);
    Vec3 v = cam->ScreenToViewportPoint({405, 480, 1});
    EXPECT_NEAR(v.x, 0.5f, 1e-4);
}

}  // namespace
}  // namespace sandsmash::testing
