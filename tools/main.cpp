// sandsmash-tool: authoring and inspection commands. Dispatches to the command
// groups registered by the other files of this folder.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "tools/ToolCommand.h"

namespace sandsmash::tool {

std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

namespace {

// Info lines (designer notes and reports) go to standard output as they are;
// warnings and errors to standard error with their level.
class ConsoleSink : public LogSink {
public:
    void Write(LogLevel level, const std::string& text) override {
        if (level == LogLevel::Info) {
            std::fprintf(stdout, "%s\n", text.c_str());
            std::fflush(stdout);
        } else {
            std::fprintf(stderr, "%s: %s\n", LogLevelName(level), text.c_str());
        }
    }
};

void PrintCommandList() {
    std::vector<Command> sorted = Commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    std::printf("usage: sandsmash-tool COMMAND [ARGS...]\n\ncommands:\n");
    for (const Command& c : sorted) std::printf("  %-10s %s\n", c.name, c.summary);
    std::printf("\n\"sandsmash-tool help COMMAND\" shows the usage of one command.\n");
}

const Command* FindCommand(const std::string& name) {
    for (const Command& c : Commands())
        if (name == c.name) return &c;
    return nullptr;
}

}  // namespace

}  // namespace sandsmash::tool

int main(int argc, char** argv) {
    using namespace sandsmash;
    using namespace sandsmash::tool;
    Log::SetStderrEnabled(false);
    Log::AddSink(std::make_shared<ConsoleSink>());

    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        if (args.size() >= 2) {
            if (const Command* c = FindCommand(args[1])) {
                std::printf("%s\n", c->usage);
                return 0;
            }
            std::fprintf(stderr, "error: unknown command \"%s\"\n", args[1].c_str());
            return 2;
        }
        PrintCommandList();
        return args.empty() ? 2 : 0;
    }
    const Command* command = FindCommand(args[0]);
    if (!command) {
        std::fprintf(stderr, "error: unknown command \"%s\"\n\n", args[0].c_str());
        PrintCommandList();
        return 2;
    }
    // "sandsmash-tool COMMAND --help" is the same as "sandsmash-tool help COMMAND".
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
        std::printf("%s\n", command->usage);
        return 0;
    }
    return command->run(std::vector<std::string>(args.begin() + 1, args.end()));
}
