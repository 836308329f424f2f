// Address and header helpers shared by both transfer backends (libcurl,
// browser fetch).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/core/Log.h"
#include "engine/services/Http.h"

namespace sandsmash::http {

// Everything before the first "://", so an address such as a mailto one, which has only a colon,
// gives "".
std::string Scheme(const std::string& url) {
    size_t p = url.find("://");
    if (p == std::string::npos) return "";
    std::string s = url.substr(0, p);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Cuts at the first '?' or '#', then removes what stands between the scheme and an '@'.
std::string Redacted(const std::string& url) {
    std::string u = url.substr(0, url.find_first_of("?#"));
    size_t start = url.find("://");
    if (start != std::string::npos) {
        size_t hostStart = start + 3;
        size_t at = u.find('@', hostStart);
        size_t slash = u.find('/', hostStart);
        // An '@' marks credentials only before the first slash of the rest; later it belongs to
        // the path and stays.
        if (at != std::string::npos && (slash == std::string::npos || at < slash))
            u = u.substr(0, hostStart) + u.substr(at + 1);
    }
    return u;
}

std::string Shown(const std::string& url) { return LogField(Redacted(url)); }

// Compares whole items, so "http" does not match "https". Items are lowered but not trimmed, and
// `scheme` must already be in lower case, as Scheme returns it.
bool ProtocolAllowed(const std::string& protocols, const std::string& scheme) {
    if (scheme.empty()) return false;
    size_t start = 0;
    // `<=` lets an empty or comma-ended list yield a last empty item, which cannot match because
    // an empty scheme was turned away above. After the last item `start` is size + 1 and the loop
    // ends.
    while (start <= protocols.size()) {
        size_t end = protocols.find(',', start);
        if (end == std::string::npos) end = protocols.size();
        std::string item = protocols.substr(start, end - start);
        for (char& c : item) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (item == scheme) return true;
        start = end + 1;
    }
    return false;
}

namespace {

std::string TrimSpace(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

}  // namespace

// Takes `now` from the caller instead of reading the clock, so the same input gives the same
// result.
std::optional<double> ParseRetryAfterValue(const std::string& raw, long long now) {
    const std::string v = TrimSpace(raw);
    if (v.empty()) return std::nullopt;
    if (std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); })) {
        if (v.size() > 9) return std::nullopt;
        return std::strtod(v.c_str(), nullptr);
    }
    // IMF-fixdate, the form servers send.
    char weekday[4] = {}, month[4] = {}, zone[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
    // The eight conversions must all succeed; %n is not counted among them. It stores how many
    // characters were read, and comparing that with the length rejects trailing text: "GMT+1"
    // stops after "GMT". The weekday is read but not checked against the date.
    if (std::sscanf(v.c_str(), "%3[A-Za-z], %2d %3[A-Za-z] %4d %2d:%2d:%2d %3[A-Z]%n", weekday, &day, month, &year, &hour,
                    &minute, &second, zone, &used) != 8 ||
        used != static_cast<int>(v.size()) || std::strcmp(zone, "GMT") != 0)
        return std::nullopt;
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int mon = -1;
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(month, kMonths[i]) == 0) mon = i;
    // Second 60 is let through for a leap second, and timegm carries it into the next minute.
    if (mon < 0 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 || year < 1970) return std::nullopt;
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so November 1994 becomes 94 and 10.
    tm.tm_year = year - 1900;
    tm.tm_mon = mon;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC, where mktime would apply the local zone. The date in the
    // header's example is 784111777; with `now` at 784111747 the result is 30.
    const long long when = static_cast<long long>(timegm(&tm));
    return when > now ? static_cast<double>(when - now) : 0.0;
}

// The first Retry-After line decides, even when its value is unreadable and gives nullopt. Lines
// without a colon, such as the status line, are skipped. Splitting at '\n' leaves a '\r' on each
// line, which the trimming in ParseRetryAfterValue removes.
std::optional<double> RetryAfterFromHeaders(const std::string& headers, long long now) {
    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find('\n', start);
        if (end == std::string::npos) end = headers.size();
        const std::string line = headers.substr(start, end - start);
        start = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = TrimSpace(line.substr(0, colon));
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "retry-after") return ParseRetryAfterValue(line.substr(colon + 1), now);
    }
    return std::nullopt;
}

}  // namespace sandsmash::http
