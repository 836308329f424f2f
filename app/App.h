// The program: start-up (data directory, log file, preferences, services,
// window, renderer, sound), the frame loop the platform drives, replays,
// screenshots, scene dumps and shut-down. main() parses the options and calls
// RunApp with the function that fills the engine's scene build list.
//
// Each frame: SDL events and the replay's due commands feed Input, then the
// engine runs its frame (input -> fixed steps -> Update -> routines -> LateUpdate
// -> render) and the picture is presented. Headless runs use a fixed frame time.
//
// One frame is AppRun::Step on a heap-held run, so the same body serves the
// desktop loop (`while (run.Step()) {}` with its pacing) and the browser,
// whose animation-frame callback runs one step per call.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/Options.h"

namespace sandsmash {

class Engine;

class AppRun {
public:
    AppRun(const AppOptions& options, std::function<void(Engine&)> registerScenes);
    ~AppRun();
    AppRun(const AppRun&) = delete;
    AppRun& operator=(const AppRun&) = delete;

    // Opens everything and loads the entry scene; false when no frame is to run
    // (start-up failed, or zero frames were asked for). Call Finish either way.
    bool Start();
    // Runs one frame; false when the run is over.
    bool Step();
    // Final screenshot and dump, then shut-down; returns the exit status
    // (0 done, 1 start-up failed, 2 bad replay). Safe to call once.
    int Finish();

    long long framesDone() const;
    // The engine while frames run (null before Start and after Finish).
    Engine* engine() const;
    // The run whose frames are running, if any (the browser's test hooks ask it).
    static AppRun* current();

private:
    struct State;
    std::unique_ptr<State> s_;
};

// Returns the exit status (0 done, 1 start-up failed, 2 bad replay). In the
// browser it hands the frames to the page's animation-frame callback and does
// not come back while they run.
int RunApp(const AppOptions& options, const std::function<void(Engine&)>& registerScenes);

}  // namespace sandsmash
