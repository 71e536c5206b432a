// The spectrum used everywhere in the engine: live source taps, the offline analyzer
// and the microphone analysis share this one function, so a bin means the same thing
// in recorded data and in a live run.
//
// Magnitudes of the FFT of the most recent 2N samples under a Blackman-Harris window,
// scaled 2|X_k| / sum(w): a full-scale sine at a bin centre reads 1.0. Bin k is
// k * sampleRate / (2N) Hz (at 48 kHz with N = 1024: 23.4375 Hz per bin). A constant
// (0 Hz) signal reads twice its level in bin 0: the scale is set for sines, whose energy
// is split between the positive and negative frequency.
#pragma once

#include <span>

// Smallest and largest N (bins); N must be a power of two in this range.
constexpr int kSpectrumMinBins = 64;
constexpr int kSpectrumMaxBins = 8192;
bool isValidSpectrumSize(size_t bins);

// Writes N = outN.size() magnitudes. The input's most recent 2N values are used (its
// last 2N); when it holds fewer, the missing older samples count as silence. An invalid
// N fills outN with zeros (and logs one error per size).
// Thread-safe; the same input gives the same floats on every run.
void computeSpectrum(std::span<const float> samples2N, std::span<float> outN);

// The window's 2N coefficients and their sum, for tools that need to reproduce the scale.
std::span<const float> spectrumWindow(size_t bins);

// |X_k| for k = 0..n/2 of the plain real FFT of `in` (no window, no scale) into `out`
// (n/2 + 1 values), n = in.size() a power of two from 4 to 2 * kSpectrumMaxBins. For
// analyses that bring their own window (the offline onset detector). Thread-safe; false
// (and `out` untouched) for a size it does not take.
bool realFftMagnitudes(std::span<const float> in, std::span<float> out);
