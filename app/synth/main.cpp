// beatscape-synth: writes a procedural song (drums, bass, chords) with a list of its
// true beat times, for testing the beat tracker and for the content the build ships.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <CLI/CLI.hpp>

#include "app/CliChecks.h"
#include "host/audio/AudioFile.h"
#include "offline/SongSynth.h"

#ifndef BS_VERSION
// Turns command-line options into a synthesized song and a matching JSON beat list. The options
// are parsed straight into one spec, which drives the synthesis and is passed again, with the
// finished song, to make the beat list. The song is written first and the beat list second,
// through a temporary file. Bad usage exits with 2, a failed write with 1.
#define BS_VERSION "unknown"
#endif

namespace {

// Beat list next to the song unless named: song.flac -> song.beats.json.
std::string defaultBeatsPath(const std::string& song) {
    std::filesystem::path p(song);
    // Only the last extension is dropped: out/take.1.wav gives out/take.1.beats.json. song.wav and
    // song.flac in one folder therefore share a list, and the later run replaces it.
    return (p.parent_path() / (p.stem().string() + ".beats.json")).string();
}

// Returns false with `error` set, path included, when a step fails. The temporary file sits beside
// the target, so the rename stays within one folder and readers of `path` see no half-written
// list.
bool writeTextAtomically(const std::string& path, const std::string& text, std::string& error) {
    const std::string tmp = path + ".tmp";
    {
        // The inner scope closes the stream before the rename; trunc discards whatever an
        // interrupted run left under the temporary name.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) {
            error = path + ": cannot write (" + std::strerror(errno) + ")";
            return false;
        }
        f << text;
        // Pushes buffered text out now, so that a full disk shows in the check below; the
        // destructor would swallow the error.
        f.flush();
        if (!f) {
            error = path + ": write failed";
            std::filesystem::remove(tmp);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        error = path + ": cannot rename the finished file into place (" + ec.message() + ")";
        // `ec` can be reused because its message is already in `error`.
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

} // namespace

// Expected failures (flags, files, content) are reported where they occur; what is left
// to escape is the runtime's own (out of memory), which may end the program.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    CLI::App app{"Writes a procedural test song (WAV or FLAC, by extension) and a JSON list of its true beat times."};
    offline::SongSpec spec;
    std::string out, beatsOut, style = "house";
    app.add_option("-o,--out", out, "song file to write (.wav or .flac)")->required();
    app.add_option("--beats", beatsOut, "beat list to write (default: <song>.beats.json)");
    app.add_option("--style", style, "groove: house, breakbeat, halftime, swing, ballad, rock")
        ->check(CLI::IsMember(offline::songStyleNames()))
        ->capture_default_str();
    app.add_option("--bpm", spec.bpm, "tempo at the start")->check(cli::number(30, 300))->capture_default_str();
    app.add_option("--end-bpm", spec.endBpm, "tempo at the end: the tempo drifts smoothly to it (default: steady)")
        ->check(cli::number(30, 300));
    app.add_option("--seconds,--length", spec.seconds, "length in seconds")
        ->check(cli::number(1, 3600))
        ->capture_default_str();
    app.add_option("--swing", spec.swing, "0 straight .. 1 triplet feel (default: the style's own)")
        ->check(cli::number(0, 1));
    app.add_option("--seed", spec.seed, "seed of the variations")->check(cli::unsignedWhole())->capture_default_str();
    app.add_option("--rate", spec.sampleRate, "sample rate in Hz")->check(cli::whole(8000, 192000))->capture_default_str();
    app.add_option("--noise-floor", spec.noiseFloorDb, "level of the background hiss in dBFS")
        ->check(cli::number(-120, -20))
        ->capture_default_str();
    app.set_version_flag("--version", std::string("beatscape-synth ") + BS_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // Success derives from ParseError, so this handler has to come first, or --help would end
        // as an error with 2.
        return app.exit(e); // --help, --version
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "beatscape-synth: error: %s (see --help)\n", e.what());
        return 2;
    }

    std::string ext = std::filesystem::path(out).extension().string();
    // The cast to unsigned char matters: tolower is undefined for negative values, which non-ASCII
    // bytes can be.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c))); // song.FLAC too
    if (ext != ".wav" && ext != ".flac") {
        std::fprintf(stderr, "beatscape-synth: error: %s: the song must end in .wav or .flac\n", out.c_str());
        return 2;
    }
    // Dereferenced unchecked: --style accepts only names from songStyleNames(), so each name
    // listed there must also parse here.
    spec.style = *offline::parseSongStyle(style);
    if (beatsOut.empty()) beatsOut = defaultBeatsPath(out);

    const offline::Song song = offline::synthesizeSong(spec);
    PcmBuffer pcm;
    pcm.channels = song.channels;
    pcm.sampleRate = song.sampleRate;
    pcm.samples = song.samples;
    // A failure here ends the run before any beat list is written; if the list fails later, the
    // finished song stays on disk.
    if (auto r = writeAudioFile(out, pcm); !r) {
        std::fprintf(stderr, "beatscape-synth: error: %s\n", r.error().message().c_str());
        return 1;
    }
    std::string error;
    if (!writeTextAtomically(beatsOut, offline::beatsJson(spec, song), error)) {
        std::fprintf(stderr, "beatscape-synth: error: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
