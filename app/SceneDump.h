// The scene dump: the live scene tree as JSON, for tests and automation
// (--dump-scene, replay "dump"). Layout in Options.cpp's usage text.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace sandsmash {

class Engine;

nlohmann::json DumpScene(const Engine& engine);
// Pretty-printed; false (after one error line) when the file cannot be written.
bool WriteSceneDump(const Engine& engine, const std::string& path);

}  // namespace sandsmash
