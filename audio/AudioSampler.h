// AudioSampler: the scene's audio analysis hub. It owns the scene's audio sources and
// answers what they play: band levels, band spectra, raw output samples, RMS loudness
// and instantaneous energy, read live from the host's taps or from recorded analysis
// data (AudioData) that follow the sampler's own playback clock. It also drives
// playback, keeps that clock (`audioTimer`), ticks the beat listeners through the static
// `AudioUpdate` event, and with `debug` draws band-level bars on the screen overlay.
//
// Consumers reach it through the static `instance`. All levels are linear: spectrum
// values are the host's FFT magnitudes, samples are output amplitudes in [-1, 1].
//
// Bad input never reads out of bounds: a source, recording or bin count out of range
// logs one error line (per query and index) and the query answers 0 or zeros; a
// recording whose text was bad logged its error at creation and reads as silence.
// This is the chief header of the audio analysis directory.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioData.h"
#include "audio/FrequencyRange.h"
#include "host/audio/AudioSource.h"
#include "host/audio/MixerGroup.h"
#include "host/core/Asset.h"
#include "host/core/Event.h"
#include "host/render/Gradient.h"
#include "host/scene/Scene.h"

class Texture;

// Silent copies of the audible sources, used to analyse the music ahead of what is heard
// (PlayWithPreBeatOffset).
struct SilentAudio {
    std::vector<Ref<AudioSource>> audioSources;
    Ref<MixerGroup> silentMixerGroup; // a group whose output is not heard
    bool useSilentAudio = false;      // route the silent sources there; listeners hear them
    static void Describe(RecordType<SilentAudio>& t);
};

// Where the sampler reads the host's taps. The default reads the source itself
// (channel 0); tests install fixed signals to check the analysis against hand-computed
// values.
class AudioTaps {
public:
    virtual ~AudioTaps() = default;
    virtual void spectrum(const AudioSource& source, std::span<float> out) = 0;
    virtual void output(const AudioSource& source, std::span<float> out) = 0;
};

class AudioSampler : public Behaviour {
public:
    // The scene's active sampler (see onEnable / onDisable); none when no sampler is
    // enabled. A checked reference: it reads as none once the sampler is freed.
    static inline Ref<AudioSampler> instance;

    // ---- settings ----
    std::vector<Ref<AudioSource>> audioSources;          // queries address them by index
    std::vector<std::shared_ptr<TextAsset>> audioFiles;   // recorded data, one per source index
    SilentAudio silentAudio;
    bool debug = false;       // overlay, and the microphone-filter log lines
    bool playOnAwake = true;  // Play() at creation
    bool usingMic = false;    // live microphone feed: no volume scaling, RMS even when muted, gate
    float micVolumeThreshold = 0.1f;
    float globalSensitivity = 1.0f; // read by reactive components, not by the sampler

    // ---- static events ----
    // Raised by Stop(), after the sources have been stopped.
    static inline Event<> OnStop{"AudioSampler.OnStop"};
    // Every frame while playing: (clock before this frame's advance, frame step).
    static inline Event<float, float> AudioUpdate{"AudioSampler.AudioUpdate"};

    // ---- queries (index and bounds handling: see the top of the file) ----
    static Vec2 GetFreqForRange(FrequencyRange freqRange);
    float GetFrequencyVol(int audioSourceIndex, FrequencyRange freqRange, bool useAudioFile,
                          bool useSilent);
    std::vector<float> GetFrequencyData(int audioSourceIndex, FrequencyRange freqRange, int numBins,
                                        bool abs, bool useAudioFile);
    std::vector<float> GetFrequencyData(int audioSourceIndex, FrequencyRange freqRange,
                                        bool useAudioFile);
    std::vector<float> GetAudioSamples(int audioSourceIndex, int numBins, bool absoluteVal,
                                       bool useAudioFile);
    std::vector<float> GetAudioSamples(int audioSourceIndex, bool useAudioFile);
    float GetRMS(int audioSourceIndex, bool useAudioFile, bool useSilent);
    float GetInstantEnergy(int audioSourceIndex, bool useAudioFile);
    // The decoded recording at that index; nullptr (with an error line) when out of range.
    // A recording whose text was bad is an empty record (no beats, no frames).
    const AudioData* GetAudioData(int index);
    int audioDataCount() const { return static_cast<int>(audioDatas.size()); }

