/*
 * Turns live tap data, or recorded frames picked by the playback clock, into levels, spectra and
 * sample arrays. Creation decodes the recordings and the first frame supplies fMax, without which
 * band queries answer silence. A band query then resolves its source, converts the band to bins,
 * fetches a spectrum and reduces it to a level or an array. While playing, onFrame sends the clock
 * out through AudioUpdate and then advances it. Live spectrum reads and fixed-length sample reads
 * share m_scratch, so a result must be copied out before the next such read.
 */
#include "audio/AudioSampler.h"

#include <algorithm>
#include <cmath>

#include "host/audio/Audio.h"
#include "host/core/Log.h"
#include "host/render/Texture.h"
#include "host/time/Time.h"
#include "host/ui/Overlay.h"

BS_COMPONENT(AudioSampler)

namespace {

// Largest bin or sample count a query may ask for: well above any display's needs, and
// small enough that a corrupt setting cannot make every frame allocate gigabytes.
constexpr int kMaxQueryBins = 1 << 16;

class SourceTaps final : public AudioTaps {
public:
    void spectrum(const AudioSource& source, std::span<float> out) override {
        source.getSpectrumData(out, 0);
    }
    void output(const AudioSource& source, std::span<float> out) override {
        source.getOutputData(out, 0);
    }
};

SourceTaps g_sourceTaps;
// Shared by all samplers and not owned: taps installed through setTaps must outlive their use. It
// starts at, and returns to, the static default, so the query code can call through it without a
// null check.
AudioTaps* g_taps = &g_sourceTaps;

// The answer of a query that has nothing to read: `n` zeros, built only on that path and
// handed out as a temporary (moved, never copied).
std::vector<float> silence(int n) { return std::vector<float>(static_cast<size_t>(n), 0.0f); }

float sumOfSquares(std::span<const float> v) {
    float s = 0;
    for (float x : v) s += x * x;
    return s;
}

} // namespace

void SilentAudio::Describe(RecordType<SilentAudio>& t) {
    t.field("audioSources", &SilentAudio::audioSources)
        .field("silentMixerGroup", &SilentAudio::silentMixerGroup)
        .field("useSilentAudio", &SilentAudio::useSilentAudio);
}

// The name "Play" registered here is also the string PlayWithPreBeatOffset hands to schedule, so
// the two have to stay the same.
void AudioSampler::Describe(ComponentType<AudioSampler>& t) {
    t.field("audioSources", &AudioSampler::audioSources)
        .field("audioFiles", &AudioSampler::audioFiles)
        .field("silentAudio", &AudioSampler::silentAudio)
        .field("debug", &AudioSampler::debug)
        .field("playOnAwake", &AudioSampler::playOnAwake)
        .field("usingMic", &AudioSampler::usingMic)
        .field("micVolumeThreshold", &AudioSampler::micVolumeThreshold)
        .field("globalSensitivity", &AudioSampler::globalSensitivity)
        .method("Play", &AudioSampler::Play)
        .method("Pause", &AudioSampler::Pause)
        .method("Stop", &AudioSampler::Stop)
        .method("PlayFromBeginning", &AudioSampler::PlayFromBeginning)
        .method("SetAudioTime", &AudioSampler::SetAudioTime)
        .method("PlayPreBeatSources", &AudioSampler::PlayPreBeatSources)
        .method("PlayWithPreBeatOffset", &AudioSampler::PlayWithPreBeatOffset);
}

void AudioSampler::setTaps(AudioTaps* taps) { g_taps = taps ? taps : &g_sourceTaps; }

// ---- lifecycle ---------------------------------------------------------------------------

