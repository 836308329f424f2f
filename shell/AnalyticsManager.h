// Turns the screens' start and leave moments into analytics events. Event is
// static and returns at once; the analytics client queues and delivers. The
// component only keeps its scene object alive across scene loads.
//
// Vocabulary (the value always equals the parameter name):
//   "main_menu"       "main_menu_started" / "main_menu_finished"
//   "mode_selection"  "mode_selection_started" / "mode_selection_finished"
//   "sandball_gameplay", "kosmarsmash_character_selection" ("kosmarsmash_character_started"/
//   "_finished"), "kosmarsmash_gameplay", "city_smash_gameplay", "stackball_gameplay":
//   "<event>_started" / "<event>_finished".
// A screen that changes scene requests the load first and sends its "finished" event right after.
#pragma once

#include <string>

#include "engine/core/Component.h"

namespace sandsmash {

class AnalyticsManager : public Component {
public:
    void Start() override;

    static void Event(const std::string& SceneName, const std::string& Identifier, const std::string& value);
    // The numeric form (widened to a 64-bit float); nothing in the game uses it yet.
    static void Event(const std::string& SceneName, const std::string& Identifier, float value);
};

}  // namespace sandsmash
