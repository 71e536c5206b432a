// The beatscape player: command-line options, the subsystems a run installs, the start
// scene, the trace and the frame loop.
//
// Subsystems are installed in one place, Player::installSubsystems(); each optional
// area is compiled in when its library exists (BS_HAVE_AUDIO, BS_HAVE_RENDER,
// BS_HAVE_PHYSICS, BS_HAVE_UI, set by app/player/CMakeLists.txt).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/player/UserSongs.h"
#include "app/player/Trace.h"
#include "host/Engine.h"
#include "host/render/GlContext.h"

// The largest --song-cache-mb (16 TB): its size in bytes stays far inside 64 bits.
inline constexpr long long kMaxSongCacheMb = 1LL << 24;

struct PlayerOptions {
    bool headless = false;
    bool verbose = false;          // info lines on the terminal too
    std::string windowSize = "1280x720"; // the desktop window, WxH
    bool fullscreen = false;
    int msaa = 4; // samples per pixel (1: no multisampling)
    std::string frameSize = "1280x720";  // headless frames, WxH
    int scene = 0;
    std::string sceneFile;       // a scene outside the list (for scene authors)
    std::string contentDir;      // defaults to the source tree's content/
    std::string generatedDir;    // <build>/content/generated
    std::optional<uint64_t> seed;
    int64_t frames = -1;
    double seconds = -1;
    double fps = 60;
    std::string inputFile;
    std::string traceFile;
    std::vector<std::string> traceEvents;
    bool listScenes = false;
    // Output of headless runs.
    std::string framesOut; // PNG frames to this folder (headless runs render only then)
    int every = 1;         // every K-th frame
    std::string audioOut;  // what the listener heard, as WAV (or FLAC)
    // The user's music, and the microphone.
    std::string songsDir;
    uint64_t songCacheMb = 2048; // the song cache's size limit, 1 to kMaxSongCacheMb
    bool mic = false;
    std::string micFile;   // a file standing in for the microphone (headless runs)
    std::string micDevice; // capture device name; "" = the system default
    bool monitorMic = false;
    bool listAudioDevices = false;
    bool xr = false; // the headset through OpenXR; the desktop (or headless) without one
    bool diagnostics = false; // the controller diagnostics overlay in every scene
};

class XrHeadset;

class Player {
public:
    // Adds the flags of this file's options to `app`. Areas with their own flags add
    // them next to these (and their fields to PlayerOptions).
    static void addFlags(CLI::App& app, PlayerOptions& o);

    explicit Player(PlayerOptions o);
    ~Player();
    // Runs to the end; returns the process exit code. Errors are one line on stderr.
    // An output (--trace, --audio-out, --frames-out) that could not be written whole
    // makes the code non-zero.
    int run();

private:
    int runScenes();
    bool installSubsystems(); // false after one error line
    bool installOutputs(bool headless); // window or offscreen frames, sound, microphone
    int addSongOverrides();             // --songs and --mic, before the first scene; 0 or an exit code
    std::string findFile(const std::string& path) const;

    PlayerOptions m_opt;
    Trace m_trace;
    std::unique_ptr<GlContext> m_window; // the desktop window; outlives the engine
    std::unique_ptr<XrHeadset> m_xr;     // the headset; outlives the engine too
    std::unique_ptr<Engine> m_engine;
    std::vector<UserSong> m_songs; // --songs (a recording analysed in memory lives here)
};