void AudioSampler::onCreate() {
    drawTexture = Texture::white();
    gradient = Gradient::twoKey(startColor, endColor);
    debugLables.clear();
    for (int i = 0; i < kFrequencyRangeCount; ++i) debugLables.emplace_back(frequencyRangeLabel(i));

    // With no sources configured, the AudioSource on the same object becomes index 0. Without one
    // the list stays empty, and source queries answer silence through sourceAt.
    if (audioSources.empty()) {
        if (auto* own = getComponent<AudioSource>()) audioSources.emplace_back(own);
        else Log::error("Error! no audio sources attached to AudioSampler.css");
    }

    // Every slot gets a record, good or not: recordings are indexed by source, so a bad
    // one must not shift the ones after it.
    audioDatas.clear();
    audioDataOk.clear();
    for (size_t i = 0; i < audioFiles.size(); ++i) {
        const TextAsset* asset = audioFiles[i].get();
        bool ok = false;
        AudioData data;
        if (!asset) {
            Log::error("AudioSampler '" + name() + "': audioFiles[" + std::to_string(i) +
                       "] names no text asset; that recording reads as silence");
        } else if (!asset->ok) {
            // The asset loader has already said which file it could not read.
        } else if (auto r = readAudioData(asset->text, asset->path)) {
            data = std::move(r.value());
            ok = true;
        } else {
            // r was declared in the else-if condition and is still in scope here, now holding the
            // parse error instead of a record.
            Log::error(r.error().message());
        }
        // Both lists grow together, bad slot or not, so they have equal length. recordingAt relies
        // on that when it checks the index against audioDatas and then reads audioDataOk.
        audioDatas.push_back(std::move(data));
        audioDataOk.push_back(ok);
    }

    if (silentAudio.useSilentAudio)
        for (auto& s : silentAudio.audioSources)
            if (s) s->outputGroup = silentAudio.silentMixerGroup;

    // Comes last so that the fallback source is in the list and the silent sources are routed
    // before playback starts.
    if (playOnAwake) Play();
}

void AudioSampler::onEnable() {
    // The first sampler enabled keeps the slot; a second one enabled meanwhile does not replace
    // it.
    if (!instance) instance = this;
}

void AudioSampler::onDisable() {
    // Whichever sampler it held: a scene holds one sampler, and a disabled one must not
    // keep answering for the scene.
    instance = nullptr;
}

void AudioSampler::onDestroy() {
    // Clears the slot only if it is this sampler's, so destroying another one leaves the active
    // sampler in place.
    if (instance == this) instance = nullptr;
}

// At an output rate of 48000 this gives 24000 Hz. Until it runs fMax is 0, and the band queries
// test for that before they divide by it.
void AudioSampler::onFirstFrame() { fMax = static_cast<float>(Audio::outputSampleRate()) * 0.5f; }

void AudioSampler::onFrame() {
    const float dt = Time::delta();
    if (!playing) return;
    // Raised before the advance, so the first tick after PlayFromBeginning carries time 0 and
    // beats at the very start of a recording are not skipped.
    AudioUpdate.raise(static_cast<float>(audioTimer), dt);
    audioTimer += Time::preciseDelta(); // the same step, without float rounding
}

// ---- playback ----------------------------------------------------------------------------

void AudioSampler::Play() {
    // The clock goes on from where it stands, so Play after Pause resumes. Rewinding is the work
    // of Stop, which PlayFromBeginning calls first.
    playing = true;
    for (auto& s : audioSources)
        if (s) s->play();
}

void AudioSampler::Pause() {
    playing = false;
    for (auto& s : audioSources)
        if (s) s->pause();
}

void AudioSampler::Stop() {
    playing = false;
    // Rewinds the clock and the sources before OnStop is raised, so its subscribers already see
    // time 0 and IsPlaying() false.
    SetAudioTime(0);
    for (auto& s : audioSources)
        if (s) s->stop();
    OnStop.raise();
}

void AudioSampler::PlayFromBeginning() {
    Log::info("PlayFromBeginning");
    Stop();
    Play();
}

void AudioSampler::SetAudioTime(float time) {
    if (!std::isfinite(time)) {
        // A NaN clock would never compare or advance again; keep the one we have.
        Log::error("AudioSampler '" + name() + "': SetAudioTime(" + Log::num(time) +
                   ") ignored: the time must be a finite number of seconds");
        return;
    }
    audioTimer = time;
    auto place = [this](AudioSource& s) {
        // The clock may be negative but a source position may not: after SetAudioTime(-2) the
        // clock reads -2 while the sources sit at 0.
        float t = std::max(static_cast<float>(audioTimer), 0.0f);
        // Past the end of a clip that does not loop, the source waits at its end; the
        // clock keeps the value given (the recorded data follow the clock, not the source).
        if (s.clip && !s.loop) t = std::min(t, s.clip->length());
        s.setTime(t);
    };
    for (auto& s : audioSources)
        if (s) place(*s);
    // The silent copies are placed at the same time as the audible ones. Any lead they have comes
    // from being started earlier, as in PlayWithPreBeatOffset.
    for (auto& s : silentAudio.audioSources)
        if (s) place(*s);
}

