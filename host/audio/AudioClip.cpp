/*
 * Builds clips from decoded samples, from long files left on disk and from live feeds. Loading
 * probes the header first and decodes in full only when the clip is short or the probe gives no
 * usable length. Decoded samples pass through one intake step that folds, resamples and stores
 * them. Failures still yield a clip object with no frames and a stored error, so callers need no
 * null check. Loading also becomes reachable through the asset registry, by a registration step
 * that takes effect once.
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

PcmBuffer foldedToStereo(PcmBuffer in) {
    if (in.channels <= 2) return in;
    PcmBuffer out;
    out.channels = 2;
    out.sampleRate = in.sampleRate;
    out.samples.resize(in.frames() * 2);
    foldToStereo(in.samples.data(), in.frames(), in.channels, out.samples.data());
    return out;
}

} // namespace

// With five channels, 0, 2 and 4 each add a third to the left and 1 and 3 add a half to the right.
// Dividing by the count keeps each side's peak within that of its inputs.
void foldToStereo(const float* in, size_t frames, int channels, float* out) {
    const int left = (channels + 1) / 2, right = channels / 2;
    std::fill(out, out + frames * 2, 0.0f);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * 2 + size_t(c & 1)] += in[i * size_t(channels) + size_t(c)] / float(c & 1 ? right : left);
}

AudioClip::AudioClip(std::string name, PcmBuffer pcm) : m_name(std::move(name)) { take(std::move(pcm)); }

void AudioClip::take(PcmBuffer pcm) {
    // Returning here keeps the default of one channel and zero frames, so later divisions by the
    // channel count stay valid.
    if (pcm.channels <= 0 || pcm.empty()) return;
    pcm = foldedToStereo(std::move(pcm));
    if (pcm.sampleRate != kOutputSampleRate) {
        auto r = resample(pcm, kOutputSampleRate);
        // Nothing but the error has been set yet, so a clip that fails to resample stays empty.
        if (!r) {
            m_error = r.error().what;
            Log::error("audio clip '" + m_name + "': " + m_error);
            return;
        }
        pcm = std::move(*r);
    }
    m_channels = pcm.channels;
    m_rate = kOutputSampleRate;
    m_frames.store(int64_t(pcm.frames()), std::memory_order_relaxed);
    m_data = std::move(pcm.samples);
}

std::shared_ptr<AudioClip> AudioClip::load(const std::string& path) {
    // A failed probe or a zero in the header falls through to the full decode, which reports the
    // reason. Exactly 5.0 s is still held whole.
    if (auto info = probeAudioFile(path);
        info && info->sampleRate > 0 && info->channels > 0 && info->frames > 0 &&
        double(info->frames) / info->sampleRate > kStreamSeconds) {
        auto clip = std::make_shared<AudioClip>();
        clip->m_name = stemOf(path);
        clip->m_path = path;
        clip->m_streamed = true;
        clip->m_channels = std::min(info->channels, 2);
        // The header counts frames at the file's own rate: 441000 frames at 44100 Hz become 480000
        // at 48000 Hz.
        clip->noteLength(int64_t(std::llround(double(info->frames) * kOutputSampleRate / info->sampleRate)));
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

// The frame count stays 0 for a feed; a non-null stream alone keeps the clip from counting as
// empty.
std::shared_ptr<AudioClip> AudioClip::fromStream(std::string name, std::shared_ptr<AudioStream> stream) {
    auto clip = std::make_shared<AudioClip>();
    clip->m_name = std::move(name);
    if (stream) clip->m_channels = stream->channels();
    clip->m_stream = std::move(stream);
    return clip;
}

void AudioClip::markUnplayable(const std::string& message) const {
    m_error = message;
    noteLength(0);
    Log::error(message + " (the clip plays as silence)");
}

float AudioClip::length() const { return float(double(samples()) / double(m_rate)); }

// Out-of-range frames read as silence, as does every frame of a streamed clip, whose data is
// empty. The modulo lets a mono clip answer for either channel.
float AudioClip::sample(int64_t frame, int channel) const {
    if (frame < 0 || frame >= int64_t(m_data.size()) / m_channels || channel < 0) return 0.0f;
    return m_data[size_t(frame) * size_t(m_channels) + size_t(channel % m_channels)];
}

void registerAudioClipLoader() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A loader registered earlier for this type is left in place.
        if (Assets::hasLoader(typeid(AudioClip))) return;
        Assets::registerLoader<AudioClip>([](const std::string& resolved) { return AudioClip::load(resolved); });
    });
}

// Run by registerHostAudioComponents(), so scene files can name clips.
BS_REGISTER_STEP(AudioClipLoader) { registerAudioClipLoader(); }
