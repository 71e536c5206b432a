// The engine's sound output: the voice mixer, where its output goes (a device with its
// own thread, or the virtual sink that mixes on the main thread as the clock advances),
// the `--audio-out` recording, and the per-frame taps the components read.
//
// Main thread only, except what runs inside the device's render call.
//
// Taps describe what the listener hears: once per frame refreshTaps() fixes the mixer
// frame the taps end at (the mixer clock minus the device's buffered latency), and every
// read during the next frame answers from there. A source's spectrum is computed at most
// once per size and channel per refresh, however many components ask.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/audio/Audio.h"
#include "host/audio/AudioDevice.h"
#include "host/audio/AudioFile.h"
#include "host/audio/Mixer.h"

class AudioEngine {
public:
    AudioEngine();
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // The engine audio sources talk to (the most recently made one still alive).
    static AudioEngine* current();
    // Distinguishes engines made one after another at the same address.
    uint64_t serial() const { return m_serial; }

    Mixer& mixer() { return *m_mixer; }
    const Mixer& mixer() const { return *m_mixer; }
    int createSource();
    void destroySource(int id);

    // ---- output ----
    // Hands the output to `device`. If it cannot start: one warning, and the virtual
    // sink goes on (real-time paced by the frame clock). Returns whether it started.
    bool useDevice(std::unique_ptr<AudioDevice> device);
    bool usingDevice() const { return m_device != nullptr; }
    const AudioDevice* device() const { return m_device.get(); }
    // Back to the virtual sink (the device is stopped first).
    void dropDevice();
    // Holds the whole output where it is (the headset runtime took the app's focus):
    // the device plays silence and the sink mixes nothing, while every source keeps its
    // place and stays "playing"; unpausing carries on from the same sample.
    void setOutputPaused(bool paused);
    bool outputPaused() const { return m_outputPaused.load(std::memory_order_relaxed); }
    // The listener's own pause (a key or button), held apart from the headset's focus
    // pause so neither undoes the other.
    void setListenerPaused(bool paused);
    bool listenerPaused() const { return m_listenerPaused.load(std::memory_order_relaxed); }
    // Either pause holds the output.
    bool held() const { return outputPaused() || listenerPaused(); }
    // The listener's volume in [0, 1] and mute, over everything heard and recorded.
    void setVolume(float v);
    float volume() const { return m_volume; }
    void setMuted(bool muted);
    bool muted() const { return m_muted; }

    // The output clock has reached `seconds` (frame loop time). On the virtual sink this
    // mixes up to that point: exactly round(seconds * rate) frames since the sink took
    // over, so a fixed frame rate gives the same samples on every run. With a device it
    // only notes the time (the device's thread mixes).
    // `frameStart` (the start of the frame being mixed) lets the sink start on time when
    // it is first used after the clock has already run for a while.
    void advanceClock(double seconds, double frameStart = -1);
    // Mixes `frames` more frames on the virtual sink (tests, tools).
    void advanceFrames(int64_t frames);

    // Starts writing what is heard to a WAV/FLAC file; "" stops. An open recording is
    // finished (renamed into place) by closeAudioOut() or the destructor. A recording
    // that could not be written whole is not put in place: its first failure is one
    // error line, and closeAudioOut() returns the error (without logging it again).
    Result<void> setAudioOut(const std::string& path);
    Result<void> closeAudioOut();
    bool recording() const { return m_writer != nullptr; }

    // ---- per frame ----
    // Device health (loss: one warning, fall back to the virtual sink), recording
    // drain, and release of clips the mixer is done with.
    void update();
    void refreshTaps();
    int64_t tapEnd() const { return m_tapEnd; }
    uint64_t tapGeneration() const { return m_tapGen; }

    // ---- taps (see the top of this file) ----
    void outputData(int id, std::span<float> out, int channel);
    void spectrumData(int id, std::span<float> out, int channel);
    // How many spectra were computed so far (diagnostics: at most one per source, size
    // and channel per refresh).
    uint64_t spectrumComputations() const { return m_spectrumCount; }

private:
    static void deviceRender(void* user, float* out, int frames);
    void switchToSink();
    void drainRecording();
    const std::vector<float>& samplesFor(int id, int channel, size_t n);

    struct SpectrumEntry {
        uint64_t gen = 0;
        std::vector<float> bins;
    };
    // The copy the compiler writes for the arrays below names its loop variable __i0.
    struct SourceTaps { // NOLINT(bugprone-reserved-identifier)
        uint64_t gen[2] = {0, 0};
        std::vector<float> samples[2]; // the most recent samples ending at tapEnd
        std::array<SpectrumEntry, 8> spectrum[2]; // by log2(bins) - 6
    };

    uint64_t m_serial = 0;
    std::unique_ptr<Mixer> m_mixer;
    std::unique_ptr<AudioDevice> m_device;
    std::vector<SourceTaps> m_taps;
    int64_t m_tapEnd = 0;
    uint64_t m_tapGen = 1;
    uint64_t m_spectrumCount = 0;

    // virtual sink
    int64_t m_sinkBaseFrames = 0;
    double m_sinkBaseSeconds = 0;
    double m_lastSeconds = 0;
    bool m_rebase = true;
    std::vector<float> m_block;

    // recording
    std::unique_ptr<AudioFileWriter> m_writer;
    bool m_recordWarned = false; // fell behind (a warning)
    bool m_recordFailed = false; // a write failed (an error)
    struct RecordRing;
    std::unique_ptr<RecordRing> m_record;
    std::atomic<bool> m_recordOn{false};
    std::atomic<bool> m_outputPaused{false};
    std::atomic<bool> m_listenerPaused{false};
    float m_volume = 1.0f;
    bool m_muted = false;
};
