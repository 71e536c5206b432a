/*
 * Turns audio files, raw buffers and live streams into clips. Decoded samples pass through take(),
 * which folds them to stereo, brings them to the output rate and only then sets the frame count. A
 * long file gets its channel and frame counts from its header at load, and decode() later replaces
 * them with the real ones. Failures are logged and kept in m_error, so callers get a clip rather
 * than an exception or a null.
 */
#include "host/audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "host/audio/Audio.h"
#include "host/core/Asset.h"
#include "host/core/Log.h"
#include "host/scene/Registry.h"

namespace {

std::string stemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

PcmBuffer foldToStereo(PcmBuffer in) {
    if (in.channels <= 2) return in;
    PcmBuffer out;
    out.channels = 2;
    out.sampleRate = in.sampleRate;
    size_t frames = in.frames();
    out.samples.assign(frames * 2, 0.0f);
    // Each side is averaged over its own channel count, so folding does not raise the peak: with 5
    // channels, 0, 2 and 4 each add a third to the left, 1 and 3 a half to the right.
    const int left = (in.channels + 1) / 2, right = in.channels / 2;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < in.channels; ++c)
            out.samples[i * 2 + size_t(c & 1)] += in.samples[i * size_t(in.channels) + size_t(c)] / float(c & 1 ? right : left);
    return out;
}

} // namespace

AudioClip::AudioClip(std::string name, PcmBuffer pcm) : m_name(std::move(name)) { take(std::move(pcm)); }

void AudioClip::take(PcmBuffer pcm) {
    if (pcm.channels <= 0 || pcm.empty()) return;
    // Folding first means the resampler handles at most two channels.
    pcm = foldToStereo(std::move(pcm));
    if (pcm.sampleRate != kOutputSampleRate) {
        auto r = resample(pcm, kOutputSampleRate);
        if (!r) {
            m_error = r.error().what;
            Log::error("audio clip '" + m_name + "': " + m_error);
            return;
        }
        pcm = std::move(*r);
    }
    m_channels = pcm.channels;
    m_rate = kOutputSampleRate;
    m_frames = int64_t(pcm.frames());
    m_data = std::move(pcm.samples);
}

std::shared_ptr<AudioClip> AudioClip::load(const std::string& path) {
    // A file that cannot be probed, or whose header gives no usable numbers, goes on to the full
    // decode below, which reports the error if that fails too.
    if (auto info = probeAudioFile(path);
        info && info->sampleRate > 0 && info->channels > 0 && info->frames > 0 &&
        double(info->frames) / info->sampleRate > kDeferSeconds) {
        auto clip = std::make_shared<AudioClip>();
        clip->m_name = stemOf(path);
        clip->m_path = path;
        clip->m_deferred = true;
        clip->m_channels = std::min(info->channels, 2);
        // Counted in output frames, as take() would leave it: 441000 frames at 44100 Hz become
        // 480000.
        clip->m_frames = int64_t(std::llround(double(info->frames) * kOutputSampleRate / info->sampleRate));
        clip->m_title = readTitleTag(path);
        return clip;
    }
    auto pcm = decodeAudioFile(path, kOutputSampleRate);
    if (!pcm) {
        auto clip = std::make_shared<AudioClip>();
        clip->m_name = stemOf(path);
        clip->m_error = pcm.error().what;
        Log::error(pcm.error().message() + " (the clip plays as silence)");
        return clip;
    }
    auto clip = std::make_shared<AudioClip>(stemOf(path), std::move(*pcm));
    clip->m_title = readTitleTag(path);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::fromStream(std::string name, std::shared_ptr<AudioStream> stream) {
    auto clip = std::make_shared<AudioClip>();
    clip->m_name = std::move(name);
    // Without a stream the clip keeps its default single channel and counts as empty.
    if (stream) clip->m_channels = stream->channels();
    clip->m_stream = std::move(stream);
    return clip;
}

void AudioClip::decode() const {
    // One decode, on the main thread: deferred clips are decoded by the mixer's play
    // calls, which the main thread makes, so no lock is needed against other callers;
    // the audio thread sees the clip only after the play command that follows.
    if (!m_deferred) return;
    // Cleared before the attempt, so a file that fails is not decoded and logged again on the next
    // play.
    m_deferred = false;
    auto pcm = decodeAudioFile(m_path, kOutputSampleRate);
    // Drops the header's count, so a failed or empty decode leaves no frames promised without
    // samples behind them.
    m_frames = 0;
    if (!pcm) {
        m_error = pcm.error().what;
        Log::error(pcm.error().message() + " (the clip plays as silence)");
        return;
    }
    const_cast<AudioClip*>(this)->take(std::move(*pcm));
}

float AudioClip::length() const { return float(double(m_frames) / double(m_rate)); }

float AudioClip::sample(int64_t frame, int channel) const {
    if (frame < 0 || frame >= m_frames || channel < 0) return 0.0f;
    // The channel wraps round: asking a mono clip for channel 1 gives channel 0.
    return m_data[size_t(frame) * size_t(m_channels) + size_t(channel % m_channels)];
}

void registerAudioClipLoader() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Keeps a loader that was registered earlier by other code.
        if (Assets::hasLoader(typeid(AudioClip))) return;
        Assets::registerLoader<AudioClip>([](const std::string& resolved) { return AudioClip::load(resolved); });
    });
}

// Run by registerHostAudioComponents(), so scene files can name clips.
BS_REGISTER_STEP(AudioClipLoader) { registerAudioClipLoader(); }
