/*
 * Draws one song analysis into an in-memory RGB image and writes it out as a PNG. writePlot fixes
 * the panel geometry first, then paints in layers where later strokes cover earlier ones: grid,
 * beats, band curves, tempo curve, frames, legend. Times and values pass through small mapping
 * lambdas to pixels, and everything drawn, text included, ends in Canvas::set, which clips and
 * blends. The font is loaded once per process and shared by all plots, and a plot without it still
 * succeeds. The output file is committed only after the encoder reports success.
 */
#include "offline/Plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include <stb_image_write.h>
#include <stb_truetype.h>

#include <fmt/format.h>

#include "host/core/Log.h"
#include "host/core/OutputFile.h"

namespace offline {
namespace {

struct Rgb {
    uint8_t r, g, b;
};

// Pixels are packed row by row, three bytes each, with y growing downwards, which is the layout
// the PNG encoder is given at the end.
class Canvas {
public:
    Canvas(int w, int h, Rgb bg) : w(w), h(h), px(size_t(w) * h * 3) {
        for (int i = 0; i < w * h; ++i) set(i % w, i / w, bg, 1);
    }
    // Blends c over the pixel by a and ignores points outside the canvas, so callers need not
    // clip. The differences are computed as int and may be negative: 255 towards 120 at 0.35 gives
    // 207.75, stored as 207.
    void set(int x, int y, Rgb c, float a) {
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
        uint8_t* p = &px[(size_t(y) * w + x) * 3];
        a = std::min(1.0f, a);
        p[0] = uint8_t(p[0] + (c.r - p[0]) * a);
        p[1] = uint8_t(p[1] + (c.g - p[1]) * a);
        p[2] = uint8_t(p[2] + (c.b - p[2]) * a);
    }
    // x1 and y1 are exclusive, so a one-pixel line is passed as x, x + 1. Clipping the bounds up
    // front keeps the loops within the canvas.
    void rect(int x0, int y0, int x1, int y1, Rgb c, float a = 1) {
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x) set(x, y, c, a);
    }
    // Anti-aliased line of about `width` pixels (distance-to-segment coverage).
    void line(double x0, double y0, double x1, double y1, Rgb c, double width = 1.5, float alpha = 1) {
        // Coverage reaches zero at width / 2 + 0.5 from the segment, so this margin makes the
        // scanned box hold every pixel the line touches.
        const double r = width / 2 + 1;
        const int xa = int(std::floor(std::min(x0, x1) - r)), xb = int(std::ceil(std::max(x0, x1) + r));
        const int ya = int(std::floor(std::min(y0, y1) - r)), yb = int(std::ceil(std::max(y0, y1) + r));
        const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
        for (int y = ya; y <= yb; ++y)
            for (int x = xa; x <= xb; ++x) {
                // Position of the pixel's projection along the segment, clamped to its ends. A
                // segment of zero length would divide by zero, so it is treated as a point and
                // drawn as a dot.
                double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
                t = std::clamp(t, 0.0, 1.0);
                const double ex = x0 + t * dx - x, ey = y0 + t * dy - y;
                // Distance to the nearest point of the segment. At width 1.5 a pixel is fully
                // covered up to 0.25 away and fades to nothing at 1.25.
                const double d = std::sqrt(ex * ex + ey * ey);
                set(x, y, c, alpha * float(std::clamp(width / 2 + 0.5 - d, 0.0, 1.0)));
            }
    }
    int w, h;
    std::vector<uint8_t> px;
};

// Text through stb_truetype with the system's DejaVu Sans; without the font the plot
// still renders, just unlabelled (the caller is told).
class Font {
public:
    // Built on the first call, so the font file is read once; a font installed later is not picked
    // up until the process restarts.
    static Font& get() {
        static Font f;
        return f;
    }
    bool ok() const { return m_ok; }
    // Draws `text` with its left end at x and baseline at y; returns the advance.
    int draw(Canvas& c, const std::string& text, int x, int y, float px, Rgb col, bool measureOnly = false) {
        if (!m_ok) return 0;
        // One instance serves the whole process, so concurrent plots take turns here. The mutex is
        // not recursive: a caller inside this class must not already hold it.
        std::lock_guard lock(m_mutex);
        const float scale = stbtt_ScaleForPixelHeight(&m_info, px);
        // Kept as a double so that fractional advances add up; rounding at each glyph would make
        // the spacing drift.
        double pen = x;
        for (size_t i = 0; i < text.size(); ++i) {
            // One byte is one code point. The cast keeps bytes from 128 up from turning negative
            // where char is signed.
            const int ch = (unsigned char)text[i];
            int adv, lsb;
            stbtt_GetCodepointHMetrics(&m_info, ch, &adv, &lsb);
            if (!measureOnly) {
                int bw, bh, ox, oy;
                // ox and oy place the bitmap relative to the pen and the baseline; oy is negative
                // for a glyph that rises above the baseline. A space has an empty bitmap, so the
                // loops below do nothing.
                unsigned char* bmp = stbtt_GetCodepointBitmap(&m_info, 0, scale, ch, &bw, &bh, &ox, &oy);
                for (int yy = 0; yy < bh; ++yy)
                    for (int xx = 0; xx < bw; ++xx)
                        c.set(int(pen) + ox + xx, y + oy + yy, col, bmp[yy * bw + xx] / 255.0f);
                stbtt_FreeBitmap(bmp, nullptr);
            }
            pen += adv * scale;
            if (i + 1 < text.size()) pen += scale * stbtt_GetCodepointKernAdvance(&m_info, ch, (unsigned char)text[i + 1]);
        }
        return int(pen - x);
    }
    // Runs draw() in measuring mode, so measured and drawn advances agree; the tiny canvas only
    // satisfies the parameter. Gives 0 without a font.
    int width(const std::string& text, float px) {
        Canvas dummy(1, 1, {0, 0, 0});
        return draw(dummy, text, 0, 0, px, {0, 0, 0}, true);
    }

private:
    Font() {
        std::ifstream f("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        if (!f) return;
        m_data.assign(std::istreambuf_iterator<char>(f), {});
        m_ok = !m_data.empty() &&
               stbtt_InitFont(&m_info, reinterpret_cast<const unsigned char*>(m_data.data()), 0) != 0;
    }
    // m_info keeps pointers into this buffer, so it must not be changed or freed while the font is
    // in use.
    std::vector<char> m_data;
    stbtt_fontinfo m_info{};
    bool m_ok = false;
    std::mutex m_mutex;
};

// Rounds the raw step up to 1, 2, 5 or 10 times a power of ten, so there are about targetTicks
// ticks or fewer: a range of 240 with 10 ticks gives 24 raw and a step of 50. The range must be
// positive because of the logarithm.
double niceStep(double range, int targetTicks) {
    const double raw = range / std::max(1, targetTicks);
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * mag) return m * mag;
    // Reached only if rounding in log10 or pow leaves mag slightly too small.
    return 10 * mag;
}

// Indexed by band number, in step with kBandLabels and the order of SongAnalysis::bandLevels.
const std::array<Rgb, 7> kBandColours{{
    {128, 0, 38}, {227, 26, 28}, {253, 141, 60}, {65, 171, 93}, {33, 113, 181}, {106, 81, 163}, {140, 140, 140},
}};
const std::array<const char*, 7> kBandLabels{"SubBass", "Bass", "LowMid", "Mid", "UpperMid", "High", "VeryHigh"};

} // namespace