void AudioSampler::PlayPreBeatSources() {
    for (auto& s : silentAudio.audioSources)
        if (s) s->play();
}

// Starts the clock and the silent copies now and the audible sources after the delay. From a clock
// at 0 and a delay of 2 seconds, the clock reads about 2 when the music is first heard, so
// recorded data and AudioUpdate run ahead of it by that much.
void AudioSampler::PlayWithPreBeatOffset(float delay) {
    playing = true;
    PlayPreBeatSources();
    schedule("Play", delay);
}

bool AudioSampler::IsPlaying(int index) {
    AudioSource* s = sourceAt(index, false, "IsPlaying");
    return s && s->isPlaying();
}

// ---- helpers -----------------------------------------------------------------------------

void AudioSampler::logBadIndex(const char* query, const char* what, int index, size_t count) {
    // The set compares the query pointer, not its text, so callers must pass string literals: a
    // temporary buffer would defeat the once-only rule and leave a dangling key. The kind of index
    // is not part of the key, so an audible and a silent source with the same query and index
    // share one log line.
    if (!m_reported.emplace(query, index).second) return;
    Log::error("AudioSampler '" + name() + "': " + query + ": " + what + " index " +
               std::to_string(index) + " is out of range (" + std::to_string(count) +
               (count == 1 ? " entry" : " entries") + "); the query answers silence");
}

AudioSource* AudioSampler::sourceAt(int index, bool silent, const char* query) {
    auto& list = silent ? silentAudio.audioSources : audioSources;
    // The sign is tested before the cast, since a negative int would turn into a huge size_t.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) {
        logBadIndex(query, silent ? "silent audio source" : "audio source", index, list.size());
        return nullptr;
    }
    AudioSource* s = list[static_cast<size_t>(index)].get();
    // A slot can be in range and still hold no source, because the references are checked ones.
    // Callers therefore have to test the result even for a valid index.
    if (!s) logBadIndex(query, silent ? "silent audio source (gone)" : "audio source (gone)", index, list.size());
    return s;
}

const AudioData* AudioSampler::recordingAt(int index, const char* query) {
    if (index < 0 || static_cast<size_t>(index) >= audioDatas.size()) {
        logBadIndex(query, "recording", index, audioDatas.size());
        return nullptr;
    }
    // Here a bad recording gives nullptr, while GetAudioData returns its empty record. Queries
    // need the difference to choose their silent answer.
    if (!audioDataOk[static_cast<size_t>(index)]) return nullptr; // reported at creation
    return &audioDatas[static_cast<size_t>(index)];
}

const AudioData* AudioSampler::GetAudioData(int index) {
    if (index < 0 || static_cast<size_t>(index) >= audioDatas.size()) {
        logBadIndex("GetAudioData", "recording", index, audioDatas.size());
        return nullptr;
    }
    // Points into audioDatas, which is filled in onCreate and not resized afterwards, so the
    // pointer holds for as long as the sampler does.
    return &audioDatas[static_cast<size_t>(index)];
}

// Zero is a valid count and yields an empty array. The upper limit is 65536, inclusive; this check
// must come before silence or any other allocation sized by numBins.
bool AudioSampler::validBinCount(int numBins, const char* query) {
    if (numBins >= 0 && numBins <= kMaxQueryBins) return true;
    if (m_reported.emplace(query, numBins).second)
        Log::error("AudioSampler '" + name() + "': " + query + ": numBins " + std::to_string(numBins) +
                   " is out of range (0 to " + std::to_string(kMaxQueryBins) + "); the query answers an empty array");
    return false;
}

