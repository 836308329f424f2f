// Planet damage, projectiles and the beam on a small hand-built scene: a camera
// looking down +z at a row of cube "parts" (mesh collider, dissolve effect,
// press handler) standing one behind the other on the z axis.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/fx/DissolveEffect.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Primitives.h"
#include "engine/render/Screen.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiBuilder.h"
#include "engine/ui/UiRender.h"
#include "planetsmash/Weapons.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash {
namespace {

// The tests drive planet damage, thrown projectiles and the beam on a scene built in code, with no
// scene file. Build makes the controller and its parts, Projectile and Beam add weapons to it, and
// a test then runs frames, presses parts directly or feeds pointer events. Build comes first,
// because the other helpers and the assertions reach everything through the objects it stores. A
// frame usually runs before anything is chosen, since the controller's start resets the choice.
// Results are read from the list of standing parts, the dissolve flags, the colliders and the
// active state of effect objects.
class WeaponsTest : public testing::EngineTest {
protected:
    // The size makes (270, 480) the middle of the screen. The camera sits on the z axis, so a
    // touch there casts its ray straight down the row of parts.
    void SetUp() override {
        EngineTest::SetUp();
        Input::Reset();
        Screen::SetSize(540, 960);
        ui::InstallInputAndUi(*engine, [] {});
    }
    // Input and the current event system are reached statically, so a finger left down by one test
    // would otherwise still be down in the next.
    void TearDown() override {
        Input::Reset();
        ui::EventSystem::current().Reset();
        EngineTest::TearDown();
    }

    // A cube of 0.8 has its front face 0.4 before its centre, so parts one unit apart leave a gap
    // of 0.2 and part i is first met at z = i - 0.4. The dissolve lasts half a second, so a test
    // that waits 0.7 s sees the part burnt away.
    GameObject* Part(const std::string& name, Vec3 at, float size = 0.8f) {
        GameObject* go = engine->CreateObject(name);
        go->transform.localPosition = at;
        go->AddComponent<MeshFilter>()->mesh = Primitives::Cube(size);
        go->AddComponent<MeshRenderer>()->material = Material::Create(Rgba::White());
        go->AddComponent<MeshCollider>();
        go->AddComponent<fx::DissolveEffect>()->duration = 0.5f;
        go->AddComponent<PlanetPartPress>();
        return go;
    }

