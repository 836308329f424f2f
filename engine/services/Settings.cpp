/*
 * Builds the program's settings in layers: built-in defaults, then the settings file in the config
 * directory, then an optional one in the data directory. Each file is applied to a copy that
 * replaces the settings only at the end, so an unparsable file changes nothing, while a single bad
 * key is logged and keeps its earlier value. One process-wide object holds the current settings
 * without a lock, so it must not be replaced while another thread reads it.
 */
#include "engine/services/Settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The address relative to the page (document.baseURI), or "" where there is no page.
EM_JS(char*, sandsmash_page_relative_url, (const char* relative), {
    try {
        var s = new URL(UTF8ToString(relative), document.baseURI).href;
        // Counts UTF-8 bytes, not characters, plus one for the terminator. The C++ caller owns the
        // buffer and releases it with free.
        var n = lengthBytesUTF8(s) + 1;
        var p = _malloc(n);
        stringToUTF8(s, p, n);
        return p;
    } catch (e) {
        // Without a document, or with an address that cannot be resolved, the exception ends here
        // as a null pointer, and RelativeUrl falls back to a file address.
        return 0;
    }
});
#endif

namespace sandsmash {

namespace {

using nlohmann::json;

Settings& CurrentStorage() {
    // Built on first use, so it is ready even for code that runs during static initialization.
    static Settings settings;
    return settings;
}

// file://, with the characters a URL cannot carry percent-encoded.
std::string FileUrl(const std::filesystem::path& path) {
    // A relative path is resolved against the working directory of this moment; ".." parts are
    // folded without looking at the disk.
    std::string p = std::filesystem::absolute(path).lexically_normal().string();
    std::string out = "file://";
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : p) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Works byte by byte: a space (0x20) becomes %20, and a two-byte character such as C3
            // A9 becomes %C3%A9.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A relative address: next to the settings file on the desktop; in a page, next
// to index.html (the page's files are what the host serves, the settings file
// sits in the packed data).
std::string RelativeUrl(const std::string& settingsPath, const std::string& url) {
#ifdef __EMSCRIPTEN__
    if (char* resolved = sandsmash_page_relative_url(url.c_str())) {
        std::string out = resolved;
        std::free(resolved);
        return out;
    }
#endif
    return FileUrl(std::filesystem::path(settingsPath).parent_path() / url);
}

// Reads typed keys of one object; each bad key gets one error line and keeps its earlier value.
class Reader {
public:
    // Keeps references, so path and flag must outlive the reader. The flag is only ever cleared,
    // so one bad key marks the whole file.
    Reader(const std::string& path, bool& ok) : path_(path), ok_(ok) {}