AudioSampler::BinRange AudioSampler::binsOf(FrequencyRange range) {
    const int value = static_cast<int>(range);
    if ((value < 0 || value >= kFrequencyRangeCount) && m_reported.emplace("frequency range", value).second)
        Log::error("AudioSampler '" + name() + "': frequency range " + std::to_string(value) +
                   " is not one of the bands 0 to 7; it reads as the band 0 to 0 Hz (bin 0 alone)");
    // Single precision, multiplication first, rounded down: the bin table the recorded
    // data were made with depends on this exact arithmetic. Clamped before converting so
    // no fMax can make an index overflow.
    auto index = [this](float f) -> int64_t {
        // With 1024 bins and fMax 24000, a bound of 1000 Hz gives 42.67 and so bin 42. Both ends
        // of a range are inclusive, so two bands that meet at 1000 Hz both count bin 42.
        float x = f * static_cast<float>(samplesToTake) / fMax;
        // Written as a negated test so that NaN lands on bin 0 as well as zero and negative
        // values.
        if (!(x > 0)) return 0;
        if (x > 1e9f) return 1000000000;
        return static_cast<int64_t>(std::floor(x));
    };
    Vec2 b = GetFreqForRange(range);
    BinRange r{index(b.x), index(b.y)};
    // Keeps hi at or above lo, so count() is at least 1 and GetFrequencyVol can divide by it.
    if (r.hi < r.lo) r.hi = r.lo;
    return r;
}

bool AudioSampler::readSpectrum(int index, AudioSource& src, FrequencyRange range, bool useAudioFile,
                                std::span<const float>& out) {
    // The recorded branch returns a view of the stored frame and does not touch the source; mute
    // and volume are left to the callers.
    if (useAudioFile) {
        const AudioData* d = recordingAt(index, "recorded spectrum");
        if (!d) return false;
        auto frame = d->GetSamples(range, audioTimer); // unlooped: zeros past the end
        if (!frame) return false;
        out = *frame;
        return true;
    }
    // Sizes the buffer to the 1024 bins the live analysis uses and zeroes it, so nothing from an
    // earlier read remains.
    m_scratch.assign(static_cast<size_t>(samplesToTake), 0.0f);
    g_taps->spectrum(src, m_scratch);
    // This is a view, not a copy: the next read into m_scratch overwrites what the caller sees.
    out = m_scratch;
    return true;
}

void AudioSampler::readOutput(AudioSource& src, std::span<float> out) { g_taps->output(src, out); }

Vec2 AudioSampler::GetFreqForRange(FrequencyRange freqRange) { return frequencyBounds(freqRange); }

std::vector<float> AudioSampler::GetBinnedArray(std::span<const float> input, int numBins) {
    if (numBins <= 0) return {};
    const size_t n = static_cast<size_t>(numBins);
    if (n == input.size()) return std::vector<float>(input.begin(), input.end());
    // Nothing to spread (a band past the last bin, an empty recorded frame): silence.
    if (input.empty()) return silence(numBins);
    std::vector<float> out(n);
    // Stretching 100 values to 1024 gives step 10 and divisor 11, so each value is repeated up to
    // 11 times, the last index is 1023 / 11 = 93, and values 94 to 99 go unused. Because step + 1
    // exceeds n / size, the index cannot pass the end of the input.
    if (input.size() < n) {
        // step + 1 as the divisor: the tail of the input may go unused, as the recorded
        // visuals were tuned with.
        const size_t step = n / input.size();
        for (size_t i = 0; i < n; ++i) out[i] = input[i / (step + 1)];
    } else {
        // Shrinking keeps the first n values and drops the rest, without averaging. For a spectrum
        // this keeps the low end of the band.
        std::copy(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n), out.begin());
    }
    return out;
}

std::vector<float> AudioSampler::NormalizeArray(std::span<const float> input) {
    float peak = 0;
    for (float v : input) peak = std::max(peak, std::fabs(v));
    std::vector<float> out(input.size(), 0.0f);
    // Silence (a stopped source, the start of every scene) stays zeros: dividing by a
    // zero peak would hand NaN to every smoothed visual for good.
    if (peak == 0 || !std::isfinite(peak)) return out;
    // Signs survive: 0.1 and -0.4 become 0.25 and -1.
    for (size_t i = 0; i < input.size(); ++i) out[i] = input[i] / peak;
    return out;
}

std::vector<float> AudioSampler::GetAudioSamplesFromFile(int audioSourceIndex) {
    return GetAudioSamplesFromFile(FrequencyRange::Decibal, audioSourceIndex);
}