    // The controller with `parts` parts in a row along +z from z = 0, one unit apart,
    // and `spare` more far off to the side, so removals stay clear of the collapse.
    void Build(int parts, int spare = 70) {
        Engine::DeferScope defer(*engine);
        GameObject* camGo = engine->CreateObject("Main Camera");
        camGo->tag = "MainCamera";
        camGo->transform.localPosition = {0, 0, -10};
        auto* cam = camGo->AddComponent<Camera>();
        cam->orthographic = false;
        fire = engine->CreateObject("Fire")->AddComponent<MagicFireProjectileKosmar>();
        for (int i = 0; i < parts; ++i) {
            GameObject* p = Part("Part" + std::to_string(i), {0, 0, float(i)});
            fire->PlannetParts.push_back(p);
            fire->Parts.push_back(p);
            row.push_back(p);
        }
        // Spares count as standing but are in neither row nor Parts. Build(3) gives 73 standing
        // parts, and burning the whole row leaves 70, still above the sixty at which the planet
        // holds. From x = 200 on, they are out of reach of the shots down the z axis.
        for (int i = 0; i < spare; ++i) {
            GameObject* p = Part("Spare" + std::to_string(i), {200.0f + 2 * i, 0, 0});
            fire->PlannetParts.push_back(p);
        }
        marker = engine->CreateObject("Target");
        fire->Plannets = marker;
        explosion = engine->CreateObject("BigExplosion");
        // The effect objects start inactive, so finding one active later proves that the code
        // under test switched it on.
        explosion->SetActive(false);
        fire->BigExplosion = explosion;
        hitEffect = engine->CreateObject("HitEffect");
        hitEffect->SetActive(false);
        fire->HitEffect = hitEffect;
        scatter = engine->CreateObject("Scatter");
        scatter->SetActive(false);
        fire->HitScatterParticle = scatter;
        aim = engine->CreateObject("LaserBeamEnd");
        // This is the front face of the first part, so a beam from z = -5 toward this point is 4.6
        // units long. The texture numbers in the beam tests come from that length.
        aim->transform.localPosition = {0, 0, -0.4f};
        fire->LaserBeamEnd = aim;
        beamEndPosition = engine->CreateObject("BeamEndPosition");
        fire->BeamEndPosition = beamEndPosition;
        GameObject* canvas = ui::CreateCanvas("Canvas");
        percentage = ui::CreateText(canvas, "ShowPercentage", "");
        // The beam ignores touches that land on the UI. Neither the text nor the frame may catch
        // the ray, or a touch meant for the planet could be taken as one on the canvas.
        percentage->raycastTarget = false;
        fire->ShowPercentage = percentage;
        ui::Image* frame = ui::CreateImage(canvas, "SelectedImage", Rgba::White());
        frame->raycastTarget = false;
        selected = frame->gameObject();
        fire->SelectedImage = selected;
        spawn = engine->CreateObject("Spawn");
        spawn->transform.localPosition = {0, 0, -6};
        fire->spawnPosition.push_back(spawn);
        // A launch hands this speed to the projectile's MoveTowardPoint. From the spawn at z = -6
        // to a part at z = 2 is 8 units, hence 2 seconds.
        fire->_Speed = 4;
        // With a single material, 0 is the only planet index in range, which the test of a stored
        // planet 7 relies on.
        fire->PlannetMat.push_back(Material::Create(Rgba::Hex(0x00FF00)));
    }

    // A projectile kind: kinematic trigger body with a visible first child and its impact effect.
    GameObject* Projectile() {
        Engine::DeferScope defer(*engine);
        GameObject* go = engine->CreateObject("Projectile");
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetKinematic(true);
        go->AddComponent<SphereCollider>()->isTrigger = true;
        auto* script = go->AddComponent<MagicProjectileScript>();
        // The body must be the first child, because that is the one hidden when the projectile
        // first hits something.
        engine->CreateObject("Body", go);
        impact = engine->CreateObject("Impact");
        impact->SetActive(false);
        script->impactParticle = impact;
        go->SetActive(false);
        // The index in this list is what ShootProjectile takes, so Build must already have made
        // the controller. The first call gives projectile 0.
        fire->projectiles.push_back(go);
        return go;
    }

    // Three beam kinds named Beam0..Beam2, each a line with a muzzle and an impact object.
    MagicBeamScriptKosmar* Beam() {
        Engine::DeferScope defer(*engine);
        GameObject* go = engine->CreateObject("Beam");
        go->transform.localPosition = {0, 0, -5};
        beam = go->AddComponent<MagicBeamScriptKosmar>();
        for (int i = 0; i < 3; ++i) {
            GameObject* line = engine->CreateObject("Beam" + std::to_string(i));
            // Firing writes the texture scale and offset into the line's material, so each line
            // gets its own and one beam's values do not show up on another.
            line->AddComponent<LineRenderer>()->material = Material::Create(Rgba::White(), Material::Shading::Unlit);
            line->SetActive(false);
            GameObject* s = engine->CreateObject("Start" + std::to_string(i));
            s->SetActive(false);
            GameObject* e = engine->CreateObject("End" + std::to_string(i));
            e->SetActive(false);
            // The three lists run in parallel: entry i of each belongs to beam i, and currentBeam
            // indexes them all.
            beam->beamLines.push_back(line);
            beam->beamStarts.push_back(s);
            beam->beamEnds.push_back(e);
        }
        return beam;
    }

