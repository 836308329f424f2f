// The program's entry. Until the window layer exists it runs headless.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

int main(int argc, char** argv) {
    using namespace sandsmash;
    int frames = 120;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc) frames = std::atoi(argv[++i]);
    }
    Log::Info("sandsmash: no window layer yet, running %d frames headless", frames);
    Engine engine;
    engine.RunFrames(frames);
    return 0;
}
