/*
 * Turns the command line into a running engine: flags fill a PlayerOptions, and from it the code
 * chooses between headset, desktop window and headless run, adds the matching subsystems, opens a
 * scene and drives frames until a limit or a quit. run() is the way in; it lets runScenes() do the
 * setup and the frame loop, then finishes the outputs and settles the exit code. The engine,
 * headset and trace are members because they outlive runScenes(), and the trace is closed last
 * since scene teardown may still log to it. Setup order matters: overrides and the scene callback
 * must be in place before the first scene opens.
 */
#include "app/player/Player.h"

#include "app/CliChecks.h"

#include "app/player/AllComponents.h"
#include "app/player/PlayerControls.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "host/core/Asset.h"
#include "host/core/Event.h"
#include "host/core/Log.h"
#include "host/core/Random.h"
#include "host/core/StopSignals.h"
#include "host/input/InputConfig.h"
#include "host/platform/scripted/ScriptedInput.h"
#include "host/platform/scripted/VirtualClock.h"
#include "host/scene/SceneFile.h"
#include "host/scene/SceneManager.h"
#include "host/time/Time.h"
#include "app/player/UserSongs.h"
#include "host/audio/AudioSetup.h"
#include "host/audio/Microphone.h"
#include "host/platform/egl/EglOffscreen.h"
#include "host/platform/sdl/AudioDeviceSdl.h"
#include "host/platform/sdl/CaptureSdl.h"
#include "host/platform/sdl/SdlPlatform.h"
#include "host/platform/sdl/SdlWindow.h"
#include "host/render/RenderSubsystem.h"
#if BS_HAVE_PHYSICS
#include "host/physics/Physics.h"
#endif
#if BS_HAVE_OPENXR
#include "host/render/OffscreenCapture.h"
#include "host/platform/openxr/XrHeadset.h"
#endif
#if BS_HAVE_UI
#include "host/ui/UiSubsystem.h"
#include "samples/DiagnosticsOverlay.h"
#endif

#ifndef BS_CONTENT_DIR
// A relative fallback, so without a path from the build the content folder is looked up from the
// working folder.
#define BS_CONTENT_DIR "content"
#endif
#ifndef BS_VERSION
#define BS_VERSION "unknown"
#endif
#ifndef BS_GENERATED_DIR
#define BS_GENERATED_DIR "content/generated"
#endif

