// The bytes of a mono 48 kHz float WAV holding exactly the given samples, NaN and
// out-of-range values included (the engine's own writer cleans those, so bad-input tests
// build their files by hand).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testwav {

inline std::string floatWavBytes(const std::vector<float>& s) {
    std::string w = "RIFF";
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) w += char((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](uint16_t v) {
        w += char(v & 0xFF);
        w += char(v >> 8);
    };
    const uint32_t n = uint32_t(s.size() * 4);
    u32(36 + n);
    w += "WAVEfmt ";
    u32(16);
    u16(3);
    u16(1);
    u32(48000);
    u32(48000 * 4);
    u16(4);
    u16(32);
    w += "data";
    u32(n);
    w.append(reinterpret_cast<const char*>(s.data()), n);
    return w;
}

} // namespace testwav
