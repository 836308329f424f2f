/*
 * Gives the game its links to the system: opening web addresses, a quit flag, the package id and
 * clearing the cache folder. OpenURL first checks the address, then logs a shortened form, then
 * hands it to the opener set through SetOpener or, without one, to SystemOpen, which differs
 * between the browser and the desktop. Quit only raises a flag; the process ends when whoever
 * polls quitRequested acts on it.
 */
#include "engine/services/OsServices.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/threading.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/core/Log.h"
#include "engine/services/Http.h"
#include "engine/services/Settings.h"

#ifndef __EMSCRIPTEN__
// POSIX leaves this declaration to the program. It is passed on so that xdg-open sees the same
// environment, including the desktop session's variables.
extern char** environ;
#endif

namespace sandsmash::Application {

namespace {

// A static inside a function is built on first use, so SetOpener works even during the start-up of
// other static objects.
std::function<bool(const std::string&)>& Opener() {
    static std::function<bool(const std::string&)> opener;
    return opener;
}

std::atomic<bool> g_quit{false};

// Only `s` is lowered, so `prefix` must be written in lower case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

#ifdef __EMSCRIPTEN__
// A new tab, without a handle back to this page. A tap's user activation lasts
// a few seconds, so the frame that handles it may still open one.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"  // EM_ASM's $0 arguments
bool SystemOpen(const std::string& address) {
    // This form waits for the main thread to run the script, so the pointer from c_str() stays
    // valid throughout. The result of window.open is not looked at: true means only that the call
    // was made.
    MAIN_THREAD_EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener"); }, address.c_str());
    return true;
}
#pragma clang diagnostic pop
#else
bool SystemOpen(const std::string& address) {
    // The address is argv[1] of xdg-open: never a shell command line.
    std::string program = "xdg-open";
    // argv needs writable strings, hence the local copies.
    std::string arg = address;
    char* argv[] = {program.data(), arg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 go to /dev/null so the helper's output stays out of the game's own.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself rather than setting errno. Zero means the
    // helper started, not that a page opened.
    if (rc != 0) {
        Log::Error("Cannot open %s: xdg-open could not be started (%s)", http::Shown(address).c_str(),
                   std::strerror(rc));
        return false;
    }
    // Reaped in the background so no zombie is left behind.
    std::thread([pid] {
        int status = 0;
        // `pid` is captured by value because this wait outlasts the function.
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}
#endif

}  // namespace

bool IsOpenableUrl(const std::string& address) {
    if (address.size() > 4096) return false;
    size_t schemeLength;
    if (StartsWithNoCase(address, "https://"))
        schemeLength = 8;
    else if (StartsWithNoCase(address, "http://"))
        schemeLength = 7;
    else
        return false;
    if (address.size() == schemeLength) return false;
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

bool OpenURL(const std::string& address) {
    if (!IsOpenableUrl(address)) {
        Log::Warning("OpenURL refused \"%s\": only http and https addresses without spaces are opened",
                     LogField(address).c_str());
        return false;
    }
    // Query strings and user names may carry personal data: the log shows neither.
    Log::Info("Opening %s", http::Shown(address).c_str());
    // A set opener replaces the system one entirely, and its answer is returned as it is. It only
    // ever receives addresses that passed the check above.
    if (auto& opener = Opener()) return opener(address);
    return SystemOpen(address);
}

// Setting an empty function brings SystemOpen back.
void SetOpener(std::function<bool(const std::string&)> opener) { Opener() = std::move(opener); }

void Quit() { g_quit = true; }
bool quitRequested() { return g_quit; }
// The flag stays raised until this is called.
void ResetQuit() { g_quit = false; }

std::string identifier() { return Settings::Current().packageId; }

}  // namespace sandsmash::Application

namespace sandsmash::Caching {

bool ClearCache() {
    const std::string& dataDir = Settings::Current().dataDir;
    // With no data folder the path would be a relative "cache" under the working directory, and
    // that would be deleted instead.
    if (dataDir.empty()) return false;
    std::error_code ec;
    std::filesystem::path cache = std::filesystem::path(dataDir) / "cache";
    // Removes the folder itself as well as its contents. A folder that does not exist is no error,
    // so clearing twice returns true both times. Passing `ec` makes a failure come back as a value
    // instead of an exception; some files may already be gone by then.
    std::filesystem::remove_all(cache, ec);
    if (ec) {
        Log::Error("Cannot clear the cache %s: %s", cache.string().c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

}  // namespace sandsmash::Caching
