// Small animation controllers: parameters (bool, float, int, trigger), named
// states that tween properties of the object and its children (position,
// scale, alpha, fill amount, rotation, colour, active) over time with easing,
// and transitions between states when parameters match.
//
//   auto ctl = std::make_shared<AnimatorController>();
//   ctl->Bool("Show");
//   ctl->AddState("Hidden").Move("Panel", {0, -2000}, {0, -2000}, 0);
//   ctl->AddState("Shown").Move("Panel", {0, -2000}, {0, 0}, 0.35f, Ease::OutBack)
//                         .Fade("Panel", 0, 1, 0.2f);
//   ctl->AddTransition("Hidden", "Shown").When("Show", Condition::If);
//   ctl->AddTransition("Shown", "Hidden").When("Show", Condition::IfNot);
//   animator->controller = ctl;       // the first state added is the default
//   animator->SetBool("Show", true);  // or animator->Play("Shown")
//
// Targets are child paths from the animator's object ("" is the object itself,
// "Panel/Title" a grandchild). Position moves a RectTransform's anchoredPosition
// (UI) or the local position; Alpha fades a CanvasGroup, else a UI graphic,
// else a sprite. A tween may follow a float parameter instead of time
// (DrivenBy), which is how a fill gauge tracks a value.
//
// Animators advance in LateUpdate, after the frame's game code. A state writes
// its properties until its tweens are done, then leaves them to game code.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Color.h"
#include "common/Vec.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace sandsmash {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InBack, OutBack, OutBounce, OutElastic };
float EaseValue(Ease ease, float t);  // t in 0..1

enum class TweenProperty { Position, Scale, Alpha, FillAmount, RotationZ, Color, Active };

struct Tween {
    std::string target;
    TweenProperty property = TweenProperty::Position;
    Rgba from, to;            // x, y, z (and w) in r, g, b, a for vectors; r alone for scalars
    float delay = 0;
    float duration = 0.3f;
    Ease ease = Ease::OutQuad;
    bool fromCurrent = false; // start from the property's value when the state begins
    std::string drivenBy;     // a float parameter (0..1) replaces time
};

struct AnimState {
    std::string name;
    bool loop = false;
    float speed = 1;
    std::vector<Tween> tweens;

    float length() const;  // when the last tween ends

    AnimState& Add(Tween t);
    AnimState& Move(const std::string& target, Vec3 from, Vec3 to, float duration, Ease ease = Ease::OutQuad, float delay = 0);
    AnimState& MoveFromCurrent(const std::string& target, Vec3 to, float duration, Ease ease = Ease::OutQuad, float delay = 0);
    AnimState& Scale(const std::string& target, Vec3 from, Vec3 to, float duration, Ease ease = Ease::OutQuad, float delay = 0);
    AnimState& Fade(const std::string& target, float from, float to, float duration, Ease ease = Ease::Linear, float delay = 0);
    AnimState& Fill(const std::string& target, float from, float to, float duration, Ease ease = Ease::OutQuad, float delay = 0);
    AnimState& Rotate(const std::string& target, float fromDegrees, float toDegrees, float duration, Ease ease = Ease::Linear, float delay = 0);
    AnimState& Tint(const std::string& target, Rgba from, Rgba to, float duration, Ease ease = Ease::Linear, float delay = 0);
    AnimState& SetActive(const std::string& target, bool active, float atTime = 0);
    // A tween whose progress is a float parameter, clamped to 0..1.
    AnimState& DrivenBy(const std::string& parameter, TweenProperty property, const std::string& target, Rgba from, Rgba to);
};

struct Condition {
    enum Mode { If, IfNot, Greater, Less, Equals, NotEqual };
    std::string parameter;
    Mode mode = If;
    float threshold = 0;
};

struct Transition {
    std::string from;  // a state name, or "Any State"
    std::string to;
    std::vector<Condition> conditions;  // all must hold; a trigger counts with If
    bool hasExitTime = false;           // only once the state's tweens are done
    Transition& When(const std::string& parameter, Condition::Mode mode = Condition::If, float threshold = 0);
    Transition& AfterFinish() {
        hasExitTime = true;
        return *this;
    }
};

class AnimatorController {
public:
    enum class ParamType { Bool, Float, Int, Trigger };
    struct Parameter {
        std::string name;
        ParamType type;
        float defaultValue;
    };

    std::string name;
    std::vector<Parameter> parameters;
    std::vector<AnimState> states;
    std::vector<Transition> transitions;
    std::string defaultState;  // the first state added unless set

    AnimatorController& Bool(const std::string& n, bool value = false);
    AnimatorController& Float(const std::string& n, float value = 0);
    AnimatorController& Int(const std::string& n, int value = 0);
    AnimatorController& Trigger(const std::string& n);
    AnimState& AddState(const std::string& stateName, bool loop = false);
    Transition& AddTransition(const std::string& from, const std::string& to);

    const AnimState* FindState(const std::string& stateName) const;
    const Parameter* FindParameter(const std::string& n) const;
};

class Animator : public Component {
public:
    enum class UpdateMode { Normal, UnscaledTime };

    std::shared_ptr<AnimatorController> controller;
    UpdateMode updateMode = UpdateMode::Normal;
    float speed = 1;

    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    void SetFloat(const std::string& name, float value);
    float GetFloat(const std::string& name) const;
    void SetInteger(const std::string& name, int value);
    int GetInteger(const std::string& name) const;
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);

    // Jumps to a state at once (its tweens start over).
    void Play(const std::string& stateName, float normalizedTime = 0);
    const std::string& currentStateName() const { return state_; }
    bool IsInState(const std::string& stateName) const { return state_ == stateName; }
    float stateTime() const { return time_; }
    bool stateFinished() const;

    // Advances by dt seconds now (what LateUpdate does with the frame time).
    void Step(float dt);

    void Awake() override;
    void LateUpdate() override;

    const char* TypeName() const override { return "Animator"; }
    void DumpFields(nlohmann::json& out) const override;

private:
    void EnsureInitialised();
    void Enter(const std::string& stateName, float time);
    bool Check(const Transition& t) const;
    void Apply(bool force);
    float* Param(const std::string& name, bool warn) const;

    mutable std::unordered_map<std::string, float> params_;
    mutable std::vector<std::string> warned_;
    std::string state_;
    float time_ = 0;
    bool initialised_ = false;
    bool settled_ = false;
    std::vector<Rgba> starts_;              // per tween: the value at entry (fromCurrent)
    std::vector<Handle<GameObject>> targets_;
    std::vector<int> lastActive_;
};

}  // namespace sandsmash
