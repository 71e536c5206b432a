/*
 * Uploads an RGBA image to the bound 2D texture and, on request, builds its smaller levels on the
 * CPU, each averaged from the one before.
 */
#include "host/render/GlMipmaps.h"

#include <epoxy/gl.h>

#include <algorithm>

std::vector<uint8_t> halveRgba(const uint8_t* rgba, int w, int h, int& outW, int& outH) {
    outW = std::max(1, w / 2);
    outH = std::max(1, h / 2);
    std::vector<uint8_t> out(static_cast<size_t>(outW) * outH * 4);
    const size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < outH; ++y) {
        // Clamping matters when a side is 1: both rows are then row 0, so a 4x1 image still halves
        // to 2x1.
        const uint8_t* r0 = rgba + static_cast<size_t>(std::min(2 * y, h - 1)) * row;
        const uint8_t* r1 = rgba + static_cast<size_t>(std::min(2 * y + 1, h - 1)) * row;
        uint8_t* o = &out[static_cast<size_t>(y) * outW * 4];
        for (int x = 0; x < outW; ++x) {
            const size_t a = static_cast<size_t>(std::min(2 * x, w - 1)) * 4;
            const size_t b = static_cast<size_t>(std::min(2 * x + 1, w - 1)) * 4;
            // Adding 2 rounds to nearest: 0, 0, 1, 1 gives 1, not 0.
            for (int c = 0; c < 4; ++c)
                o[x * 4 + c] = static_cast<uint8_t>((r0[a + c] + r0[b + c] + r1[a + c] + r1[b + c] + 2) / 4);
        }
    }
    return out;
}

void uploadTexture2D(const uint8_t* rgba, int w, int h, bool mipmapped) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    int level = 0;
    if (mipmapped && w > 0 && h > 0) {
        std::vector<uint8_t> prev;
        const uint8_t* src = rgba;
        // Runs until both sides are 1: 8x2 yields 4x1, 2x1 and 1x1, so `level` ends at 3.
        while (w > 1 || h > 1) {
            int nw = 0, nh = 0;
            std::vector<uint8_t> next = halveRgba(src, w, h, nw, nh);
            glTexImage2D(GL_TEXTURE_2D, ++level, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, next.data());
            // `src` points into `prev`, so it is replaced only after the halving has read it.
            prev = std::move(next);
            src = prev.data();
            w = nw;
            h = nh;
        }
    }
    // Only the levels uploaded here count: a texture shrunk since keeps no stale ones.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level);
}