    // One finger: down this frame, up after `hold` frames.
    void Touch(Vec2 at, int hold = 2) {
        Input::FeedPointerDown(0, at);
        Frames(hold);
        Input::FeedPointerUp(0);
        // The frames after the release let the beam see the finger lift, so that the next Touch
        // counts as a new one.
        Frames(2);
    }

    // Parts burning in the collapse stay in the list, so after it this count is not the number of
    // parts still whole.
    int Standing() const { return static_cast<int>(fire->PlannetParts.size()); }
    bool Burning(GameObject* part) const { return part->GetComponent<fx::DissolveEffect>()->dissolve; }
    // A part whose collider is off no longer stops a ray, which is how a later shot reaches the
    // part behind it.
    bool Hittable(GameObject* part) const { return part->GetComponent<MeshCollider>()->enabled(); }

    MagicFireProjectileKosmar* fire = nullptr;
    MagicBeamScriptKosmar* beam = nullptr;
    // Part i of the row stands at z = i, so a lower index is nearer the camera. The engine owns
    // the objects; these are plain pointers into it.
    std::vector<GameObject*> row;
    GameObject *marker = nullptr, *explosion = nullptr, *hitEffect = nullptr, *scatter = nullptr, *aim = nullptr;
    GameObject *beamEndPosition = nullptr, *selected = nullptr, *spawn = nullptr, *impact = nullptr;
    ui::Text* percentage = nullptr;
};

// The number is the count halved with the remainder dropped, plus one: 61 and 60 both give 30 + 1
// = 31. Even no parts give 1 %, so the "0 %" on screen is written by the collapse and not by this
// formula.
TEST(PercentageText, HalfThePartsPlusOne) {
    const std::pair<int, const char*> cases[] = {{198, "100 %"}, {197, "99 %"}, {100, "51 %"}, {61, "31 %"},
                                                 {60, "31 %"},   {59, "30 %"},  {1, "1 %"},    {0, "1 %"}};
    for (auto [n, text] : cases) EXPECT_EQ(MagicFireProjectileKosmar::PercentageText(n), text) << n;
}

// The laser flag and the projectile index are set before the first frame, to show that the start
// overwrites them. Four parts read as 4 / 2 + 1 = 3 %.
TEST_F(WeaponsTest, StartResetsTheChoiceShowsTheFullPlanetAndPaintsIt) {
    Build(4, 0);
    fire->IsLaserSelected = true;
    fire->currentProjectile = 3;
    Frames(1);
    EXPECT_FALSE(fire->IsLaserSelected);
    EXPECT_EQ(fire->currentProjectile, 0);
    EXPECT_EQ(percentage->text, "3 %");
    EXPECT_FALSE(selected->activeSelf());
    EXPECT_EQ(row[2]->GetComponent<MeshRenderer>()->material, fire->PlannetMat[0]);
}

TEST_F(WeaponsTest, AStoredPlanetOutsideTheMaterialsFallsBackToTheFirst) {
    Prefs().SetInt("currentSelectedPlayer", 7);
    Build(2);
    Frames(1);
    EXPECT_EQ(row[0]->GetComponent<MeshRenderer>()->material, fire->PlannetMat[0]);
    EXPECT_TRUE(log->Contains("Stored planet 7 is not one of the 1 planets; showing planet 0"));
}

// No spares here, so the threshold itself can be reached. One removal and 137 more take 198 to 60,
// which still stands; the next one, to 59, sets off the collapse.
TEST_F(WeaponsTest, ThePlanetCollapsesExactlyWhenFewerThanSixtyPartsStand) {
    Build(198, 0);
    Frames(1);
    EXPECT_EQ(percentage->text, "100 %");
    // A part removed twice counts once; one not in the list only refreshes the text.
    fire->RemovePlannatPart(row[0]);
    fire->RemovePlannatPart(row[0]);
    EXPECT_EQ(Standing(), 197);
    GameObject* stranger = engine->CreateObject("Stranger");
    fire->RemovePlannatPart(stranger);
    EXPECT_EQ(Standing(), 197);
    EXPECT_EQ(percentage->text, "99 %");
    for (int i = 1; i < 138; ++i) fire->RemovePlannatPart(row[size_t(i)]);
    EXPECT_EQ(Standing(), 60);
    EXPECT_EQ(percentage->text, "31 %");
    EXPECT_FALSE(explosion->activeSelf());
    EXPECT_FALSE(Burning(row[150]));

    fire->RemovePlannatPart(row[138]);
    EXPECT_EQ(percentage->text, "0 %");
    EXPECT_TRUE(explosion->activeSelf());
    EXPECT_EQ(Standing(), 59);  // they stay in the list, all burning
    // Indices 139 to 197 are the 59 parts that no call removed. The collapse must set them burning
    // and switch off their colliders by itself.
    for (size_t i = 139; i < 198; ++i) {
        EXPECT_TRUE(Burning(row[i])) << i;
        EXPECT_FALSE(Hittable(row[i])) << i;
    }
    Seconds(0.7f);
    for (size_t i = 139; i < 198; ++i) EXPECT_FALSE(row[i]->activeSelf()) << "burnt away: " << i;
}

// Only the first child goes with the part. The second is there to show that later children are
// left alone.
TEST_F(WeaponsTest, RemovingAPartHidesItsFirstChild) {
    Build(2);
    GameObject* child = engine->CreateObject("Crack", row[1]);
    engine->CreateObject("Other", row[1]);
    Frames(1);
    fire->RemovePlannatPart(row[1]);
    EXPECT_FALSE(child->activeSelf());
    EXPECT_TRUE(row[1]->FindChild("Other")->activeSelf());
}

// The target is 3 units away and is reached once the frame times add up to 3 seconds: 6 frames of
// 0.5, 12 of 0.25 or 180 of 1/60. Each case stops one frame short first. The frames after arrival
// check that the mover stays on the target.
TEST(MoveTowardPointSteps, ReachesTheTargetWhenTheTimeAddsUpAndStaysThere) {
    struct Case {
        float dt;
        int framesBefore;  // frames that must still fall short
    };
    for (Case c : {Case{0.5f, 5}, Case{0.25f, 11}, Case{1.0f / 60, 179}}) {
        Engine engine;
        GameObject* target = engine.CreateObject("Target");
        target->transform.localPosition = {3, 0, 0};
        GameObject* go = engine.CreateObject("Mover");
        auto* move = go->AddComponent<MoveTowardPoint>();
        move->target = target;
        engine.RunFrames(c.framesBefore, c.dt);
        EXPECT_LT(go->transform.position().x, 3.0f) << c.dt;
        // Adding 1/60 up 180 times in floats can fall a hair short of 3 seconds, so the small step
        // gets one frame more.
        engine.RunFrames(1 + (c.dt < 0.1f ? 1 : 0), c.dt);
        EXPECT_NEAR(go->transform.position().x, 3.0f, 1e-5f) << c.dt;
        engine.RunFrames(10, c.dt);
        EXPECT_NEAR(go->transform.position().x, 3.0f, 1e-5f) << "never overshoots";
    }
}

TEST_F(WeaponsTest, AProjectileFliesToThePressedPartAndBurnsEveryPartItEnters) {
    Build(3);
    GameObject* p = Projectile();
    Frames(1);
    fire->ShootProjectile(0);
    EXPECT_TRUE(fire->IsProjectileSelected);
    EXPECT_TRUE(selected->activeSelf());

    // Press the far part: the marker goes there and the projectile flies through the two in front.
    row[2]->GetComponent<PlanetPartPress>()->OnMouseDown();
    EXPECT_TRUE(fire->IsProjectileExist);
    EXPECT_TRUE(p->activeSelf());
    EXPECT_EQ(marker->transform.position().z, 2.0f);
    // The speed is the controller's _Speed as set in Build, copied over at launch.
    EXPECT_EQ(p->GetComponent<MoveTowardPoint>()->speed, 4.0f);
    EXPECT_FLOAT_EQ(fire->impactNormal.z, -1.0f);  // the camera ray met the front face
    EXPECT_EQ(p->GetComponent<MagicProjectileScript>()->impactNormal.z, 0.0f) << "copied before this launch's normal";

    // A second press during the flight launches nothing.
    const Vec3 before = p->transform.position();
    row[0]->GetComponent<PlanetPartPress>()->OnMouseDown();
    EXPECT_EQ(marker->transform.position().z, 0.0f) << "but the marker moved";
    // This press puts the marker back on the far part after the press on the near one moved it. No
    // frame runs in between, so the flight still crosses the whole row.
    row[2]->GetComponent<PlanetPartPress>()->OnMouseDown();
    EXPECT_EQ(p->transform.position().x, before.x);

    Seconds(2.5f);  // 8 units at 4 per second
    // 73 parts less the three in the row. The marker was on the last part only, so the two in
    // front were burnt by the projectile passing through them.
    EXPECT_EQ(Standing(), 70);
    for (GameObject* part : row) {
        EXPECT_TRUE(Burning(part));
        EXPECT_FALSE(Hittable(part));
    }
    EXPECT_TRUE(impact->activeSelf());
    EXPECT_FALSE(p->children().front()->activeSelf()) << "the body hides at the first hit";
    EXPECT_TRUE(fire->IsProjectileExist);

    // Released 3 seconds after the first hit, which came about 1.5 s after the launch.
    Seconds(2.0f);
    EXPECT_FALSE(p->activeSelf());
    EXPECT_FALSE(fire->IsProjectileExist);
    EXPECT_FALSE(impact->activeSelf());
    EXPECT_FALSE(hitEffect->activeSelf());
    EXPECT_EQ(p->transform.position().z, -6.0f) << "back at the launch point";
}

TEST_F(WeaponsTest, AProjectileThatHitsNothingIsReleasedAfterFiveSeconds) {
    Build(1);
    GameObject* p = Projectile();
    Frames(1);
    fire->ShootProjectile(0);
    // Only the marker moves. The part stays under the camera ray, which a launch needs, while the
    // path from z = -6 up toward y = 40 passes clear of it.
    marker->transform.localPosition = {0, 40, 0};  // off to the side: nothing on the way
    fire->ShootFire();
    ASSERT_TRUE(p->activeSelf());
    // 4.9 s and then 0.2 s more bracket the five-second limit from both sides.
    Seconds(4.9f);
    EXPECT_TRUE(fire->IsProjectileExist);
    Seconds(0.2f);
    EXPECT_FALSE(fire->IsProjectileExist);
    EXPECT_FALSE(p->activeSelf());
    EXPECT_EQ(Standing(), 71);

    // Launch again right away: the first flight's timeout is gone with it.
    fire->ShootFire();
    ASSERT_TRUE(p->activeSelf());
    // Four seconds is less than the new flight's own limit, so it must still be flying.
    Seconds(4.0f);
    EXPECT_TRUE(p->activeSelf());
    EXPECT_TRUE(fire->IsProjectileExist);
}

TEST_F(WeaponsTest, NoLaunchWithoutAProjectileChoiceOrInLaserMode) {
    Build(1);
    GameObject* p = Projectile();
    Frames(1);
    fire->ShootFire();
    EXPECT_FALSE(p->activeSelf()) << "nothing chosen";
    fire->ShootProjectile(0);
    // For a press on a part the laser flag wins, while for the beam the projectile flag wins. With
    // both on, neither weapon fires.
    fire->IsLaserSelected = true;  // both flags on: laser wins for presses
    marker->transform.localPosition = {5, 5, 5};
    row[0]->GetComponent<PlanetPartPress>()->OnMouseDown();
    EXPECT_FALSE(p->activeSelf());
    EXPECT_EQ(marker->transform.position().x, 5.0f) << "laser mode: the marker stays";
    // The camera ray hitting nothing launches nothing.
    fire->IsLaserSelected = false;
    // Out at x = 30 the part has left the camera ray, though a projectile is still chosen and
    // laser mode is off. What stops the launch is the missing hit.
    row[0]->transform.localPosition = {30, 0, 0};
    Frames(2);
    fire->ShootFire();
    EXPECT_FALSE(p->activeSelf());
}

TEST_F(WeaponsTest, ABeamTouchBurnsThePartOnItsRayOncePerTouch) {
    Build(3);
    Beam();
    Frames(1);
    beam->OnButtonDown(1);
    EXPECT_TRUE(fire->IsLaserSelected);
    EXPECT_FALSE(fire->IsProjectileSelected);
    EXPECT_EQ(beam->currentBeam, 1);

    Input::FeedPointerDown(0, {270, 480});
    Frames(2);
    GameObject* line = beam->beamLines[1].Get();
    EXPECT_TRUE(line->activeSelf());
    EXPECT_TRUE(beam->beamStarts[1].Get()->activeSelf());
    EXPECT_TRUE(Burning(row[0]));
    // Two frames have passed with the finger down, and the first part's collider is already off. A
    // beam that fired every frame would have reached this one by now.
    EXPECT_FALSE(Burning(row[1]));
    EXPECT_EQ(Standing(), 72);
    auto* lr = line->GetComponent<LineRenderer>();
    ASSERT_EQ(lr->positionCount(), 2);
    EXPECT_EQ(lr->GetPosition(0).z, -5.0f);
    EXPECT_EQ(lr->GetPosition(1).z, -0.4f) << "the line ends at the aim point";
    // The end object is placed where the line ends, so the impact shows on the surface of the
    // part.
    EXPECT_EQ(beam->beamEnds[1].Get()->transform.position().z, -0.4f);
    // The texture covers the distance to the hit, less the offset: (5 - 0.4 - 1) / 3.
    EXPECT_NEAR(lr->material->mainTextureScale.x, (5 - 0.4f - 1) / 3, 1e-4f);
    EXPECT_NEAR(lr->material->mainTextureOffset.x, -8.0f / 60, 1e-4f) << "scrolled once, for one shot";
    // At 1/60 s a frame, half a second is 30 frames. Together with the two before, 42 frames hold
    // the first check, and 32 more go past the second at about frame 60.
    Frames(40);
    EXPECT_TRUE(scatter->activeSelf()) << "the half-second check found the planet";
    scatter->SetActive(false);
    Frames(32);
    EXPECT_TRUE(scatter->activeSelf()) << "the check runs again half a second later";
    Input::FeedPointerUp(0);
    Frames(2);
    EXPECT_FALSE(line->activeSelf());
    scatter->SetActive(false);
    // Forty frames are longer than the half-second between checks, so a check still running would
    // have switched the object on again.
    Frames(40);
    EXPECT_FALSE(scatter->activeSelf()) << "the checks stop with the beam";

    // The next touch passes the burnt part (its collider is off) and burns the next.
    Touch({270, 480});
    EXPECT_TRUE(Burning(row[1]));
    EXPECT_FALSE(Burning(row[2]));
    EXPECT_EQ(Standing(), 71);
}

TEST_F(WeaponsTest, TheBeamIgnoresTwoFingersTouchesOnTheUiAndProjectileMode) {
    Build(2);
    Beam();
    GameObject* canvas = engine->Find("Canvas");
    ui::Image* button = ui::CreateImage(canvas, "Button", Rgba::White());
    // The canvas is twice as wide in its own units as the 540 pixel screen, so a height of 300
    // covers 150 pixels. The touch at y = 50 lands on the button and the one at y = 480 does not.
    button->rect().Place({0.5f, 0}, {0, 0}, {1080, 300});  // the bottom 150 pixels
    Frames(1);
    beam->OnButtonDown(0);

    Input::FeedPointerDown(0, {270, 480});
    Input::FeedPointerDown(1, {100, 480});
    Frames(2);
    Input::FeedPointerUp(0);
    Input::FeedPointerUp(1);
    Frames(2);
    EXPECT_EQ(Standing(), 72) << "two fingers";

    Touch({270, 50});
    EXPECT_EQ(Standing(), 72) << "over the UI";

    // The laser flag alone is not enough for the beam: it also needs the projectile flag off.
    fire->IsProjectileSelected = true;  // laser flag still on
    Touch({270, 480});
    EXPECT_EQ(Standing(), 72) << "projectile mode";

    fire->IsProjectileSelected = false;
    Input::FeedPointerDown(0, {270, 480});
    Frames(2);
    EXPECT_EQ(Standing(), 71);
    EXPECT_TRUE(beam->beamLines[0].Get()->activeSelf());
    // Lifting over the UI does not switch it off; OnButtonUp does, with the end marker.
    Input::FeedPointerMove(0, {270, 50});
    Frames(1);
    Input::FeedPointerUp(0);
    Frames(2);
    EXPECT_TRUE(beam->beamLines[0].Get()->activeSelf());
    beam->OnButtonUp();
    EXPECT_FALSE(beam->beamLines[0].Get()->activeSelf());
    EXPECT_FALSE(beamEndPosition->activeSelf());
}

// Switching off a beam that was never on must leave the end marker as it was. The miss then moves
// the only part in the row aside, so the 71 standing parts stay 71.
TEST_F(WeaponsTest, BeamOffBeforeAnyTouchDoesNothingAndAMissDamagesNothing) {
    Build(1);
    Beam();
    Frames(1);
    beam->OnButtonUp();
    beam->OnMouseUpClick();
    EXPECT_TRUE(beamEndPosition->activeSelf());
    beam->OnButtonDown(2);
    row[0]->transform.localPosition = {20, 0, 0};
    Frames(2);
    Touch({270, 480});
    EXPECT_EQ(Standing(), 71);
    // A miss: the computed end is 100 times the (unnormalised) direction away.
    EXPECT_NEAR(beam->beamLines[2].Get()->GetComponent<LineRenderer>()->material->mainTextureScale.x, 460.0f / 3, 1e-2f);
}

// Three beams, starting from 0: back from 0 gives 2, and forward from 2 gives 0. The text shows
// the name of the line object at the new index.
TEST_F(WeaponsTest, BeamCyclingWrapsAtBothEnds) {
    Build(0);
    Beam();
    Frames(1);
    ui::Text* name = ui::CreateText(engine->Find("Canvas"), "BeamName", "");
    beam->textBeamName = name;
    const struct {
        bool next;
        int index;
    } steps[] = {{false, 2}, {false, 1}, {true, 2}, {true, 0}, {true, 1}};
    for (auto s : steps) {
        s.next ? beam->nextBeam() : beam->previousBeam();
        EXPECT_EQ(beam->currentBeam, s.index);
        EXPECT_EQ(name->text, "Beam" + std::to_string(s.index));
    }
    EXPECT_FALSE(fire->IsLaserSelected) << "cycling does not choose laser mode";
}

// The list holds the awkward directions too. Straight down is opposite to up, where the turn has
// no single axis, and both vertical ones run along the usual up vector of a look rotation. The
// slanted one is not of length 1, so results are compared with the normalised direction.
TEST(Rotations, FromToAndLookRotationsPointWhereAsked) {
    const Vec3 dirs[] = {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {0.3f, -0.8f, 0.5f}, {0, -1, 0}};
    for (Vec3 d : dirs) {
        const Vec3 up = FromToRotation(Vec3::Up(), d) * Vec3::Up();
        EXPECT_NEAR(Vec3::Distance(up, d.Normalized()), 0, 1e-4f);
        const Vec3 fwd = LookRotation(d) * Vec3::Forward();
        EXPECT_NEAR(Vec3::Distance(fwd, d.Normalized()), 0, 1e-4f);
    }
}

}  // namespace
}  // namespace sandsmash