// Binds each flag straight to a field of o, so o must still exist when the app parses. The values
// already in o are the defaults that capture_default_str puts in the help text, so it has to hold
// them before this call. The checks run during parsing, and later code such as installOutputs
// relies on them.
void Player::addFlags(CLI::App& app, PlayerOptions& o) {
    app.set_version_flag("--version", std::string("beatscape ") + BS_VERSION);
    app.footer("The controls, the scenes and every flag in detail: README.md in the source folder.");
    app.add_flag("--headless", o.headless, "no window: virtual clock, audio sink and input script");
    app.add_flag("-v,--verbose", o.verbose, "also print info lines (scene loads, progress, the seed) on the terminal");
    auto* scene = app.add_option("--scene", o.scene, "start scene, by index in the scene list")
                      ->check(cli::whole(0))
                      ->capture_default_str();
    app.add_option("--scene-file", o.sceneFile, "start with a scene file that is not in the list")
        ->check(cli::name("a scene file"))
        ->excludes(scene);
    app.add_option("--content", o.contentDir, "another content folder (default: the source tree's content/)")
        ->check(cli::name("a folder"));
    // The field is an optional, so --seed 0 is a real seed and differs from giving none.
    app.add_option("--seed", o.seed, "seed of every random draw (default: from the clock, logged)")
        ->check(cli::unsignedWhole());
    // Negative values are refused here, which leaves them free to mean "no limit" in runScenes.
    app.add_option("--frames", o.frames, "stop after N frames (default: until quit; headless, until Ctrl-C)")
        ->check(cli::whole(0));
    app.add_option("--seconds", o.seconds, "stop after S seconds of scene time (default: no limit)")
        ->check(cli::number(0));
    app.add_option("--fps", o.fps, "headless frame rate")->check(cli::number(1, 1000))->capture_default_str();
    app.add_option("--window", o.windowSize, "size of the desktop window, WxH pixels")
        ->check(cli::size())
        ->capture_default_str();
    app.add_flag("--fullscreen", o.fullscreen, "start the desktop window fullscreen (F11 toggles)");
    app.add_option("--size", o.frameSize, "size of headless frames, WxH pixels")->check(cli::size())->capture_default_str();
    app.add_option("--msaa", o.msaa, "samples per pixel of the window and headless frames (1: none)")
        ->check(cli::whole(1, 16))
        ->capture_default_str();
    app.add_option("--input", o.inputFile, "scripted key and controller timeline (JSON)")->check(cli::name("a file"));
    app.add_option("--trace", o.traceFile, "write a JSONL trace of the run")->check(cli::name("a file"));
    // The delimiter splits "A,B" into two entries; runScenes looks each one up and stops the run
    // at a name it cannot find.
    app.add_option("--trace-events", o.traceEvents,
                   "add a trace line per raise of these static events (comma-separated names)")
        ->delimiter(',');
    app.add_flag("--list-scenes", o.listScenes, "print the scene list and exit");
    auto* frames = app.add_option("--frames-out", o.framesOut,
                                  "headless: render and write every K-th frame as PNG into this folder")
                      ->check(cli::name("a folder"));
    // needs() makes --every without --frames-out an error at parsing, as there would be no frames
    // to thin out.
    app.add_option("--every", o.every, "with --frames-out: write every K-th frame")
        ->check(cli::whole(1))
        ->capture_default_str()
        ->needs(frames);
    app.add_option("--audio-out", o.audioOut, "write what the listener heard as WAV (or .flac)")->check(cli::name("a file"));
    app.add_option("--songs", o.songsDir, "play your own music (a folder of songs) in the experience scenes")
        ->check(cli::name("a folder"));
    app.add_option("--song-cache-mb", o.songCacheMb,
                   "the size limit of the cache of your songs' analyses, in MB (the least recently used go first)")
        ->check(cli::whole(1, kMaxSongCacheMb))
        ->capture_default_str();
    app.add_flag("--mic", o.mic, "the experience scenes analyse the microphone instead of songs");
    app.add_option("--mic-file", o.micFile, "a file standing in for the microphone (implies --mic)")
        ->check(cli::name("a file"));
    app.add_option("--mic-device", o.micDevice, "the capture device to use (default: the system's; see --list-audio-devices)");
    app.add_flag("--monitor-mic", o.monitorMic, "also play the microphone through the speakers");
    app.add_flag("--list-audio-devices", o.listAudioDevices, "print playback and capture devices and exit");
    app.add_flag("--xr", o.xr, "run in the headset (OpenXR); without a runtime, on the desktop");
    app.add_flag("--diagnostics", o.diagnostics,
                 "show the controller diagnostics overlay in every scene (F3 on the desktop toggles it)");
}

// An empty folder name means "not given" and takes the path compiled in. The flag check refuses an
// empty --content, so one typed by the user does not end up here.
Player::Player(PlayerOptions o) : m_opt(std::move(o)) {
    if (m_opt.contentDir.empty()) m_opt.contentDir = BS_CONTENT_DIR;
    if (m_opt.generatedDir.empty()) m_opt.generatedDir = BS_GENERATED_DIR;
}

// Covers a Player destroyed without a finished run(). After run(), the engine and headset are
// already gone and the two resets do nothing. The result of closing the trace is dropped, since
// there is no exit code left to change.
Player::~Player() {
    m_engine.reset(); // the scene's teardown may still log into the trace
    m_xr.reset();
    (void)m_trace.close();
}

std::string Player::findFile(const std::string& path) const {
    // As given (relative to the working folder) first, then as a content path.
    std::error_code ec;
    // The overload with an error code does not throw: a path that cannot be examined counts as
    // missing and goes on to the content lookup.
    if (std::filesystem::exists(path, ec)) return path;
    return Assets::resolve(path);
}

// Adds what every run needs, even --list-scenes, which reads the list through the SceneManager.
// Nothing here reports a failure at present, but runScenes checks the result all the same.
bool Player::installSubsystems() {
    Engine& e = *m_engine;
    e.addSubsystem(std::make_unique<SceneManager>(e));
#if BS_HAVE_PHYSICS
    installPhysics(e);
#endif
#if BS_HAVE_UI
    installUi(e);
#endif
    return true;
}

