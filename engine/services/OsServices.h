// What the operating system does for the program: opening a web address in
// the desktop's browser, quitting, the app's package identifier and clearing
// the download cache.
//
//   Application::OpenURL(Settings::Current().storeDetailsUrl + Application::identifier());
//   Application::Quit();   // the program loop ends after this frame
//
// OpenURL accepts only http and https addresses without spaces or control
// characters, and hands the address to xdg-open as one argument of its own
// (posix_spawnp: no shell ever reads it); in the browser it opens a new tab.
// Anything else is refused with one log line. Headless runs and tests replace
// the opener (SetOpener).
#pragma once

#include <functional>
#include <string>

namespace sandsmash::Application {

// True when the address was handed to the opener.
bool OpenURL(const std::string& address);
// Whether OpenURL would accept the address.
bool IsOpenableUrl(const std::string& address);
// Replaces the program that opens addresses; null restores xdg-open.
void SetOpener(std::function<bool(const std::string& address)> opener);

void Quit();
bool quitRequested();
void ResetQuit();

// The package identifier, from the settings ("packageId").
std::string identifier();

}  // namespace sandsmash::Application

namespace sandsmash::Caching {

// Empties <data dir>/cache (downloaded content); false when it could not.
bool ClearCache();

}  // namespace sandsmash::Caching
