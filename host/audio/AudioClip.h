// A decoded sound: float PCM at the engine's output rate, mono or stereo, immutable once
// decoded, so the mixer thread can read it while the main thread and loaders share it.
//
// A long file (a song) is not decoded when it is loaded: loading reads its header only,
// and the samples are decoded when the clip is first played (the mixer asks for them on
// the main thread before it hands the clip to the audio thread). A list of two hundred
// songs, of which one plays, then holds one song's samples, not two hundred.
#pragma once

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

    // Decodes a file (any thread); a file longer than kDeferSeconds is only probed, and
    // decoded by decode(). A file that cannot be used logs one error line naming the file
    // and the reason, and yields an empty clip named after the file.
    static std::shared_ptr<AudioClip> load(const std::string& path);
    static constexpr double kDeferSeconds = 5.0;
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
    // Frames (per channel); 0 for a stream. For a clip not decoded yet, what the file's
    // header promises (the decode sets the exact count).
    int64_t samples() const { return m_frames; }
    bool empty() const { return m_frames == 0 && !m_stream; }
    AudioStream* stream() const { return m_stream.get(); }
    // Interleaved, channels() values per frame; empty until decode() for a deferred clip.
    std::span<const float> data() const { return m_data; }
    // Decodes a deferred clip now (main thread, before it plays; once). A decode that
    // fails logs one error and leaves the clip empty. Nothing to do for other clips.
    void decode() const;
    // Whether the samples are not decoded yet.
    bool deferred() const { return m_deferred; }
    float sample(int64_t frame, int channel) const;
    // Why the clip is empty when it was loaded from a bad file ("" otherwise).
    const std::string& loadError() const { return m_error; }

private:
    void take(PcmBuffer pcm);

    std::string m_name;
    std::string m_title;
    // The decoded state is filled in by decode() for a deferred clip, which is why these
    // are mutable: a clip is shared as const, and decoding does not change what it is.
    mutable std::string m_error;
    mutable std::vector<float> m_data;
    mutable int m_channels = 1;
    int m_rate = 48000;
    mutable int64_t m_frames = 0;
    mutable bool m_deferred = false;
    std::string m_path; // the file of a deferred clip
    std::shared_ptr<AudioStream> m_stream;
};

// Registers AudioClip with the asset registry (done on first use of the audio engine;
// calling it again does nothing).
void registerAudioClipLoader();