// Adds the renderer, sound and microphone for one of three cases: the headset, a desktop window,
// or headless. A headless run without --frames-out gets no renderer at all, so other code must
// expect subsystem<RenderSubsystem>() to be null. On false the reason has been logged and
// runScenes returns 1.
bool Player::installOutputs(bool headless) {
    Engine& e = *m_engine;
    if (m_xr) {
        // The headset brought its renderer; --frames-out keeps its eye images.
        registerSdlAudioBackend();
#if BS_HAVE_OPENXR
        if (!m_opt.framesOut.empty()) {
            auto cap = std::make_unique<OffscreenCapture>();
            if (auto r = cap->start(m_opt.framesOut, m_opt.every); !r) {
                Log::error("--frames-out: " + r.error().message());
                return false;
            }
            e.subsystem<RenderSubsystem>()->setFrameSink(std::move(cap));
        }
#endif
    } else if (!headless) {
        // The desktop: a window the renderer draws into, mouse/keyboard/gamepad standing
        // in for the headset, the SDL sound device, and frames paced on the real clock.
        cli::Size size;
        cli::parseSize(m_opt.windowSize, size); // checked when the flags were read
        auto win = SdlWindow::create("beatscape", size.width, size.height, true, m_opt.msaa);
        if (!win) {
            Log::error("window: " + win.error().message());
            return false;
        }
        // Taken before the move below, which leaves the result's own pointer empty. m_window owns
        // the window; the renderer and the platform only borrow it through w.
        SdlWindow* w = win->get();
        if (m_opt.fullscreen) w->toggleFullscreen();
        m_window = std::move(*win);
        auto render = std::make_unique<RenderSubsystem>(w, RenderSubsystem::Options{});
        // Initialised before the engine gets it, so a renderer that failed does not become a
        // subsystem.
        if (auto r = render->init(); !r) {
            Log::error("renderer: " + r.error().message());
            return false;
        }
        e.addSubsystem(std::move(render));
        e.addSubsystem(std::make_unique<SdlPlatform>(w));
        registerSdlAudioBackend();
    } else if (!m_opt.framesOut.empty()) {
        cli::Size size;
        // The text passed the same parse when the flags were read, so the result is not tested
        // again. "1280x720" gives width 1280 and height 720.
        cli::parseSize(m_opt.frameSize, size);
        RenderSubsystem::Options ro;
        ro.width = size.width;
        ro.height = size.height;
        ro.msaa = m_opt.msaa;
        auto r = makeOffscreenRenderer(m_opt.framesOut, m_opt.every, ro);
        if (!r) {
            Log::error("--frames-out: " + r.error().message());
            return false;
        }
        e.addSubsystem(std::move(r.value()));
    }
    AudioSetup setup;
    setup.headless = headless;
    setup.audioOut = m_opt.audioOut;
    if (auto a = installAudio(e, setup); !a) {
        Log::error(a.error().message()); // names --audio-out itself
        return false;
    }
    // A file wins over a device, so --mic-file together with --mic opens no capture device.
    // --monitor-mic has an effect only in these two branches.
    if (!m_opt.micFile.empty()) {
        auto mic = Microphone::fromFile(findFile(m_opt.micFile));
        if (!mic) {
            Log::error("--mic-file: " + mic.error().message());
            return false;
        }
        mic.value()->setMonitored(m_opt.monitorMic);
        e.addSubsystem(std::move(mic.value()));
    } else if (m_opt.mic) {
        registerSdlCaptureBackend();
        auto mic = Microphone::fromDevice("sdl", m_opt.micDevice);
        mic->setMonitored(m_opt.monitorMic);
        e.addSubsystem(std::move(mic));
    }
    return true;
}

