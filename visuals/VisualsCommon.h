// What the reactive visuals share (the blend rule is math::lerp, which clamps its
// factor): the two-key colour gradient, the level measurement, and a guarded way to
// reach the scene's sampler.
#pragma once

#include <string>

#include "audio/AudioSampler.h"
#include "host/core/Log.h"
#include "host/render/Gradient.h"

namespace visuals {

// The sampler when it can answer for `audioIndex`, else nullptr after one error line per
// component (a missing sampler, or an index past its sources): the caller skips this
// frame's work instead of reading out of bounds.
AudioSampler* sampler(const Component& who, int audioIndex, LogOnce& once);

// Level of the shared measurement: RMS for Decibal, else the band level; times the
// sensitivity, clamped to [0, 1]. The sampler's globalSensitivity is not applied.
float level(AudioSampler& s, int audioIndex, FrequencyRange range, float sensitivity, bool useAudioFile);

// A finite value or 0, so a bad reading never reaches a transform.
inline float finite(float v) { return std::isfinite(v) ? v : 0.0f; }

} // namespace visuals

// The two-key gradient the waveform components carry (colour and alpha keys at 0 and 1).
Gradient GetColorGradient(Color startColor, Color endColor);
