// Hooks the browser test calls on the running game (Module.ccall), built into
// the browser program only. They read the run on the page's main thread,
// between frames.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/App.h"
#include "app/UiLookup.h"
#include "engine/core/Engine.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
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

EMSCRIPTEN_KEEPALIVE int sandsmash_frame_count() {
    AppRun* run = AppRun::current();
    return run ? static_cast<int>(run->framesDone()) : 0;
}

}  // extern "C"
