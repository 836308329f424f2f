// Hooks the browser test calls on the running game (Module.ccall), built into
// the browser program only. They read the run on the page's main thread,
// between frames.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <string>

#include "app/App.h"
#include "app/UiLookup.h"
#include "engine/core/Engine.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"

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

EMSCRIPTEN_KEEPALIVE int sandsmash_frame_count() {
    AppRun* run = AppRun::current();
    return run ? static_cast<int>(run->framesDone()) : 0;
}

}  // extern "C"
