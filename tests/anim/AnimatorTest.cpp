/*
 * Checks the animator on a small canvas: states, parameters and transitions are declared on a
 * controller, frames are run, and the panel's properties are read back. The fixture makes the
 * canvas, one panel and an empty controller; a test fills the controller first and then calls
 * Attach. Tweens find their targets by name, so those strings must match the names given to the
 * created elements. The easing curves are checked separately, as a table of points.
 */
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/render/Screen.h"
#include "engine/ui/UiBuilder.h"
#include "tests/support/EngineFixture.h"

namespace sandsmash::testing {
namespace {

class AnimatorTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Screen::SetSize(540, 960);
        canvas = ui::CreateCanvas("Canvas");
        panel = ui::CreateImage(canvas, "Panel", Rgba::White());
        ctl = std::make_shared<AnimatorController>();
    }
    Animator* Attach() {
        Animator* a;
        {
            Engine::DeferScope defer(*engine);  // set the controller before Awake, like scene data
            a = canvas->AddComponent<Animator>();
            a->controller = ctl;
        }
        return a;
    }
    GameObject* canvas = nullptr;
    ui::Image* panel = nullptr;
    std::shared_ptr<AnimatorController> ctl;
};

TEST_F(AnimatorTest, PlayByNameTweensWithEasingAndHoldsTheEnd) {
    ctl->AddState("Idle");
    ctl->AddState("LoadingIn").Move("Panel", {0, -1000, 0}, {0, 0, 0}, 1.0f, Ease::Linear).Fade("Panel", 0, 1, 0.5f);
    Animator* a = Attach();
    // Nothing was played yet: the first state added is the one it starts in.
    EXPECT_EQ(a->currentStateName(), "Idle");
    a->Play("LoadingIn");
    EXPECT_FLOAT_EQ(panel->rect().anchoredPosition.y, -1000);  // at the start at once
    Seconds(0.5f, 0.05f);
    // Halfway through 1 s of a linear move from -1000 to 0 is -500, while the 0.5 s fade has just
    // reached its end.
    EXPECT_NEAR(panel->rect().anchoredPosition.y, -500, 1);
    EXPECT_NEAR(panel->color.a, 1, 1e-4);
    Seconds(1.0f, 0.05f);
    EXPECT_FLOAT_EQ(panel->rect().anchoredPosition.y, 0);
    EXPECT_TRUE(a->stateFinished());
    // Done tweens leave the property to game code.
    panel->rect().anchoredPosition.y = 42;
    Frames(1);
    EXPECT_FLOAT_EQ(panel->rect().anchoredPosition.y, 42);
}

TEST_F(AnimatorTest, BoolAndTriggerTransitions) {
    ctl->Bool("Win").Trigger("Ball In");
    ctl->AddState("Idle");
    ctl->AddState("Won").Scale("Panel", {0, 0, 1}, {1, 1, 1}, 0.2f);
    ctl->AddState("Bump").Scale("Panel", {1.2f, 1.2f, 1}, {1, 1, 1}, 0.2f);
    ctl->AddTransition("Idle", "Won").When("Win");
    // "Any State" fires from whichever state is current, here Idle; Bump then goes back there by
    // itself once its 0.2 s tween is done.
    ctl->AddTransition("Any State", "Bump").When("Ball In");
    ctl->AddTransition("Bump", "Idle").AfterFinish();
    Animator* a = Attach();

    Frames(1);
    EXPECT_EQ(a->currentStateName(), "Idle");
    a->SetTrigger("Ball In");
    Frames(1);
    EXPECT_EQ(a->currentStateName(), "Bump");
    EXPECT_FALSE(a->GetBool("Ball In"));  // the trigger was used up
    Seconds(0.3f);
    EXPECT_EQ(a->currentStateName(), "Idle");
    a->SetBool("Win", true);
    Frames(1);
    EXPECT_EQ(a->currentStateName(), "Won");
    EXPECT_TRUE(a->GetBool("Win"));  // a bool stays set
}

