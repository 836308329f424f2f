// The program's entry: options, then the app (see App.h and --help).
#include <cstdio>

#include "app/App.h"
#include "app/Options.h"
#include "app/Scenes.h"
#include "sandbox/ContourDebugOverlay.h"
#include "shell/SceneLoader.h"

int main(int argc, char** argv) {
    using namespace sandsmash;
    AppOptions options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "sandsmash: %s\n", error.c_str());
        return 2;
    }
    // Help is handled only after the whole line has parsed, so a bad option beside it still exits
    // with 2.
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    // Both statics are filled from the options before RunApp is entered, so they already hold
    // during start-up.
    ContourDebugOverlay::showAtStart = options.contours;
    SceneLoader::openMainMenuAtStart = StartsAtMainMenu(options.scene);
    return RunApp(options, RegisterScenes);
}
