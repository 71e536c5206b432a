// The voice mixer: every audio source is a slot with a main voice (its clip: play,
// pause, seek, loop, delayed start) and a few one-shot voices, mixed into one stereo
// output with a per-slot gain. Each slot also keeps a ring of what it played (before
// its gain) so the main thread can read the most recent samples of any channel.
//
// A long clip (a song) is played from its file: each voice that plays one gets a
// ClipStream, a ring the decoder worker keeps filled ahead of it. When the output is
// frame-locked (the virtual sink mixes on the main thread), prepareStreams() fills the
// rings with what the next mix needs before it runs, so what is mixed never depends on
// how far the worker got.
//
// Two sides, two threads:
//   main thread   createSource/destroySource, play/pause/stop/seek/oneShot, setGain,
//                 state queries, tap reads, collect()
//   mixer thread  render() (the device callback, or the main thread itself when the
//                 output is the virtual sink)
// They meet only through lock-free queues and atomics: render() never allocates, locks
// or waits. Clips are kept alive by the main side until the mixer side hands them back.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/audio/ClipStream.h"
#include "host/audio/SpscQueue.h"

class AudioClip;

class Mixer {
public:
    static constexpr int kMaxSources = 512;
    static constexpr int kMaxOneShots = 8;      // per source; a ninth replaces the oldest
    static constexpr int kTapFrames = 1 << 15;  // per channel ring: 0.68 s at 48 kHz
    static constexpr int kMaxTapRead = 1 << 14; // largest read: 2 x 8192 spectrum bins
    static constexpr int kBlock = 1024;         // render() works in pieces of this size

    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // ---- main thread ----
    // A new silent slot; -1 when every slot is taken.
    int createSource();
    void destroySource(int id);
    // Starts the main voice on `clip` at frame `startFrame`, after `delayFrames` of silence.
    void play(int id, const std::shared_ptr<const AudioClip>& clip, int64_t startFrame = 0, int64_t delayFrames = 0);
    void pause(int id);   // main voice and one-shots hold their place
    void unpause(int id);
    void stop(int id);    // main voice and one-shots end; the position returns to 0
    void seek(int id, int64_t frame);
    void playOneShot(int id, const std::shared_ptr<const AudioClip>& clip, float scale);
    void setGain(int id, float gain); // ramped over a few milliseconds
    void setLoop(int id, bool loop);
    // The listener's volume over the whole output (after the taps), ramped like a gain.
    void setMasterGain(float gain) { m_masterTarget.store(gain, std::memory_order_relaxed); }
    float masterGain() const { return m_masterTarget.load(std::memory_order_relaxed); }

    // What the slot is doing, including commands not yet taken up by the mixer thread.
    // The main voice or a one-shot is sounding (or due after a delay); false while paused.
    bool isPlaying(int id) const;
    bool isPaused(int id) const;
    bool mainVoiceActive(int id) const;
    int64_t position(int id) const; // main voice, frames into its clip

    // The last `out.size()` samples of `channel` that ended at mixer frame `end` (before
    // the slot gain). Frames before the slot existed, or not yet mixed, read as 0.
    // Returns false (and zeros) if the ring no longer holds them.
    bool readTap(int id, int channel, int64_t end, std::span<float> out) const;

    // Frames mixed so far (the mixer clock).
    int64_t renderedFrames() const { return m_rendered.load(std::memory_order_acquire); }

    // Drops the clips the mixer thread has finished with, and sends commands that did
    // not fit into the queue earlier; logs what streamed voices ran into. Call once per
    // frame.
    void collect();
    // Frame-locked output: decodes (on this thread) what every streamed voice needs for
    // the next `frames` frames of render(). With a device it is not needed: the worker
    // keeps the rings filled.
    void prepareStreams(int frames);
    // Streams open for voices (diagnostics and tests).
    size_t openStreams() const { return m_files.size(); }

