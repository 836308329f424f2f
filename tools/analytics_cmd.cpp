// "sandsmash-tool analytics dump [--data-dir DIR]": prints the analytics events
// still waiting in the queue of a data directory, oldest first, one a line.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/services/AnalyticsQueue.h"
#include "engine/services/Settings.h"
#include "tools/ToolCommand.h"

namespace sandsmash::tool {
namespace {

const char* kUsage =
    "usage: sandsmash-tool analytics dump [--data-dir DIR]\n"
    "  Prints the queued analytics events (time, event, parameter=value), oldest first.\n"
    "  DIR defaults to $XDG_DATA_HOME/sandsmash, else ~/.local/share/sandsmash.\n";

int Run(const std::vector<std::string>& args) {
    if (args.empty() || args[0] != "dump") {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string dataDir = DefaultDataDir();
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--data-dir" && i + 1 < args.size()) {
            dataDir = args[++i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    std::string path = AnalyticsQueue::PathIn(dataDir);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        std::fprintf(stderr, "no analytics queue in %s\n", dataDir.c_str());
        return 0;  // nothing was ever logged there: an empty queue
    }
    AnalyticsQueue queue;
    std::string error;
    if (!queue.Open(path, true, &error)) {
        std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    // In pages, so a long queue never sits in memory at once.
    int64_t after = 0;
    for (;;) {
        std::vector<AnalyticsEvent> page = queue.After(after, 500);
        if (page.empty()) break;
        for (const auto& e : page) std::printf("%s\n", DescribeEvent(e).c_str());
        after = page.back().seq;
    }
    return 0;
}

}  // namespace

SANDSMASH_TOOL_COMMAND({"analytics", "print the queued analytics events", kUsage, &Run});

}  // namespace sandsmash::tool