namespace {
// Ctrl-C (or SIGTERM, SIGHUP) while the scenes run ends the run at the end of the frame,
// as a quit would: the --audio-out recording, the frames and the trace are finished up
// to there and the exit code says which signal it was (130, 143, 129). A second one ends
// the program at once.
class StopOnSignal final : public Subsystem {
public:
    const char* name() const override { return "stop on signal"; }
    // Looks for a caught signal once per frame, so the engine is asked to quit from its own thread
    // and not from a signal handler. The code is 128 plus the signal: SIGINT is 2, which gives
    // 130.
    void beginFrame() override {
        const int sig = StopSignals::caught();
        // m_stopped keeps this to one log line and one quit request, even if the signal is still
        // reported in later frames.
        if (!sig || m_stopped) return;
        m_stopped = true;
        Log::info(std::string(StopSignals::verb(sig)) + ": the run ends here");
        if (Engine* e = Engine::instance()) e->requestQuit(128 + sig);
    }

private:
    // No method uses this object by name, since beginFrame calls static functions of its class; it
    // is held so that it lives exactly as long as this subsystem.
    StopSignals m_signals;
    bool m_stopped = false;
};

// Whether a scene file replays recorded beats: a sampler in it has recordings.
bool replaysRecordings(const std::string& file) {
    auto doc = json::parseFile(file);
    // A scene file that cannot be parsed counts as one without recordings.
    if (!doc) return false;
    // A std::function rather than auto, because the lambda calls itself for the children of each
    // object. It stops at the first match.
    std::function<bool(const json::Value&)> walk = [&](const json::Value& objs) {
        if (!objs.isArray()) return false;
        for (const json::Value& o : objs.items) {
            if (const json::Value* comps = o.find("components"); comps && comps->isArray())
                for (const json::Value& c : comps->items) {
                    const json::Value* type = c.find("component");
                    const json::Value* files = c.find("audioFiles");
                    // An empty audioFiles list does not count; such a sampler has no recording to
                    // replay.
                    if (type && type->isString() && type->string == "AudioSampler" && files && files->isArray() &&
                        !files->items.empty())
                        return true;
                }
            if (const json::Value* kids = o.find("children"); kids && walk(*kids)) return true;
        }
        return false;
    };
    const json::Value* objs = doc->find("objects");
    return objs && walk(*objs);
}

// As a shell reports a program a signal ended: 128 + the signal (130 for SIGINT).
int interruptedExitCode() {
    const int sig = songsInterruptSignal();
    // If no signal is on record, SIGINT is assumed, since a bare 128 would name no signal.
    return 128 + (sig ? sig : SIGINT);
}

// Overrides carry JSON values, so lists of paths are wrapped in an array here. Even a single song
// is passed as a list of one.
json::Value stringList(const std::vector<std::string>& v) {
    json::Value a = json::Value::makeArray();
    for (auto& s : v) a.add(json::Value::makeString(s));
    return a;
}
} // namespace