std::vector<float> AudioSampler::GetAudioSamplesFromFile(FrequencyRange frequencyRange, int audioSourceIndex) {
    const AudioData* d = recordingAt(audioSourceIndex, "recorded samples");
    if (!d) return {};
    // Sample queries loop with the clip, unlike the recorded spectrum in readSpectrum: at clock 65
    // with a 60 second clip this reads second 5.
    const double t = std::fmod(audioTimer, static_cast<double>(d->clipLength)); // same sign as the clock
    auto frame = d->GetSamples(frequencyRange, t);
    if (!frame) return {};
    return std::vector<float>(frame->begin(), frame->end());
}

// ---- queries -----------------------------------------------------------------------------

float AudioSampler::GetFrequencyVol(int audioSourceIndex, FrequencyRange freqRange, bool useAudioFile,
                                    bool useSilent) {
    AudioSource* src = sourceAt(audioSourceIndex, useSilent, "GetFrequencyVol");
    // Mute silences recorded levels here too, unlike the GetFrequencyData overload with numBins,
    // which still reads a recording when its source is muted.
    if (!src || src->mute) return 0;
    if (!(fMax > 0)) return 0; // before the first frame: no bins yet
    const BinRange bins = binsOf(freqRange);
    std::span<const float> spectrum;
    if (!readSpectrum(audioSourceIndex, *src, freqRange, useAudioFile, spectrum)) return 0;
    // A band may reach past the spectrum, so the loop stops at the last real bin. If the band
    // starts beyond it, the loop does not run and the sum stays 0.
    const int64_t end = std::min<int64_t>(bins.hi, static_cast<int64_t>(spectrum.size()) - 1);
    float sum = 0;
    for (int64_t i = bins.lo; i <= end; ++i) sum += std::fabs(spectrum[static_cast<size_t>(i)]);
    // The microphone gate compares the sum over the band, not the average returned below. Eight
    // bins of 0.02 sum to 0.16, pass a threshold of 0.1 and return 0.02; eight bins of 0.01 sum to
    // 0.08 and return 0.
    if (!usingMic) {
        sum *= src->volume;
    } else if (sum < micVolumeThreshold) {
        if (debug) Log::info("Mic Filtered Out: " + Log::num(sum) + "<" + Log::num(micVolumeThreshold));
        sum = 0;
    }
    // Divides by the full width of the band, including bins past the spectrum. A band of bins 1000
    // to 1099 over 1024 values sums 24 bins but divides by 100.
    return sum / static_cast<float>(bins.count());
}

std::vector<float> AudioSampler::bandValues(std::span<const float> spectrum, BinRange bins, bool abs,
                                            const AudioSource& src) const {
    // Valid bins of the band only; the volume applies unless the sources are a microphone.
    const int64_t end = std::min<int64_t>(bins.hi, static_cast<int64_t>(spectrum.size()) - 1);
    std::vector<float> values;
    // For a band starting past the last bin the difference is negative, and without the clamp to 0
    // it would convert to an enormous reservation.
    values.reserve(static_cast<size_t>(std::max<int64_t>(0, end - bins.lo + 1)));
    for (int64_t i = bins.lo; i <= end; ++i) {
        float v = spectrum[static_cast<size_t>(i)];
        if (abs) v = std::fabs(v);
        if (!usingMic) v *= src.volume;
        values.push_back(v);
    }
    return values;
}

std::vector<float> AudioSampler::GetFrequencyData(int audioSourceIndex, FrequencyRange freqRange, int numBins,
                                                  bool abs, bool useAudioFile) {
    if (!validBinCount(numBins, "GetFrequencyData")) return {};
    AudioSource* src = sourceAt(audioSourceIndex, false, "GetFrequencyData");
    if (!src) return silence(numBins);
    if (src->mute && !useAudioFile) {
        Log::warning("warning: Audio Source: " + std::to_string(audioSourceIndex) + " is muted");
        return silence(numBins);
    }
    if (!(fMax > 0)) return silence(numBins);
    const BinRange bins = binsOf(freqRange);
    std::span<const float> spectrum;
    if (!readSpectrum(audioSourceIndex, *src, freqRange, useAudioFile, spectrum)) return silence(numBins);
    // Normalising comes last, so the peak is taken from the values that are returned, not from
    // ones cut off by binning. It also cancels any positive volume applied in bandValues; a volume
    // of 0 still gives zeros.
    return NormalizeArray(GetBinnedArray(bandValues(spectrum, bins, abs, *src), numBins));
}

