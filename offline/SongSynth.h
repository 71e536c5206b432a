// Procedural test songs with known beats: drums, bass and chords rendered from a
// per-style pattern on a tempo map, so the beat tracker can be scored against the
// exact beat times. Deterministic for a given spec (own generator, no global state).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace offline {

enum class SongStyle { House, Breakbeat, HalfTime, Swing, Ballad, Rock };
std::optional<SongStyle> parseSongStyle(std::string_view name);
const char* songStyleName(SongStyle s);
std::vector<std::string> songStyleNames();

struct SongSpec {
    SongStyle style = SongStyle::House;
    double bpm = 120;       // tempo at the start
    double endBpm = 0;      // tempo at the end (<= 0: steady); changes smoothly in between
    double seconds = 60;
    double swing = -1;      // 0 straight .. 1 triplet; < 0: the style's own feel
    uint64_t seed = 1;
    int sampleRate = 48000;
    double noiseFloorDb = -66; // a faint hiss: real recordings are never digitally silent
};

struct Song {
    int sampleRate = 0;
    int channels = 2;
    std::vector<float> samples; // interleaved stereo
    std::vector<double> beats;  // seconds of every beat inside the song
    size_t frames() const { return samples.size() / 2; }
};

Song synthesizeSong(const SongSpec& spec);

// Beat times (and how they were made) as the JSON the analyzer's scorer reads.
std::string beatsJson(const SongSpec& spec, const Song& song);

} // namespace offline