// Points scenes 1 to 4 at the microphone or at the user's songs through overrides on the scene
// manager. Returns 0 to go on, including when no song could be read, and otherwise the exit code
// for the run. It must run after loadList, because it walks the scene list, after the seed is set,
// because it draws a song at random, and before the first scene opens.
int Player::addSongOverrides() {
    auto* scenes = m_engine->subsystem<SceneManager>();
    bool mic = m_opt.mic || !m_opt.micFile.empty();
    if (mic) {
        // Every experience scene "plays" the endless live clip, analysed in microphone
        // mode; it leaves only on the trigger or Back.
        for (int i = 1; i <= 4; ++i) {
            // The three overrides belong together: the live clip is the only song, the sampler
            // listens to the microphone, and the empty list takes away recordings it would
            // otherwise replay.
            scenes->addOverride({"*", "randomsongs", "audioClipArray", stringList({Microphone::kClipPath}), i, true});
            scenes->addOverride({"*", "AudioSampler", "usingMic", json::Value::makeBool(true), i, true});
            scenes->addOverride({"*", "AudioSampler", "audioFiles", json::Value::makeArray(), i, true});
        }
        if (!m_opt.songsDir.empty()) Log::warning("--songs is ignored with the microphone");
        return 0;
    }
    if (m_opt.songsDir.empty()) return 0;
    UserSongOptions so;
    // MB to bytes, with 2^20 bytes to the MB: 512 becomes 536870912. The cast makes the product 64
    // bits wide.
    so.cacheLimit = m_opt.songCacheMb * (uint64_t(1) << 20);
    auto songs = prepareUserSongs(m_opt.songsDir, so);
    if (!songs) {
        // An interrupt is not logged as an error; it ends the run with the signal's code, such as
        // 130 for Ctrl-C, while a real failure gives 1.
        if (songs.error().what == kSongsInterrupted) return interruptedExitCode();
        Log::error(songs.error().message());
        return 1;
    }
    if (songs->empty()) {
        Log::warning("--songs " + m_opt.songsDir + ": none of the songs could be read; playing the generated songs");
        return 0;
    }
    // Kept in the member, and pick below refers to one of its elements, so the vector must not
    // grow or shrink while that reference is in use.
    m_songs = std::move(*songs);
    std::vector<std::string> paths;
    // Made absolute so that the paths in the overrides do not depend on the folder they are later
    // read from.
    for (auto& s : m_songs) paths.push_back(std::filesystem::absolute(s.path).string());
    Log::info("--songs: " + std::to_string(paths.size()) + " of your songs");
    // A scene that replays recorded beats plays one song with its recording; the others
    // shuffle them all and analyse live.
    UserSong& pick = m_songs[static_cast<size_t>(Random::range(0, static_cast<int>(m_songs.size())))];
    // Its recording is checked (or made) only when a scene replays it; once.
    bool pickReady = false, pickFailed = false;
    for (auto& entry : scenes->list()) {
        if (entry.index < 1 || entry.index > 4) continue;
        if (replaysRecordings(Assets::resolve(entry.file))) {
            // After one failure the replaying scenes get no override and keep their own song and
            // recording, which still match each other. The loop goes on, as the live scenes can
            // use the user's songs all the same.
            if (pickFailed) continue;
            // The recording is prepared at the first scene that needs it and shared by the later
            // ones. If no scene replays recordings, this work is never done.
            if (!pickReady) {
                if (auto r = readyRecording(pick, so); !r) {
                    if (r.error().what == kSongsInterrupted) return interruptedExitCode();
                    Log::error("--songs: " + r.error().message() + "; the scenes replaying recordings play their own songs");
                    pickFailed = true;
                    continue;
                }
                pickReady = true;
            }
            std::string song = std::filesystem::absolute(pick.path).string();
            // An in-memory recording is passed by its name as it stands; making that absolute
            // would put the working folder in front and change the name.
            std::string rec = pick.inMemory ? pick.recording : std::filesystem::absolute(pick.recording).string();
            // Song and recording are set as a pair from the same pick, since the recorded beats
            // fit only the song they were made from.
            scenes->addOverride({"*", "randomsongs", "audioClipArray", stringList({song}), entry.index, true});
            scenes->addOverride({"*", "AudioSampler", "audioFiles", stringList({rec}), entry.index, true});
        } else {
            scenes->addOverride({"*", "randomsongs", "audioClipArray", stringList(paths), entry.index, true});
        }
    }
    return 0;
}

// Returns the exit code of the program. The outputs are finished even when runScenes() stopped
// early with an error, so whatever was recorded up to then is closed properly.
int Player::run() {
    int code = runScenes();
    // Every output is finished and checked here rather than in the destructor, so that a
    // recording, a frame or a trace that could not be written whole makes the exit code
    // non-zero (each failure has logged its one error line already).
    bool failed = false;
    // There is no engine when runScenes() returned before making one, as with --list-audio-devices
    // or a missing content folder.
    if (m_engine) {
        if (auto* render = m_engine->subsystem<RenderSubsystem>(); render && render->frameSink()) {
            render->finishReads(); // the last frames are still being read back
            failed |= !render->frameSink()->finish().ok();
        }
        // The |= evaluates its right side even when failed is already true, so one output that
        // fails does not keep the others from being finished.
        if (auto* audio = m_engine->subsystem<AudioSubsystem>()) failed |= !audio->closeAudioOut().ok();
    }
    m_engine.reset(); // the scene's teardown may still log into the trace
    m_xr.reset();
    failed |= !m_trace.close().ok();
    // A failed output only replaces a code of 0. A run ended by Ctrl-C keeps its 130, and one that
    // failed with 2 keeps that.
    return failed && code == 0 ? 1 : code;
}

