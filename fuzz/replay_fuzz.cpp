// Replay scripts: parsed, and when they parse, played for a few hundred frames.
#include <cstdint>

#include "engine/input/Input.h"
#include "engine/input/Replay.h"
#include "fuzz/FuzzSupport.h"

using namespace sandsmash;

// Plays a parsed script in fixed steps of 1/60 s, with Input reset before and after so that no
// state carries over to the next run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    ReplayScript script;
    std::string error;
    if (!ReplayScript::Parse(fuzz::Text(data, size), "fuzz.replay", script, error)) return 0;
    Input::Reset();
    ReplayPlayer player(std::move(script));
    // Commands are accepted without being carried out; Quit alone is refused, with a reason.
    player.onCommand = [](const ReplayCommand& c, std::string& why) {
        if (c.kind == ReplayCommand::Kind::Quit) {
            why = "quit";
            return false;
        }
        return true;
    };
    // The cap of 300 frames, 5 seconds, bounds scripts that wait for long.
    for (int frame = 0; frame < 300 && !player.finished(); ++frame) {
        if (!player.Step(1.0f / 60, {540, 960})) break;
        Input::BeginFrame(1.0f / 60);
    }
    Input::Reset();
    return 0;
}
