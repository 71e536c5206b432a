// A sound at the engine's output rate, mono or stereo: float PCM held whole, a long file
// played from disk, or a live feed. Shared as const between the main thread, loaders
// and the mixer thread.
//
// A long file (a song) is never held whole: loading reads its header only, and each
// voice that plays it streams it from the file (see ClipStream), so a list of two
// hundred songs, of which one plays, holds a few seconds of one song, whatever its
// length.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/audio/AudioFile.h"
#include "host/audio/AudioStream.h"

class AudioClip {
public:
    // An empty clip: no frames; playing it is silent and ends at once.
    AudioClip() = default;
    // Takes the samples; converts them to the output rate and folds more than two
    // channels into stereo (even channels left, odd right).
    AudioClip(std::string name, PcmBuffer pcm);

    // Decodes a file (any thread); a file longer than kStreamSeconds is only probed, and
    // streamed when it plays. A file that cannot be used logs one error line naming the
    // file and the reason, and yields an empty clip named after the file.
    static std::shared_ptr<AudioClip> load(const std::string& path);
    static constexpr double kStreamSeconds = 5.0;
    static std::shared_ptr<AudioClip> fromPcm(std::string name, PcmBuffer pcm) {
        return std::make_shared<AudioClip>(std::move(name), std::move(pcm));
    }
    // An endless clip fed live (see AudioStream): a microphone, or a file standing in.
    static std::shared_ptr<AudioClip> fromStream(std::string name, std::shared_ptr<AudioStream> stream);

    const std::string& name() const { return m_name; }
    // The song's title for people: the file's title tag (with its artist, when tagged),
    // else the clip's name (the file name without its extension).
    const std::string& title() const { return m_title.empty() ? m_name : m_title; }
    float length() const; // seconds
    int channels() const { return m_channels; }
    int frequency() const { return m_rate; }
    // Frames (per channel); 0 for a live feed. For a streamed clip, what the file's
    // header promises until a voice has played it to its end (then the exact count).
    int64_t samples() const { return m_frames.load(std::memory_order_relaxed); }
    bool empty() const { return samples() == 0 && !m_stream; }
    AudioStream* stream() const { return m_stream.get(); }
    // Interleaved, channels() values per frame; empty for a streamed clip.
    std::span<const float> data() const { return m_data; }
    // Whether it plays from its file (path()) instead of from data().
    bool streamed() const { return m_streamed; }
    const std::string& path() const { return m_path; }
    // The mixer thread tells a streamed clip its exact length once a voice has decoded
    // it to the end.
    void noteLength(int64_t frames) const { m_frames.store(frames, std::memory_order_relaxed); }
    // A streamed clip whose file can no longer be opened (main thread): logs one error
    // and the clip is empty from now on.
    void markUnplayable(const std::string& message) const;
    float sample(int64_t frame, int channel) const;
    // Why the clip is empty when it was loaded from a bad file ("" otherwise).
    const std::string& loadError() const { return m_error; }

private:
    void take(PcmBuffer pcm);

    std::string m_name;
    std::string m_title;
    // A clip is shared as const; what playing a streamed clip learns of its file (its
    // exact length, that it can no longer be read) is kept all the same.
    mutable std::string m_error;
    std::vector<float> m_data;
    int m_channels = 1;
    int m_rate = 48000;
    mutable std::atomic<int64_t> m_frames{0};
    bool m_streamed = false;
    std::string m_path; // the file of a streamed clip
    std::shared_ptr<AudioStream> m_stream;
};

// Folds `channels` (more than two) interleaved channels into stereo: even channels to
// the left, odd to the right, each side the mean of its channels. `out` holds
// 2 * frames values.
void foldToStereo(const float* in, size_t frames, int channels, float* out);

// Registers AudioClip with the asset registry (done on first use of the audio engine;
// calling it again does nothing).
void registerAudioClipLoader();
