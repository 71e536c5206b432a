// Sample-rate conversion between rates with a rational ratio (every common pair:
// 44100 -> 48000 is 160/147) by a polyphase windowed-sinc filter: flat to 45% of the
// lower rate, 100 dB down from 55% of it, group delay compensated. Streams in pieces of
// any size and gives the same floats whatever the pieces.
//
// It exists because a general arbitrary-ratio resampler spends most of its time working
// out filter coefficients per sample; with a fixed ratio they are a table, and a song
// converts many times faster at the same quality.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class PolyphaseResampler {
public:
    // nullptr when the ratio needs too many phases (then use a general resampler).
    static std::unique_ptr<PolyphaseResampler> make(int channels, int fromRate, int toRate);

    // Appends the output for `frames` more interleaved input frames to `out`. With
    // `last`, the input ends here and the tail is flushed: in total the output has
    // round(inputFrames * toRate / fromRate) frames.
    void process(const float* in, int64_t frames, bool last, std::vector<float>& out);

    // The largest magnitude an output sample can have for input within [-1, 1]: the
    // largest sum of one phase's absolute coefficients. Above 1, since a band-limited
    // signal's peaks fall between the input samples (and adversarial input, signs that
    // follow one phase's coefficients, reaches it exactly).
    float worstCaseGain() const;

private:
    PolyphaseResampler() = default;
    void emit(std::vector<float>& out, int64_t upTo);

    int m_channels = 1;
    int64_t m_up = 1, m_down = 1; // L, M
    int m_taps = 64;              // per phase
    int64_t m_center = 0;         // prototype delay, upsampled samples
    std::vector<float> m_coef;    // m_up phases x m_taps, each reversed for a forward dot product
    std::vector<std::vector<float>> m_hist; // per channel: input from m_base on
    int64_t m_base = 0;           // input index of m_hist[c][0]
    int64_t m_inFrames = 0;
    int64_t m_next = 0;           // next output frame
};