    // ---- playback ----
    void Play();
    void Pause();
    void Stop();
    void PlayFromBeginning();
    void SetAudioTime(float time);
    float GetAudioTime() const { return static_cast<float>(audioTimer); }
    void PlayPreBeatSources();
    void PlayWithPreBeatOffset(float delay);
    bool IsPlaying() const { return playing; }
    bool IsPlaying(int index);

    // ---- hooks ----
    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void onFirstFrame() override;
    void onFrame() override;
    void onOverlay() override;

    // Highest spectrum frequency: half the output rate, known from the first frame on.
    float frequencyMax() const { return fMax; }
    int sampleCount() const { return samplesToTake; }

    // nullptr restores the host's taps.
    static void setTaps(AudioTaps* taps);

    static void Describe(ComponentType<AudioSampler>& t);

private:
    // Resampling to numBins values (stretch by repetition, shrink by truncation).
    static std::vector<float> GetBinnedArray(std::span<const float> input, int numBins);
    // Division by the peak magnitude; silence stays zeros.
    static std::vector<float> NormalizeArray(std::span<const float> input);
    std::vector<float> GetAudioSamplesFromFile(int audioSourceIndex);
    std::vector<float> GetAudioSamplesFromFile(FrequencyRange frequencyRange, int audioSourceIndex);
    void DrawLine(Vec2 start, Vec2 end, int width, Color color);

    // Band bins for the current fMax: lo..hi inclusive (may reach past the spectrum).
    struct BinRange {
        int64_t lo = 0, hi = 0;
        int64_t count() const { return hi - lo + 1; }
    };
    // A range outside the enumeration is the band 0..0 Hz, with one error line per value.
    BinRange binsOf(FrequencyRange range);
    // A band's spectrum values (absolute when asked), times the volume unless usingMic.
    std::vector<float> bandValues(std::span<const float> spectrum, BinRange bins, bool abs,
                                  const AudioSource& src) const;
    // The source a query addresses, or nullptr after logging the bad index once.
    AudioSource* sourceAt(int index, bool silent, const char* query);
    // The recording of a slot when it is usable, else nullptr (bad index logged once).
    const AudioData* recordingAt(int index, const char* query);
    // The spectrum a band query reads: recorded (unlooped clock) or a fresh tap read.
    // False when there is none (missing recording or range): the query answers silence.
    bool readSpectrum(int index, AudioSource& src, FrequencyRange range, bool useAudioFile,
                      std::span<const float>& out);
    void readOutput(AudioSource& src, std::span<float> out);
    bool validBinCount(int numBins, const char* query);
    void logBadIndex(const char* query, const char* what, int index, size_t count);

    std::shared_ptr<Texture> drawTexture;
    Color startColor{1, 0, 1, 1}; // magenta
    Color endColor{0, 0, 1, 1};   // blue
    Gradient gradient;
    float fMax = 0;
    std::vector<std::string> debugLables;
    int samplesToTake = 1024;
    // Seconds, summed in double from the frame loop's own steps: a float sum of float
    // steps falls short of the recordings' frame grid (42 steps of 1/60 make 0.69999 s),
    // and lookups then read the frame before.
    double audioTimer = 0;
    bool playing = false;
    std::vector<AudioData> audioDatas;
    std::vector<bool> audioDataOk; // false: the slot's text was bad (empty record)

    std::vector<float> m_scratch; // tap reads; results are always new arrays
    std::set<std::pair<const char*, int>> m_reported;
};