Result<void> writePlot(const std::string& path, const SongAnalysis& a, const PlotOptions& opts) {
    const int W = std::max(400, opts.width), H = std::max(250, opts.height);
    Canvas c(W, H, {255, 255, 255});
    Font& font = Font::get();
    const Rgb ink{30, 30, 30}, grid{225, 225, 225}, beatCol{0, 0, 0};
    const int left = 70, right = 170, top = 44, bottom = 56;
    // Band levels above, the tempo curve below them (a third of the height).
    const int x0 = left, x1 = W - right, y0 = top;
    // At the default height of 700 the level panel spans y 44 to 444 and the tempo panel 468 to
    // 644; the gap of 24 separates them.
    const int ty1 = H - bottom, ty0 = y0 + (ty1 - y0) * 2 / 3 + 24, y1 = ty0 - 24;
    const double t0 = std::max(0.0, opts.fromSeconds);
    // An end at or before the start, such as the default -1, means the end of the clip.
    const double t1 = opts.toSeconds > t0 ? std::min(opts.toSeconds, a.clipLength) : a.clipLength;
    const double span = std::max(1e-3, t1 - t0);
    constexpr double kDbLow = -80, kDbHigh = 0;
    // X does not clamp, so each drawing loop below must drop times outside t0..t1 or it would
    // paint into the margins. Y does clamp: -80 dB lands on y1, 0 dB on y0.
    auto X = [&](double t) { return x0 + (t - t0) / span * (x1 - x0); };
    auto Y = [&](double db) { return y1 - (std::clamp(db, kDbLow, kDbHigh) - kDbLow) / (kDbHigh - kDbLow) * (y1 - y0); };

    // Grid and ticks.
    const double tStep = niceStep(span, 10);
    // Starts at the first multiple of the step inside the range; the small tolerance keeps the
    // last tick when repeated addition overshoots slightly.
    for (double t = std::ceil(t0 / tStep) * tStep; t <= t1 + 1e-9; t += tStep) {
        const int x = int(std::lround(X(t)));
        c.rect(x, y0, x + 1, y1, grid);
        c.rect(x, y1, x + 1, y1 + 5, ink);
        c.rect(x, ty0, x + 1, ty1, grid);
        c.rect(x, ty1, x + 1, ty1 + 5, ink);
        const std::string label = tStep < 1 ? fmt::format("{:.1f}", t) : fmt::format("{:.0f}", t);
        font.draw(c, label, x - font.width(label, 13) / 2, ty1 + 19, 13, ink);
    }
    for (double db = kDbLow; db <= kDbHigh + 1e-9; db += 10) {
        const int y = int(std::lround(Y(db)));
        c.rect(x0, y, x1, y + 1, grid);
        c.rect(x0 - 5, y, x0, y + 1, ink);
        const std::string label = fmt::format("{:.0f}", db);
        font.draw(c, label, x0 - 9 - font.width(label, 13), y + 5, 13, ink);
    }
    // Beats under the curves: light full-height lines, dark ticks along the top.
    for (double b : a.beats) {
        if (b < t0 || b > t1) continue;
        const double x = X(b);
        c.line(x, y0, x, y1, {120, 120, 120}, 1.0, 0.35f);
        c.line(x, y0 - 8, x, y0, beatCol, 1.5);
    }
    // Band levels (dB of the band's mean magnitude, the sampler's band level).
    for (size_t band = 0; band < a.bandLevels.size() && band < 7; ++band) {
        const auto& lv = a.bandLevels[band];
        double px = 0, py = 0;
        bool have = false;
        for (size_t k = 0; k < lv.size() && k < a.frameTimes.size(); ++k) {
            const double t = a.frameTimes[k];
            if (t < t0 || t > t1) continue;
            // The floor of 1e-5 is -100 dB: it keeps log10 away from zero, and Y then pins such
            // silence to the bottom of the panel.
            const double db = 20 * std::log10(std::max(1e-5f, lv[k]));
            const double x = X(t), y = Y(db);
            if (have) c.line(px, py, x, y, kBandColours[band], 1.4);
            px = x, py = y, have = true;
        }
    }
    // Tempo curve, with the phase changes marked: at each beat interval the median BPM of
    // the eight around it (the mean of the middle two). Beats fall on onset frames (about
    // 10 ms apart), so single intervals jitter by several BPM at a steady tempo, often
    // long and short in turn; the median of an even count evens that out and still draws
    // a change of tempo as a step, and a missed beat does not move it.
    std::vector<double> tempo(a.beatBpm.size());
    {
        constexpr size_t kBefore = 4, kAfter = 3;
        std::vector<double> around;
        for (size_t i = 0; i < a.beatBpm.size(); ++i) {
            // The window is i - 4 to i + 3, cut at both ends of the song, so it may hold an odd
            // count but always includes i. For 118, 122, 118, 122, 60, 118, 122, 118 the middle
            // two are both 118, and the 60 has no effect.
            const size_t lo = i > kBefore ? i - kBefore : 0, hi = std::min(a.beatBpm.size(), i + kAfter + 1);
            around.assign(a.beatBpm.begin() + long(lo), a.beatBpm.begin() + long(hi));
            std::sort(around.begin(), around.end());
            const size_t m = around.size() / 2;
            tempo[i] = around.size() % 2 ? around[m] : 0.5 * (around[m - 1] + around[m]);
        }
    }
    double bLo = 1e9, bHi = 0;
    for (size_t i = 0; i < tempo.size() && i < a.beats.size(); ++i)
        if (a.beats[i] >= t0 && a.beats[i] <= t1) bLo = std::min(bLo, tempo[i]), bHi = std::max(bHi, tempo[i]);
    // bHi is still 0 when no tempo value is in view; the axis then spans 10% either side of the
    // song's BPM, or 60 to 180 if that is unknown too.
    if (bHi <= 0) bLo = a.bpm > 0 ? a.bpm * 0.9 : 60, bHi = a.bpm > 0 ? a.bpm * 1.1 : 180;
    // Treating the range as at least 4 BPM keeps the step at 1 or more, so whole-number labels
    // suffice. Values from 118 to 122 give a step of 2 and an axis from 116 to 124; the
    // quarter-step padding also keeps bLo below bHi, which TY divides by.
    const double bStep = niceStep(std::max(4.0, (bHi - bLo) * 1.2), 4);
    bLo = std::floor((bLo - bStep * 0.25) / bStep) * bStep;
    bHi = std::ceil((bHi + bStep * 0.25) / bStep) * bStep;
    auto TY = [&](double bpm) { return ty1 - (std::clamp(bpm, bLo, bHi) - bLo) / (bHi - bLo) * (ty1 - ty0); };
    for (double b = bLo; b <= bHi + 1e-9; b += bStep) {
        const int y = int(std::lround(TY(b)));
        c.rect(x0, y, x1, y + 1, grid);
        c.rect(x0 - 5, y, x0, y + 1, ink);
        const std::string label = fmt::format("{:.0f}", b);
        font.draw(c, label, x0 - 9 - font.width(label, 13), y + 5, 13, ink);
    }
    const Rgb tempoCol{20, 90, 200}, flipCol{220, 30, 30};
    for (double t : a.phaseChanges) {
        if (t < t0 || t > t1) continue;
        c.line(X(t), y0, X(t), ty1, flipCol, 2.0, 0.8f);
    }
    {
        double px = 0, py = 0;
        bool have = false;
        // Value i belongs to the interval from beat i to beat i + 1, so it is drawn at the
        // midpoint and needs both beats. The axis range was chosen by beat i alone, so an edge
        // point can fall outside it; TY clamps that point into the panel.
        for (size_t i = 0; i < tempo.size() && i + 1 < a.beats.size(); ++i) {
            const double t = 0.5 * (a.beats[i] + a.beats[i + 1]);
            if (t < t0 || t > t1) continue;
            const double x = X(t), y = TY(tempo[i]);
            if (have) c.line(px, py, x, y, tempoCol, 1.6);
            px = x, py = y, have = true;
        }
    }
    c.rect(x0, ty0, x1, ty0 + 1, ink);
    c.rect(x0, ty1, x1 + 1, ty1 + 1, ink);
    c.rect(x0, ty0, x0 + 1, ty1, ink);
    c.rect(x1, ty0, x1 + 1, ty1, ink);
    font.draw(c, "tempo (BPM)", x0 + 6, ty0 + 16, 13, ink);

    // Frame, labels, legend.
    c.rect(x0, y0, x1, y0 + 1, ink);
    c.rect(x0, y1, x1 + 1, y1 + 1, ink);
    c.rect(x0, y0, x0 + 1, y1, ink);
    c.rect(x1, y0, x1 + 1, y1, ink);
    const std::string title = opts.title.empty() ? "band levels and beats" : opts.title;
    font.draw(c, title, x0, 28, 18, ink);
    const std::string xLabel = "time (s)";
    font.draw(c, xLabel, (x0 + x1) / 2 - font.width(xLabel, 14) / 2, H - 14, 14, ink);
    font.draw(c, "level (dB)", 8, 28, 14, ink); // above the axis: no rotated text needed
    int ly = y0 + 8;
    const int lx = x1 + 16;
    // All seven bands are listed even if the analysis holds fewer; ly moves down one row after
    // each entry.
    for (int band = 0; band < 7; ++band) {
        c.line(lx, ly, lx + 22, ly, kBandColours[size_t(band)], 3);
        font.draw(c, kBandLabels[size_t(band)], lx + 30, ly + 5, 14, ink);
        ly += 22;
    }
    c.line(lx + 11, ly - 8, lx + 11, ly + 8, beatCol, 1.5);
    font.draw(c, fmt::format("beat ({})", a.beats.size()), lx + 30, ly + 5, 14, ink);
    ly += 22;
    font.draw(c, fmt::format("{:.1f} BPM", a.bpm), lx + 4, ly + 5, 14, ink);
    ly += 22;
    c.line(lx, ly, lx + 22, ly, tempoCol, 3);
    font.draw(c, "beat tempo", lx + 30, ly + 5, 14, ink);
    ly += 22;
    c.line(lx + 11, ly - 8, lx + 11, ly + 8, flipCol, 2);
    font.draw(c, fmt::format("phase change ({})", a.phaseChanges.size()), lx + 30, ly + 5, 14, ink);

    auto file = OutputFile::create(path);
    if (!file) return file.error();
    // The encoder passes its bytes to the callback, with the output file as context. The stride W
    // * 3 matches the canvas's unpadded rows. On failure the function returns before commit().
    if (!stbi_write_png_to_func(
            [](void* ctx, void* data, int size) { static_cast<OutputFile*>(ctx)->write(data, size_t(size)); }, &*file,
            W, H, 3, c.px.data(), W * 3))
        return makeError(path, "cannot write the plot: the encoder failed");
    if (auto r = file->commit(); !r) return r;
    // A missing font is only a warning, given once the plot has been committed, and the call still
    // reports success.
    if (!font.ok()) Log::warning(path + ": written without labels (/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf is missing)");
    return {};
}

} // namespace offline
