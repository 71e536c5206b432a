// A decoded sound: float PCM at the engine's output rate, mono or stereo, immutable once
// made, so the mixer thread can read it while the main thread and loaders share it.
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

    // Decodes a file (any thread). A file that cannot be used logs one error line naming
    // the file and the reason, and yields an empty clip named after the file.
    static std::shared_ptr<AudioClip> load(const std::string& path);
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
    int64_t samples() const { return m_frames; } // frames (per channel); 0 for a stream
    bool empty() const { return m_frames == 0 && !m_stream; }
    AudioStream* stream() const { return m_stream.get(); }
    // Interleaved, channels() values per frame.
    std::span<const float> data() const { return m_data; }
    float sample(int64_t frame, int channel) const;
    // Why the clip is empty when it was loaded from a bad file ("" otherwise).
    const std::string& loadError() const { return m_error; }

private:
    std::string m_name;
    std::string m_title;
    std::string m_error;
    std::vector<float> m_data;
    int m_channels = 1;
    int m_rate = 48000;
    int64_t m_frames = 0;
    std::shared_ptr<AudioStream> m_stream;
};

// Registers AudioClip with the asset registry (done on first use of the audio engine;
// calling it again does nothing).
void registerAudioClipLoader();
