// The program's command line (./play passes its options on).
#pragma once

#include <cstdint>
#include <string>

namespace sandsmash {

struct AppOptions {
    bool headless = false;
    int width = 540, height = 960;
    float pixelRatio = 0;  // device pixels per CSS pixel; 0: the display's (unknown headless)
    float dt = 1.0f / 60.0f;
    bool dtGiven = false;
    long long frames = -1;    // -1: no limit
    bool seedGiven = false;
    uint32_t seed = 0;
    std::string replay, screenshot, dumpScene, dataDir, scene;
    bool help = false;
    bool contours = false;  // the sandbox's contour debug overlay starts on
    bool listScenes = false;    // print the build list and stop
    long long memoryEvery = 0;  // log resident and peak memory every N frames (0: never)
    bool realTime = false;  // headless frames take the measured frame time, as in a window
};

// False with `error` set for an unknown option, a missing or bad value.
bool ParseOptions(int argc, const char* const* argv, AppOptions& out, std::string& error);
// The --help text: options, the replay language and the scene dump format.
std::string UsageText();

}  // namespace sandsmash
