#include "offline/Analyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <span>

#include "host/audio/AudioFile.h"
#include "offline/OnsetStrength.h"
#include "offline/Recording.h"

namespace offline {

Result<SongAnalysis> analyzeSong(const std::string& songPath, const std::string& outPath, const AnalyzeOptions& opts) {
    auto info = probeAudioFile(songPath);
    if (!info) return info.error();
    if (info->sampleRate <= 0 || info->channels <= 0 || info->frames <= 0)
        return makeError(songPath, "holds no audio");
    const double seconds = double(info->frames) / info->sampleRate;
    if (seconds < kMinSongSeconds)
        return makeError(songPath, "is too short to analyse (" + std::to_string(seconds).substr(0, 5) +
                                       " s; at least 1 s is needed)");
    // The header's length is a claim (an estimate for compressed streams, and whatever a
    // cut or hostile file says): it only sizes the first pass. Conversions saturate, so
    // a claim of 2^63 frames is a very long song, not an overflow.
    const double claimed = double(info->frames) * kRecordingRate / info->sampleRate;
    const auto framesFor = [&](double samples) {
        const double f = std::floor(samples / kRecordingRate * std::max(0.1, opts.frameRate)) + 1;
        return int(std::clamp(f, 2.0, double(std::numeric_limits<int>::max())));
    };
    int64_t expected = int64_t(std::min(std::round(claimed), 9e18));

    auto stopped = [&] { return opts.stop && opts.stop->load(std::memory_order_relaxed); };
    OnsetDetector onsets(kRecordingRate);
    RecordingBuilder rec(expected, framesFor(double(expected)));
    std::vector<float> ch0, mono;
    // An MP3 without a length header (older CBR files) only has a length estimated from
    // its size, often a few tenths of a second out, which would mean decoding it all
    // again below. Its channel-0 samples are kept in a temporary file as they pass (4
    // bytes a sample, written and read at memory speed) and the frames are laid out
    // again from there. A file that cannot be written is no loss: the song is decoded
    // again instead.
    std::unique_ptr<FILE, int (*)(FILE*)> keep(info->format == "mp3" ? std::tmpfile() : nullptr, &std::fclose);
    int64_t done = 0;
    double lastReport = -1;
    bool second = false; // the frames pass again, over the length the decode really had
    const auto pass = [&] {
        done = 0;
        return decodeAudioFileStreaming(
            songPath, kRecordingRate,
            [&](const PcmBuffer& chunk) {
                if (stopped()) return false;
                const size_t n = chunk.frames();
                const int c = chunk.channels;
                ch0.resize(n);
                mono.resize(n);
                const float* f = chunk.samples.data();
                if (c == 2) {
                    // The usual case, in a loop the compiler can vectorise (the same floats).
                    for (size_t i = 0; i < n; ++i) {
                        ch0[i] = f[2 * i];
                        mono[i] = (f[2 * i] + f[2 * i + 1]) * 0.5f;
                    }
                } else {
                    for (size_t i = 0; i < n; ++i, f += c) {
                        ch0[i] = f[0];
                        float m = 0;
                        for (int k = 0; k < c; ++k) m += f[k];
                        mono[i] = m / float(c);
                    }
                }
                rec.push(ch0);
                if (!second) onsets.push(mono);
                if (keep && !second && std::fwrite(ch0.data(), sizeof(float), n, keep.get()) != n) keep.reset();
                done += int64_t(n);
                double frac = 0.9 * double(done) / double(std::max<int64_t>(1, expected));
                if (second) frac = 0.45 + frac / 2;
                else if (frac > 0.9) frac = 0.45; // the claim was short; a second pass follows
                if (opts.progress && std::abs(frac - lastReport) >= 0.01) {
                    opts.progress(std::min(0.9, frac));
                    lastReport = frac;
                }
                return true;
            });
    };
    if (auto decoded = pass(); !decoded) return decoded.error();
    if (stopped()) return makeError(songPath, "interrupted");
    if (done < int64_t(kMinSongSeconds * kRecordingRate))
        return makeError(songPath, "decoded to less than 1 s of audio");
    // Frames are laid out over the expected length as the song streams by; when the song
    // turned out more than a frame's time longer or shorter than its header said, they
    // are laid out again over the true length (the onsets need no second look).
    if (std::abs(double(done - expected)) > kRecordingRate / std::max(0.1, opts.frameRate)) {
        expected = done;
        rec = RecordingBuilder(expected, framesFor(double(expected)));
        second = true;
        if (keep && std::fflush(keep.get()) == 0 && std::fseek(keep.get(), 0, SEEK_SET) == 0) {
            std::vector<float> block(size_t(1) << 16);
            int64_t replayed = 0;
            while (replayed < done && !stopped()) {
                const size_t want = size_t(std::min<int64_t>(int64_t(block.size()), done - replayed));
                const size_t got = std::fread(block.data(), sizeof(float), want, keep.get());
                if (got == 0) break;
                rec.push(std::span<const float>(block.data(), got));
                replayed += int64_t(got);
                if (opts.progress) opts.progress(0.45 + 0.45 * double(replayed) / double(done));
            }
            if (replayed != done && !stopped()) {
                // The temporary file lost some of it: decode the song again after all.
                rec = RecordingBuilder(expected, framesFor(double(expected)));
                keep.reset();
            }
        }
        if (!keep)
            if (auto decoded = pass(); !decoded) return decoded.error();
        if (stopped()) return makeError(songPath, "interrupted");
    }
    keep.reset();
    rec.finish();
    onsets.finish();

    SongAnalysis a;
    a.clipLength = rec.clipLength();
    a.frames = rec.frameCount();
    const std::vector<float> strength = onsets.strength(), drums = onsets.drumStrength();
    BeatTrack track = trackBeats(strength, drums, onsets.change(), onsets.frameRate(), opts.tracker);
    a.bpm = track.bpm;
    std::vector<RecordedBeat> beats;
    // A beat's level: the block RMS the sampler reports just after the beat, so the
    // block holds the hit itself rather than the quiet just before it.
    constexpr double kLevelDelay = double(kRecordingBins) / kRecordingRate;
    for (double t : track.beats) {
        if (t < 0 || t > a.clipLength) continue;
        const float v = rec.rmsAt(std::min(t + kLevelDelay, a.clipLength));
        beats.push_back({t, v});
        a.beats.push_back(t);
        a.beatVolumes.push_back(v);
    }
    for (size_t i = 0; i + 1 < a.beats.size(); ++i) a.beatBpm.push_back(60.0 / (a.beats[i + 1] - a.beats[i]));
    a.phaseChanges = std::move(track.phaseChanges);
    for (int b = 0; b < kRecordingBands; ++b) a.bandLevels.push_back(rec.bandLevels(b));
    for (int k = 0; k < a.frames; ++k) a.frameTimes.push_back(double(k) * a.clipLength / double(a.frames - 1));
    if (opts.progress) opts.progress(0.95);
    if (stopped()) return makeError(songPath, "interrupted");
    if (!outPath.empty())
        if (auto w = writeRecording(outPath, rec, beats); !w) return w.error();
    if (opts.keepText) a.recordingText = recordingText(rec, beats);
    if (opts.progress) opts.progress(1.0);
    return a;
}

} // namespace offline