    void Text(const json& obj, const char* key, std::string& out) {
        auto it = obj.find(key);
        // A missing key is no error: the value from the earlier layer stays without a log line.
        if (it == obj.end()) return;
        if (it->is_string()) out = it->get<std::string>();
        else Bad(key, "a text");
    }
    void Number(const json& obj, const char* key, double& out, double lo, double hi) {
        auto it = obj.find(key);
        if (it == obj.end()) return;
        if (!it->is_number()) return Bad(key, "a number");
        double v = it->get<double>();
        // Both bounds are allowed: with 0 to 1, a fill rate of 1 passes and 1.5 is refused.
        if (!(v >= lo && v <= hi)) return Bad(key, RangeText(lo, hi).c_str());
        out = v;
    }
    void Integer(const json& obj, const char* key, int& out, int lo, int hi) {
        // Starts from the present value, so a missing or refused key writes the same number back.
        // A fraction is cut off: 2.9 becomes 2.
        double v = out;
        Number(obj, key, v, lo, hi);
        out = static_cast<int>(v);
    }
    void Integer64(const json& obj, const char* key, long long& out) {
        auto it = obj.find(key);
        if (it == obj.end()) return;
        // Read directly, not through a double, which cannot hold every whole number above 2^53.
        // 5.0 is refused because JSON parsing makes it a floating-point value.
        if (it->is_number_integer()) out = it->get<long long>();
        else Bad(key, "a whole number");
    }
    void Flag(const json& obj, const char* key, bool& out) {
        auto it = obj.find(key);
        if (it == obj.end()) return;
        if (it->is_boolean()) out = it->get<bool>();
        else Bad(key, "true or false");
    }
    const json* Object(const json& obj, const char* key) {
        auto it = obj.find(key);
        if (it == obj.end()) return nullptr;
        // The pointer leads into the parsed document and is valid only while that lives. Null
        // means missing or of the wrong type, and callers then skip the group.
        if (it->is_object()) return &*it;
        Bad(key, "an object");
        return nullptr;
    }

private:
    static std::string RangeText(double lo, double hi) {
        std::ostringstream s;
        s << "a number from " << lo << " to " << hi;
        return s.str();
    }
    void Bad(const char* key, const char* expected) {
        Log::Error("Settings file %s: \"%s\" must be %s; keeping its earlier value", path_.c_str(),
                   key, expected);
        ok_ = false;
    }
    const std::string& path_;
    bool& ok_;
};

}  // namespace

bool Settings::ApplyFile(const std::string& path, Settings& into, bool optional) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (!optional) Log::Error("Settings file %s is missing; using the built-in defaults", path.c_str());
        // A missing optional file counts as success, a missing required one as failure; the
        // settings stay untouched in both cases.
        return optional;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof()) {
        Log::Error("Settings file %s cannot be read; ignoring it", path.c_str());
        return false;
    }
    json doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        Log::Error("Settings file %s is not a JSON object; ignoring it", path.c_str());
        return false;
    }

    // Bad keys are skipped (their earlier values stay); the good ones apply.
    Settings s = into;
    bool ok = true;
    Reader r(path, ok);
    r.Text(doc, "packageId", s.packageId);
    r.Text(doc, "storeDetailsUrl", s.storeDetailsUrl);
    r.Text(doc, "privacyPolicyUrl", s.privacyPolicyUrl);
    if (const json* ads = r.Object(doc, "adUnits")) {
        r.Text(*ads, "interstitialHigh", s.adUnits.interstitialHigh);
        r.Text(*ads, "interstitialMedium", s.adUnits.interstitialMedium);
        r.Text(*ads, "rewardedHigh", s.adUnits.rewardedHigh);
        r.Text(*ads, "rewardedMedium", s.adUnits.rewardedMedium);
        r.Text(*ads, "banner", s.adUnits.banner);
    }
    if (const json* h = r.Object(doc, "houseAds")) {
        r.Number(*h, "latencySeconds", s.houseAds.latencySeconds, 0, 120);
        r.Number(*h, "fillRate", s.houseAds.fillRate, 0, 1);
        r.Flag(*h, "offline", s.houseAds.offline);
        r.Number(*h, "interstitialCloseDelaySeconds", s.houseAds.interstitialCloseDelaySeconds, 0, 60);
        r.Number(*h, "rewardedSeconds", s.houseAds.rewardedSeconds, 0, 120);
        r.Integer64(*h, "paidValueMicros", s.houseAds.paidValueMicros);
        r.Text(*h, "paidCurrency", s.houseAds.paidCurrency);
    }
    if (const json* pacing = r.Object(doc, "adPacing"))
        r.Number(*pacing, "interstitialGapSeconds", s.adPacing.interstitialGapSeconds, 0, 3600);
    if (const json* a = r.Object(doc, "analytics")) {
        r.Text(*a, "endpoint", s.analytics.endpoint);
        r.Integer(*a, "maxQueuedEvents", s.analytics.maxQueuedEvents, 1, 1000000);
        r.Integer(*a, "batchSize", s.analytics.batchSize, 1, 1000);
        r.Number(*a, "timeoutSeconds", s.analytics.timeoutSeconds, 0.1, 600);
        r.Number(*a, "initialBackoffSeconds", s.analytics.initialBackoffSeconds, 0.01, 3600);
        r.Number(*a, "maxBackoffSeconds", s.analytics.maxBackoffSeconds, 0.01, 86400);
    }
    if (const json* rc = r.Object(doc, "remoteConfig")) {
        // A separate string lets an empty address leave the earlier one in place, and lets a
        // relative one be resolved against this very file, so each layer can point to a neighbour
        // of its own.
        std::string url;
        r.Text(*rc, "url", url);
        if (!url.empty()) {
            if (url.find("://") == std::string::npos) url = RelativeUrl(path, url);
            s.remoteConfig.url = url;
        }
        r.Number(*rc, "timeoutSeconds", s.remoteConfig.timeoutSeconds, 0.1, 600);
    }
    into = std::move(s);
    return ok;
}

Settings Settings::Load(const std::string& configDir, const std::string& dataDir) {
    Settings s;
    // The result is ignored on purpose of continuing: after a failure the next layer simply
    // applies on top of the defaults. Order matters, since the later file wins.
    ApplyFile((std::filesystem::path(configDir) / "settings.json").string(), s, false);
    if (!dataDir.empty())
        ApplyFile((std::filesystem::path(dataDir) / "settings.json").string(), s, true);
    // Comes from the argument alone; ApplyFile reads no such key.
    s.dataDir = dataDir;
    return s;
}

const Settings& Settings::Current() { return CurrentStorage(); }
void Settings::SetCurrent(Settings settings) { CurrentStorage() = std::move(settings); }

std::string DefaultConfigDir() {
#ifdef SANDSMASH_ASSET_DIR
    return std::string(SANDSMASH_ASSET_DIR) + "/config";
#else
    return "assets/config";
#endif
}

std::string DefaultDataDir() {
#ifdef __EMSCRIPTEN__
    return "/data";  // mounted on IndexedDB by web/platform.js before main
#endif
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Only an absolute path is accepted; an unset, empty or relative variable falls through to
    // HOME, and then to a folder relative to the working directory.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/sandsmash";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share/sandsmash";
    return "sandsmash-data";
}

}  // namespace sandsmash
