// The command table of sandsmash-tool. Each tools/*.cpp file may register its
// own command group with SANDSMASH_TOOL_COMMAND; main.cpp dispatches on the
// first argument and passes the rest on.
#pragma once

#include <string>
#include <vector>

namespace sandsmash::tool {

struct Command {
    const char* name;     // first word on the command line, e.g. "material"
    const char* summary;  // one line for the command list
    const char* usage;    // full usage text, shown by "help NAME" and on misuse
    int (*run)(const std::vector<std::string>& args);  // args after the name; returns the exit code
};

std::vector<Command>& Commands();

struct Registration {
    explicit Registration(const Command& command) { Commands().push_back(command); }
};

}  // namespace sandsmash::tool

#define SANDSMASH_TOOL_CONCAT2(a, b) a##b
#define SANDSMASH_TOOL_CONCAT(a, b) SANDSMASH_TOOL_CONCAT2(a, b)
// SANDSMASH_TOOL_COMMAND({"name", "summary", "usage", &Run});
#define SANDSMASH_TOOL_COMMAND(...)                                                         \
    static const ::sandsmash::tool::Registration SANDSMASH_TOOL_CONCAT(toolCommand_, __LINE__)( \
        ::sandsmash::tool::Command __VA_ARGS__)