    // ---- mixer thread ----
    // Adds nothing, replaces: writes `frames` interleaved stereo frames to `out`.
    void render(float* out, int frames);

private:
    enum class Op : uint8_t { Attach, Detach, Play, Pause, Unpause, Stop, Seek, OneShot, Gain, Loop };
    struct Command {
        Op op{};
        int slot = 0;
        const AudioClip* clip = nullptr;
        ClipStream* file = nullptr;
        int64_t a = 0, b = 0;
        float f = 0;
        uint64_t seq = 0;
        float* tap = nullptr;
    };
    struct Voice {
        const AudioClip* clip = nullptr;
        int64_t pos = 0;
        int64_t delay = 0;
        float scale = 1;
        bool active = false;
        ClipStream* file = nullptr; // a streamed clip's ring
    };
    // Mixer-thread state of a slot.
    struct Live {
        bool attached = false;
        bool paused = false;
        bool loop = false;
        Voice main;
        Voice shots[kMaxOneShots];
        float gain = 1, curGain = 1;
        float* tap = nullptr; // 2 * kTapFrames floats, channel-major
        int64_t silentRun = 0;
        uint64_t oneShotOrder[kMaxOneShots] = {};
        uint64_t applied = 0;
    };
    // Shared between the threads: written by the mixer thread, read by the main thread.
    struct Published {
        std::atomic<int64_t> pos{0};
        std::atomic<uint32_t> flags{0}; // bit 0 main active, bit 1 any one-shot, bit 2 paused
        std::atomic<uint64_t> applied{0};
        std::atomic<int64_t> attachFrame{0};
    };
    // Main-thread model of a slot: what it asked for, for answers while commands are in flight.
    struct Model {
        bool used = false;
        bool mainActive = false;
        bool shots = false;
        bool paused = false;
        int64_t pos = 0;
        uint64_t lastSeq = 0;
        std::unique_ptr<float[]> tap;
        std::shared_ptr<const AudioClip> mainClip; // a streamed clip the main voice was last started with
    };

    void send(Command c);
    void retain(const std::shared_ptr<const AudioClip>& clip);
    void apply(const Command& c);
    void release(const AudioClip* clip);
    void release(Voice& v); // its clip and its stream; the voice is left empty
    void releaseFile(ClipStream* file);
    // A stream of `clip` from `frame` for a new voice (main thread); nullptr when the clip
    // does not stream, or its file cannot be opened any more (then it is empty).
    ClipStream* openStream(const AudioClip& clip, int64_t frame);
    void renderSlot(Live& s, float* out, float* scratch, int frames, int64_t frame0);
    static bool renderVoice(Voice& v, bool loop, float* dst, int frames, bool write);
    static bool renderFileVoice(Voice& v, bool loop, float* dst, int i, int frames, bool write);
    bool pendingFor(int id) const;
    bool valid(int id) const { return id >= 0 && id < kMaxSources && m_model[size_t(id)].used; }
    Model& snapshot(int id); // the model, brought up to the answers given now

    // main side
    std::vector<Model> m_model;
    std::vector<Command> m_backlog;
    uint64_t m_seq = 0;
    std::unordered_map<const AudioClip*, std::pair<std::shared_ptr<const AudioClip>, int>> m_retained;
    // Rings of destroyed slots, freed once the mixer thread has applied their detach.
    std::vector<std::pair<uint64_t, std::unique_ptr<float[]>>> m_tapGraveyard;
    // Streams of voices, kept until the mixer thread hands them back.
    std::unordered_map<const ClipStream*, std::shared_ptr<ClipStream>> m_files;
    std::unordered_set<std::string> m_told; // stream warnings logged (each once per file)
    ClipStreamWorker m_worker;              // after m_files: stopped before they go

    // mixer side
    std::vector<Live> m_live;
    std::vector<const AudioClip*> m_releaseBacklog;
    std::vector<ClipStream*> m_fileBacklog;
    uint64_t m_oneShotCounter = 0;
    std::unique_ptr<float[]> m_scratch;

    // shared
    std::unique_ptr<Published[]> m_pub;
    std::atomic<int64_t> m_rendered{0};
    std::atomic<float> m_masterTarget{1.0f};
    float m_masterGain = 1.0f; // mixer thread: where the ramp is
    std::atomic<uint64_t> m_appliedSeq{0};
    mutable std::atomic<int64_t> m_readMark{0};
    SpscQueue<Command, 8192> m_commands;
    SpscQueue<const AudioClip*, 8192> m_released;
    SpscQueue<ClipStream*, 8192> m_releasedFiles;
};
