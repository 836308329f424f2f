// The address and header helpers both transfer backends share (the browser
// backend reads Retry-After with them; the desktop one hands dates to libcurl).
#include <gtest/gtest.h>

#include "engine/services/Http.h"

namespace sandsmash::http {
namespace {

// Passed in as the current time, so results for dates do not depend on the real clock.
constexpr long long kNow = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT

// A date gives the seconds from kNow: 08:50:37 less 08:49:37 is 60, and one day later is 86400.
// Past dates give 0, which is a usable value, unlike the nullopt for text that cannot be read.
TEST(HttpHelpers, RetryAfterReadsSecondsAndHttpDates) {
    struct Case {
        const char* value;
        std::optional<double> seconds;
    } cases[] = {
        {"120", 120.0},
        {" 7 ", 7.0},
        {"0", 0.0},
        {"Sun, 06 Nov 1994 08:50:37 GMT", 60.0},
        {"Sun, 06 Nov 1994 08:49:37 GMT", 0.0},
        {"Sat, 05 Nov 1994 08:49:37 GMT", 0.0},  // already past
        {"Mon, 07 Nov 1994 08:49:37 GMT", 86400.0},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"1234567890", std::nullopt},  // more than nine digits
        {"soon", std::nullopt},
        {"Sun, 06 Nov 1994 08:50:37 PST", std::nullopt},
        {"Sun, 06 Foo 1994 08:50:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 25:50:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:50:37 GMT trailing", std::nullopt},
    };
    // The quotes make the empty and the space-padded values recognisable in a failure message.
    for (const Case& c : cases) EXPECT_EQ(ParseRetryAfterValue(c.value, kNow), c.seconds) << '"' << c.value << '"';
}

// The name has to match as a whole: x-retry-after ends in the wanted name but must not count. The
// last line may lack its line break.
TEST(HttpHelpers, RetryAfterIsFoundInAHeaderBlockInAnyCase) {
    EXPECT_EQ(RetryAfterFromHeaders("content-type: application/json\r\nretry-after: 30\r\n", kNow), 30.0);
    EXPECT_EQ(RetryAfterFromHeaders("Retry-After:5", kNow), 5.0);
    EXPECT_EQ(RetryAfterFromHeaders("content-type: text/plain\r\n", kNow), std::nullopt);
    EXPECT_EQ(RetryAfterFromHeaders("", kNow), std::nullopt);
    EXPECT_EQ(RetryAfterFromHeaders("x-retry-after: 5\r\n", kNow), std::nullopt);
}

// List entries are compared whole and without regard to case, so htt does not match http.
TEST(HttpHelpers, ProtocolListsAndAddresses) {
    EXPECT_TRUE(ProtocolAllowed("http,https", "https"));
    EXPECT_TRUE(ProtocolAllowed("http,https,file", "file"));
    EXPECT_TRUE(ProtocolAllowed("HTTP", "http"));
    EXPECT_FALSE(ProtocolAllowed("http,https", "file"));
    EXPECT_FALSE(ProtocolAllowed("http,https", "htt"));
    EXPECT_FALSE(ProtocolAllowed("http,https", ""));
    EXPECT_FALSE(ProtocolAllowed("", "http"));
    EXPECT_EQ(Scheme("HTTPS://example.org/x"), "https");
    EXPECT_EQ(Scheme("/relative"), "");
    // User name, password, query and fragment are dropped; scheme, host and path stay.
    EXPECT_EQ(Redacted("https://user:pw@example.org/path?key=secret#f"), "https://example.org/path");
}

}  // namespace
}  // namespace sandsmash::http
