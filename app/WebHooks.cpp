// Hooks the browser test calls on the running game (Module.ccall), built into
// the browser program only. They read the run on the page's main thread,
// between frames.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <string>
#include <utility>

#include "app/App.h"
#include "app/UiLookup.h"
#include "engine/core/Engine.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/render/Camera.h"
#include "sandbox/FallingSandScene.h"
#include "sandsim/ParticleLogic.h"
#include "shell/BackNavigation.h"

using namespace sandsmash;

extern "C" {

// 1 and the centre of the active UI element `name` in CSS pixels from the
// canvas's top left corner, or 0 when there is none.
EMSCRIPTEN_KEEPALIVE int sandsmash_find_ui(const char* name, float* xyOut) {
    AppRun* run = AppRun::current();
    Engine* engine = run ? run->engine() : nullptr;
    if (!engine || !name || !xyOut) return 0;
    GameObject* go = FindUiElement(*engine, name);
    if (!go) return 0;
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    const Vec2 p = ScreenToCanvasCss(go->GetComponent<ui::RectTransform>()->ScreenCenter(),
                                     {float(Screen::width()), float(Screen::height())},
                                     {float(cssW), float(cssH)});
    xyOut[0] = p.x;
    xyOut[1] = p.y;
    return 1;
}

// The active scene's name ("" before the first frame and after the end).
EMSCRIPTEN_KEEPALIVE const char* sandsmash_scene_name() {
    static std::string name;
    AppRun* run = AppRun::current();
    Engine* engine = run ? run->engine() : nullptr;
    name = engine ? engine->activeScene().name : std::string();
    return name.c_str();
}

// The browser's back gesture: the game's back action (BackNavigation::Back).
// 1 when the game used it (a previous screen, a closed panel or ad, or a scene
// change already under way); 0 on the main menu with nothing open, where the
// page itself should go back. Call between frames, as the page's events run.
EMSCRIPTEN_KEEPALIVE int sandsmash_back() {
    AppRun* run = AppRun::current();
    return run && run->engine() && BackNavigation::Back() ? 1 : 0;
}

// 1 while the main menu is the screen on show and no scene change runs.
EMSCRIPTEN_KEEPALIVE int sandsmash_main_menu_showing() {
    AppRun* run = AppRun::current();
    return run && run->engine() && BackNavigation::MainMenuShowing() ? 1 : 0;
}

// The smallest control and text on show, in CSS pixels, as JSON:
// {"ratio":R,"control":NAME,"controlWidth":W,"controlHeight":H,"controls":N,
//  "text":NAME,"textPixels":P,"texts":N}.
EMSCRIPTEN_KEEPALIVE const char* sandsmash_ui_minimums() {
    static std::string json;
    AppRun* run = AppRun::current();
    Engine* engine = run ? run->engine() : nullptr;
    if (!engine) return "{}";
    const UiMinimums m = MeasureUi(*engine);
    const float r = Screen::pixelRatio() > 0 ? Screen::pixelRatio() : 1.0f;
    nlohmann::json j = {{"ratio", r},
                        {"control", m.control},
                        {"controlWidth", m.controlWidth / r},
                        {"controlHeight", m.controlHeight / r},
                        {"controls", m.controls},
                        {"text", m.text},
                        {"textPixels", m.textPixels / r},
                        {"texts", m.texts}};
    json = j.dump();
    return json.c_str();
}

// The sandbox's world and view as JSON, {} outside the sandbox:
// {"world":[W,H],"view":[W,H],"occupied":N,"fill":F,"area":[X,Y,W,H]}: the
// world's cells, the view's grid at zoom 1, the occupied cells, the share of the
// free room between the bars (in the canvas's column) that the world's view
// covers, and the view on the page in CSS px (from the top left).
EMSCRIPTEN_KEEPALIVE const char* sandsmash_sandbox_view() {
    static std::string json;
    AppRun* run = AppRun::current();
    Engine* engine = run ? run->engine() : nullptr;
    ParticleLogic* world = engine ? engine->FindObjectOfType<ParticleLogic>() : nullptr;
    SandboxLayout* layout = engine ? engine->FindObjectOfType<SandboxLayout>() : nullptr;
    const ui::Canvas* canvas = layout ? layout->canvas.Get() : nullptr;
    const Camera* view = layout ? layout->cam.Get() : nullptr;
    if (!world || !layout || !canvas || !view) return "{}";
    int occupied = 0;
    for (const Particle& p : std::as_const(world->particles)) occupied += p.type != 0;
    const float sw = float(Screen::width()), sh = float(Screen::height()), sf = canvas->scaleFactor();
    const float room = (std::min(sw, canvas->size().x * sf) - layout->sidePanel * sf) *
                       (sh - (layout->topBar + layout->toolbar) * sf);
    const float shown = view->rect.width * sw * view->rect.height * sh;
    const float css = Screen::pixelRatio() > 0 ? Screen::pixelRatio() : 1.0f;
    const RectF a = layout->ScreenArea();
    nlohmann::json j = {{"world", {world->simWidth, world->simHeight}},
                        {"view", {layout->grid.x, layout->grid.y}},
                        {"occupied", occupied},
                        {"fill", room > 0 ? shown / room : 0},
                        {"area", {a.x / css, (sh - a.y - a.height) / css, a.width / css, a.height / css}}};
    json = j.dump();
    return json.c_str();
}

EMSCRIPTEN_KEEPALIVE int sandsmash_frame_count() {
    AppRun* run = AppRun::current();
    return run ? static_cast<int>(run->framesDone()) : 0;
}

}  // extern "C"
