// Flag value checks shared by the command-line tools (beatscape, beatscape-analyze):
// numbers must be finite and say their allowed range in plain numbers ("from 1 to
// 1000", "0 or more"); sizes are WxH; unsigned values refuse a minus sign instead of
// wrapping. Each check returns the message CLI11 puts after the flag's name.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <CLI/CLI.hpp>

namespace cli {

// The shortest text that reads back to `v` ("1", "0.001", "1000").
inline std::string plain(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Parses the whole text as a number (false for "", "12x", "nan" stays a NaN).
inline bool parseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    const char* b = s.c_str();
    char* end = nullptr;
    out = std::strtod(b, &end);
    return end == b + s.size();
}

// A finite number in [lo, hi]; hi = infinity means "lo or more".
inline CLI::Validator number(double lo, double hi = std::numeric_limits<double>::infinity()) {
    std::string range = std::isinf(hi) ? plain(lo) + " or more" : "from " + plain(lo) + " to " + plain(hi);
    return CLI::Validator(
        [lo, hi, range](std::string& s) -> std::string {
            double v = 0;
            if (!parseNumber(s, v)) return "\"" + s + "\" is not a number (it must be " + range + ")";
            if (!std::isfinite(v)) return "must be a finite number " + range + ", not " + s;
            if (v < lo || v > hi) return "must be " + range + ", not " + s;
            return {};
        },
        std::isinf(hi) ? ">= " + plain(lo) : plain(lo) + " to " + plain(hi));
}

// A whole number in [lo, hi] (hi = the largest by default), given without a fraction.
inline CLI::Validator whole(long long lo, long long hi = std::numeric_limits<long long>::max()) {
    std::string range = hi == std::numeric_limits<long long>::max()
                            ? std::to_string(lo) + " or more"
                            : "from " + std::to_string(lo) + " to " + std::to_string(hi);
    return CLI::Validator(
        [lo, hi, range](std::string& s) -> std::string {
            long long v = 0;
            auto r = std::from_chars(s.data(), s.data() + s.size(), v);
            if (r.ec == std::errc::result_out_of_range) return "must be " + range + ", not " + s;
            if (r.ec != std::errc() || r.ptr != s.data() + s.size())
                return "\"" + s + "\" is not a whole number (it must be " + range + ")";
            if (v < lo || v > hi) return "must be " + range + ", not " + s;
            return {};
        },
        std::to_string(lo) + (hi == std::numeric_limits<long long>::max() ? "+" : " to " + std::to_string(hi)));
}

// An unsigned 64-bit value: digits only (a minus sign would wrap around).
inline CLI::Validator unsignedWhole() {
    return CLI::Validator(
        [](std::string& s) -> std::string {
            unsigned long long v = 0;
            auto r = std::from_chars(s.data(), s.data() + s.size(), v);
            if (!s.empty() && s[0] == '-') return "must be 0 or more, not " + s;
            if (r.ec == std::errc::result_out_of_range)
                return "must be from 0 to " + std::to_string(std::numeric_limits<unsigned long long>::max()) + ", not " + s;
            if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return "\"" + s + "\" is not a whole number";
            return {};
        },
        ">= 0");
}

// A file or folder name: an empty one (an unset shell variable, "$MUSIC") is refused
// rather than read as "not given".
inline CLI::Validator name(const char* what) {
    return CLI::Validator(
        [what](std::string& s) -> std::string {
            return s.empty() ? std::string("needs ") + what + ", not an empty name" : std::string();
        },
        "");
}

struct Size {
    int width = 0, height = 0;
};
// "WxH" (also "W×H" with a capital X) into a size; false if it is not two positive
// whole numbers up to 16384.
inline bool parseSize(const std::string& s, Size& out) {
    size_t x = s.find_first_of("xX");
    if (x == std::string::npos) return false;
    auto part = [](const char* b, const char* e, int& v) {
        auto r = std::from_chars(b, e, v);
        return r.ec == std::errc() && r.ptr == e && v >= 1 && v <= 16384;
    };
    return part(s.data(), s.data() + x, out.width) && part(s.data() + x + 1, s.data() + s.size(), out.height);
}
inline CLI::Validator size() {
    return CLI::Validator(
        [](std::string& s) -> std::string {
            Size z;
            if (!parseSize(s, z)) return "must be WIDTHxHEIGHT in pixels, each from 1 to 16384 (like 1280x720), not " + s;
            return {};
        },
        "WxH");
}

} // namespace cli