// Sets everything up in order and then runs the frame loop. It returns 0 after printing a list, 2
// for an unknown --trace-events name, 1 for other setup failures, the signal's code for an
// interrupted song preparation, and otherwise what the engine's run returned. Each early return
// leaves the clean-up to run().
int Player::runScenes() {
    registerAllComponents();
    // Both folders are searched, and this has to be set before Assets::resolve is used for songs,
    // scripts and scene files.
    Assets::setSearchPaths({m_opt.contentDir, m_opt.generatedDir});
    std::error_code ec;
    if (!std::filesystem::is_directory(m_opt.contentDir, ec)) {
        Log::error("--content " + m_opt.contentDir + ": not a folder");
        return 1;
    }

    // Answered before the display check and before an engine exists, so it opens no window and
    // loads no scene.
    if (m_opt.listAudioDevices) {
        registerSdlAudioBackend();
        registerSdlCaptureBackend();
        auto print = [](const char* heading, const std::vector<std::string>& names) {
            std::printf("%s:\n", heading);
            if (names.empty()) std::printf("  none\n");
            for (auto& d : names) std::printf("  %s\n", d.c_str());
        };
        print("playback devices", AudioDevices::listDevices("sdl"));
        print("capture devices", CaptureDevices::listDevices("sdl"));
        return 0;
    }

    // A window when a display is there, unless told to run headless (or in the headset).
    bool headless = m_opt.headless;
    // Listing scenes needs no headset. With --xr the display check just below is skipped too, and
    // is made later only if the headset cannot be had.
    bool tryXr = m_opt.xr && !m_opt.listScenes;
    if (!headless && !m_opt.listScenes && !tryXr) {
        std::string why;
        if (!SdlWindow::displayAvailable(&why)) {
            Log::warning("no display (" + why + "): running headless");
            headless = true;
        }
    }

    // Opened before the engine, the window and the headset, so a path that cannot be written ends
    // the run before any of them appears.
    if (!m_opt.traceFile.empty()) {
        if (auto r = m_trace.open(m_opt.traceFile); !r) {
            Log::error("--trace: " + r.error().message());
            return 1;
        }
    }
    for (auto& name : m_opt.traceEvents) {
        // A stray comma can leave an empty entry; it is skipped rather than reported as an unknown
        // event.
        if (name.empty()) continue;
        // By full name ("AudioEventListener.OnBeatRecognized") or by its own name alone
        // ("OnBeatRecognized": every event of that name).
        auto matches = EventBase::findAll(name);
        // A short name may match several events, and all of them are traced.
        for (EventBase* ev : matches) ev->setTraced(true);
        size_t found = matches.size();
        std::vector<std::string> names;
        if (!found)
            for (EventBase* ev : EventBase::all()) names.emplace_back(ev->name());
        if (!found) {
            // The names of all events were gathered just for this suggestion, so they cost nothing
            // when the name is found.
            std::string near = scenefile::nearest(name, names);
            Log::error("--trace-events: no static event is named \"" + name + "\"" +
                       (near.empty() ? "" : " (did you mean \"" + near + "\"?)"));
            return 2;
        }
    }

    m_engine = std::make_unique<Engine>();
    Engine& engine = *m_engine;
    if (tryXr) {
        // One line when the headset cannot be had, then the desktop (or headless).
        std::string why = "this build has no OpenXR support";
#if BS_HAVE_OPENXR
        auto xr = XrHeadset::start(engine);
        if (xr) m_xr = std::move(*xr);
        else why = xr.error().message();
#endif
        if (!m_xr) {
            std::string display;
            // The display is asked about only if the run is not headless already. With --headless
            // the text in display therefore stays empty, and the message below leaves that part
            // out.
            if (headless || !SdlWindow::displayAvailable(&display)) {
                headless = true;
                Log::warning("--xr: " + why + "; running headless" +
                             (m_opt.headless ? "" : " (no display: " + display + ")"));
            } else {
                Log::warning("--xr: " + why + "; using the desktop window");
            }
        }
    }
    // A headset that started takes precedence over --headless.
    if (m_xr) headless = false;
    if (!headless && !m_xr && !m_opt.framesOut.empty())
        Log::warning("--frames-out is for headless runs; ignored in a window");
    engine.setHeadless(headless);
    if (!installSubsystems()) return 1;
    // --list-scenes stops short of this step, so it needs no display, sound device or microphone.
    if (!m_opt.listScenes && !installOutputs(headless)) return 1;
    if (!m_opt.listScenes) engine.addSubsystem(std::make_unique<PlayerControls>());
    auto* scenes = engine.subsystem<SceneManager>();
    std::string listFile = (std::filesystem::path(m_opt.contentDir) / "scenes" / "list.json").string();
    if (auto r = scenes->loadList(listFile); !r) {
        Log::error("scene list: " + r.error().message());
        return 1;
    }
    if (m_opt.listScenes) {
        // Index, name and file separated by tabs, one scene per line, so that other programs can
        // split it.
        for (auto& s : scenes->list())
            std::printf("%d\t%s\t%s\n", s.index, s.name.c_str(), s.file.c_str());
        return 0;
    }

    // The clock gives a different seed for each start. The log line below records it, so a run can
    // be repeated with --seed.
    uint64_t seed = m_opt.seed ? *m_opt.seed
                               : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    // Seeded before addSongOverrides, which draws from Random; otherwise the song picked for the
    // replaying scenes would not follow from --seed.
    Random::seed(seed);
    Log::info("seed " + std::to_string(seed));
    // Any code other than 0 ends the run here, before a scene is opened.
    if (int code = addSongOverrides()) return code;

    // Named axes of the input configuration (content/input/axes.json), when there is one.
    std::string axes = (std::filesystem::path(m_opt.contentDir) / "input" / "axes.json").string();
    if (std::filesystem::exists(axes, ec)) {
        if (auto r = loadInputConfig(axes); !r) {
            Log::error("input configuration: " + r.error().message());
            return 1;
        }
    }

    if (headless) {
        InputScript script;
        if (!m_opt.inputFile.empty()) {
            // The script is loaded with the same --fps that drives the virtual clock below, so its
            // timeline and the frames agree.
            auto s = InputScript::load(findFile(m_opt.inputFile), m_opt.fps);
            if (!s) {
                Log::error("--input: " + s.error().message());
                return 1;
            }
            script = std::move(s.value());
        }
        // Added even without --input; the script is then empty and presses nothing.
        engine.addSubsystem(std::make_unique<ScriptedInput>(std::move(script)));
    }

    // The diagnostics overlay: shown from the start with the flag, and on the desktop
    // always there for F3 to show.
    const bool overlay = m_opt.diagnostics || !headless;
    // Set before the first scene is opened, so that scene is traced and gets its overlay like the
    // later ones. overlay decides whether the overlay is added at all, and the --diagnostics flag
    // whether it is visible from the start.
    engine.setSceneChangedCallback([this, overlay](Scene& s) {
        m_trace.scene(s);
#if BS_HAVE_UI
        if (overlay) addDiagnosticsOverlay(s, m_opt.diagnostics);
#else
        (void)overlay;
#endif
    });
    // --scene-file has priority, and its file is looked up in the working folder before the
    // content folders. The -1 stands where a list index would go, as the file is not in the list.
    Result<void> started = m_opt.sceneFile.empty() ? scenes->openScene(m_opt.scene)
                                                   : scenes->openSceneFile(findFile(m_opt.sceneFile), -1);
    if (!started) {
        Log::error(started.error().message());
        return 1;
    }

    // Installed last, so that it takes these signals from the window backend too.
    engine.addSubsystem(std::make_unique<StopOnSignal>());
    int code;
#if BS_HAVE_OPENXR
    if (m_xr) {
        // The headset is passed in the place of a clock, so the two clocks below are left out of
        // such a run.
        code = engine.run(*m_xr, m_opt.frames, m_opt.seconds);
        Log::info(m_xr->summary());
        Log::info("ran " + std::to_string(Time::frameCount() + 1) + " frames");
        return code;
    }
#endif
    if (headless) {
        // The virtual clock runs as fast as it can: without a limit a headless run would
        // seem to hang (and --audio-out would grow by tens of MB a second).
        if (m_opt.frames < 0 && m_opt.seconds < 0)
            Log::warning("headless with no --frames or --seconds: the run goes on until Ctrl-C");
        // --fps matters only in headless runs; a run in a window is paced by the real clock.
        VirtualClock clock(m_opt.fps);
        code = engine.run(clock, m_opt.frames, m_opt.seconds);
    } else {
        RealClock clock;
        code = engine.run(clock, m_opt.frames, m_opt.seconds);
    }
    Log::info("ran " + std::to_string(Time::frameCount() + 1) + " frames");
    return code;
}
