// One EGL surfaceless context for every GL test of a test program (creating one costs
// 40-230 ms), plus reference-image comparison.
//
// References live in tests/host/render/ref/. To regenerate after an intended change:
//   BS_UPDATE_REFS=1 build/<dir>/tests/host_render/<test> ; then look at the PNGs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host/platform/egl/EglContext.h"
#include "host/render/PngWriter.h"
#include "host/render/GlRenderer.h"
#include "host/render/Texture.h"

class GlTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        if (!s_context) {
            auto c = EglContext::create();
            if (!c) {
                s_error = c.error().message();
                return;
            }
            s_context = std::move(c.value()).release();
        }
        s_context->makeCurrent();
    }

protected:
    void SetUp() override {
        if (!s_context) GTEST_SKIP() << "no GL context: " << s_error;
        s_context->makeCurrent();
    }
    static inline EglContext* s_context = nullptr; // lives until exit: drivers dislike teardown order
    static inline std::string s_error;
};

inline std::string refPath(const std::string& name) {
    return std::string(BS_SOURCE_DIR) + "/tests/host/render/ref/" + name + ".png";
}

// Compares with the reference: the mean difference per channel and the share of pixels
// that differ clearly must both stay small (software rasterisers differ in last bits).
inline ::testing::AssertionResult matchesReference(const Image& img, const std::string& name) {
    std::string path = refPath(name);
    std::string outDir = std::string(BS_BINARY_DIR) + "/tests/host_render/out";
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    PngWriter::writeNow(outDir + "/" + name + ".png", img);
    if (std::getenv("BS_UPDATE_REFS")) {
        PngWriter::writeNow(path, img, 9);
        return ::testing::AssertionSuccess() << "reference rewritten";
    }
    auto ref = Texture::tryLoad(path);
    if (!ref) return ::testing::AssertionFailure() << ref.error().message();
    const Texture& r = **ref;
    if (r.width() != img.width || r.height() != img.height)
        return ::testing::AssertionFailure() << "size " << img.width << "x" << img.height
                                             << " vs reference " << r.width() << "x" << r.height();
    double sum = 0;
    size_t bad = 0;
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            int d = std::abs(int(img.rgba[i + c]) - int(r.pixels()[i + c]));
            sum += d;
            worst = std::max(worst, d);
        }
        if (worst > 24) ++bad;
    }
    size_t pixels = img.rgba.size() / 4;
    double mean = sum / (pixels * 3.0);
    double badShare = double(bad) / pixels;
    if (mean > 1.5 || badShare > 0.01)
        return ::testing::AssertionFailure()
               << name << ": mean channel difference " << mean << ", " << badShare * 100
               << "% pixels clearly different (see " << outDir << "/" << name << ".png)";
    return ::testing::AssertionSuccess();
}
