/*
 * Checks the falling ball of the stack game in its real scene: charging and draining
 * invincibility, what a contact does, how rings shatter and score, and which bounces leave
 * splashes or sounds. A test opens a level, stops the column so the same part stays under the
 * ball, writes the player's state directly and steps frames until the effect shows. Stack options
 * have to be set before the level is opened, and a raw pointer into the scene is good only until
 * the next opening.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/physics3d/Physics3D.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Graphic.h"
#include "tests/stackball/StackFixture.h"

namespace sandsmash::testing {
namespace {

// Counts the ball's contact-begin events per physics step.
class EnterCounter : public Component, public CollisionHandler3D {
public:
    // The step counter restarts in FixedUpdate while the maximum stays. Two contacts in one step
    // give a total of 2 and a maximum of 2; spread over two steps they give 2 and 1.
    int total = 0, maxInOneStep = 0, thisStep = 0;
    int64_t frame = -1;
    void FixedUpdate() override { thisStep = 0; }
    void OnCollisionEnter(const Collision&) override {
        ++total;
        maxInOneStep = std::max(maxInOneStep, ++thisStep);
    }
};

class PlayerTest : public StackTest {
protected:
    void StopTheColumn() { engine->FindObjectOfType<Rotator>()->speed = 0; }
    // The ring the ball stands over (the first one) and the part right under it.
    GameObject* PartUnderBall() {
        // The ray starts 0.25 under the ball's centre and is 3 long, so it finds parts between
        // 0.25 and 3.25 below it. Null means there is none in that span.
        RaycastHit hit;
        Vec3 p = player->transform().position();
        if (!Physics3D::Raycast({p.x, p.y - 0.25f, p.z}, {0, -1, 0}, hit, 3)) return nullptr;
        return hit.gameObject();
    }
    GameObject* TopRing() {
        // Compares world heights, so the order in which the rings are found does not matter. Null
        // when no ring is left.
        GameObject* top = nullptr;
        for (auto* sc : engine->FindObjectsOfType<StackController>())
            if (!top || sc->transform().position().y > top->transform.position().y) top = sc->gameObject();
        return top;
    }
    int SplashesOn(GameObject* part) {
        int n = 0;
        // Only direct children count, each match adding 1. Splashes stay parented to the part they
        // landed on, which lets the tests use them as a record of bounces.
        for (auto& c : part->children()) n += c->name == "Splash(Clone)";
        return n;
    }
};

// The numbers in the name are hundredths: 1.25 s to charge from 0 to 1, a rate of 0.8 per second,
// and 2.86 s to drain.
TEST_F(PlayerTest, HoldingChargesInvincibilityIn125SecondsAndItDrainsIn286) {
    StackBallOptions::noDeadlyParts = true;
    Open(60);  // a tall tower so the ball never runs out of rings
    StopTheColumn();
    ui::Image* fill = player->invincibleFill.Get();
    GameObject* bar = player->invicnbleObj.Get();
    ASSERT_TRUE(fill && bar);
    player->playerState = PlayerState::Playing;
    Press();
    const float dt = 1.0f / 60;
    float t = dt;
    bool barShown = false;
    // The 3 s limit makes a charge that never fills fail the checks below instead of looping
    // forever.
    while (!player->invincible && t < 3) {
        Frames(1);
        t += dt;
        // Nothing is checked between 0.29 and 0.3, so rounding right at the threshold cannot
        // decide the result.
        if (player->currentTime < 0.29f) {
            EXPECT_FALSE(bar->activeSelf()) << t;
        }
        if (player->currentTime >= 0.3f) barShown = barShown || bar->activeSelf();
    }
    EXPECT_TRUE(barShown);
    EXPECT_NEAR(t, 1.25f, 0.05f);
    EXPECT_EQ(fill->color, Rgba(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(player->currentTime, 1);
    GameObject* fire = player->fireEffect.Get();
    Frames(1);
    EXPECT_TRUE(fire->activeSelf());
    // Releasing does not stop the drain; the bar stays while the fill is red.
    Release();
    // Time has already passed since the charge filled, including the frame run for the fire check,
    // so the count does not start at zero.
    float drain = 2 * dt;
    while (player->invincible && drain < 5) {
        Frames(1);
        drain += dt;
        // This also covers the frame in which invincibility ends; the bar and the fire need to be
        // gone only one frame later.
        EXPECT_TRUE(bar->activeSelf());
    }
    // A full charge of 1 falling by 0.35 per second lasts 1 / 0.35 = 2.857 s; the tolerance is
    // three frames.
    EXPECT_NEAR(drain, 1 / 0.35f, 0.05f);
    EXPECT_EQ(fill->color, Rgba::White());
    Frames(1);
    EXPECT_FALSE(fire->activeSelf());
    EXPECT_FALSE(bar->activeSelf());
}

TEST_F(PlayerTest, WithoutHoldingTheChargeFallsBackAtHalfSpeed) {
    Open(5);
    player->playerState = PlayerState::Playing;
    player->currentTime = 0.5f;
    Frames(30, 1.0f / 60);
    // Thirty frames of 1/60 s make half a second, and at 0.5 per second that takes 0.25 off the
    // 0.5 set above.
    EXPECT_NEAR(player->currentTime, 0.5f - 0.5f * 0.5f, 0.01f);
    EXPECT_FALSE(player->invincible);
}

// One row of the contact table: the tag and two flags set up the contact, the last four fields are
// the results expected from it.
struct Outcome {
    const char* tag;
    bool smash, invincible;
    bool shattered, died, bounced, finished;
};

TEST_F(PlayerTest, ContactOutcomesByTagSmashAndInvincibility) {
    // Smashing breaks an "enemy" part, while a "plane" part kills unless the ball is invincible.
    // Without a smash the ball bounces off either, even when invincible. The platform ends the run
    // in both cases, but a smashing ball does not bounce on it.
    const Outcome table[] = {
        {"enemy", true, false, true, false, false, false},
        {"plane", true, false, false, true, false, false},
        {"enemy", true, true, true, false, false, false},
        {"plane", true, true, true, false, false, false},
        {"enemy", false, false, false, false, true, false},
        {"plane", false, false, false, false, true, false},
        {"plane", false, true, false, false, true, false},
        {"Finish", false, false, false, false, true, true},
        {"Finish", true, false, false, false, false, true},
    };
    for (const Outcome& o : table) {
        SCOPED_TRACE(std::string(o.tag) + (o.smash ? " smash" : "") + (o.invincible ? " invincible" : ""));
        // Reopened for each row, because a contact may break the ring, kill the ball or finish the
        // run.
        Open(1);
        StopTheColumn();
        Frames(2);
        GameObject* touched = nullptr;
        if (std::string(o.tag) == "Finish") {
            // Take the tower away and drop the ball onto the platform.
            for (auto* sc : engine->FindObjectsOfType<StackController>()) engine->DestroyImmediate(sc->gameObject());
            touched = engine->Find("win(Clone)");
        } else {
            touched = PartUnderBall();
            ASSERT_NE(touched, nullptr);
            // Retagging the part makes the row independent of what the tower happened to have
            // under the ball.
            touched->tag = o.tag;
        }
        GameObject* ring = touched->parent();
        player->playerState = PlayerState::Playing;
        player->smash = o.smash;
        player->invincible = o.invincible;
        // The charge has to agree with the flag: a full one takes about 2.86 s to drain, which
        // leaves time to reach the part.
        player->currentTime = o.invincible ? 1 : 0;
        Rigidbody* rb = player->rb.Get();
        rb->SetVelocity({0, -5, 0});
        int broken = player->currentBrokenStacks;
        int enters = 0;
        auto* counter = player->gameObject()->AddComponent<EnterCounter>();
        float vyAfter = 0;
        // Stops at the first frame with a contact, so the speed kept is the one right after it,
        // before gravity has worked on it for further frames. With no contact in 200 frames the
        // assertion below fails.
        for (int f = 0; f < 200 && counter->total == 0; ++f) {
            Frames(1, 0.02f);
            vyAfter = rb->velocity().y;
        }
        enters = counter->total;
        ASSERT_GE(enters, 1);
        EXPECT_EQ(player->currentBrokenStacks - broken, o.shattered ? 1 : 0);
        if (ring && std::string(o.tag) != "Finish") {
            // A shattered ring is detached from its parent, so a missing parent stands for broken
            // here.
            EXPECT_EQ(ring->parent() == nullptr, o.shattered);
            EXPECT_EQ(SplashesOn(touched), o.bounced ? 1 : 0);
        }
        EXPECT_EQ(player->playerState == PlayerState::Died, o.died);
        EXPECT_EQ(player->playerState == PlayerState::Finish, o.finished);
        if (o.died) {
            EXPECT_TRUE(rb->isKinematic());
            EXPECT_FALSE(player->gameObject()->children().front()->activeSelf());
        }
        if (o.bounced) {
            // With a step of 0.02 s the product is 50 x 5 x 0.02 = 5, upward, against the -5 the
            // ball was given.
            EXPECT_NEAR(vyAfter, 5.0f, 1e-3f) << "50 x 5 x the step";
        }
        if (o.finished) {
            Camera* cam = Camera::main();
            GameObject* effect = cam->gameObject()->FindChild("WinEffect(Clone)");
            ASSERT_NE(effect, nullptr);
            EXPECT_EQ(effect->transform.localPosition, Vec3(0, 1.5f, 0));
        }
    }
}

TEST_F(PlayerTest, ShatteredPartsFlyFreeAndTheRingGoesAfterASecond) {
    Open(1);
    StopTheColumn();
    Frames(2);
    GameObject* ring = TopRing();
    auto* sc = ring->GetComponent<StackController>();
    // The handle reads as null once the ring is destroyed, where the raw pointer would dangle.
    Handle<GameObject> ringH = ring;
    Vec3 centre = ring->transform.position();
    // Called directly, without the ball, so the broken ring counted below comes from the
    // shattering itself.
    sc->ShatterAllParts();
    EXPECT_EQ(ring->parent(), nullptr);
    EXPECT_EQ(player->currentBrokenStacks, 1);
    for (auto& h : sc->stackPartControlls) {
        EXPECT_FALSE(h->rigidBody->isKinematic());
        EXPECT_FALSE(h->collider->enabled());
        EXPECT_FLOAT_EQ(h->rigidBody->velocity().y, -1) << "until the next step adds the impulse";
    }
    Frames(1, 0.02f);
    for (auto& h : sc->stackPartControlls) {
        // Away from the ring's axis, and upward.
        Vec3 v = h->rigidBody->velocity();
        float sideOfPart = h->meshRender->bounds().center.x - centre.x;
        // A part almost on the axis has no clear side and is skipped. For the others the product
        // is positive only when speed and offset share a sign: a part at -0.4 must move towards
        // negative x.
        if (std::fabs(sideOfPart) > 0.05f) {
            EXPECT_GT(v.x * sideOfPart, 0);
        }
        EXPECT_GT(v.y, 0);
    }
    // The ball falls through the broken ring.
    Frames(30, 1.0f / 60);
    // About 0.52 s after shattering the ring must still exist; the 35 frames that follow bring it
    // to about 1.10 s, past the one-second life.
    ASSERT_TRUE(ringH.Get());
    Frames(35, 1.0f / 60);
    EXPECT_EQ(ringH.Get(), nullptr);
}

TEST_F(PlayerTest, ARingHitAtTwoPartsInOneStepIsCountedOnce) {
    Open(1);
    StopTheColumn();
    Frames(2);
    GameObject* ring = TopRing();
    auto* sc = ring->GetComponent<StackController>();
    // Turn the ring so a seam between two breakable parts lies under the ball.
    const int n = int(sc->stackPartControlls.size());
    int seam = -1;
    // The modulo also pairs the last part with the first, so a seam at the end of the list is
    // found too.
    for (int k = 0; k < n && seam < 0; ++k) {
        bool a = sc->stackPartControlls[size_t(k)]->gameObject()->tag == "enemy";
        bool b = sc->stackPartControlls[size_t((k + 1) % n)]->gameObject()->tag == "enemy";
        if (a && b) seam = k;
    }
    ASSERT_GE(seam, 0);
    // The seam after part k lies at (k + 1) shares of the circle. With 4 parts and k = 1 it is at
    // 180 degrees, the yaw is -90, and 180 - (-90) puts it at 270, under the ball.
    float seamDeg = 360.0f * float(seam + 1) / float(n);
    // A point at angle a turns to a - yaw; the ball sits at 270 degrees.
    ring->transform.SetRotation(Quat::Euler(0, seamDeg - 270, 0));
    Frames(1, 0.02f);
    // Added only after the frame that follows the turn, so contacts caused by the turning itself
    // are not counted.
    auto* counter = player->gameObject()->AddComponent<EnterCounter>();
    player->playerState = PlayerState::Playing;
    player->smash = true;
    int score = ScoreManager::instance->score;
    player->rb->SetVelocity({0, -3, 0});
    for (int f = 0; f < 100 && counter->total == 0; ++f) Frames(1, 0.02f);
    // Proves that the double contact really happened; without it, one broken ring and one point
    // would show nothing.
    EXPECT_EQ(counter->maxInOneStep, 2) << "both parts were touched in the same step";
    EXPECT_EQ(player->currentBrokenStacks, 1);
    EXPECT_EQ(ScoreManager::instance->score, score + 1);
}

TEST_F(PlayerTest, BrokenRingsScoreOneOrTwoWhileInvincible) {
    Open(1);
    StopTheColumn();
    int start = ScoreManager::instance->score;
    // No contact is needed here: the first call adds 1 point and the second, while invincible, 2,
    // hence start + 3. The ring count still goes up by one per call.
    player->IncreaseBrokenStacks();
    EXPECT_EQ(ScoreManager::instance->score, start + 1);
    player->invincible = true;
    player->IncreaseBrokenStacks();
    EXPECT_EQ(ScoreManager::instance->score, start + 3);
    EXPECT_EQ(player->currentBrokenStacks, 2);
}

TEST_F(PlayerTest, SplashesTakeTheBallsColourAndSitUnderIt) {
    Open(1);
    StopTheColumn();
    GameObject* part = nullptr;
    for (int f = 0; f < 120 && !part; ++f) {
        Frames(1, 0.02f);
        // Searches afresh each frame and accepts a part only once it carries a splash, for up to
        // 2.4 s.
        if (GameObject* p = PartUnderBall(); p && SplashesOn(p)) part = p;
    }
    ASSERT_NE(part, nullptr) << "the ball bounced on the top ring before the start tap";
    GameObject* splash = part->FindChild("Splash(Clone)");
    auto* sr = splash->GetComponentInChildren<SpriteRenderer>();
    auto ballMat = player->gameObject()->children().front()->GetComponent<MeshRenderer>()->material;
    EXPECT_EQ(sr->color, ballMat->color);
    // Only the size in the plane varies; depth stays at 1.
    float s = splash->transform.localScale.x;
    EXPECT_GE(s, 0.18f);
    EXPECT_LE(s, 0.25f);
    EXPECT_FLOAT_EQ(splash->transform.localScale.z, 1);
    EXPECT_NEAR(splash->transform.position().x, 0, 0.05f);
    EXPECT_GT(sr->transform().position().y, splash->transform.position().y) << "the picture lies just above";
}

// The ball bounces by itself on the start screen and on the platform; only the
// bounces of a run tick, one tick per bounce (a bounce leaves one splash).
TEST_F(PlayerTest, OnlyTheBouncesOfARunTickOncePerBounce) {
    // Set before the level opens so that the tower has no deadly parts, since the hold at the end
    // must take the ball to the platform alive.
    StackBallOptions::noDeadlyParts = true;
    Open(1);
    StopTheColumn();
    GameObject* top = TopRing();
    auto splashes = [&] {
        int n = 0;
        for (auto& part : top->children()) n += SplashesOn(part.get());
        return n;
    };
    // Ticks started over `seconds`: a voice count that rises.
    auto ticks = [&](float seconds) {
        int started = 0, last = Audio::PlayingVoiceCount();
        for (int f = 0; f < int(seconds * 60); ++f) {
            Frames(1);
            const int now = Audio::PlayingVoiceCount();
            // A voice that ends adds nothing: counts of 0, 1, 0, 1 give two starts.
            started += std::max(0, now - last);
            last = now;
        }
        return started;
    };
    Audio::StopAllVoices();
    EXPECT_EQ(ticks(4), 0) << "the start screen is quiet";
    // Splashes from the start screen stay on the ring, so this count is taken off later to leave
    // only the bounces of the run.
    const int idleBounces = splashes();
    EXPECT_GE(idleBounces, 5) << "while the ball keeps bouncing";
    player->playerState = PlayerState::Playing;
    const int inPlay = ticks(4);
    EXPECT_GE(inPlay, 5);
    EXPECT_EQ(inPlay, splashes() - idleBounces) << "one tick per bounce";
    // Smashed to the platform: the win sound, then quiet bounces.
    Press();
    ASSERT_TRUE(engine->RunUntil([&] { return player->playerState == PlayerState::Finish; }, 240));
    Release();
    // The result is dropped on purpose: these two seconds take in the start of the win sound, so
    // the next three measure only the bounces.
    ticks(2);
    EXPECT_EQ(ticks(3), 0) << "the finished ball bounces on the platform without a sound";
}

}  // namespace
}  // namespace sandsmash::testing