std::vector<float> AudioSampler::GetFrequencyData(int audioSourceIndex, FrequencyRange freqRange,
                                                  bool useAudioFile) {
    AudioSource* src = sourceAt(audioSourceIndex, false, "GetFrequencyData");
    if (!src) return silence(samplesToTake);
    if (src->mute) {
        Log::warning("warning: Audio Source: " + std::to_string(audioSourceIndex) + " is muted");
        return silence(samplesToTake);
    }
    if (!(fMax > 0)) return silence(samplesToTake);
    const BinRange bins = binsOf(freqRange);
    std::span<const float> spectrum;
    if (!readSpectrum(audioSourceIndex, *src, freqRange, useAudioFile, spectrum)) return silence(samplesToTake);
    // The length here is the number of valid bins in the band, whereas the silent answers above
    // have samplesToTake values. Callers should go by the size of the result.
    return NormalizeArray(bandValues(spectrum, bins, false, *src));
}

std::vector<float> AudioSampler::GetAudioSamples(int audioSourceIndex, int numBins, bool absoluteVal,
                                                 bool useAudioFile) {
    if (!validBinCount(numBins, "GetAudioSamples")) return {};
    if (useAudioFile) {
        // The recorded path needs no audio source and applies neither mute nor volume. With no
        // usable recording the inner array is empty and binning turns it into numBins zeros.
        std::vector<float> out = GetBinnedArray(GetAudioSamplesFromFile(audioSourceIndex), numBins);
        if (absoluteVal)
            for (float& v : out) v = std::fabs(v);
        return out;
    }
    std::vector<float> out(static_cast<size_t>(numBins), 0.0f);
    AudioSource* src = sourceAt(audioSourceIndex, false, "GetAudioSamples");
    if (!src || src->mute) return out;
    // The tap fills exactly numBins samples, so the live path needs no resampling and its values
    // keep their amplitude instead of being normalised.
    readOutput(*src, out);
    for (float& v : out) {
        if (absoluteVal) v = std::fabs(v);
        if (!usingMic) v *= src->volume;
    }
    return out;
}

std::vector<float> AudioSampler::GetAudioSamples(int audioSourceIndex, bool useAudioFile) {
    if (useAudioFile) {
        // No frame (no recording, a bad one, or no Decibal frames): the muted answer.
        if (const AudioData* d = recordingAt(audioSourceIndex, "recorded samples"))
            if (auto f = d->GetSamples(FrequencyRange::Decibal, std::fmod(audioTimer, static_cast<double>(d->clipLength))))
                return std::vector<float>(f->begin(), f->end());
        return silence(samplesToTake);
    }
    AudioSource* src = sourceAt(audioSourceIndex, false, "GetAudioSamples");
    if (!src || src->mute) return silence(samplesToTake);
    m_scratch.assign(static_cast<size_t>(samplesToTake), 0.0f);
    readOutput(*src, m_scratch);
    // Normalised first and scaled afterwards, so the volume becomes the peak: samples peaking at
    // 0.2 with volume 0.5 come out peaking at 0.5. Recorded frames above are returned as stored.
    std::vector<float> out = NormalizeArray(m_scratch);
    if (!usingMic)
        for (float& v : out) v *= src->volume;
    return out;
}

float AudioSampler::GetRMS(int audioSourceIndex, bool useAudioFile, bool useSilent) {
    AudioSource* src = sourceAt(audioSourceIndex, useSilent, "GetRMS");
    if (!src) return 0;
    // Three things must hold for mute to silence the result: the source is muted, the read is
    // live, and it is not a microphone.
    if (src->mute && !useAudioFile && !usingMic) return 0;
    float sum;
    if (useAudioFile) {
        sum = sumOfSquares(GetAudioSamplesFromFile(audioSourceIndex));
    } else {
        m_scratch.assign(static_cast<size_t>(samplesToTake), 0.0f);
        readOutput(*src, m_scratch);
        sum = sumOfSquares(m_scratch);
    }
    // Always over samplesToTake, whatever the length of a recorded frame.
    const float rms = std::sqrt(sum / static_cast<float>(samplesToTake));
    // 1024 samples of 0.5 sum to 256, which gives a mean of 0.25 and an RMS of 0.5; at volume 0.8
    // the result is 0.4. A recorded frame of 512 such samples gives about 0.354 before volume,
    // because the divisor stays 1024.
    if (!usingMic) return rms * src->volume;
    if (rms < micVolumeThreshold) {
        if (debug) Log::info("Mic Filtered Out: " + Log::num(rms) + "<" + Log::num(micVolumeThreshold));
        return 0;
    }
    return rms;
}

