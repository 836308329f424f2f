// Readable, stable names for the cases of parameterised suites, so that
// `ctest -N` lists sentences and `ctest -R` selects a case by what it checks.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace sandsmash::testing {

// Letters and digits are kept, every other run of characters becomes one
// underscore, and the name stops at 48 characters.
inline std::string CaseName(std::string_view text) {
    std::string out;
    bool gap = false;
    for (unsigned char c : text) {
        if (out.size() >= 48) break;
        if (std::isalnum(c)) {
            if (gap && !out.empty()) out += '_';
            out += static_cast<char>(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    return out.empty() ? "Empty" : out;
}

// For free texts that may read the same once cleaned: the case's place is added.
inline std::string CaseName(std::string_view text, std::size_t index) {
    return CaseName(text) + "_" + std::to_string(index);
}

}  // namespace sandsmash::testing
