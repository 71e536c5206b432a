// The engine's audio constants and the global queries components use.
#pragma once

// One output rate everywhere (virtual sink, desktop device, analyzer), so spectrum bin i
// means the same frequency live and recorded.
constexpr int kOutputSampleRate = 48000;

class Audio {
public:
    static int outputSampleRate() { return kOutputSampleRate; }
};