TEST_F(AnimatorTest, FloatParameterDrivesAFillGauge) {
    panel->type = ui::Image::Type::Filled;
    ctl->Float("CompleteLevel");
    // The parameter is the tween's position, in place of a clock: 0.25 gives a quarter of the way
    // from 0 to 1, and 3.0 stops at the end value.
    ctl->AddState("Fill").DrivenBy("CompleteLevel", TweenProperty::FillAmount, "Panel", {0, 0, 0, 0}, {1, 0, 0, 0});
    Animator* a = Attach();
    a->SetFloat("CompleteLevel", 0.25f);
    Frames(1);
    EXPECT_NEAR(panel->fillAmount, 0.25f, 1e-5);
    a->SetFloat("CompleteLevel", 3.0f);
    Frames(1);
    EXPECT_NEAR(panel->fillAmount, 1.0f, 1e-5);
}

TEST_F(AnimatorTest, SetActiveAtATimeAndFadeTheWholePanelThroughItsGroup) {
    auto* group = panel->gameObject()->AddComponent<ui::CanvasGroup>();
    GameObject* text = ui::CreateText(canvas, "Text", "Loading")->gameObject();
    ctl->AddState("Out").Fade("Panel", 1, 0, 0.5f).SetActive("Text", false, 0.25f);
    Animator* a = Attach();
    Frames(1);
    EXPECT_TRUE(text->activeSelf());
    Seconds(0.3f, 0.05f);
    EXPECT_FALSE(text->activeSelf());
    // The fade runs from 1 to 0 in 0.5 s, so 0.3 s plus the first frame leaves a bit under 0.4;
    // the tolerance covers the frame steps.
    EXPECT_NEAR(group->alpha, 0.35f, 0.06f);
    EXPECT_FLOAT_EQ(panel->color.a, 1);  // the group fades, not the image
    (void)a;
}

TEST_F(AnimatorTest, UnknownNamesWarnOnce) {
    ctl->AddState("Idle");
    Animator* a = Attach();
    a->SetBool("Nope", true);
    a->SetBool("Nope", true);
    a->Play("Missing");
    // Setting the unknown parameter twice must log once, or a call made each frame would flood the
    // log.
    EXPECT_EQ(log->Count("Parameter 'Nope' does not exist."), 1);
    EXPECT_TRUE(log->Contains("Animator.GotoState: State could not be found: Missing"));
    EXPECT_EQ(a->currentStateName(), "Idle");
}

struct EaseCase {
    Ease ease;
    float t, expected;
};
class Easing : public ::testing::TestWithParam<EaseCase> {};
std::string EaseName(const ::testing::TestParamInfo<EaseCase>& info) {
    // Indexed by the enum's value, so the names must stay in the order of Ease. GoogleTest needs
    // the results, such as "InCubic_at_200", to be unique and made of letters, digits and
    // underscores.
    static constexpr const char* kNames[] = {"Linear",   "InQuad", "OutQuad", "InOutQuad", "InCubic",   "OutCubic",
                                             "InOutCubic", "InBack", "OutBack", "OutBounce", "OutElastic"};
    return std::string(kNames[static_cast<int>(info.param.ease)]) + "_at_" +
           std::to_string(static_cast<int>(info.param.t * 100));
}
TEST_P(Easing, KnownPoints) { EXPECT_NEAR(EaseValue(GetParam().ease, GetParam().t), GetParam().expected, 1e-4); }
// InCubic at 2.0 expects 1: an input past the end is held at the end, where the bare cube would
// give 8.
INSTANTIATE_TEST_SUITE_P(Table, Easing,
                         ::testing::Values(EaseCase{Ease::Linear, 0.3f, 0.3f}, EaseCase{Ease::InQuad, 0.5f, 0.25f},
                                           EaseCase{Ease::OutQuad, 0.5f, 0.75f}, EaseCase{Ease::InOutCubic, 0.5f, 0.5f},
                                           EaseCase{Ease::OutBack, 1.0f, 1.0f}, EaseCase{Ease::OutBounce, 1.0f, 1.0f},
                                           EaseCase{Ease::OutElastic, 0.0f, 0.0f}, EaseCase{Ease::InCubic, 2.0f, 1.0f}),
                         EaseName);

}  // namespace
}  // namespace sandsmash::testing