float AudioSampler::GetInstantEnergy(int audioSourceIndex, bool useAudioFile) {
    AudioSource* src = sourceAt(audioSourceIndex, false, "GetInstantEnergy");
    if (!src) return 0;
    if (src->mute && !useAudioFile) return 0;
    // This is a sum, not a mean, so it grows with the number of samples. The two-argument overload
    // is the one called, which returns recorded frames at their stored length.
    const float e = sumOfSquares(GetAudioSamples(audioSourceIndex, useAudioFile));
    return usingMic ? e : e * src->volume;
}

// ---- debug overlay -----------------------------------------------------------------------

void AudioSampler::DrawLine(Vec2 start, Vec2 end, int width, Color color) {
    Overlay& o = Overlay::frame();
    o.setColor(color);
    const Vec2 d{end.x - start.x, end.y - start.y};
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // Also keeps the angle below defined: two equal points would divide 0 by 0.
    if (!(length > 0.1f)) return; // the colour stays set all the same
    float angle = std::atan(d.y / d.x) * 57.29578f; // d.x == 0 gives +-90
    // atan covers only -90 to 90 degrees, so lines pointing left need half a turn more: a step of
    // (-10, 10) gives -45 and then 135.
    if (d.x < 0) angle += 180;
    const int half = static_cast<int>(std::ceil(width / 2)); // integer division first
    // Turns the frame about the start point so that a plain horizontal rectangle lands on the
    // line. The opposite turn afterwards restores the frame for whatever is drawn next, such as
    // the labels in onOverlay.
    o.rotateFrame(angle, start);
    o.texture({start.x, start.y - static_cast<float>(half), length, static_cast<float>(width)}, drawTexture);
    o.rotateFrame(-angle, start);
}

void AudioSampler::onOverlay() {
    if (!debug) return;
    Overlay& o = Overlay::frame();
    const int n = static_cast<int>(debugLables.size());
    if (n == 0) return;
    // The bars share half the screen width: at 1920 pixels and 8 bands each column is 120 wide.
    // The empty check above must stay ahead of this division.
    const int w = static_cast<int>(std::trunc(Overlay::screenWidth() * 0.5)) / n;
    for (int a = 0; a < static_cast<int>(audioSources.size()); ++a) {
        const int e = (a + 1) * 100;
        // Rows are 80 pixels apart: source 0 gives 100 - 20 = 80 and source 1 gives 200 - 40 =
        // 160.
        const int y = e - static_cast<int>(std::trunc(e * 0.2));
        o.setColor(Color{1, 1, 1, 1});
        o.text({0, float(y), 60, 20}, "Source: " + std::to_string(a));
        int x = w + 40;
        for (int r = 0; r < n; ++r) {
            const float v = GetFrequencyVol(a, static_cast<FrequencyRange>(r), false, false);
            // A level of 0.05 or more fills the bar, which is then 50 pixels tall; a level of 0.02
            // gives 0.2 and 20 pixels.
            const float c = std::clamp(v * 10.0f, 0.0f, 0.5f);
            // Dividing by n - 1 puts the first band at the start colour and the last at the end
            // colour; a single band would otherwise divide by zero.
            const Color band = gradient.evaluate(n > 1 ? float(r) / float(n - 1) : 0.0f);
            // The bar runs upward, so d.x is 0 and d.y negative in DrawLine, giving an angle of
            // -90. A silent band is too short to draw and shows just its label and value.
            DrawLine({float(x), float(y)}, {float(x), float(y) - c * 100}, 10, band);
            o.text({float(x), float(y), 60, 20}, debugLables[static_cast<size_t>(r)]);
            o.text({float(x), float(y + 20), 40, 20}, compressValue(c));
            x += w;
        }
    }
}
