// A long clip played from its file: a ring of a few seconds of decoded samples (at the
// output rate, the clip's one or two channels) that a decoder keeps filled ahead of the
// voice playing it, so a song costs the ring's memory however long it is.
//
// One stream serves one voice, from the frame that voice started at. Its decoder runs
// to the end of the file and goes on from the top again, so the ring always holds what
// comes next whether the voice loops or not; the voice decides at the end. A seek is a
// new stream.
//
// Three roles:
//   producer  decodes into the ring: the decoder worker, or the main thread itself when
//             the output is frame-locked (ensure()); one at a time, behind a mutex only
//             producers take
//   consumer  the mixer thread (play()): no locks, no allocation, no waiting
//   main      opens the stream and reads the warnings the consumer has reached
//
// Everything the consumer meets is in the ring in play order, the end of the clip and
// the warnings included (as markers between frames), so what a voice plays and when it
// learns of a fault does not depend on how far ahead the decoder happens to be.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/audio/AudioFile.h"
#include "host/audio/SpscQueue.h"
#include "host/core/Result.h"

class AudioClip;

class ClipStream {
public:
    static constexpr int64_t kRingFrames = int64_t(1) << 18; // 5.5 s at 48 kHz

    // Opens `clip`'s file at output frame `startFrame` and decodes the first piece on
    // the calling thread, so the voice has something to play at once. An error when the
    // file can no longer be opened.
    static Result<std::shared_ptr<ClipStream>> open(const AudioClip& clip, int64_t startFrame);
    ~ClipStream();
    ClipStream(const ClipStream&) = delete;
    ClipStream& operator=(const ClipStream&) = delete;

    int channels() const { return m_channels; }
    const std::string& name() const { return m_name; }

    // ---- producer ----
    // Decodes one more piece while the ring has room. False when it has nothing to do
    // now (the ring is full) or another producer is at work.
    bool fillSome();
    // Decodes until at least `frames` (at most kRingFrames) are buffered ahead of the
    // consumer: the frame-locked output calls it before it mixes that many.
    void ensure(int64_t frames);
    // Frames buffered ahead of the consumer.
    int64_t buffered() const;

    // ---- consumer (the mixer thread) ----
    struct Played {
        int frames = 0;      // written to dst; the rest of the request is silence
        bool ended = false;  // the clip ended (not looping): the voice is done
        int64_t length = -1; // the clip's exact length when the end was passed, else -1
    };
    // The next `frames` frames in play order, interleaved with channels() values each.
    // At the clip's end it wraps to frame 0 when `loop`, and otherwise stops there. If
    // the decoder fell behind, the missing part is silence and is skipped once decoded,
    // so the voice stays on time.
    Played play(float* dst, int frames, bool loop);
    // Clip frame of the next frame play() gives (a skipped stretch counted in).
    int64_t position() const { return m_pos + m_owed; }

    // ---- main thread ----
    // The warnings the consumer has passed since the last call (each once): a decode
    // that failed part way, cleaned samples, the decoder falling behind.
    std::vector<std::string> takeWarnings();

private:
    enum Kind : uint8_t { kEnd, kFailed, kCleaned };
    struct Marker {
        uint64_t seq = 0;   // ring frame count at which it applies
        Kind kind = kEnd;
        int64_t length = 0; // kEnd: the clip's length as this pass found it
        bool exact = false; // kEnd: the pass ran from frame 0 to the file's end
    };

    ClipStream() = default;
    bool step(); // one piece of producer work; false when nothing could be done
    void pushReady();
    int64_t room() const;
    void fail(const std::string& why);
    void warn(Kind kind, std::string text);
    int transfer(float* dst, int frames, bool loop, Played& out);

    std::string m_path, m_name;
    int m_channels = 1;
    int64_t m_nominal = 0; // the clip's length from the file's header

    // ring
    std::unique_ptr<float[]> m_ring;
    alignas(64) std::atomic<uint64_t> m_head{0}; // frames written
    alignas(64) std::atomic<uint64_t> m_tail{0}; // frames consumed
    SpscQueue<Marker, 64> m_markers;

    // producer
    std::mutex m_produce;
    std::unique_ptr<AudioFileReader> m_reader;
    std::vector<float> m_decoded; // file channels
    std::vector<float> m_ready;   // clip channels, not yet in the ring from m_readyAt on
    size_t m_readyAt = 0;
    uint64_t m_written = 0;       // producer's copy of m_head
    int64_t m_prodPos = 0;        // clip frame of the next frame decoded
    int64_t m_silence = 0;        // frames of silence still to give after a failure
    bool m_passDone = false;      // the file's end (or a failure) was reached
    bool m_passExact = false;     // this pass started at frame 0 and has not failed
    bool m_failWarned = false, m_cleanWarned = false;
    std::string m_texts[3];       // warning texts, written once before their marker

    // consumer
    uint64_t m_read = 0; // consumer's copy of m_tail
    int64_t m_pos = 0;
    int64_t m_owed = 0;  // frames played as silence, to skip once decoded
    bool m_haveMarker = false;
    Marker m_marker;
    std::atomic<uint32_t> m_reached{0};  // kinds whose marker the consumer passed
    std::atomic<int64_t> m_skipped{0};   // frames the decoder was late with

    // main
    uint32_t m_told = 0;
    bool m_toldLate = false;
};

// The decoder thread behind every stream of a mixer: fills each ring while it has room,
// a piece at a time across the streams, and sleeps when all are full.
class ClipStreamWorker {
public:
    ClipStreamWorker() = default;
    ~ClipStreamWorker();
    ClipStreamWorker(const ClipStreamWorker&) = delete;
    ClipStreamWorker& operator=(const ClipStreamWorker&) = delete;

    void add(const std::shared_ptr<ClipStream>& stream);
    void remove(const ClipStream* stream);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::shared_ptr<ClipStream>> m_streams;
    bool m_quit = false;
    std::thread m_thread;
};
