// What the reactive visuals share (the blend rule is math::lerp, which clamps its
// factor): the two-key colour gradient, the band read (level or bins), and a guarded way
// to reach the scene's sampler.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "audio/AudioSampler.h"
#include "host/core/Log.h"
#include "host/render/Gradient.h"

namespace visuals {

// The sampler when it can answer for `audioIndex`, else nullptr after one error line per
// component (a missing sampler, or an index past its sources): the caller skips this
// frame's work instead of reading out of bounds.
AudioSampler* sampler(const Component& who, int audioIndex, LogOnce& once);

// Raw level of a band: RMS of the latest samples for Decibal (the whole signal), else
// the band's mean spectrum magnitude. Always finite.
float bandLevel(AudioSampler& s, int audioIndex, FrequencyRange range, bool useAudioFile);

// Level of the shared measurement: bandLevel times the sensitivity, clamped to [0, 1].
// The sampler's globalSensitivity is not applied.
float level(AudioSampler& s, int audioIndex, FrequencyRange range, float sensitivity, bool useAudioFile);

// Whether the spectrum path of a bin read honours `useAudioFile`. Several displays read
// the live spectrum whatever that setting says (only their waveform path reads the
// recording); the others pass it through.
enum class SpectrumSource { Live, AsAsked };

// `n` bins of the band: the latest output samples for Decibal, else the band's spectrum
// resampled to `n` values (peak 1). `abs` folds negatives up. Non-finite values read 0;
// the result always holds exactly max(n, 0) values.
std::vector<float> bandBins(AudioSampler& s, int audioIndex, FrequencyRange range, int n, bool abs,
                            bool useAudioFile, SpectrumSource spectrum);

// A finite value or 0, so a bad reading never reaches a transform.
inline float finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// The unit vector along v, or zero for a zero (or non-finite) vector: never NaN.
Vec3 safeNormalize(Vec3 v);

} // namespace visuals

// The two-key gradient the waveform components carry (colour and alpha keys at 0 and 1).
Gradient GetColorGradient(Color startColor, Color endColor);
